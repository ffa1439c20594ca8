// kavrin-pack pin, keygen and the signature of `info --sign`: what a vendor needs to pin
// the setup's signer and to sign the INFO files the update agent fetches.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iostream>

#include "commands.h"
#include "key_files.h"

namespace kv::pack {
namespace {

// Writes data to a new file (never over an existing one) with the given mode.
bool WriteNewFile(const std::string& path, const std::string& data, mode_t mode, std::string& error) {
  // O_EXCL makes the open fail when the path exists, so an existing key or signature is never
  // overwritten.
  const int file = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, mode);
  if (file < 0) {
    error = path + ": " + std::strerror(errno);
    return false;
  }
  // The mode passed to open is reduced by the umask, so it is set again exactly here.
  fchmod(file, mode);  // whatever the umask says
  std::size_t done = 0;
  while (done < data.size()) {
    const ssize_t wrote = write(file, data.data() + done, data.size() - done);
    // A failed or zero-length write stops the loop. done then stays short of the size, and the
    // call fails.
    if (wrote <= 0) break;
    done += static_cast<std::size_t>(wrote);
  }
  const bool ok = close(file) == 0 && done == data.size();
  if (!ok) {
    error = path + ": cannot write";
    // A partly written file is removed, so a failure leaves no file behind.
    unlink(path.c_str());
  }
  return ok;
}

}  // namespace

// "key.pem" gives "key.pub.pem" and "key" gives "key.pub.pem". A name that is exactly ".pem" keeps
// its suffix, because its size is not greater than the suffix's.
std::string PublicKeyPath(const std::string& privateKeyPath) {
  const std::string suffix = ".pem";
  std::string base = privateKeyPath;
  if (base.size() > suffix.size() && base.compare(base.size() - suffix.size(), suffix.size(), suffix) == 0)
    base.erase(base.size() - suffix.size());
  return base + ".pub.pem";
}

int PinCommand(const std::string& file) {
  std::string pin, error;
  if (!SignerPinOfFile(file, pin, error)) {
    std::cerr << "error: " << error << "\n";
    return 1;
  }
  std::cout << pin << "\n";
  return 0;
}

int KeygenCommand(const std::string& output) {
  std::string privateDer, publicDer, error;
  const std::string publicPath = PublicKeyPath(output);
  // The private key is written first. If the public key cannot be written, the private key is
  // removed at the next step, so no half pair is left.
  if (!GenerateEcdsaKeyPair(privateDer, publicDer, error) ||
      !WriteNewFile(output, PemOf(privateDer, "EC PRIVATE KEY"), 0600, error)) {
    std::cerr << "error: " << error << "\n";
    return 1;
  }
  if (!WriteNewFile(publicPath, PemOf(publicDer, "PUBLIC KEY"), 0644, error)) {
    unlink(output.c_str());
    std::cerr << "error: " << error << "\n";
    return 1;
  }
  std::cout << "wrote " << output << " (private key: keep it secret, readable by you only)\n"
            << "wrote " << publicPath << " (public key: [Update] InfoKey = " << publicPath << ")\n";
  return 0;
}

bool SignFileDetached(const std::string& file, const std::string& keyPath, std::string& error) {
  std::string keyText, der, scalar, message, signature;
  // Accepts a PEM labelled either "EC PRIVATE KEY" or "PRIVATE KEY", or whatever else
  // DerOfPemOrDer accepts, and needs an extractable ECDSA scalar.
  if (!ReadWholeFile(keyPath, keyText) ||
      !(DerOfPemOrDer(keyText, "EC PRIVATE KEY", der) || DerOfPemOrDer(keyText, "PRIVATE KEY", der)) ||
      !EcdsaPrivateScalar(der, scalar)) {
    error = keyPath + ": no ECDSA P-256 private key (PEM \"EC PRIVATE KEY\" or \"PRIVATE KEY\")";
    return false;
  }
  if (!ReadWholeFile(file, message)) {
    error = file + ": cannot read";
    return false;
  }
  if (!EcdsaSignSha256(scalar, message, signature)) {
    error = keyPath + ": the key cannot sign";
    return false;
  }
  const std::string signaturePath = file + ".sig";
  // Removes any earlier signature first, so signing again is not refused by WriteNewFile's
  // no-overwrite rule.
  unlink(signaturePath.c_str());
  return WriteNewFile(signaturePath, signature, 0644, error);
}

}  // namespace kv::pack
