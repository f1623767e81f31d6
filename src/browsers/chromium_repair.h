#pragma once
// The repairs of Chrome's, Edge's and the other Chromium browsers' rows.
#include "browsers/browser_repair_row.h"

namespace tavrin {

bool IsChromiumGroup(int group);
RowRepair RepairChromiumRow(const ScanFacts& facts, const BrowserRow& row);
// What the row's repair must leave gone, read back as the scan read it.
RowProbe ChromiumRowProbe(const BrowserRow& row);

}  // namespace tavrin
