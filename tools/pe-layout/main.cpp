// pe-layout: post-link step for KavrinStub.exe. GNU ld puts the NT headers at
// 0x80; the stub reads "PE" at 256 and the package end position at 248-255, so
// "fix" moves the headers to 0x100 (in place, atomically) and "check" verifies it.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "pe_layout.h"

namespace {

// Exit codes: 0 done or layout right, 1 refused or layout wrong, 2 usage or I/O error.
constexpr int kExitOk = 0;
constexpr int kExitRefused = 1;
constexpr int kExitError = 2;

bool ReadWholeFile(const std::string& path, std::string& contents) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  contents.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

// Writes contents to a temporary file beside path and renames it over path, so
// that a failure leaves the original file as it was. Keeps the file's mode.
bool ReplaceFileAtomically(const std::string& path, const std::string& contents, std::string& error) {
  struct stat info;
  if (stat(path.c_str(), &info) != 0) {
    error = std::strerror(errno);
    return false;
  }
  std::string temp = path + ".pe-layout-XXXXXX";
  int fd = mkstemp(&temp[0]);
  if (fd < 0) {
    error = std::string("cannot create a temporary file: ") + std::strerror(errno);
    return false;
  }
  bool written = fchmod(fd, info.st_mode & 07777) == 0;
  for (size_t done = 0; written && done < contents.size();) {
    ssize_t n = write(fd, contents.data() + done, contents.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) written = false;
    else done += static_cast<size_t>(n);
  }
  written = written && fsync(fd) == 0;
  if (!written) error = std::string("cannot write the temporary file: ") + std::strerror(errno);
  if (close(fd) != 0 && written) {
    error = std::string("cannot write the temporary file: ") + std::strerror(errno);
    written = false;
  }
  if (written && rename(temp.c_str(), path.c_str()) != 0) {
    error = std::string("cannot replace the file: ") + std::strerror(errno);
    written = false;
  }
  if (!written) unlink(temp.c_str());
  return written;
}

int RunFix(const std::string& path) {
  std::string image;
  if (!ReadWholeFile(path, image)) {
    std::fprintf(stderr, "pe-layout: %s: cannot read the file\n", path.c_str());
    return kExitError;
  }
  std::string fixed = image;
  std::string error;
  if (!kv::FixPeLayout(fixed, error)) {
    std::fprintf(stderr, "pe-layout: %s: refused: %s\n", path.c_str(), error.c_str());
    return kExitRefused;
  }
  if (fixed == image) {
    std::printf("pe-layout: %s: layout already in place\n", path.c_str());
    return kExitOk;
  }
  if (!ReplaceFileAtomically(path, fixed, error)) {
    std::fprintf(stderr, "pe-layout: %s: %s\n", path.c_str(), error.c_str());
    return kExitError;
  }
  std::string description;
  kv::CheckPeLayout(fixed, description);
  std::printf("pe-layout: %s: fixed: %s\n", path.c_str(), description.c_str());
  return kExitOk;
}

int RunCheck(const std::string& path) {
  std::string image;
  if (!ReadWholeFile(path, image)) {
    std::fprintf(stderr, "pe-layout: %s: cannot read the file\n", path.c_str());
    return kExitError;
  }
  std::string description;
  bool right = kv::CheckPeLayout(image, description);
  std::printf("pe-layout: %s: %s%s\n", path.c_str(), right ? "" : "wrong layout: ", description.c_str());
  return right ? kExitOk : kExitRefused;
}

}  // namespace

int main(int argc, char** argv) {
  std::string command = argc == 3 ? argv[1] : "";
  if (command == "fix") return RunFix(argv[2]);
  if (command == "check") return RunCheck(argv[2]);
  std::fprintf(stderr, "usage: pe-layout fix FILE | pe-layout check FILE\n");
  return kExitError;
}
