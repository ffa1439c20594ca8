// The web stub's decisions: the agent built from the stub's bytes, where the setup
// comes from, the download question, and the exit code of each outcome.
#include "package/web_download.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "package/exit_codes.h"
#include "package/file_info.h"
#include "package/package_writer.h"
#include "package/token.h"
#include "package/trailer.h"
#include "system/file_access.h"

namespace kv {
namespace {

// Binary mode keeps the package's bytes unchanged; a missing file gives an empty string.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// A web stub as kavrin-pack writes it: stub, three descriptor blocks, no files.
std::string WebStubImage(bool signReady) {
  PackagePlan plan;
  plan.stub.assign(2048, '\xCC');
  plan.stub.replace(0, 2, "MZ");
  plan.stub.replace(256, 2, "PE");
  std::string error;
  EXPECT_TRUE(BuildLanguageTable({{"English", {{"s0", "Web setup"}}}}, plan.languageTable,
                                 error)) << error;
  UpdateFields update;
  update.agentName = "Agent.exe";
  update.infoUrl = "http://example.test/info";
  EXPECT_TRUE(BuildUpdateBlock(update, plan.updateBlock));
  WebFields web;
  web.url = "http://example.test/dl";
  web.fileName = "Full.exe";
  web.scrambledToken = ScrambleToken("WEB-1");
  web.fileSize = "5242880";
  EXPECT_TRUE(BuildWebBlock(web, plan.webBlock));
  // The web block and the web-stub, agent and confirm-download flags are what the agent test reads
  // back from the agent's own trailer.
  plan.withWebBlock = true;
  plan.webStub = true;
  plan.makeAgent = true;
  plan.confirmDownload = true;
  plan.signReady = signReady;
  // The process id in the name keeps test runs side by side from writing the same file, and the
  // file is removed as soon as its bytes are read.
  const std::string out = std::string(KAVRIN_BINARY_DIR) + "/web_stub_test_" +
                          std::to_string(getpid()) + ".exe";
  std::vector<std::string> volumes;
  EXPECT_TRUE(WritePackage(plan, out, volumes, error)) << error;
  const std::string image = ReadAll(out);
  std::remove(out.c_str());
  return image;
}

// WebAgentImage keeps the image up to the descriptor end and adds a fresh trailer, so its size is
// DescriptorEnd plus TrailerBytes whatever follows the package. Only the bytes from offset 256 to
// the descriptor end are compared with the stub's.
TEST(WebAgentImage, StubAndDescriptorWithAFreshAgentTrailer) {
  for (bool signReady : {false, true}) {
    std::string image = WebStubImage(signReady);
    const TGFileInfo stub = TGFileInfo::FromSource(SourceOverText(image));
    ASSERT_TRUE(stub.WebStub() && !stub.IsAgent());
    // A signature after the package is not part of the agent.
    if (signReady) image += std::string(3000, '\x5A');

    const std::string agent = WebAgentImage(image);
    ASSERT_EQ(agent.size(), static_cast<std::size_t>(stub.DescriptorEnd()) + TrailerBytes)
        << signReady;
    EXPECT_EQ(agent.compare(256, stub.DescriptorEnd() - 256, image, 256,
                            stub.DescriptorEnd() - 256), 0);
    EXPECT_EQ(PackageEndOfImage(agent), 0);
    const TGFileInfo read = TGFileInfo::FromSource(SourceOverText(agent));
    ASSERT_TRUE(read.HasPackage());
    EXPECT_TRUE(read.IsAgent());
    EXPECT_TRUE(read.WebStub() && read.MakeAgent() && read.ConfirmDownload());
    EXPECT_EQ(read.AgentName(), "Agent.exe");
    // The agent must carry the same web token as the stub it was built from.
    EXPECT_TRUE(read.SameWebToken(stub));
    EXPECT_EQ(read.Trailer().trailerSize, TrailerBytes);
  }
}

// Without a whole package there is no agent: empty text, bytes with no package, and a trailer
// short by ten bytes each give an empty image.
TEST(WebAgentImage, NoPackageNoAgent) {
  EXPECT_EQ(WebAgentImage(""), "");
  EXPECT_EQ(WebAgentImage(std::string(4096, 'x')), "");
  std::string image = WebStubImage(false);
  image.resize(image.size() - 10);  // the trailer cut short
  EXPECT_EQ(WebAgentImage(image), "");
}

// The local folder is used only when a local copy exists and download is not forced, and it comes
// back without its final backslash.
TEST(WebSetupSource, LocalCopyUnlessAlwaysDownload) {
  struct Case {
    bool always, local;
    const char* expected;
  } cases[] = {
      {false, true, "C:\\Dl"},
      {false, false, "http://h/dl"},
      {true, true, "http://h/dl"},
      {true, false, "http://h/dl"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(WebSetupSource("http://h/dl", "C:\\Dl\\", c.always, c.local), c.expected)
        << c.always << c.local;
  // The file name is joined to the URL with one slash.
  EXPECT_EQ(WebSetupUrl("http://h/dl", "Full.exe"), "http://h/dl/Full.exe");
}

// The size is shown in megabytes of 1048576 bytes with two decimals: 5242880 / 1048576 = 5.00.
// Blanks around the number are ignored, every <SIZE> is replaced and only in that case, and text
// that is not a number gives "0.000".
TEST(DownloadQuestion, SizeInMegabytes) {
  const std::string question = DownloadQuestionText(DownloadQuestionDefault, "5242880");
  EXPECT_NE(question.find("Size: 5.00 MB"), std::string::npos);
  EXPECT_EQ(question.find("<SIZE>"), std::string::npos);
  EXPECT_EQ(DownloadQuestionText("<SIZE>|<SIZE>", " 1048576 "), "1.00|1.00");
  EXPECT_EQ(DownloadQuestionText("<SIZE>", "lots"), "0.000");
  EXPECT_EQ(DownloadQuestionText("<SIZE>", ""), "0.000");
  EXPECT_EQ(DownloadQuestionText("<size>", "1048576"), "<size>");
}

TEST(NoConnection, SystemTextFollowsWhenThere) {
  // The system's text follows after two paragraph marks, and only when it is not empty.
  EXPECT_EQ(NoConnectionText("No net.", ""), "No net.");
  EXPECT_EQ(NoConnectionText("No net.", "Offline"), "No net.<P><P>Offline");
}

// An empty error runs the setup and DeclinedMark means declined. The 404 page text is an error
// page whether or not the token was checked, BadTokenText counts as a bad token when it was, and
// the remaining texts are failed downloads.
TEST(WebOutcome, ErrorTextsAndExitCodes) {
  const std::string page = "<B>404 File Not Found...</B><P><P>URL:  http://h/x.";
  struct Case {
    std::string error;
    bool tokenChecked;
    WebOutcome outcome;
    int code;
  } cases[] = {
      {"", false, WebOutcome::Run, 0},
      {DeclinedMark, false, WebOutcome::Declined, ExitUserCancelled},
      {"Unable to open Internet Connection <P>URL: http://h/x", false,
       WebOutcome::DownloadFailed, ExitDownloadFailed},
      {"Download Aborted", false, WebOutcome::DownloadFailed, ExitDownloadFailed},
      {page, false, WebOutcome::ErrorPage, ExitWebErrorPage},
      {BadTokenText, true, WebOutcome::BadToken, ExitBadWebToken},
      {page, true, WebOutcome::ErrorPage, ExitWebErrorPage},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(WebOutcomeOf(c.error, c.tokenChecked), c.outcome) << c.error;
    EXPECT_EQ(WebExitCode(c.outcome), c.code) << c.error;
  }
  EXPECT_EQ(WebExitCode(WebOutcome::NoConnection), ExitNoInternet);
  // Every failure has a code of its own, none of them success.
  const std::set<int> codes = {WebExitCode(WebOutcome::Declined),
                               WebExitCode(WebOutcome::NoConnection),
                               WebExitCode(WebOutcome::DownloadFailed),
                               WebExitCode(WebOutcome::BadToken),
                               WebExitCode(WebOutcome::ErrorPage)};
  // Five outcomes giving five distinct codes means no two failures share an exit code.
  EXPECT_EQ(codes.size(), 5u);
  EXPECT_EQ(codes.count(0), 0u);
}

}  // namespace
}  // namespace kv
