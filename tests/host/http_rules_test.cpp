// HTTP rules: partial-file names, chunks and progress ranges, the progress text and
// its rate window, status classes, range answers, error pages and masked credentials.
#include <gtest/gtest.h>

#include "transfer/http_rules.h"

namespace kv {
namespace {

TEST(PartialFileName, LengthPlusPackedDateAsSignedSum) {
  const struct {
    std::int64_t length;
    std::uint32_t date;
    const char* suffix;
  } cases[] = {
      {1000000, 0, ".1000000"},
      {1000000, 0x30654A3Bu, ".812944507"},
      {100, 0xFF9FBF7Du, ".-6307871"},           // a late date is negative as signed 32 bits
      {0x7FFFFFFF, 1, ".-2147483648"},           // the sum wraps instead of overflowing
      {0x100000005LL, 0, ".5"},                  // only the low 32 bits of the length count
  };
  for (const auto& c : cases) {
    EXPECT_EQ(PartialFileName("C:\\T\\setup.exe", c.length, c.date),
              std::string("C:\\T\\setup.exe") + c.suffix);
  }
}

TEST(IsPartialFileNameOf, OnlyTheTargetADotAndANumber) {
  const struct {
    const char* name;
    bool partial;
  } cases[] = {
      {"Product.1000000", true},   {"product.-6307871", true},  // case of the target ignored
      {"Product.5", true},         {"Product.info", false},     // the agent's INFO file
      {"Product.original", false}, {"Product.log", false},
      {"Product", false},          {"Product.", false},
      {"Product.-", false},        {"Product.12a", false},
      {"Product.1.2", false},      {"Product.exe.123", false},
      {"Productx.123", false},     {"Produc.123", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsPartialFileNameOf("Product", c.name), c.partial) << c.name;
  EXPECT_TRUE(IsPartialFileNameOf("Setup.exe", "Setup.exe.812944507"));
  EXPECT_FALSE(IsPartialFileNameOf("", ".123"));
}

TEST(PackedServerDate, ValidDatesPackInvalidOnesGiveZero) {
  EXPECT_EQ(PackedServerDate(2004, 3, 5, 12, 34, 56),
            ((24u << 9 | 3u << 5 | 5u) << 16) | (12u << 11 | 34u << 5 | 28u));
  EXPECT_EQ(PackedServerDate(0, 0, 0, 0, 0, 0), 0u);  // no header: a zeroed system time
  EXPECT_EQ(PackedServerDate(1979, 12, 31, 23, 59, 59), 0u);
  EXPECT_EQ(PackedServerDate(2108, 1, 1, 0, 0, 0), 0u);
  EXPECT_EQ(PackedServerDate(2024, 13, 1, 0, 0, 0), 0u);
  EXPECT_EQ(PackedServerDate(2024, 1, 32, 0, 0, 0), 0u);
  EXPECT_EQ(PackedServerDate(2024, 1, 1, 24, 0, 0), 0u);
  EXPECT_NE(PackedServerDate(1980, 1, 1, 0, 0, 0), 0u);
}

TEST(ChunkSize, TenthOfTheLengthCappedAndNeverZero) {
  const struct {
    std::int64_t length, chunk;
  } cases[] = {
      {1, 1}, {9, 1}, {10, 1}, {19, 1}, {20, 2}, {95000, 9500},
      {102400, 10240}, {102410, 10240}, {1000000, 10240}, {67108864, 10240},
  };
  for (const auto& c : cases) EXPECT_EQ(ChunkSize(c.length), c.chunk) << c.length;
}

TEST(ProgressRange, ChunksRoundedHalfToEvenPlusOne) {
  EXPECT_EQ(ProgressMaximum(95000, 9500), 11);
  EXPECT_EQ(ProgressMaximum(1000000, 10240), 99);  // 97.66 -> 98, plus one
  EXPECT_EQ(ProgressMaximum(5, 1), 6);
  const struct {
    std::int64_t n, d, q;
  } rounding[] = {
      {5, 2, 2}, {7, 2, 4}, {9, 2, 4}, {3, 2, 2}, {1, 2, 0}, {14, 4, 4}, {10, 4, 2},
      {0, 7, 0}, {6, 4, 2}, {11, 4, 3}, {5, 0, 0},
  };
  for (const auto& r : rounding)
    EXPECT_EQ(RoundHalfEven(r.n, r.d), r.q) << r.n << "/" << r.d;
  EXPECT_EQ(ProgressPosition(47500, 9500), 5);
  EXPECT_EQ(ProgressPosition(0, 9500), 0);
}

TEST(FormatTransferProgress, RateFromTheSecondCallOverFiveReads) {
  // Right after a reset no time has passed: no rate yet.
  EXPECT_EQ(FormatTransferProgress(true, 1000, 0, 0, 5000), "0/1000 Bytes   ");
  // 1024 bytes in 1000 ms since the reset tick: 1.00 KB/Sec.
  EXPECT_EQ(FormatTransferProgress(false, 1000, 1024, 1024, 6000),
            "1024/1000 Bytes   1.00 KB/Sec");
  // Reads 3..5: the window still starts at the reset tick.
  FormatTransferProgress(false, 100000, 2048, 1024, 7000);
  FormatTransferProgress(false, 100000, 3072, 1024, 8000);
  EXPECT_EQ(FormatTransferProgress(false, 100000, 4096, 1024, 9000),
            "4096/100000 Bytes   1.00 KB/Sec");  // 4 x 1024 (the reset read was 0) over 4 s
  // The sixth call drops the reset entry: five reads of 1024 over 4 s (6000..10000).
  EXPECT_EQ(FormatTransferProgress(false, 100000, 5120, 1024, 10000),
            "5120/100000 Bytes   1.25 KB/Sec");
  // A new reset forgets everything before it.
  EXPECT_EQ(FormatTransferProgress(true, 10, 3, 3, 20000), "3/10 Bytes   ");
}

TEST(FormatTransferProgress, TickCountWrapStillMeasuresForward) {
  FormatTransferProgress(true, 0, 0, 0, 0xFFFFFF00u);
  EXPECT_EQ(FormatTransferProgress(false, 10240, 10240, 10240, 0x000002E8u),
            "10240/10240 Bytes   10.00 KB/Sec");  // 1000 ms across the wrap
}

TEST(HttpStatus, Classes) {
  const struct {
    std::uint32_t status;
    HttpStatusClass kind;
  } cases[] = {
      {0, HttpStatusClass::Unknown},   {200, HttpStatusClass::Whole},
      {203, HttpStatusClass::Whole},   {206, HttpStatusClass::Partial},
      {100, HttpStatusClass::Failure}, {304, HttpStatusClass::Failure},
      {404, HttpStatusClass::Failure}, {416, HttpStatusClass::Failure},
      {500, HttpStatusClass::Failure}, {199, HttpStatusClass::Failure},
      {300, HttpStatusClass::Failure},
  };
  for (const auto& c : cases) EXPECT_EQ(ClassifyHttpStatus(c.status), c.kind) << c.status;
}

TEST(Ranges, HeaderAndAnswer) {
  EXPECT_EQ(RangeRequestHeader(524288), "Range: bytes=524288-\r\n");
  const struct {
    const char* value;
    bool matches;
  } cases[] = {
      {"bytes 500-999/1000", true},
      {"  bytes 500-999/1000\r\n", true},
      {"BYTES 500-999/1000", true},
      {"bytes 0-999/1000", false},    // the server sends the whole file
      {"bytes 500-998/1000", false},  // not to the end
      {"bytes 500-1099/1100", false}, // another version of the file
      {"bytes 500-999/*", false},
      {"bytes */1000", false},
      {"bytes 500-999/1000x", false},
      {"", false},
      {"bytes 99999999999999999999-1/2", false},
  };
  for (const auto& c : cases) EXPECT_EQ(ContentRangeMatches(c.value, 500, 1000), c.matches) << c.value;
}

TEST(Ranges, SizeFromAProbeOfTheFirstByte) {
  EXPECT_STREQ(ProbeRequestHeader, "Range: bytes=0-0\r\n");
  const struct {
    std::uint32_t status;
    const char* range;
    std::int64_t length, size;
  } cases[] = {
      {206, "bytes 0-0/1048576", 1, 1048576},
      {206, " bytes 0-0/5000000000\r\n", 1, 5000000000LL},  // over 4 GiB
      {206, "bytes 0-0/1", 1, 1},
      {200, "", 1048576, 1048576},        // the server ignores ranges
      {200, "", -1, -1},                  // and sends no length
      {206, "bytes 0-0/*", 1, -1},        // total unknown
      {206, "bytes 5-5/100", 1, -1},      // not the range asked for
      {206, "bytes 0-0/0", 1, -1},
      {206, "", 1, -1},
      {416, "bytes */0", 0, 0},           // an empty file has no first byte
      {416, "bytes */10", 0, -1},
      {404, "", 512, -1},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ProbedFileSize(c.status, c.range, c.length), c.size) << c.status << " " << c.range;
}

TEST(CheckHttpErrorPage, RecognisesHtmlAndNotFoundPages) {
  const std::string url = "http://example.test/setup.exe";
  const std::string notFound =
      "<B>404 File Not Found...</B><P><P>URL:  http://example.test/setup.exe.<P><P>Please make "
      "sure the file is available and access is allowed to this file.";
  const struct {
    std::string content;
    bool isErrorPage;
  } cases[] = {
      {"<html><head><title>Welcome</title></head><body>hi</body></html>", true},
      {"<TITLE>404 Not Found</TITLE>", true},
      {"<title id=x>Error 404</title>", true},
      {"<html><title>Welcome</title><head></head></html>", false},  // out of order
      {"404 <title>x</title>", false},
      {"[Info]\r\nVersion=2\r\n", false},
      {std::string("MZ\0\0<html><head><title>t</title>", 32), true},  // NUL bytes before it
      {"", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.content);
    EXPECT_EQ(CheckHttpErrorPage(c.content, url, "Bad Secret Token!", false),
              c.isErrorPage ? notFound : "Bad Secret Token!");
  }
  const std::string iis = "<html><head><title>Error</title></head>Microsoft-IIS/6.0</html>";
  EXPECT_EQ(CheckHttpErrorPage(iis, url, "", true),
            notFound + "<P><P>If you are using an IIS webserver you must define appropriate MIME-Types.");
  EXPECT_EQ(CheckHttpErrorPage(iis, url, "", false), notFound);
  EXPECT_EQ(CheckHttpErrorPage("<title>404</title> IIS", url, "", true).find("IIS webserver") !=
                std::string::npos, true);
}

TEST(MaskUrlCredentials, HidesThePasswordOnly) {
  const struct {
    const char* url;
    const char* shown;
  } cases[] = {
      {"http://user:secret@host.test/a/b.exe", "http://user:***@host.test/a/b.exe"},
      {"http://user:p@ss:w@host.test:8080/x", "http://user:***@host.test:8080/x"},
      {"ftp://u:p@h", "ftp://u:***@h"},
      {"http://host.test/a@b:c", "http://host.test/a@b:c"},  // '@' in the path is no credential
      {"http://user@host.test/x", "http://user@host.test/x"},
      {"http://host.test:8080/x?u=a:b@c", "http://host.test:8080/x?u=a:b@c"},
      {"user:pw@host/x", "user:***@host/x"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(MaskUrlCredentials(c.url), c.shown) << c.url;
}

TEST(ErrorTexts, CarryTheMaskedAddress) {
  const std::string url = "http://me:pw@h.test/s.exe";
  EXPECT_EQ(OpenUrlErrorText(url), "Unable to open Internet Connection <P>URL: http://me:***@h.test/s.exe");
  EXPECT_EQ(FileNotFoundText(url), "http://me:***@h.test/s.exe<P><P>File Not Found !");
  EXPECT_EQ(IncompleteDownloadText(url), "Download Incomplete <P>URL: http://me:***@h.test/s.exe");
  EXPECT_EQ(CheckHttpErrorPage("<title>404</title>", url, "", false).find("pw"), std::string::npos);
  EXPECT_EQ(std::string(WinINetInitErrorText), "Unable to initialize \"WinINet.dll\"");
  EXPECT_EQ(std::string(DownloadAbortedText), "Download Aborted");
}

}  // namespace
}  // namespace kv
