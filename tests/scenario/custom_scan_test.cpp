// A folder tree with the anti-virus test file at several depths, beside a
// text copy that is never collected, a clean library and a shortcut to a
// copy elsewhere. The real program, driven through its window as a user
// drives it, scans it in each of the four target forms; the report must
// list exactly the planted files. A target that does not exist is an
// error, and Stop ends a long custom scan as cancelled.
#include <windows.h>
#include <commctrl.h>
#include <objbase.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

#include "platform/file_system.h"
#include "platform/strings.h"
#include "results/result_tabs.h"
#include "scenario/scenario_machine.h"
#include "support/scratch.h"
#include "support/shortcut_maker.h"
#include "ui/ui_ids.h"
#include "ui/window_driver.h"

namespace tavrin::scenario {
namespace {

// The anti-virus test string. Every planted file gets it, including readme.txt, which the expected
// sets below never list.
constexpr char kEicar[] = "X5O!P%@AP[4\\PZX54(P^)7CC)7}$EICAR-STANDARD-ANTIVIRUS-TEST-FILE!$H+H*";

// Keeps only the low byte of each wide character. It is used just for trace and failure messages,
// so a non-ASCII path prints garbled but no assertion changes.
std::string Narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }

// The "Path: " lines of the report's infected files.
std::set<std::wstring> ReportedPaths(const std::wstring& report) {
  // A set, so a path reported twice counts once, and the comparison with a case's expected set
  // ignores order.
  std::set<std::wstring> paths;
  const std::wstring label = L"\r\n\t\tPath: ";
  // Each label starts after a line break and two tabs, and the path runs to the next line break.
  // The search resumes one past the last match.
  for (size_t at = report.find(label); at != std::wstring::npos; at = report.find(label, at + 1)) {
    const size_t start = at + label.size();
    // If the last path has no line break after it, find gives npos, and substr then takes the rest
    // of the report.
    paths.insert(report.substr(start, report.find(L"\r\n", start) - start));
  }
  return paths;
}

int ListCount(HWND window, int tab) {
  // The result lists have consecutive control ids starting at kIdFirstList, one per tab index.
  // LVM_GETITEMCOUNT gives the row count of the tab's list.
  return int(SendMessageW(GetDlgItem(window, kIdFirstList + tab), LVM_GETITEMCOUNT, 0, 0));
}

class CustomScanScenario : public ::testing::Test {
 protected:
  void SetUp() override {
    // Paired with CoUninitialize in TearDown.
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
    // Database number 5150 is the one the report header check in each case expects.
    ASSERT_EQ(ServeDefinitions(L"[Database]\nNumber = 5150\n[Malware]\n"
                               L"44D88612FEA8A8F36DE82E1278ABB02F = EICAR-Test-File.8766.100\n"),
              L"");
    ASSERT_TRUE(CreateFolderTree(root + L"\\a\\b"));
    ASSERT_TRUE(CreateFolderTree(L"C:\\Scan\\elsewhere"));
    // Copies sit at three depths below root: top.exe at depth 0, mid.scr at depth 1, deep.dll at
    // depth 2. This lets the recursive and root-only cases find different sets.
    for (const wchar_t* file : {L"\\top.exe", L"\\readme.txt", L"\\a\\mid.scr", L"\\a\\b\\deep.dll"})
      ASSERT_TRUE(test::WriteBytes(root + file, kEicar));
    ASSERT_TRUE(test::WriteBytes(root + L"\\clean.dll", "MZ clean"));
    // This copy lies outside root and is reached only through go.lnk. A scan that meets the link
    // reports both the link and this file.
    ASSERT_TRUE(test::WriteBytes(hidden, kEicar));
    ASSERT_TRUE(test::MakeShortcut(link, hidden));

    // Started without arguments. The fixture then waits up to 30 s for a main window shown by this
    // process id.
    ASSERT_TRUE(program.Start(L"\"" + test::TavrinExePath() + L"\""));
    window = test::WaitForShownWindow(kMainWindowClass, program.Id(), 30000);
    ASSERT_NE(window, nullptr);
  }
  void TearDown() override {
    // The window is closed only if it still exists. Any message box the close shows is answered
    // Yes within 2 s, then the process gets up to 20 s to end.
    if (window && IsWindow(window)) {
      PostMessageW(window, WM_CLOSE, 0, 0);
      test::AnswerShownMessageBox(program.Id(), IDYES, 2000);
      program.Wait(20000);
    }
    CoUninitialize();
  }

