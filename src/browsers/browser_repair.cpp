/*
 * Carries out the browser step of a removal. It gathers the checked rows of the browsers tab with
 * their stored details, then ends the browsers those rows touch. Each row then goes to its
 * family's repair by group range. Each attempted repair is checked against that family's probe,
 * reported through the sink, and its row deleted when it stands. Browsers are closed before any
 * repair, so none can write its in-memory settings back over an edit.
 */
#include "browsers/browser_repair.h"

#include <string>
#include <vector>

#include "browsers/browser_processes.h"
#include "browsers/browser_repair_row.h"
#include "browsers/browser_row.h"
#include "browsers/chromium_repair.h"
#include "browsers/edge_uwp_repair.h"
#include "browsers/firefox_repair.h"
#include "browsers/ie_repair.h"
#include "platform/strings.h"
#include "results/details_files.h"
#include "results/result_set.h"
#include "results/result_tabs.h"

namespace tavrin {

namespace {

bool IsGroupIn(int group, int first, int last) { return group >= first && group <= last; }

// A running browser keeps its settings in memory and writes them back when
// it ends, which would undo a repair reported as done: every browser the
// rows touch is ended first, but only where its image is provably the
// browser's (BrowserImagesToClose).
void CloseBrowsers(const ScanFacts& facts, const std::vector<BrowserRow>& rows) {
  // Legacy Edge and Internet Explorer are always claimed, with no executable or row path, since
  // only their fixed locations are ever used for them.
  std::vector<BrowserClaim> claims = {{BrowserFamily::EdgeLegacy, L"", L""}, {BrowserFamily::InternetExplorer, L"", L""}};
  for (const BrowserRow& row : rows) {
    BrowserFamily family;
    // Rows outside these five group ranges add no claim beyond the two fixed ones.
    if (IsGroupIn(row.group, kGroupChromeStartPages, kGroupChromePolicies))
      family = BrowserFamily::Chrome;
    else if (IsGroupIn(row.group, kGroupEdgeStartPages, kGroupEdgePolicies))
      family = BrowserFamily::Edge;
    else if (IsGroupIn(row.group, kGroupFirefoxStartPages, kGroupFirefoxResetOptions))
      family = BrowserFamily::Firefox;
    else if (IsGroupIn(row.group, kGroupOtherChromiumStartPages, kGroupOtherChromiumPolicies))
      family = BrowserFamily::OtherChromium;
    else if (IsGroupIn(row.group, kGroupOtherFirefoxStartPages, kGroupOtherFirefoxResetOptions))
      family = BrowserFamily::OtherFirefox;
    else
      continue;
    // The row's icon file serves as the executable the scan found.
    claims.push_back({family, row.iconFile, row.path});
  }
  const KnownFolders& folders = facts.folders;
  BrowserPlaces places{folders.programFiles64, folders.programFiles32, folders.windows, {}};
  // The user-relative local application data part is appended to each profile folder. It is
  // skipped when unknown, and accounts with no profile folder are skipped.
  if (!folders.userRelative.localAppData.empty())
    for (const UserProfile& user : facts.users)
      if (!user.profileFolder.empty()) places.localAppData.push_back(user.profileFolder + folders.userRelative.localAppData);
  CloseBrowserImages(BrowserImagesToClose(claims, places));
}

bool IsIeGroup(int group) { return group >= kGroupIeStartPages && group <= kGroupIePolicies; }
bool IsEdgeUwpGroup(int group) { return group >= kGroupEdgeUwpStartPages && group <= kGroupEdgeUwpPolicies; }

RowRepair RepairRow(const ScanFacts& facts, const BrowserRow& row) {
  if (IsChromiumGroup(row.group)) return RepairChromiumRow(facts, row);
  if (IsFirefoxGroup(row.group)) return RepairFirefoxRow(facts, row);
  if (IsIeGroup(row.group)) return RepairIeRow(facts, row);
  if (IsEdgeUwpGroup(row.group)) return RepairEdgeUwpRow(facts, row);
  // Any other group gives attempted false, so the row is skipped with no line and no count.
  return {};
}

RowProbe ProbeOf(const BrowserRow& row) {
  if (IsChromiumGroup(row.group)) return ChromiumRowProbe(row);
  if (IsFirefoxGroup(row.group)) return FirefoxRowProbe(row);
  if (IsIeGroup(row.group)) return IeRowProbe(row);
  if (IsEdgeUwpGroup(row.group)) return EdgeUwpRowProbe(row);
  return {};
}

}  // namespace

void RepairBrowserItems(const BrowserRepairScope& scope) {
  scope.sink.Write(L"\r\n->Begin repair of the selected Internet Browser items...\r\n\r\n");
  if (scope.progress) {
    scope.progress->SetProgress(80);
    scope.progress->SetStatus(L"Fixing selected Microsoft Edge items...");
  }
  ResultList list = TabList(scope.results, kBrowsersTab);
  LoadDetails(scope.results, kBrowsersTab);
  std::vector<BrowserRow> rows;
  // Walks from the last row up, so the rows vector holds descending positions. Deleting one row at
  // the end then never shifts the position of a row still to be handled.
  for (int position = RowCount(list) - 1; position >= 0; --position) {
    BrowserRow row;
    if (IsChecked(list, position) && ReadDetails(list, position, row)) rows.push_back(std::move(row));
  }
  if (rows.empty()) {
    scope.sink.Write(L"\tNo items selected in this tab.\r\n\r\n");
    return;
  }
  CloseBrowsers(scope.facts, rows);
  bool first = true;
  for (const BrowserRow& row : rows) {
    RowRepair repair = RepairRow(scope.facts, row);
    if (!repair.attempted) continue;
    // Whatever the repair did, its success stands only when the row's
    // hijack reads back as gone.
    OverturnIfPresent(repair, ProbeOf(row));
    // Lines are separated by a blank line, with none before the first.
    if (!first) scope.sink.Write(L"\r\n");
    first = false;
    scope.sink.RowDone(repair.line, repair.succeeded, repair.scheduled);
    if (repair.removeRow) DeleteRow(list, row.position);
  }
}

}  // namespace tavrin
