/*
 * Runs one removal. It resets the session's counters, optionally makes a restore point and opens
 * the removal report. It then calls the programs, autostart, browsers and malware phases in that
 * order, and ends by closing the report and writing its JSON twin. Phases report through
 * ReportLine and CountRow, which share pendingLine: the lines written for a row collect there
 * until CountRow files them as that row's action under currentTab. The returned resultFlags are
 * the thread's result.
 */
#include "removal/removal_session.h"

#include <windows.h>

#include "browsers/browser_repair.h"
#include "platform/com_scope.h"
#include "platform/product.h"
#include "platform/strings.h"
#include "removal/autostart_removal.h"
#include "removal/malware_removal.h"
#include "removal/program_removal.h"
#include "removal/restore_point.h"
#include "results/details_files.h"
#include "results/result_set.h"
#include "results/result_tabs.h"
#include "results/scan_facts.h"

namespace tavrin {

namespace {

// The local time as a 64-bit FILETIME value in 100-ns units. The same value names the report file
// and feeds its start-time text.
uint64_t LocalFileTimeNow() {
  FILETIME utc{}, local{};
  GetSystemTimeAsFileTime(&utc);
  FileTimeToLocalFileTime(&utc, &local);
  return (uint64_t(local.dwHighDateTime) << 32) | local.dwLowDateTime;
}

// showDetail may be empty, and then the detail line is simply not updated.
void Show(RemovalSession& session, const std::wstring& text) {
  if (session.showDetail) session.showDetail(text);
}

// The browsers' repair writes to the session's report and counts its rows
// as every other step does.
class SessionRepairSink final : public BrowserRepairSink {
 public:
  explicit SessionRepairSink(RemovalSession& session) : session_(session) {}
  void Write(std::wstring_view text) override { session_.report.Write(text); }
  // Bridges the browser repair's own sink into ReportLine and CountRow, so its rows reach the
  // report, the counters and the actions exactly as the other phases' rows do.
  void RowDone(std::wstring_view line, bool succeeded, bool scheduled) override {
    ReportLine(session_, line);
    CountRow(session_, succeeded, scheduled);
  }

 private:
  RemovalSession& session_;
};

}  // namespace

void ReportLine(RemovalSession& session, std::wstring_view text) {
  // Empty text is dropped before it reaches the report or pendingLine, so it never appears as a
  // blank detail line.
  if (text.empty()) return;
  session.report.Write(text);
  // Kept untrimmed here; CountRow trims the text it has collected once, when it files it.
  session.pendingLine += text;
  Show(session, Trim(text));
}

void CountRow(RemovalSession& session, bool succeeded, bool scheduled) {
  ++session.processedCount;
  if (succeeded) ++session.succeededCount;
  // The restart bit is set only for a scheduled removal that succeeded; a failed scheduled row
  // does not set it.
  if (succeeded && scheduled) session.resultFlags |= kRemovalRestartNeeded;
  RemovalAction action;
  action.tab = session.currentTab;
  // A failure reads "failed" whether or not it was scheduled; otherwise the row is "scheduled" or
  // "removed".
  action.outcome = !succeeded ? L"failed" : scheduled ? L"scheduled" : L"removed";
  action.line = Trim(session.pendingLine);
  session.actions.push_back(std::move(action));
  session.pendingLine.clear();
}

void RepairBrowserRows(RemovalSession& session) {
  SessionRepairSink sink(session);
  // scan and results are dereferenced without a check, so both must be set before RunRemoval
  // starts; progress is passed through and may be null.
  RepairBrowserItems({.facts = *session.scan, .results = *session.results, .progress = session.progress, .sink = sink});
}

unsigned RunRemoval(RemovalSession& session) {
  ComScope com;
  session.processedCount = 0;
  session.succeededCount = 0;
  session.resultFlags = 0;
  session.actions.clear();
  session.pendingLine.clear();
  session.twinPath.clear();
  // The findings are captured before any phase runs, so the twin lists the rows as they stood, not
  // as the removal leaves them.
  session.findings = CollectTwinRows(*session.results);
  if (session.createRestorePoint) {
    Show(session, L"Creating a restore point...");
    // Whether a point was made changes nothing for the removal.
    CreateRestorePoint(std::wstring(kProductName) + L" threat removal", 100, 12);
  }
  Show(session, L"Preparing to repair the selected issues...");
  if (session.progress) session.progress->SetStatus(L"Cleaning up...");

  const uint64_t start = LocalFileTimeNow();
  // One start value is used for the file name, the header's start time and the twin's startTime.
  session.report.Open(RemovalReportPath(session.dataFolder, start));
  session.report.Write(RemovalReportHeaderText(session.is32BitProcessOn64, start));

  // The phases in their order, each with the tab its actions belong to.
  static const std::pair<int, void (*)(RemovalSession&)> phases[] = {{kProgramsTab, RemoveProgramRows},
                                                                      {kAutostartTab, RemoveAutostartRows},
                                                                      {kBrowsersTab, RepairBrowserRows},
                                                                      {kMalwareTab, RemoveMalwareRows}};
  for (const auto& [tab, phase] : phases) {
    session.currentTab = tab;
    // Clearing here keeps lines a phase wrote after its last counted row from being filed with the
    // next phase's first row.
    session.pendingLine.clear();
    phase(session);
  }

  // Set once, from the totals, after every phase has run.
  if (session.succeededCount < session.processedCount) session.resultFlags |= kRemovalSomeFailed;
  if (session.progress) session.progress->SetProgress(100);
  const uint64_t end = LocalFileTimeNow();
  session.report.Finish(end);
  // Runs after Finish and reads report.Path(); if the report never opened, no twin is written.
  WriteRemovalTwin(session, start, end);
  Show(session, L"Cleanup complete");
  return session.resultFlags;
}

}  // namespace tavrin
