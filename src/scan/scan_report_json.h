#pragma once
// The JSON twin of a scan or custom scan report: the twin's common parts
// (reports/report_twin.h) with the scan's options and its inventory.
#include <cstdint>
#include <string>

#include "reports/report_twin.h"
#include "results/result_set.h"

namespace tavrin {

struct ScanSession;

// The twin of a scan or custom scan, from the session's facts, rows and
// inventory; the text of the file.
std::string ScanTwinText(const ScanSession& session, ResultSet& results, uint64_t endTime);
// Writes the twin beside the session's report; false when the report has no
// twin facts or the file could not be written.
bool WriteScanTwin(ScanSession& session, ResultSet& results, uint64_t endTime);

}  // namespace tavrin
