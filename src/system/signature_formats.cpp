// Signature byte formats: everything is read from text with bounds checked at each
// step, so any bytes (a forged download, a damaged certificate) give false, never a
// read past the end.
#include "system/signature_formats.h"

#include <cstdint>

namespace kv {
namespace {

constexpr unsigned char TagInteger = 0x02;
constexpr unsigned char TagBitString = 0x03;
constexpr unsigned char TagObjectId = 0x06;
constexpr unsigned char TagSequence = 0x30;
constexpr unsigned char TagSet = 0x31;
constexpr unsigned char TagContext0 = 0xA0;  // [0], constructed
constexpr unsigned char TagContext1 = 0xA1;

// 1.2.840.113549.1.7.2 signedData, 1.2.840.10045.2.1 ecPublicKey, 1.2.840.10045.3.1.7 P-256.
const std::string OidSignedData("\x2A\x86\x48\x86\xF7\x0D\x01\x07\x02", 9);
const std::string OidEcPublicKey("\x2A\x86\x48\xCE\x3D\x02\x01", 7);
const std::string OidP256("\x2A\x86\x48\xCE\x3D\x03\x01\x07", 8);

constexpr std::size_t DosNtHeaderPointer = 0x3C;
constexpr std::uint16_t Pe32Magic = 0x10B;
constexpr std::uint16_t Pe32PlusMagic = 0x20B;
constexpr std::uint32_t SecurityDirectory = 4;
constexpr std::uint16_t CertificateTypePkcs7 = 2;
constexpr std::size_t WinCertificateHeader = 8;

// Little-endian read of bytes bytes from at, with no bounds check of its own, so callers check the
// range first. Example: 0x34 then 0x12 with bytes 2 give 0x1234.
std::uint32_t Le(const std::string& data, std::size_t at, int bytes) {
  std::uint32_t value = 0;
  for (int i = bytes - 1; i >= 0; --i)
    value = (value << 8) | static_cast<unsigned char>(data[at + static_cast<std::size_t>(i)]);
  return value;
}

// A cursor over the elements inside one constructed element.
struct DerReader {
  const std::string& der;
  // at moves past each element read; end is the parent's content end, so no element read here can
  // extend beyond its parent.
  std::size_t at, end;
  bool Next(DerElement& element) {
    if (!ReadDerElement(der, at, end, element)) return false;
    at = element.End();
    return true;
  }
  // The element is consumed even when its tag does not match, so a failed step leaves the cursor
  // after it.
  bool Next(unsigned char tag, DerElement& element) { return Next(element) && element.tag == tag; }
  // True only when the cursor sits exactly at the parent's end; callers use this to refuse
  // trailing bytes.
  bool Done() const { return at == end; }
};

DerReader Inside(const std::string& der, const DerElement& element) {
  return DerReader{der, element.ContentStart(), element.End()};
}

std::string Content(const std::string& der, const DerElement& element) {
  return der.substr(element.ContentStart(), element.length);
}

std::string Whole(const std::string& der, const DerElement& element) {
  // Tag, length and content together, so two elements compare equal only when encoded byte for
  // byte alike.
  return der.substr(element.start, element.End() - element.start);
}

// Offset of the security directory entry (file offset and size, 8 bytes) in image.
bool SecurityEntryOffset(const std::string& image, std::size_t& offset) {
  // The DOS header must start with "MZ" and reach the 4-byte pointer to the NT headers at 0x3C.
  if (image.size() < DosNtHeaderPointer + 4 || image.compare(0, 2, "MZ") != 0) return false;
  const std::size_t nt = Le(image, DosNtHeaderPointer, 4);
  // The optional header follows the 4-byte "PE\0\0" signature and the 20-byte file header.
  const std::size_t optional = nt + 4 + 20;
  // nt is checked against the image first, then room for signature, file header and the 2-byte
  // magic, so the reads just after stay inside.
  if (nt > image.size() || image.size() - nt < 4 + 20 + 2 || image.compare(nt, 4, std::string("PE\0\0", 4)) != 0)
    return false;
  const std::uint32_t magic = Le(image, optional, 2);
  std::size_t directories = 0, countField = 0;
  // PE32 and PE32+ place the directory count and array at different offsets. Example PE32 with nt
  // 0x80: optional 0x98, directories 0xF8, security entry 0x118.
  if (magic == Pe32Magic) {
    countField = optional + 92;
    directories = optional + 96;
  } else if (magic == Pe32PlusMagic) {
    countField = optional + 108;
    directories = optional + 112;
  } else {
    return false;
  }
  offset = directories + SecurityDirectory * 8;
  // The 8-byte entry must lie in the image; the count field lies before it, so its read is covered
  // too.
  if (image.size() < offset + 8) return false;
  // The security entry exists only when the image declares more than four directories.
  return Le(image, countField, 4) > SecurityDirectory;
}

// Issuer name and serial number (whole elements) of a certificate.
bool CertificateIssuerAndSerial(const std::string& certificate, std::string& issuer,
                                std::string& serial) {
  DerElement outer, tbs, element;
  DerReader top{certificate, 0, certificate.size()};
  if (!top.Next(TagSequence, outer)) return false;
  DerReader cert = Inside(certificate, outer);
  if (!cert.Next(TagSequence, tbs)) return false;
  DerReader fields = Inside(certificate, tbs);
  if (!fields.Next(element)) return false;
  // When the version is present, the serial is the element after it.
  if (element.tag == TagContext0 && !fields.Next(element)) return false;  // version
  if (element.tag != TagInteger) return false;
  serial = Whole(certificate, element);
  if (!fields.Next(TagSequence, element)) return false;  // signature algorithm
  // The element after the signature algorithm is the issuer name.
  if (!fields.Next(TagSequence, element)) return false;
  issuer = Whole(certificate, element);
  return true;
}

}  // namespace

bool ReadDerElement(const std::string& der, std::size_t at, std::size_t end, DerElement& element) {
  // end must lie in the text and leave room for a tag and a first length byte; otherwise nothing
  // is read.
  if (end > der.size() || at >= end || end - at < 2) return false;
  element.tag = static_cast<unsigned char>(der[at]);
  if ((element.tag & 0x1F) == 0x1F) return false;  // multi-byte tags are never used here
  const auto first = static_cast<unsigned char>(der[at + 1]);
  std::size_t header = 2, length = first;
  // High bit set: the low seven bits count the big-endian length bytes that follow. Example 0x82
  // 0x01 0x00 gives header 4 and length 256. Zero (indefinite) or more than four bytes are
  // refused.
  if (first & 0x80) {
    const std::size_t count = first & 0x7F;
    if (count == 0 || count > 4 || end - at < 2 + count) return false;
    length = 0;
    for (std::size_t i = 0; i < count; ++i)
      length = (length << 8) | static_cast<unsigned char>(der[at + 2 + i]);
    header += count;
  }
  // The content must fit between the header and end, so End() never passes end.
  if (length > end - at - header) return false;
  element.start = at;
  element.headerLength = header;
  element.length = length;
  return true;
}

bool PeCertificateBlob(const std::string& image, std::string& pkcs7) {
  std::size_t entry = 0;
  if (!SecurityEntryOffset(image, entry)) return false;
  // The security entry holds the table's file offset and its size.
  const std::size_t start = Le(image, entry, 4), size = Le(image, entry + 4, 4);
  // Offset zero means no table; the size must hold one 8-byte WIN_CERTIFICATE header and stay
  // within the image, which also covers the reads below.
  if (start == 0 || size < WinCertificateHeader || start > image.size() || size > image.size() - start)
    return false;
  // The first entry's length counts its 8-byte header and may not exceed the table.
  const std::size_t length = Le(image, start, 4);
  if (length < WinCertificateHeader || length > size) return false;
  // The certificate type sits at offset 6, after the 4-byte length and 2-byte revision.
  if (Le(image, start + 6, 2) != CertificateTypePkcs7) return false;
  pkcs7 = image.substr(start + WinCertificateHeader, length - WinCertificateHeader);
  return true;
}

bool ClearCertificateTableEntry(std::string& image) {
  std::size_t entry = 0;
  if (!SecurityEntryOffset(image, entry)) return false;
  image.replace(entry, 8, 8, '\0');
  return true;
}

bool CertificatePublicKeyInfo(const std::string& certificate, std::string& publicKeyInfo) {
  DerElement outer, tbs, element;
  DerReader top{certificate, 0, certificate.size()};
  if (!top.Next(TagSequence, outer)) return false;
  DerReader cert = Inside(certificate, outer);
  if (!cert.Next(TagSequence, tbs)) return false;
  DerReader fields = Inside(certificate, tbs);
  if (!fields.Next(element)) return false;
  if (element.tag == TagContext0 && !fields.Next(element)) return false;  // version
  if (element.tag != TagInteger) return false;                            // serial
  // signature algorithm, issuer, validity, subject, then the key.
  for (int skip = 0; skip < 4; ++skip)
    if (!fields.Next(TagSequence, element)) return false;
  // After the four skipped sequences, the fifth is the SubjectPublicKeyInfo, returned whole.
  if (!fields.Next(TagSequence, element)) return false;
  publicKeyInfo = Whole(certificate, element);
  return true;
}

bool Pkcs7SignerCertificate(const std::string& pkcs7, std::string& certificate) {
  DerElement info, element, signedData, certificates, signers, signer;
  DerReader top{pkcs7, 0, pkcs7.size()};
  if (!top.Next(TagSequence, info)) return false;
  DerReader content = Inside(pkcs7, info);
  // The ContentInfo must name signedData, whose body sits inside an explicit [0].
  if (!content.Next(TagObjectId, element) || Content(pkcs7, element) != OidSignedData) return false;
  if (!content.Next(TagContext0, element)) return false;
  DerReader explicitContent = Inside(pkcs7, element);
  if (!explicitContent.Next(TagSequence, signedData)) return false;
  DerReader fields = Inside(pkcs7, signedData);
  // Version, digest algorithms and encapsulated content are skipped; the certificates [0] must be
  // present here.
  if (!fields.Next(TagInteger, element) || !fields.Next(TagSet, element) ||
      !fields.Next(TagSequence, element) || !fields.Next(TagContext0, certificates))
    return false;
  if (!fields.Next(signers)) return false;
  if (signers.tag == TagContext1 && !fields.Next(signers)) return false;  // CRLs
  if (signers.tag != TagSet) return false;
  DerReader signerList = Inside(pkcs7, signers);
  // Only the first signer info is used; any others are ignored.
  if (!signerList.Next(TagSequence, signer)) return false;
  DerReader signerFields = Inside(pkcs7, signer);
  DerElement issuerAndSerial, issuer, serial;
  if (!signerFields.Next(TagInteger, element) || !signerFields.Next(TagSequence, issuerAndSerial))
    return false;
  DerReader idFields = Inside(pkcs7, issuerAndSerial);
  if (!idFields.Next(TagSequence, issuer) || !idFields.Next(TagInteger, serial)) return false;
  // Whole encodings, compared byte for byte with each certificate's issuer and serial.
  const std::string wantedIssuer = Whole(pkcs7, issuer), wantedSerial = Whole(pkcs7, serial);

  DerReader list = Inside(pkcs7, certificates);
  // Certificates are tried in order; the first with both matching wins, and a non-sequence entry
  // ends the search with false.
  while (!list.Done()) {
    if (!list.Next(TagSequence, element)) return false;
    const std::string candidate = Whole(pkcs7, element);
    std::string candidateIssuer, candidateSerial;
    if (CertificateIssuerAndSerial(candidate, candidateIssuer, candidateSerial) &&
        candidateIssuer == wantedIssuer && candidateSerial == wantedSerial) {
      certificate = candidate;
      return true;
    }
  }
  return false;
}

bool EcdsaP256PublicPoint(const std::string& publicKeyInfo, std::string& point) {
  DerElement outer, algorithm, element, key;
  DerReader top{publicKeyInfo, 0, publicKeyInfo.size()};
  // Done() refuses trailing bytes after the key info here and after its bit string below.
  if (!top.Next(TagSequence, outer) || !top.Done()) return false;
  DerReader fields = Inside(publicKeyInfo, outer);
  if (!fields.Next(TagSequence, algorithm) || !fields.Next(TagBitString, key) || !fields.Done())
    return false;
  DerReader ids = Inside(publicKeyInfo, algorithm);
  if (!ids.Next(TagObjectId, element) || Content(publicKeyInfo, element) != OidEcPublicKey) return false;
  if (!ids.Next(TagObjectId, element) || Content(publicKeyInfo, element) != OidP256) return false;
  // Bit string: no unused bits, then 0x04 (uncompressed) and X, Y.
  const std::string bits = Content(publicKeyInfo, key);
  // 66 bytes: the unused-bits byte 0, the point form 0x04, then 32 bytes each of X and Y.
  if (bits.size() != 2 + 2 * EcdsaP256Bytes || bits[0] != 0 || bits[1] != 0x04) return false;
  point = bits.substr(2);
  return true;
}

bool EcdsaSignatureRaw(const std::string& signature, std::string& raw) {
  // Any 64-byte input is taken as raw r‖s without parsing.
  if (signature.size() == 2 * EcdsaP256Bytes) {
    raw = signature;
    return true;
  }
  DerElement outer, element;
  DerReader top{signature, 0, signature.size()};
  if (!top.Next(TagSequence, outer) || !top.Done()) return false;
  DerReader fields = Inside(signature, outer);
  std::string result;
  for (int i = 0; i < 2; ++i) {
    if (!fields.Next(TagInteger, element)) return false;
    std::string number = Content(signature, element);
    // A set top bit marks a negative integer, which no signature value may be.
    if (number.empty() || (static_cast<unsigned char>(number[0]) & 0x80)) return false;  // negative
    while (number.size() > 1 && number[0] == '\0') number.erase(0, 1);
    // DER puts 0x00 before a value whose top bit is set, so a 33-byte value shrinks to 32 above;
    // anything still longer is refused.
    if (number.size() > EcdsaP256Bytes) return false;
    // Shorter values are padded on the left: a 31-byte r gets one zero byte in front.
    result += std::string(EcdsaP256Bytes - number.size(), '\0') + number;
  }
  if (!fields.Done()) return false;
  raw = result;
  return true;
}

std::string EcdsaSignatureDer(const std::string& raw) {
  std::string body;
  for (std::size_t half = 0; half < 2; ++half) {
    // Each half of raw is one 32-byte number, r first, then s.
    std::string number = raw.substr(half * EcdsaP256Bytes, EcdsaP256Bytes);
    while (number.size() > 1 && number[0] == '\0') number.erase(0, 1);
    // DER integers are signed, so a value with its top bit set gets a 0x00 in front to stay
    // positive.
    if (static_cast<unsigned char>(number[0]) & 0x80) number.insert(0, 1, '\0');
    body += static_cast<char>(TagInteger);
    // Short-form lengths suffice: each integer has at most 33 bytes, so the body stays at most 70.
    body += static_cast<char>(number.size());
    body += number;
  }
  return std::string(1, static_cast<char>(TagSequence)) + static_cast<char>(body.size()) + body;
}

std::string LowerHex(const std::string& bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(bytes.size() * 2);
  for (unsigned char byte : bytes) {
    hex += digits[byte >> 4];
    hex += digits[byte & 15];
  }
  return hex;
}

bool BytesOfHex(const std::string& hex, std::string& bytes) {
  auto value = [](char ch) {
    if (ch >= '0' && ch <= '9') return ch - '0';
    if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
    if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
    return -1;
  };
  // An odd count cannot pair; bytes is assigned only when the whole text converts, so "1F" gives
  // one byte 0x1F.
  if (hex.size() % 2 != 0) return false;
  std::string result;
  for (std::size_t i = 0; i < hex.size(); i += 2) {
    const int high = value(hex[i]), low = value(hex[i + 1]);
    if (high < 0 || low < 0) return false;
    result += static_cast<char>(high * 16 + low);
  }
  bytes = result;
  return true;
}

}  // namespace kv
