/*
 * Tests ParseStartOptions over SplitCommandLine for the full-scan and custom-scan switches, and
 * SplitCommandLine itself. The show command Windows gave the process is SW_SHOWMINNOACTIVE, so
 * each row can tell whether it was kept, replaced by SW_SHOWNORMAL or forced to SW_HIDE. The
 * detection level is compared through Threshold, with 0 meaning no level.
 */
#include "app/start_options.h"

#include <gtest/gtest.h>

namespace tavrin {
namespace {

// Field order matches the brace initialisers in the rows below.
struct Expected {
  bool scan, remove, noRestorePoint, noMalware, autoReboot, newInstance, currentUserOnly, deleteOld;
  int level;
  int show;
};

struct Case {
  const wchar_t* commandLine;
  Expected expected;
};

TEST(StartOptions, SwitchTable) {
  // Kept only for a removal without /Quiet (/ScanRemove); a plain /Scan or no switch gives
  // SW_SHOWNORMAL, and /Quiet hides only a removal.
  const int given = SW_SHOWMINNOACTIVE;  // what Windows passed to the process
  const Case cases[] = {
      {L"", {false, false, false, false, false, false, false, false, 0, SW_SHOWNORMAL}},
      {L"-scanremove -QUIET", {true, true, false, false, false, false, false, false, 12, SW_HIDE}},
      {L"/Quiet /Scan", {true, false, false, false, false, false, false, false, 12, SW_SHOWNORMAL}},
      {L"/ScanRemove", {true, true, false, false, false, false, false, false, 12, given}},
      {L"/Scan /Update /NoMalware", {true, false, false, false, false, false, false, false, 12, SW_SHOWNORMAL}},
      {L"/Soft /Aggressive", {false, false, false, false, false, false, false, false, 10, SW_SHOWNORMAL}},
      {L"/Aggressive /Scan /Soft", {true, false, false, false, false, false, false, false, 14, SW_SHOWNORMAL}},
      {L"/DelTemp", {false, false, false, false, false, false, false, true, 0, SW_SHOWNORMAL}},
      {L"/ScanRemove /Quiet /NoRP /AutoReboot /CUOnly /NoMalware",
       {true, true, true, true, true, false, true, false, 12, SW_HIDE}},
      {L"/Scan /NoUpdate /NewInstance", {true, false, false, false, false, true, false, false, 12, SW_SHOWNORMAL}},
      {L"Scan --Scan /Scanx /Sc \"/No Malware\" /", {false, false, false, false, false, false, false, false, 0,
                                                     SW_SHOWNORMAL}},
      {L"\"/NoMalware\" /CUONLY", {false, false, false, true, false, false, true, false, 0, SW_SHOWNORMAL}},
  };
  for (const auto& c : cases) {
    // A scan without a level gets 12. Among level switches the last one wins: /Soft /Aggressive
    // gives 10, /Aggressive /Scan /Soft gives 14. Switches are matched ignoring case, with "-" or
    // "/". "Scan", "--Scan", "/Scanx", "/Sc", a quoted switch containing a space and a bare "/"
    // are all ignored, while quotes around "/NoMalware" are removed by splitting.
    StartOptions o = ParseStartOptions(SplitCommandLine(c.commandLine), given);
    const Expected& e = c.expected;
    SCOPED_TRACE(testing::Message() << "command line: " << std::string(c.commandLine, c.commandLine + wcslen(c.commandLine)));
    EXPECT_EQ(o.scanAtStart, e.scan);
    EXPECT_EQ(o.removeAfterScan, e.remove);
    EXPECT_EQ(o.noRestorePoint, e.noRestorePoint);
    EXPECT_EQ(o.noMalware, e.noMalware);
    EXPECT_EQ(o.autoReboot, e.autoReboot);
    EXPECT_EQ(o.newInstance, e.newInstance);
    EXPECT_EQ(o.currentUserOnly, e.currentUserOnly);
    EXPECT_EQ(o.deleteOldExecutable, e.deleteOld);
    EXPECT_EQ(o.detectionLevel ? Threshold(*o.detectionLevel) : 0, e.level);
    EXPECT_EQ(o.showCommand, e.show);
  }
}

TEST(StartOptions, CustomScanSwitches) {
  const int given = SW_SHOWMINNOACTIVE;
  struct CustomCase {
    const wchar_t* commandLine;
    bool custom;
    const wchar_t* target;
    bool recursive, remove, scan, removeAfterScan;
    int level;
    int show;
  };
  // The argument after /CustomScan is its target and recursion defaults to on; of /NoRecursive and
  // /Recursive the last one wins. /Quiet hides a custom scan even without removal.
  const CustomCase cases[] = {
      {L"/CustomScan C:\\Tools", true, L"C:\\Tools", true, false, false, false, 12, given},
      {L"-customscan \"C:\\My Files\" -NORECURSIVE -quiet", true, L"C:\\My Files", false, false, false, false, 12,
       SW_HIDE},
      {L"/NoRecursive /Recursive /CustomScan C:\\T|a.exe|b.dll /Soft", true, L"C:\\T|a.exe|b.dll", true, false,
       false, false, 14, given},
      // Given without a target, the switch that follows is still a switch.
      {L"/CustomScan /Quiet", true, L"", true, false, false, false, 12, SW_HIDE},
      {L"/CustomScan", true, L"", true, false, false, false, 12, given},
      // A full scan never runs beside it, and "/Remove" belongs to it.
      {L"/ScanRemove /CustomScan C:\\x /Remove", true, L"C:\\x", true, true, false, false, 12, given},
      {L"/Scan /Remove", false, L"", true, false, true, false, 12, SW_SHOWNORMAL},
      {L"/Update /CustomScan C:\\x", false, L"", true, false, false, false, 0, SW_SHOWNORMAL},
      // A target that looks like a switch but names none is a target.
      {L"/CustomScan -report.exe", true, L"-report.exe", true, false, false, false, 12, given},
  };
  for (const CustomCase& c : cases) {
    const StartOptions o = ParseStartOptions(SplitCommandLine(c.commandLine), given);
    SCOPED_TRACE(testing::Message() << "command line: " << std::string(c.commandLine, c.commandLine + wcslen(c.commandLine)));
    EXPECT_EQ(o.customScanAtStart, c.custom);
    EXPECT_EQ(o.customScanTarget, c.target);
    EXPECT_EQ(o.customScanRecursive, c.recursive);
    EXPECT_EQ(o.removeAfterCustomScan, c.remove);
    EXPECT_EQ(o.scanAtStart, c.scan);
    EXPECT_EQ(o.removeAfterScan, c.removeAfterScan);
    EXPECT_EQ(o.detectionLevel ? Threshold(*o.detectionLevel) : 0, c.level);
    EXPECT_EQ(o.showCommand, c.show);
  }
}

// Runs of whitespace separate arguments, quotes group a path with spaces, and a backslash before a
// quote gives a literal quote; an all-blank line gives no arguments.
TEST(StartOptions, SplitsWithTheWindowsRules) {
  EXPECT_EQ(SplitCommandLine(L"  /Scan   \"C:\\Program Files\\x\" a\\\"b  "),
            (std::vector<std::wstring>{L"/Scan", L"C:\\Program Files\\x", L"a\"b"}));
  EXPECT_TRUE(SplitCommandLine(L"   ").empty());
}

}  // namespace
}  // namespace tavrin