  // Opens the dialog, fills it in as the user would and starts the scan;
  // the summary's text once the scan has ended (answered No).
  std::wstring CustomScan(const std::wstring& target, bool recursive) {
    // PostMessageW returns at once, so the test thread is free to wait for the dialog while the
    // program's handler runs.
    PostMessageW(window, WM_COMMAND, kCmdCustomScan, 0);
    HWND dialog = test::WaitForShownWindow(kCustomScanDialogClass, program.Id());
    // A marker text instead of an abort, so the caller's summary checks fail with a readable
    // value.
    if (!dialog) return L"no dialog";
    EXPECT_EQ(test::WindowText(dialog), L"Custom Scan");
    SendDlgItemMessageW(dialog, kIdCustomTarget, WM_SETTEXT, 0, LPARAM(target.c_str()));
    // Set on every call, checked or unchecked, so one case's choice never carries into the next.
    SendDlgItemMessageW(dialog, kIdCustomRecursive, BM_SETCHECK, recursive ? BST_CHECKED : BST_UNCHECKED, 0);
    PostMessageW(dialog, WM_COMMAND, IDOK, 0);
    // The summary box is answered No. If no box appears within 60 s, "no summary" makes every
    // check on it fail.
    return test::AnswerShownMessageBox(program.Id(), IDNO, 60000).value_or(L"no summary");
  }

