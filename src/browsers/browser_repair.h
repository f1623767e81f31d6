#pragma once
// The "Internet browsers" step of a removal: the checked rows of the
// browser scans undone, one report line each, the repaired rows taken out
// of the list. The removal lends it the facts of the scan, the rows, its
// progress and a sink for the report text and the counts.
#include <string_view>

#include "platform/run_control.h"
#include "results/result_set.h"
#include "results/scan_facts.h"

namespace tavrin {

class BrowserRepairSink {
 public:
  virtual ~BrowserRepairSink() = default;
  // Report text that is no row's line: the step's heading, the blank line
  // between two rows' lines.
  virtual void Write(std::wstring_view text) = 0;
  // One row dealt with: its line (reported and shown), then the row counted.
  virtual void RowDone(std::wstring_view line, bool succeeded, bool scheduled) = 0;
};

struct BrowserRepairScope {
  const ScanFacts& facts;
  ResultSet& results;
  ProgressSink* progress = nullptr;  // may be null
  BrowserRepairSink& sink;
};

void RepairBrowserItems(const BrowserRepairScope& scope);

}  // namespace tavrin
