/*
 * Moves a BrowserRow into and out of a results list. The visible columns go through AddRow and
 * GetRow, the other fields through named details keyed by the row's key. One table of keys and
 * member pointers serves both directions, so a field added to it is stored and read alike.
 */
#include "browsers/browser_row.h"

#include <optional>

#include "results/details_files.h"

namespace tavrin {

namespace {

// Where `browser` and `clsid` travel, under the name the files have always
// given it.
constexpr wchar_t kClassKey[] = L"CLSID";

// A member pointer lets one loop write or read every string field.
struct Field {
  const wchar_t* key;
  std::wstring BrowserRow::*member;
};

// In the order the details file lists them.
constexpr Field kFields[] = {
    {L"Registry Key", &BrowserRow::key},
    {L"Path", &BrowserRow::path},
    {L"User name", &BrowserRow::user},
    {L"Value name", &BrowserRow::valueName},
    {L"Extension path", &BrowserRow::extensionPath},
    {L"URL", &BrowserRow::url},
    {L"Value data", &BrowserRow::valueData},
    {kClassKey, &BrowserRow::browser},
    {L"JSONPath", &BrowserRow::jsonPath},
    {L"Extension state", &BrowserRow::extensionState},
    {L"Install location", &BrowserRow::installLocation},
    {L"Policy key", &BrowserRow::policyKeys},
};

}  // namespace

int StoreDetails(ResultList list, int rowKey, const BrowserRow& row) {
  ScanItemDetails details;
  details.group = row.group;
  for (const Field& field : kFields) {
    const std::wstring& value =
        field.member == &BrowserRow::browser && row.browser.empty() ? row.clsid : row.*field.member;
    // Empty values are not stored at all.
    if (!value.empty()) details.extra.emplace_back(field.key, value);
  }
  return StoreDetails(list, rowKey, details);
}

bool AddBrowserRow(ResultList list, const BrowserRow& row, int iconIndex) {
  const int position = AddRow(list, row.group, row.name, row.user, row.column2, row.checked, row.iconFile, iconIndex);
  // A negative position means the row was not added, and no details are stored.
  if (position < 0) return false;
  StoreDetails(list, GetRowKey(list, position), row);
  return true;
}

bool ReadDetails(ResultList list, int position, BrowserRow& row) {
  const std::optional<ScanItem> item = GetRow(list, position);
  if (!item) return false;
  row = BrowserRow{};
  row.position = position;
  row.group = GetGroup(list, position);
  // Column 1 is not read back here; the user comes from the "User name" detail.
  row.name = item->columns[0];
  row.column2 = item->columns[2];
  row.checked = item->checked;
  row.iconFile = item->iconFile;
  const int rowKey = GetRowKey(list, position);
  for (const Field& field : kFields) row.*field.member = GetDetail(list, rowKey, field.key);
  // Both fields came from the one "CLSID" key, so they are read back equal.
  row.clsid = row.browser;
  return true;
}

}  // namespace tavrin
