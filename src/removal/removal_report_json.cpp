/*
 * Builds the JSON twin of a removal run from a finished RemovalSession and writes it next to the
 * removal report. RemovalTwinText borrows the scan's header and Windows facts when the session has
 * them. It then adds the removal's own options, times and counts, the findings captured at the
 * start, and one action entry per counted row. WriteRemovalTwin needs the report to have been
 * opened first, because the twin's path is derived from the report's path.
 */
#include "removal/removal_report_json.h"

#include "platform/json_writer.h"
#include "removal/removal_session.h"
#include "reports/report_twin.h"
#include "results/scan_facts.h"

namespace tavrin {

namespace {

// Keeps what follows the last backslash, so "C:\d\TVNrem7.txt" gives "TVNrem7.txt". With no
// backslash, npos + 1 wraps to 0 and the whole path comes back.
std::wstring FileNameOf(const std::wstring& path) { return path.substr(path.find_last_of(L'\\') + 1); }

}  // namespace

std::string RemovalTwinText(const RemovalSession& session, uint64_t startTime, uint64_t endTime) {
  ReportHeader header;
  std::wstring windowsVersion;
  if (session.scanTwin) {
    // The definitions and Windows facts of the scan whose rows are removed.
    header = session.scanTwin->header;
    windowsVersion = session.scanTwin->windowsVersion;
  }
  // The bit count always comes from the removal process itself and overrides whatever was copied
  // from the scan's header.
  header.is32BitProcessOn64 = session.is32BitProcessOn64;
  JsonWriter json;
  json.BeginObject();
  WriteTwinHead(json, L"removal", header, windowsVersion);
  json.Key(L"options");
  json.BeginObject();
  json.Member(L"createRestorePoint", session.createRestorePoint);
  json.EndObject();
  WriteTwinTimes(json, startTime, endTime);
  // One failed row is enough: 3 processed and 2 succeeded gives "completedWithFailures". With no
  // rows at all, 0 < 0 is false, so the outcome reads "completed".
  json.Member(L"outcome", session.succeededCount < session.processedCount ? L"completedWithFailures" : L"completed");
  json.Member(L"report", FileNameOf(session.report.Path()));
  if (session.scan && !session.scan->reportPath.empty()) json.Member(L"scanReport", FileNameOf(session.scan->reportPath));
  json.Member(L"processed", session.processedCount);
  json.Member(L"succeeded", session.succeededCount);
  json.Member(L"restartNeeded", (session.resultFlags & kRemovalRestartNeeded) != 0);
  WriteTwinFindings(json, session.findings);
  json.Key(L"actions");
  json.BeginArray();
  for (const RemovalAction& action : session.actions) {
    json.BeginObject();
    json.Member(L"tab", TwinTabName(action.tab));
    json.Member(L"outcome", action.outcome);
    json.OptionalMember(L"line", action.line);
    json.EndObject();
  }
  json.EndArray();
  json.EndObject();
  return json.Text();
}

bool WriteRemovalTwin(RemovalSession& session, uint64_t startTime, uint64_t endTime) {
  session.twinPath.clear();
  // A report that failed to open has an empty path, so no twin is written and twinPath stays
  // empty.
  if (session.report.Path().empty()) return false;
  return WriteTwinBeside(session.report.Path(), RemovalTwinText(session, startTime, endTime), session.twinPath);
}

}  // namespace tavrin