  const std::wstring root = L"C:\\Scan\\Tools";
  const std::wstring hidden = L"C:\\Scan\\elsewhere\\hidden.exe";
  const std::wstring link = L"C:\\Scan\\Tools\\a\\go.lnk";
  test::ShownProgram program;
  HWND window = nullptr;
};

TEST_F(CustomScanScenario, EachTargetFormFindsExactlyThePlantedFiles) {
  struct Case {
    std::wstring target;
    bool recursive;
    const wchar_t* modeLine;
    std::set<std::wstring> found;
  };
  // Recursive on root gives 3 planted files, plus go.lnk and hidden.exe, so 5. Root-only gives
  // top.exe. A file target gives itself. The pipe form names a folder, then names inside it:
  // mid.scr and go.lnk, the link adding hidden.exe, so 3.
  const Case cases[] = {
      {root, true, L"\r\n\tOn demand recursive directory threat scan\r\n",
       {root + L"\\top.exe", root + L"\\a\\mid.scr", root + L"\\a\\b\\deep.dll", hidden, link}},
      {root, false, L"\r\n\tOn demand directory root threat scan\r\n", {root + L"\\top.exe"}},
      {root + L"\\a\\b\\deep.dll", true, L"\r\n\tOn demand single file threat scan\r\n", {root + L"\\a\\b\\deep.dll"}},
      {root + L"\\a|mid.scr|go.lnk", true, L"\r\n\tOn demand multiple file threat scan\r\n",
       {root + L"\\a\\mid.scr", hidden, link}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Narrow(c.target));
    const std::wstring summary = CustomScan(c.target, c.recursive);
    const unsigned n = unsigned(c.found.size());
    // For example, n = 5 gives "5 recommended items, which are already checked, and ", while n = 1
    // uses the singular wording.
    const std::wstring count = n == 1 ? L"one recommended item, which is already checked, and "
                                      : std::to_wstring(n) + L" recommended items, which are already checked, and ";
    // Position 0 means the summary begins with this text rather than merely containing it.
    EXPECT_EQ(summary.find(L"Tavrin found " + count + L"no optional items.\r\n\r\nTake a look at the Malware tab,"), 0u)
        << Narrow(summary);
    EXPECT_EQ(ListCount(window, kMalwareTab), int(n));
    // The planted files land only on the Malware tab; the other three tabs must stay empty.
    for (int tab : {kProgramsTab, kAutostartTab, kBrowsersTab}) EXPECT_EQ(ListCount(window, tab), 0);

    // The newest matching report, written by the scan just run.
    const std::wstring report = LatestReport(L"customScan*.txt");
    // The header must start the report. It carries the version, the database number served in
    // SetUp and the case's mode line.
    EXPECT_EQ(report.find(L"\r\n###### Tavrin's threat scan report ######\r\n\r\n\tTavrin version: 10.9.6.0 (64bits).\r\n"
                          L"\tTavrin definitions database number: 5150.\r\n" + std::wstring(c.modeLine) +
                          L"\tScan start time: "),
              0u);
    // Exact equality: readme.txt, clean.dll and any path not planted must be absent.
    EXPECT_EQ(ReportedPaths(report), c.found);
    for (const std::wstring& path : c.found) {
      // Each path must be followed by its threat level line, so it is a full entry and not a
      // passing mention.
      EXPECT_NE(report.find(L"\r\n\t\tPath: " + path + L"\r\n\t\tThreat level: "), std::wstring::npos);
    }
    EXPECT_NE(report.find(L"\r\n\t\tMalware type: EICAR-Test-File.8766.100\r\n\t\tModified in: "), std::wstring::npos);
    EXPECT_NE(report.find(L"\r\n\r\n->End of custom scan\r\n\r\n\tScan end time:   "), std::wstring::npos);
    EXPECT_NE(report.find(L"\tThe scan completed successfully.\r\n\r\n\r\n############ End of report "),
              std::wstring::npos);
  }
}

TEST_F(CustomScanScenario, MissingTargetIsAnErrorNotACleanResult) {
  // The scenarios share one machine: a report an earlier one left stays the newest.
  const std::wstring before = LatestReport(L"customScan*.txt");
  const std::wstring summary = CustomScan(root + L"\\not-there", true);
  EXPECT_EQ(summary.find(L"Congratulations"), std::wstring::npos) << Narrow(summary);
  EXPECT_NE(summary.find(L"could not be found"), std::wstring::npos) << Narrow(summary);
  EXPECT_EQ(LatestReport(L"customScan*.txt"), before);
  EXPECT_EQ(test::ControlText(window, kIdStatus), L"Error starting scan.");
}

TEST_F(CustomScanScenario, StopEndsALongScanAsCancelled) {
  // Enough clean files that the checks take a while.
  const std::wstring big = L"C:\\Scan\\Big";
  ASSERT_TRUE(CreateFolderTree(big));
  // Each file is 2048 bytes plus its index, so no two contents match. The names f10000 to f12999
  // all have the same length.
  const std::string filler(2048, 'x');
  constexpr int kFiles = 3000;
  for (int i = 0; i < kFiles; ++i)
    ASSERT_TRUE(test::WriteBytes(big + L"\\f" + std::to_wstring(10000 + i) + L".dll", filler + std::to_string(i)));

  PostMessageW(window, WM_COMMAND, kCmdCustomScan, 0);
  HWND dialog = test::WaitForShownWindow(kCustomScanDialogClass, program.Id());
  ASSERT_NE(dialog, nullptr);
  SendDlgItemMessageW(dialog, kIdCustomTarget, WM_SETTEXT, 0, LPARAM(big.c_str()));
  PostMessageW(dialog, WM_COMMAND, IDOK, 0);
  // Stop is sent only once the status shows analysis in progress, so it lands mid-scan. The wait
  // allows up to 30 s.
  ASSERT_TRUE(test::WaitUntil([&] { return test::ControlText(window, kIdStatus) == L"Analyzing files..."; }, 30000));
  // The scan button's command id is reused; while a scan runs, it stops it.
  PostMessageW(window, WM_COMMAND, kIdScan, 0);  // "Stop"
  const auto summary = test::AnswerShownMessageBox(program.Id(), IDNO, 60000);
  ASSERT_TRUE(summary.has_value());
  // All files in the folder are clean, so a cancelled scan has found nothing.
  EXPECT_EQ(*summary, L"The scan was cancelled.\r\n\r\nNo Items were found so far.");
  const std::wstring report = LatestReport(L"customScan*.txt");
  EXPECT_NE(report.find(L"\r\n\tOn demand recursive directory threat scan\r\n"), std::wstring::npos);
  EXPECT_NE(report.find(L"\r\n\t\tNo threats found\r\n\r\n->End of custom scan"), std::wstring::npos);
  EXPECT_NE(report.find(L"\tThe scan was cancelled by the user.\r\n"), std::wstring::npos);
  EXPECT_EQ(test::ControlText(window, kIdStatus), L"Scan aborted.");
}

// What a script sees of "/CustomScan": the exit code, the lines on its
// standard output and the report; with "/Remove" the threats are gone.
class CommandLineCustomScan : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(ServeDefinitions(L"[Database]\nNumber = 5150\n[Malware]\n"
                               L"44D88612FEA8A8F36DE82E1278ABB02F = EICAR-Test-File.8766.100\n"),
              L"");
    ASSERT_TRUE(CreateFolderTree(dirty));
    ASSERT_TRUE(CreateFolderTree(clean));
    for (const wchar_t* file : {L"\\a.exe", L"\\b.dll", L"\\note.txt"}) ASSERT_TRUE(test::WriteBytes(dirty + file, kEicar));
    ASSERT_TRUE(test::WriteBytes(clean + L"\\c.dll", "MZ clean"));
  }

  // Runs the program with its standard output in a file, as a script that
  // redirects it would; the exit code, and the output in `out`.
  DWORD Run(const std::wstring& arguments, std::wstring& out) {
    const std::wstring outputPath = L"C:\\Cmd\\out.txt";
    // The handle must be inheritable, and CreateProcessW below passes TRUE, so the child can write
    // its standard output into the file.
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE output = CreateFileW(outputPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    // ~0u marks a failed launch and cannot be confused with the program's own exit codes 0, 1 and
    // 2.
    if (output == INVALID_HANDLE_VALUE) return ~0u;
    STARTUPINFOW start{sizeof start};
    start.dwFlags = STARTF_USESTDHANDLES | STARTF_USESHOWWINDOW;
    start.wShowWindow = SW_HIDE;
    start.hStdOutput = output;
    start.hStdError = output;
    std::wstring commandLine = L"\"" + test::TavrinExePath() + L"\" " + arguments;
    PROCESS_INFORMATION process{};
    const BOOL started = CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                                        &start, &process);
    // The parent's copy is closed right away. The child keeps its inherited handle open until it
    // exits.
    CloseHandle(output);
    if (!started) return ~0u;
    DWORD code = ~0u;
    // The program gets 120 s. On timeout it is terminated, given up to 10 s to end, and ~0u is
    // returned.
    if (WaitForSingleObject(process.hProcess, 120000) == WAIT_OBJECT_0) {
      GetExitCodeProcess(process.hProcess, &code);
    } else {
      TerminateProcess(process.hProcess, code);
      WaitForSingleObject(process.hProcess, 10000);
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    // The output is read back as UTF-8, even after a timeout.
    out = Utf8ToWide(test::ReadBytes(outputPath));
    return code;
  }

  const std::wstring dirty = L"C:\\Cmd\\dirty";
  const std::wstring clean = L"C:\\Cmd\\clean";
};

