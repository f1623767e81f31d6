/*
 * Turns the end of a scan, a removal or a definitions update into Windows Event Log entries. Each
 * Insertions function builds its event's strings in the order of the message text. The Report
 * functions choose which events a run produces and pass them to Send, which ignores a refused
 * write. EnsureEventSource keeps the source's message file pointing at a file that exists, so the
 * viewer can format these events.
 */
#include "app/event_reports.h"

#include "platform/event_log.h"
#include "platform/file_system.h"
#include "removal/removal_session.h"
#include "results/result_set.h"
#include "results/result_tabs.h"
#include "scan/scan_session.h"
#include "tavrin_events.h"

namespace tavrin {

const EventKind kScanCompletedEvent{TAVRIN_EVENT_SCAN_COMPLETED, EVENTLOG_INFORMATION_TYPE, 6};
// Six insertions: succeeded, processed and failed action counts, the restart answer, and the
// removal report and its twin.
const EventKind kRemovalCompletedEvent{TAVRIN_EVENT_REMOVAL_COMPLETED, EVENTLOG_INFORMATION_TYPE, 6};
// Four insertions: the tab, the report line, and the two report paths.
const EventKind kActionFailedEvent{TAVRIN_EVENT_ACTION_FAILED, EVENTLOG_WARNING_TYPE, 4};
const EventKind kDefinitionsFailedEvent{TAVRIN_EVENT_DEFINITIONS_FAILED, EVENTLOG_ERROR_TYPE, 1};
const EventKind* const kEventKinds[4] = {&kScanCompletedEvent, &kRemovalCompletedEvent, &kActionFailedEvent,
                                         &kDefinitionsFailedEvent};

namespace {

// The tabs as the window names them.
const wchar_t* TabTitle(int tab) {
  static const wchar_t* const kTitles[kTabCount] = {L"Programs", L"Autostart", L"Internet browsers", L"Malware"};
  // An index outside the tabs gets an empty title instead of reading past the table.
  return tab >= 0 && tab < kTabCount ? kTitles[tab] : L"";
}

// An empty insertion would leave the viewer's text with a gap that reads
// like a fault of the message.
std::wstring PathOrNone(const std::wstring& path) { return path.empty() ? L"(none)" : PlainPath(path); }

void Send(const EventKind& kind, const std::vector<std::wstring>& insertions) {
  // The log is a copy of what the reports hold: an event it refuses costs
  // nothing the user relies on.
  (void)WriteEventLogEntry(kEventSource, kind.type, kind.id, insertions);
}

}  // namespace

std::vector<std::wstring> ScanCompletedInsertions(const ScanSession& scan, ResultSet& results) {
  std::vector<std::wstring> insertions;
  for (int tab = 0; tab < kTabCount; ++tab) insertions.push_back(std::to_wstring(RowCount(ResultList{&results, tab})));
  insertions.push_back(PathOrNone(scan.reportPath));
  insertions.push_back(PathOrNone(scan.twinPath));
  return insertions;
}

std::vector<std::wstring> RemovalCompletedInsertions(const RemovalSession& removal) {
  // The failed count is derived, not stored: 10 processed and 7 succeeded gives "3".
  return {std::to_wstring(removal.succeededCount),
          std::to_wstring(removal.processedCount),
          std::to_wstring(removal.processedCount - removal.succeededCount),
          (removal.resultFlags & kRemovalRestartNeeded) ? L"yes" : L"no",
          PathOrNone(removal.report.Path()),
          PathOrNone(removal.twinPath)};
}

std::vector<std::vector<std::wstring>> ActionFailedInsertions(const RemovalSession& removal) {
  std::vector<std::vector<std::wstring>> events;
  for (const RemovalAction& action : removal.actions) {
    // Only an outcome of exactly "failed" makes an event; every other outcome is left to the
    // summary.
    if (action.outcome != L"failed") continue;
    events.push_back({TabTitle(action.tab), action.line.empty() ? L"(no report line)" : action.line,
                      PathOrNone(removal.report.Path()), PathOrNone(removal.twinPath)});
  }
  return events;
}

bool EnsureEventSource(const std::wstring& executablePath) {
  const std::wstring registered = EventSourceMessageFile(kEventSource);
  if (!registered.empty()) {
    wchar_t expanded[MAX_PATH * 2] = {};
    // The registered path may hold environment variables. A result of 0 (failure) or longer than
    // the buffer (too small) falls through to registering again, as does a message file that is
    // gone.
    const DWORD length = ExpandEnvironmentStringsW(registered.c_str(), expanded, DWORD(std::size(expanded)));
    if (length && length <= std::size(expanded) && FileExists(expanded)) return true;
  }
  // The executable itself is registered as the message file.
  return RegisterEventLogSource(kEventSource, PlainPath(executablePath));
}

void ReportScanEnd(const ScanSession& scan, ResultSet& results, int exitCode, const std::wstring& definitionsServer) {
  // A scan without definitions logs the definitions failure instead of a completion. A cancelled
  // scan, or any other exit code, logs nothing.
  if (exitCode == kScanNoDefinitions) {
    ReportDefinitionsFailure(definitionsServer);
  } else if (exitCode == kScanRan && !scan.cancelled) {
    Send(kScanCompletedEvent, ScanCompletedInsertions(scan, results));
  }
}

void ReportRemovalEnd(const RemovalSession& removal) {
  Send(kRemovalCompletedEvent, RemovalCompletedInsertions(removal));
  // The summary goes first, then one warning for each failed action.
  for (const auto& insertions : ActionFailedInsertions(removal)) Send(kActionFailedEvent, insertions);
}

void ReportDefinitionsFailure(const std::wstring& definitionsServer) {
  // An empty server reads "(none)", as an empty path does.
  Send(kDefinitionsFailedEvent, {definitionsServer.empty() ? L"(none)" : definitionsServer});
}

}  // namespace tavrin
