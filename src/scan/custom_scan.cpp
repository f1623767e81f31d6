/*
 * Scans a file, a folder or a set of files the user chose, and writes a text report of what it
 * finds. RunCustomScan first parses the target into a plan and stops if there is nothing to scan.
 * It then starts a session, prepares the work folder, loads the definitions and writes the report
 * head. Next it gathers the paths, walking the folder in folder modes, and passes each one to the
 * malware check through CheckEntries. It ends by writing the infected-file rows.
 * SummarizeCustomScan turns the exit code into the message shown, handling a missing target
 * itself.
 */
#include "scan/custom_scan.h"

#include <windows.h>

#include "definitions/definitions_db.h"
#include "definitions/malware_verdict.h"
#include "filetrust/command_target.h"
#include "filetrust/shortcut.h"
#include "platform/strings.h"
#include "reports/report_text.h"
#include "results/details_files.h"
#include "results/result_tabs.h"
#include "scan/custom_scan_target.h"
#include "scan/malware_file_list.h"
#include "scan/malware_section.h"

namespace tavrin {

namespace {

// Progress is optional: with no progress sink nothing happens, a negative percent leaves the bar
// where it is, and a null status leaves the text unchanged.
void Report(ScanEnvironment& scan, int percent, const wchar_t* status) {
  if (!scan.progress) return;
  if (percent >= 0) scan.progress->SetProgress(percent);
  if (status) scan.progress->SetStatus(status);
}

// The same header feeds the report title and the scan's facts. The WOW64 flag starts as FALSE, so
// a failed query reads as "not a 32-bit process on 64-bit".
ReportHeader TitleHeader(const ScanEnvironment& scan) {
  ReportHeader header;
  header.databaseNumber = std::to_wstring(scan.definitions->number.load());
  BOOL wow64 = FALSE;
  IsWow64Process(GetCurrentProcess(), &wow64);
  header.is32BitProcessOn64 = wow64 != FALSE;
  return header;
}

// Any mode not listed here falls to "singleFile".
const wchar_t* ModeName(CustomScanMode mode) {
  switch (mode) {
    case CustomScanMode::RecursiveFolder: return L"recursiveFolder";
    case CustomScanMode::FolderRoot: return L"folderRoot";
    case CustomScanMode::MultipleFiles: return L"multipleFiles";
    default: return L"singleFile";
  }
}

// Records the raw target text, the parsed mode's name and the recursive flag beside the title
// header.
ScanTwinFacts CustomScanFacts(const ReportHeader& header, const CustomScanRequest& request, const CustomScanPlan& plan) {
  ScanTwinFacts facts;
  facts.kind = L"customScan";
  facts.header = header;
  facts.textOptions = {{L"target", request.target}, {L"mode", ModeName(plan.mode)}};
  facts.flagOptions = {{L"recursive", request.recursive}};
  return facts;
}

// A shortcut stands for the file it starts, found the way the anti-malware
// phase finds it; empty when it starts nothing that exists.
std::wstring ShortcutTarget(const std::wstring& path, const SystemFolders& folders) {
  Shortcut link;
  // A shortcut that cannot be read or has no target yields an empty string, and CheckEntries then
  // skips it.
  if (!ReadShortcut(path, link) || link.target.empty()) return {};
  if (!link.arguments.empty()) {
    // With arguments, the whole joined command line is returned, not just a file path, and only if
    // ResolveCommandTarget accepts it.
    std::wstring command = link.target + L" " + link.arguments;
    return ResolveCommandTarget(command, folders, ResolveSearch | ResolveCommandLine) ? command : std::wstring();
  }
  std::wstring target;
  // Without arguments the target is kept with its quotes removed, so a quoted path such as "C:\A
  // B\x.exe" becomes C:\A B\x.exe.
  for (wchar_t c : link.target) {
    if (c != L'"') target += c;
  }
  return target;
}

void CheckEntries(ScanEnvironment& scan, const std::vector<std::wstring>& entries) {
  const DetectionContext context = DetectionContextOf(scan);
  const size_t n = entries.size();
  for (size_t k = 0; k < n; ++k) {
    if (scan.Cancelled()) return;
    // Entries share the 30 to 100 band. With n = 4, k = 0..3 gives 30, 47, 65 and 82. The loop
    // body only runs when n > 0, so there is no division by zero.
    Report(scan, int(30 + k * 70 / n), nullptr);
    const std::wstring& entry = entries[k];
    if (EndsWithNoCase(entry, L".lnk")) {
      const std::wstring target = ShortcutTarget(entry, scan.session->systemFolders);
      // A shortcut's target is checked, and the shortcut path goes along as the third argument.
      if (!target.empty()) CheckMalwareFile(context, target, entry);
    } else {
      CheckMalwareFile(context, entry, L"");
    }
  }
  // Verdicts still owed are settled once, after every entry, and not at all on cancel.
  if (!scan.Cancelled()) ResolvePendingHashes(context);
}

std::wstring InfectedFilesText(const std::vector<ScanItem>& rows) {
  const std::wstring entries = InfectedFileEntries(rows);
  // With no infected rows the section shows a blank line, then "No threats found".
  return L"\tInfected file objects:\r\n" + (entries.empty() ? std::wstring(L"\r\n\t\tNo threats found") : entries);
}

}  // namespace

// For example, a stamp of 1234 under C:\Data gives C:\Data\customScan1234.txt.
std::wstring CustomScanReportPath(const std::wstring& dataFolder, DbStamp stamp) {
  return dataFolder + L"\\customScan" + std::to_wstring(stamp) + L".txt";
}

int RunCustomScan(ScanEnvironment& scan, const CustomScanRequest& request) {
  ScanSession& s = *scan.session;
  ResultSet& results = *scan.results;

  // 1. What to scan; nothing changes when it does not exist.
  CustomScanPlan plan;
  // Returns before BeginScanSession, so a missing target leaves the previous results and work
  // folder as they were.
  if (!ParseCustomScanTarget(request.target, request.recursive, plan)) return kCustomScanNoTarget;

  // 2. A clean slate. The rows of every tab go with the work folder that
  // holds their details, so that a later removal never reads details that
  // are gone.
  BeginScanSession(scan);

  // 3. The work folder.
  if (!PrepareWorkFolder(results, scan.dataFolder, s.startTime)) return kScanNoUsers;
  // A cancel here marks the session cancelled and reports the abort, yet returns kScanRan without
  // calling EndScanSession.
  if (scan.Cancelled()) {
    s.cancelled = true;
    Report(scan, 100, L"Scan aborted.");
    return kScanRan;
  }
  s.systemFolders = FindSystemFolders();

  // 4. Definitions, as a full scan loads them.
  if (int failed = LoadScanDefinitions(scan); failed != kScanRan) return failed;
  Report(scan, 15, L"Preparing to scan...");

  // 5-6. The report's head.
  if (s.report.Open(CustomScanReportPath(scan.dataFolder, s.startTime))) {
    // The report path and the scan's facts are set only when the report file opened.
    s.reportPath = s.report.Path();
    const ReportHeader header = TitleHeader(scan);
    s.twin = CustomScanFacts(header, request, plan);
    s.report.Write(ReportTitleText(header) + CustomScanModeLine(plan.mode) + L"\tScan start time: " +
                   ReportTimeText(s.startTime) + L".\r\n\r\n");
  }
  Report(scan, 20, L"Analyzing files...");
  // Multiple-files mode writes no single "Scanning" line, since there is no one target to name.
  if (plan.mode != CustomScanMode::MultipleFiles) s.report.Write(L"->Scanning " + Trim(request.target) + L"...\r\n\r\n");

  // 7-8. The files, then their verdicts.
  std::vector<std::wstring> entries;
  if (plan.mode == CustomScanMode::RecursiveFolder || plan.mode == CustomScanMode::FolderRoot) {
    CollectedFiles collected;
    // In folder modes the plan's first entry is the folder. The walk recurses only for
    // RecursiveFolder, and the cancel flag lets it stop early.
    CollectFolder(collected, plan.entries[0], plan.mode == CustomScanMode::RecursiveFolder, scan.cancel);
    entries = collected.Paths();
  } else {
    entries = plan.entries;
  }
  if (!scan.Cancelled()) CheckEntries(scan, entries);

  // 9-10. What was found, and the footer.
  s.report.Write(InfectedFilesText(GetRows(TabList(results, kMalwareTab))));
  // Details are saved after the infected-file section, before the session ends.
  SaveDetails(results);

  // 11. The end.
  return EndScanSession(scan, L"End of custom scan");
}

ScanSummary SummarizeCustomScan(const ScanOutcome& outcome) {
  // A missing target gets its own message; every other code goes to the shared summary.
  if (outcome.exitCode == kCustomScanNoTarget) {
    ScanSummary summary;
    summary.message = L"Sorry, the selected file or folder could not be found.\r\n\r\n"
                      L"Please check the path and try again.";
    summary.status = L"Error starting scan.";
    return summary;
  }
  // The outcome is copied, so the caller's copy keeps its customScan flag unchanged.
  ScanOutcome custom = outcome;
  custom.customScan = true;
  return SummarizeScan(custom);
}

}  // namespace tavrin
