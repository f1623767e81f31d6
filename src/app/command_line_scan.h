#pragma once
// A custom scan started from the command line ("/CustomScan"): how it ends
// for the script that started it. The exit code says what the scan found,
// and the console gets one line per finding and the paths of the reports.
#include <string>
#include <vector>

#include "results/result_set.h"

namespace tavrin {

enum CommandLineScanCode : int {
  kCommandLineClean = 0,     // the scan ran and found no threat
  kCommandLineThreats = 1,   // the scan ran and found threats
  kCommandLineNotRun = 2,    // missing target, no definitions, or another scan running
  kCommandLineCancelled = 3,
};

// The process's exit code from the custom scan thread's exit code, whether
// the run was cancelled, and the number of Malware rows it left.
int CommandLineScanExitCode(int scanExitCode, bool cancelled, int threatsFound);

// The lines a console run prints: each Malware row as its threat name and
// its item, then the custom scan report and its JSON twin where they were
// written.
std::vector<std::wstring> CommandLineScanLines(ResultSet& results, const std::wstring& reportPath,
                                               const std::wstring& twinPath);

}  // namespace tavrin
