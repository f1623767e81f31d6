#include "app/command_line_scan.h"

#include "results/result_tabs.h"
#include "scan/custom_scan.h"
#include "scan/scan_session.h"

namespace tavrin {

int CommandLineScanExitCode(int scanExitCode, bool cancelled, int threatsFound) {
  // A cancelled wait for the definitions ends the thread as a definitions
  // failure; the user's Stop is what the script has to hear.
  if (cancelled) return kCommandLineCancelled;
  if (scanExitCode != kScanRan) return kCommandLineNotRun;
  return threatsFound > 0 ? kCommandLineThreats : kCommandLineClean;
}

std::vector<std::wstring> CommandLineScanLines(ResultSet& results, const std::wstring& reportPath,
                                               const std::wstring& twinPath) {
  std::vector<std::wstring> lines;
  for (const ScanItem& item : GetRows(TabList(results, kMalwareTab)))
    lines.push_back(item.columns[2] + L": " + item.columns[0]);
  if (!reportPath.empty()) lines.push_back(L"Report: " + reportPath);
  if (!twinPath.empty()) lines.push_back(L"JSON report: " + twinPath);
  return lines;
}

}  // namespace tavrin
