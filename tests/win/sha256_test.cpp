// SHA-256 of files through the system's CryptoAPI: known digests (empty, "abc", a
// million "a" read in several pieces), a missing file, and the hex comparison.
#include <windows.h>

#include <gtest/gtest.h>

#include "system/files_win.h"
#include "system/sha256_win.h"

namespace {

std::string TempFile(const std::string& name, const std::string& data) {
  const std::string path = kv::SystemTempPath() + name;
  kv::WriteStringToFile(path, data);
  return path;
}

TEST(FileSha256HexWin, KnownDigests) {
  struct Case {
    std::string data, digest;
  } cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {std::string(1000000, 'a'),  // more than one read piece
       "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
      {std::string("\0\xFF", 2), "06eb7d6a69ee19e5fbdf749018d3d2abfa04bcbd1365db312eb86dc7169389b8"},
  };
  for (const Case& c : cases) {
    const std::string path = TempFile("kv_sha256_case.bin", c.data);
    EXPECT_EQ(kv::FileSha256Hex(path), c.digest) << c.data.size();
    DeleteFileA(path.c_str());
  }
}

TEST(FileSha256HexWin, MissingFileGivesEmpty) {
  EXPECT_EQ(kv::FileSha256Hex(kv::SystemTempPath() + "kv_sha256_missing.bin"), "");
  EXPECT_EQ(kv::FileSha256Hex(""), "");
}

TEST(SameSha256HexWin, HexComparedWithoutCase) {
  const std::string lower = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
  const std::string upper = "BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD";
  EXPECT_TRUE(kv::SameSha256Hex(upper, lower));
  EXPECT_TRUE(kv::SameSha256Hex(lower, lower));
  EXPECT_FALSE(kv::SameSha256Hex(lower.substr(0, 63) + "e", lower));  // one digit differs
  EXPECT_FALSE(kv::SameSha256Hex(lower.substr(0, 62), lower.substr(0, 62)));  // too short
  EXPECT_FALSE(kv::SameSha256Hex("", ""));
  const std::string notHex = "zz" + lower.substr(2);
  EXPECT_FALSE(kv::SameSha256Hex(notHex, notHex));
}

}  // namespace