TEST_F(CommandLineCustomScan, ExitCodesAndLinesTellTheScriptWhatWasFound) {
  std::wstring out;
  // Exit code 1 means threats were found.
  ASSERT_EQ(Run(L"/CustomScan " + dirty + L" /Quiet", out), 1u);
  EXPECT_NE(out.find(L"EICAR-Test-File.8766.100: " + dirty + L"\\a.exe\r\n"), std::wstring::npos) << Narrow(out);
  EXPECT_NE(out.find(L"EICAR-Test-File.8766.100: " + dirty + L"\\b.dll\r\n"), std::wstring::npos) << Narrow(out);
  // The text file's test string is not collected.
  EXPECT_EQ(out.find(L"note.txt"), std::wstring::npos) << Narrow(out);
  const size_t reportLine = out.find(L"\r\nReport: ");
  ASSERT_NE(reportLine, std::wstring::npos) << Narrow(out);
  // 10 is the length of "\r\nReport: ".
  const size_t pathAt = reportLine + 10;
  const std::wstring reportPath = out.substr(pathAt, out.find(L"\r\n", pathAt) - pathAt);
  std::wstring report;
  ASSERT_TRUE(ReadTextFile(reportPath, report)) << Narrow(reportPath);
  EXPECT_EQ(ReportedPaths(report), (std::set<std::wstring>{dirty + L"\\a.exe", dirty + L"\\b.dll"}));
  // The JSON report path is the text report's path with its last four characters (".txt") replaced
  // by ".json".
  EXPECT_NE(out.find(L"\r\nJSON report: " + reportPath.substr(0, reportPath.size() - 4) + L".json\r\n"),
            std::wstring::npos);
  EXPECT_TRUE(FileExists(dirty + L"\\a.exe"));  // found, not removed

  // Switches may start with a dash and ignore case. A clean folder exits with 0.
  ASSERT_EQ(Run(L"-customscan " + clean + L" -QUIET", out), 0u);
  EXPECT_EQ(out.find(L"EICAR"), std::wstring::npos) << Narrow(out);
  EXPECT_NE(LatestReport(L"customScan*.txt").find(L"\r\n\t\tNo threats found"), std::wstring::npos);

  // A target that does not exist and no target at all both exit with 2.
  for (const wchar_t* missing : {L"/CustomScan C:\\Cmd\\not-there /Quiet", L"/CustomScan /Quiet"}) {
    SCOPED_TRACE(Narrow(std::wstring(missing)));
    EXPECT_EQ(Run(missing, out), 2u);
  }
}

TEST_F(CommandLineCustomScan, RemoveTakesOnlyWhatTheScanFound) {
  std::wstring out;
  // A single-file target, so removal can only reach a.exe. b.dll in the same folder is never
  // scanned and must stay.
  ASSERT_EQ(Run(L"/CustomScan " + dirty + L"\\a.exe /Remove /NoRP /Quiet", out), 1u);
  EXPECT_FALSE(FileExists(dirty + L"\\a.exe"));
  EXPECT_TRUE(FileExists(dirty + L"\\b.dll"));
  EXPECT_NE(out.find(L"\r\nRemoval report: "), std::wstring::npos) << Narrow(out);
  EXPECT_NE(LatestRemovalReport().find(dirty + L"\\a.exe"), std::wstring::npos);
}

}  // namespace
}  // namespace tavrin::scenario
