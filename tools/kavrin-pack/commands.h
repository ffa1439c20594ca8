// The commands of kavrin-pack, one function each; main.cpp maps the command line onto
// them. Each returns the process exit code (0 success, 1 bad input or invalid package)
// and prints its own messages. No process-wide state.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kv::pack {

struct BuildOptions {
  std::string manifest;
  std::string output;        // empty: from the manifest
  std::string stub;          // empty: [Setup] Stub of the manifest
  std::string volumeSize;    // empty: one file; else bytes with an optional K, M or G
  bool signReady = false;
};
int BuildCommand(const BuildOptions& options);

// Where a stub is looked for when the manifest names none (default_stub.cpp), and the
// first of those places that holds one ("" when none does).
std::vector<std::string> DefaultStubCandidates();
std::string FindDefaultStub();

int PackageReportCommand(const std::string& file, bool json);

int TokenCommand(const std::string& action, const std::string& text);

struct InformOptions {
  std::string token;       // plain token
  std::string content;     // path of the notice content (rich text)
  std::string output;
  std::string field2, field3;  // the two ignored fields
  bool scrambled = false;
};
int InformCommand(const InformOptions& options);

struct InfoOptions {
  std::string infoFile;    // edited in place, created when missing
  std::string updateFile;  // empty: NewSetup keys left alone
  std::string informFile;  // empty: AutoInform keys left alone
  std::string signKey;     // empty: no signature; else the private key for <INFO>.sig
};
// Writes NewSetup/SizeOfUpdateFile and Sha256OfUpdateFile, AutoInform/SizeOfInformFile and
// Sha256OfInformFile from the files themselves; every other line stays as it was.
int InfoCommand(const InfoOptions& options);

// The signer pin (SHA-256 of the key) of a certificate or a signed executable.
int PinCommand(const std::string& file);
// An ECDSA P-256 key pair: output (private, mode 0600) and its .pub.pem beside it.
int KeygenCommand(const std::string& output);
std::string PublicKeyPath(const std::string& privateKeyPath);
// Writes file + ".sig": the DER ECDSA signature of SHA-256(file) with the key at keyPath.
bool SignFileDetached(const std::string& file, const std::string& keyPath, std::string& error);

// Throughput of PackageChecksum and of the builder over file, with references.
int BenchCommand(const std::string& file, const std::string& stub, int runs);

// A size in bytes: a whole number, optionally with K, M or G ("1.44M" is refused).
bool ParseSize(const std::string& text, std::int64_t& bytes);

}  // namespace kv::pack
