// The package readers through the Win32 file access: a setup written by the package
// writer is read back with TGFileInfo and the checksum while another process-like
// handle keeps the file open for writing; cluster sizes and SpaceNeeded of real drives.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "package/checksum.h"
#include "package/file_info.h"
#include "package/package_writer.h"
#include "package/token.h"

namespace kv {
namespace {

// Builds a folder name under the system temp path that includes the process id, so concurrent test
// processes don't share files. The result of CreateDirectoryA is ignored, so calling this again
// returns the same, already existing folder; the last test relies on that when it calls it twice.
std::string TempFolder() {
  char path[MAX_PATH];
  GetTempPathA(MAX_PATH, path);
  std::string folder = std::string(path) + "kavrin_package_test_" + std::to_string(GetCurrentProcessId());
  CreateDirectoryA(folder.c_str(), nullptr);
  return folder;
}

void WriteFileBytes(const std::string& path, const std::string& bytes) {
  // CREATE_ALWAYS truncates any earlier file of that name. ASSERT_NE inside a void helper only
  // returns from the helper, so the calling test goes on running.
  HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  DWORD written = 0;
  WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  CloseHandle(file);
}

std::string BuildSetup(const std::string& folder) {
  PackagePlan plan;
  // A 2048-byte zero stub with "MZ" at offset 0 and "PE" at offset 256, which the package writer
  // takes as its stub.
  plan.stub.assign(2048, '\0');
  plan.stub.replace(0, 2, "MZ");
  plan.stub.replace(256, 2, "PE");
  std::string error;
  EXPECT_TRUE(BuildLanguageTable({{"English", {{"s0", "Win setup"}}}}, plan.languageTable, error));
  UpdateFields update;
  update.agentName = "Agent.exe";
  // Given as a URL; the first test expects InfoFileName() to keep only the last component,
  // "Prod.info", and OriginalInfoName() to be built from it.
  update.infoFileName = "http://x/dir/Prod.info";
  update.scrambledToken = ScrambleToken("WIN-TOKEN");
  EXPECT_TRUE(BuildUpdateBlock(update, plan.updateBlock));
  plan.flags = FlagLogFlag | FlagShowActivityBar;
  plan.isAgent = true;
  PackageFile file;
  file.sourcePath = folder + "\\payload.bin";
  file.name = "payload.bin";
  // Must match the 70000 bytes written on the next line.
  file.size = 70000;
  WriteFileBytes(file.sourcePath, std::string(70000, 'k'));
  plan.files = {file};
  const std::string out = folder + "\\setup.exe";
  std::vector<std::string> volumes;
  // A failed write is only an EXPECT, so the path is returned anyway and the caller's later
  // asserts report the failure.
  EXPECT_TRUE(WritePackage(plan, out, volumes, error)) << error;
  return out;
}

// The writer handle has GENERIC_WRITE, so by Win32 sharing rules every later open of the file, by
// TGFileInfo and ReadTrailer, must include FILE_SHARE_WRITE or fail with a sharing violation.
TEST(WinPackage, ReadsTheDescriptorWhileAnotherHandleWrites) {
  const std::string folder = TempFolder();
  const std::string setup = BuildSetup(folder);
  // Another handle with write access and sharing for reading and writing.
  HANDLE writer = CreateFileA(setup.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(writer, INVALID_HANDLE_VALUE);
  const TGFileInfo info(setup);
  ASSERT_TRUE(info.HasPackage());
  EXPECT_TRUE(info.IsAgent() && info.LogFlag() && info.ShowActivityBar());
  EXPECT_FALSE(info.MultiVolume() || info.WebStub() || info.RelaunchFromTemp());
  EXPECT_EQ(info.AgentName(), "Agent.exe");
  EXPECT_EQ(info.InfoFileName(), "Prod.info");
  EXPECT_EQ(info.OriginalInfoName(), "Prod.original");
  EXPECT_EQ(info.ProductToken(true), "WIN-TOKEN");
  TrailerRecord record;
  ASSERT_TRUE(ReadTrailer(setup, record));
  // The checksum is recomputed over the file using the trailer size read from the file itself, and
  // must equal the value stored in that trailer.
  EXPECT_EQ(PackageChecksum(setup, record.trailerSize), record.checksum);
  CloseHandle(writer);
  // Nothing stays open: the file can be deleted at once.
  EXPECT_TRUE(DeleteFileA(setup.c_str()));
}

TEST(WinPackage, ClusterSizeAndSpaceNeeded) {
  const std::string folder = TempFolder();
  const std::string setup = BuildSetup(folder);
  const TGFileInfo info(setup);
  const std::uint32_t cluster = ClusterSize(folder);
  EXPECT_GE(cluster, 512u);
  // The folder overload must give the same result as passing that folder's cluster size, and never
  // less than the 70000-byte payload.
  EXPECT_EQ(info.SpaceNeeded(folder), info.SpaceNeeded(cluster));
  EXPECT_GE(info.SpaceNeeded(folder), 70000.0);
  EXPECT_EQ(ClusterSize("Q:\\no\\such\\drive"), 0u);
  // On a drive that doesn't exist ClusterSize gives 0, so the folder overload must match
  // SpaceNeeded(0u).
  EXPECT_EQ(info.SpaceNeeded(std::string("Q:\\")), info.SpaceNeeded(0u));
  DeleteFileA(setup.c_str());
}

// A missing file must give a descriptor with empty accessors rather than a failure at
// construction.
TEST(WinPackage, MissingFileGivesAnEmptyDescriptor) {
  const TGFileInfo info(TempFolder() + "\\absent.exe");
  EXPECT_FALSE(info.HasPackage());
  EXPECT_FALSE(info.IsAgent());
  EXPECT_EQ(info.AgentName(), "");
  EXPECT_EQ(PackageChecksum(TempFolder() + "\\absent.exe", 74), 1234u);
}

}  // namespace
}  // namespace kv
