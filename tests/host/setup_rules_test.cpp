// The setup run's decisions: block names, the engine's command line, switch removal,
// volume names, the question and report texts, and megabyte formatting.
#include <gtest/gtest.h>

#include "package/package_writer.h"
#include "package/setup_rules.h"
#include "system/text.h"

namespace kv {
namespace {

TEST(BlockNames, EscapesAreRefused) {
  const char* escaping[] = {"..\\evil.txt", "a\\..\\..\\evil.txt", "../evil.txt", "a/../../x",
                            "\\Windows\\evil.dll", "\\\\server\\share\\x", "\\\\?\\C:\\x",
                            "C:\\evil.txt", "C:evil.txt", "file.txt:stream", "..", "a\\...\\b",
                            "a\\. .\\b", ".. ", "", "   "};
  for (const char* name : escaping) EXPECT_TRUE(BlockNameEscapes(name)) << name;
}

TEST(BlockNames, NamesInsideAreAccepted) {
  const char* inside[] = {"Engine.exe", "data\\Readme.txt", "a/b/c.bin", "..x", "x..",
                          "a.b.c", "docs\\.hidden", "dir\\file..txt"};
  for (const char* name : inside) EXPECT_FALSE(BlockNameEscapes(name)) << name;
}

// A name that the system opens as a device must never be written by the stub (an
// unsummed package with a damaged name would write to it), and the builder refuses
// exactly the same names.
TEST(BlockNames, DeviceNamesAreRefusedByStubAndBuilderAlike) {
  const char* devices[] = {"CON", "nul", "NUL.txt", "data\\aux.log", "Com1", "lpt9.bin",
                           "nul .txt", "CON \\x.txt", "a\\PRN\\b", "CONIN$", "conout$.x",
                           "COM\xB9", "LPT\xB2.dat"};
  for (const char* name : devices) {
    EXPECT_TRUE(BlockNameEscapes(name)) << name;
    EXPECT_NE(PackageNameProblem(name), "") << name;
  }
  const char* files[] = {"CONSOLE.txt", "nul_file", "com10", "COM0", "lpt", "aux-data\\x",
                         "data\\connect.exe", "xcon"};
  for (const char* name : files) {
    EXPECT_FALSE(BlockNameEscapes(name)) << name;
    EXPECT_EQ(PackageNameProblem(name), "") << name;
  }
}

TEST(BlockNames, FoldersOutermostFirst) {
  EXPECT_EQ(BlockNameFolders("a\\b\\c.txt"), (std::vector<std::string>{"a", "a\\b"}));
  EXPECT_EQ(BlockNameFolders("a/b/c.txt"), (std::vector<std::string>{"a", "a\\b"}));
  EXPECT_TRUE(BlockNameFolders("file.txt").empty());
  EXPECT_EQ(NormalBlockName("a/b"), "a\\b");
}

TEST(EngineCommand, RunEntryWithStarAndExtraParameters) {
  EXPECT_EQ(EngineCommandLine("C:\\Temp\\SETUP_1", "Engine.exe*/S /L=EN", "/X", "_42",
                              "C:\\Dl\\Setup.exe", false),
            "\"C:\\Temp\\SETUP_1\\Engine.exe\" /X /S /L=EN /TH_ID=_42 "
            "/OriginExe=\"C:\\Dl\\Setup.exe\"");
}

// An installer made by another tool may read everything after its last switch as that
// switch's value: the stub's switches go first, the run entry's text last as written.
TEST(EngineCommand, ForeignEngineGetsTheStubSwitchesFirst) {
  struct Case {
    const char* runEntry;
    const char* extra;
    bool agent;
    const char* expected;
  } cases[] = {
      {"Inst.exe*/S /D=C:\\Target", "", false,
       "\"D:\\Inst.exe\" /TH_ID=_7 /OriginExe=\"S.exe\" /S /D=C:\\Target"},
      {"Inst.exe*/S /D=C:\\My Target", "/L=EN", true,
       "\"D:\\Inst.exe\" /TH_ID=_7 /OriginExe=\"S.exe\" /AutoUpdateProg /L=EN /S /D=C:\\My Target"},
      // the relaunched CD copy: span switches go, its "/OriginExe=" stays and none is added
      {"Inst.exe*/D=C:\\T", "/SpanCdLvl=2 /SpanDiskFName1=\"E:\\S.exe.001\" /OriginExe=\"E:\\S.exe\"",
       false, "\"D:\\Inst.exe\" /TH_ID=_7 /OriginExe=\"E:\\S.exe\" /D=C:\\T"},
      {"Inst.exe", "", false, "\"D:\\Inst.exe\" /TH_ID=_7 /OriginExe=\"S.exe\""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(EngineCommandLine("D:", c.runEntry, c.extra, "_7", "S.exe", c.agent,
                                EngineKind::Foreign),
              c.expected)
        << c.runEntry;
  }
}

TEST(EngineCommand, Table) {
  struct Case {
    const char* runEntry;
    const char* extra;
    bool agent;
    const char* expected;
  } cases[] = {
      // no star: the extra parameters as given
      {"Engine.exe", "", false, "\"D:\\Engine.exe\" /TH_ID=_7 /OriginExe=\"S.exe\""},
      {" Engine.exe * ", "", false, "\"D:\\Engine.exe\" /TH_ID=_7 /OriginExe=\"S.exe\""},
      // an "/OriginExe=" of the stub's own parameters is passed on, none added
      {"Engine.exe*/S", "/OriginExe=\"E:\\Setup.exe\"", false,
       "\"D:\\Engine.exe\" /OriginExe=\"E:\\Setup.exe\" /S /TH_ID=_7"},
      // the relaunched CD copy: span switches go, "/OriginExe=" stays
      {"Engine.exe*/S",
       "/SpanCdLvl=2 /SpanDiskFName1=\"E:\\Setup.exe.001\" /OriginExe=\"E:\\Setup.exe\"", false,
       "\"D:\\Engine.exe\" /OriginExe=\"E:\\Setup.exe\" /S /TH_ID=_7"},
      {"Engine.exe", "", true, "\"D:\\Engine.exe\" /TH_ID=_7 /OriginExe=\"S.exe\" /AutoUpdateProg"},
      // case-sensitive: "/originexe=" is not the switch
      {"Engine.exe", "/originexe=x", false,
       "\"D:\\Engine.exe\" /originexe=x /TH_ID=_7 /OriginExe=\"S.exe\""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(EngineCommandLine("D:", c.runEntry, c.extra, "_7", "S.exe", c.agent), c.expected)
        << c.runEntry << " + " << c.extra;
  }
}

TEST(EngineCommand, SplitRunEntry) {
  EngineCall call = SplitRunEntry("Engine.exe*/S", " /X ");
  EXPECT_EQ(call.engineName, "Engine.exe");
  EXPECT_EQ(call.parameters, "/X  /S");  // trimmed at the ends only
  call = SplitRunEntry("Engine.exe", " /X ");
  EXPECT_EQ(call.parameters, " /X ");
  EXPECT_EQ(ThreadToken(1234), "_1234");
}

TEST(RemoveSwitch, Table) {
  struct Case {
    const char* line;
    const char* name;
    const char* expected;
  } cases[] = {
      {"a /SpanCdLvl=2 /X", "/SpanCdLvl=", "a /X"},
      {"a /SpanCdLvl=2", "/SpanCdLvl=", "a "},
      {"a /spancdlvl=2 /X", "/SpanCdLvl=", "a /spancdlvl=2 /X"},
      {"/SpanCdLvl=2 /SpanCdLvl=3", "/SpanCdLvl=", "/SpanCdLvl=3"},
      {"a b", "/X", "a b"},
      {"a b", "", "a b"},
  };
  for (const Case& c : cases) EXPECT_EQ(RemoveSwitch(c.line, c.name), c.expected) << c.line;
}

TEST(Volumes, NamesAndBase) {
  EXPECT_EQ(VolumeBaseName("C:\\Setup.exe.001"), "C:\\Setup.exe");
  EXPECT_EQ(VolumeBaseName("C:\\Setup.exe"), "C:\\Setup.exe");
  EXPECT_EQ(VolumeBaseName("C:\\a.001\\Setup.exe.001"), "C:\\a.001\\Setup.exe.001");
  EXPECT_EQ(VolumePath("C:\\Setup.exe", 2), "C:\\Setup.exe.002");
  EXPECT_EQ(VolumePath(VolumeBaseName("Setup.exe.001"), 2), "Setup.exe.002");
  EXPECT_EQ(VolumePath("Setup.exe", 1000), "Setup.exe.1000");
  EXPECT_EQ(DiskPromptText("Insert DISK #<DISK_NUM> (<DISK_NUM>)", 2), "Insert DISK #2 (2)");
}

TEST(Volumes, AgentOnlyFromExePackages) {
  EXPECT_TRUE(PackageMayBuildAgent("C:\\setup.EXE"));
  EXPECT_TRUE(PackageMayBuildAgent("C:\\setup.exe.001"));
  EXPECT_FALSE(PackageMayBuildAgent("C:\\setup.bin"));
  EXPECT_FALSE(PackageMayBuildAgent("C:\\setup.exe.002"));
}

TEST(Volumes, RelaunchParameters) {
  EXPECT_EQ(SpanRelaunchParameters("/L=EN", "E:\\Setup.exe"),
            "/L=EN /SpanCdLvl=2 /SpanDiskFName1=\"E:\\Setup.exe.001\" /OriginExe=\"E:\\Setup.exe\"");
  EXPECT_EQ(SpanRelaunchParameters("", "E:\\S.exe"),
            "/SpanCdLvl=2 /SpanDiskFName1=\"E:\\S.exe.001\" /OriginExe=\"E:\\S.exe\"");
}

TEST(Texts, DiskReport) {
  EXPECT_EQ(DiskReportText("There is not enough space on the disk", 5000, 1024, 12),
            "There is not enough space on the disk<P>  Data Size: <T>5000 Bytes<P>"
            "  File Size:  <T>1024 Bytes<P>  Bytes Free: <T>12 Bytes");
}

TEST(Texts, TempSpaceQuestion) {
  const TempSpaceTexts texts = TempSpaceDefaults();
  // enough space, no notice: no question
  EXPECT_EQ(TempSpaceQuestion(texts, false, "c:\\temp", 1024, 1048576), "");
  // 40 MB on a drive with 30 MB free: the warning
  EXPECT_EQ(TempSpaceQuestion(texts, false, "c:\\temp", 40.0 * 1048576, 30.0 * 1048576),
            "Limited Free Space on your Temp Drive! (C:)<P>"
            "<P>Estimated space required on your Temp drive is: <T>  40.0 MB<P>"
            "Free space available on your Temp drive is: <T>  30.0 MB<P>"
            "<P>Continue with Setup?<P>");
  // the notice with enough space; the warning replaces it when space is short
  EXPECT_EQ(TempSpaceQuestion(texts, true, "d:\\t", 5242880, 15728640).substr(0, 52),
            "Kavrin will extract files to your Temp Drive (D:)<P>");
  EXPECT_EQ(TempSpaceQuestion(texts, true, "d:\\t", 100, 100).substr(0, 44),
            "Limited Free Space on your Temp Drive! (D:)<");
  EXPECT_NE(TempSpaceQuestion(texts, true, "", 1, 2).find("Drive ()"), std::string::npos);
}

TEST(Megabytes, Table) {
  struct Case {
    double bytes;
    const char* text;
  } cases[] = {{0, "0.000"},        {-5, "0.000"},         {5242880, "5.00"},
               {15728640, "15.0"}, {1048576, "1.00"},      {10485760, "10.00"},
               {524288, "0.500"},  {1073741824, "1024.0"}, {10485761, "10.0"}};
  for (const Case& c : cases) EXPECT_EQ(FormatMegabytes(c.bytes), c.text) << c.bytes;
}

// The run entry must name a file the extraction wrote, by the same escape rules as
// block names; a whole header taken as run entry names none.
TEST(RunEntryIsExtracted, Table) {
  const std::set<std::string> written = {"ENGINE.EXE", "BIN\\SETUP.EXE", "PADDED.EXE "};
  struct Case {
    const char* runEntry;
    bool accepted;
  } cases[] = {
      {"Engine.exe*/S", true},
      {"engine.EXE*", true},
      {"bin/setup.exe* /L=EN", true},
      {"Padded.exe *", true},
      {"|Engine.exe|1234*|", false},           // a "*" in the date field: the whole header
      {"Other.exe*/S", false},                  // not among the extracted files
      {"\\a\\..\\..\\Windows\\System32\\cmd.exe*", false},
      {"bin\\..\\Engine.exe*", false},
      {"C:\\Engine.exe*", false},
      {"Engine.exe:stream*", false},
      {"*", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(RunEntryIsExtracted(c.runEntry, written), c.accepted) << c.runEntry;
}

}  // namespace
}  // namespace kv
