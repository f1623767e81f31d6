#pragma once
// One row of the "Internet browsers" tab: what a browser scan files for it
// in the tab's details file, and what the repair reads back. Each field's
// key is written once, in browser_row.cpp; only fields that are not empty
// are filed.
#include <string>

#include "results/result_set.h"

namespace tavrin {

struct BrowserRow {
  int group = kNoGroup;
  std::wstring key;   // "Registry Key": a key, or a Chromium row's JSON path
  std::wstring path;  // "Path"
  std::wstring user;  // "User name": column 1
  std::wstring valueName, extensionPath, url, valueData;
  // The browser the row belongs to where its group does not tell: one found
  // on the fly, or the one a shortcut starts.
  std::wstring browser;
  // An Internet Explorer add-on's class, braces included. No row has both
  // this and `browser`; they share the key the details files have always
  // used for either.
  std::wstring clsid;
  std::wstring jsonPath;
  // Chromium extension rows: how the browser runs it, how it came, and the
  // policy keys that forced it at the scan, joined by "|".
  std::wstring extensionState, installLocation, policyKeys;

  // Not filed: what the row shows and where it stands in the list.
  std::wstring name;      // column 0
  std::wstring column2;   // the URL, path or argument shown
  bool checked = false;
  std::wstring iconFile;  // the browser's executable when the scan knew it
  int position = -1;
};

// Adds the row to the list with its columns, check state and icon, and
// files its fields; false when the list took no row.
bool AddBrowserRow(ResultList list, const BrowserRow& row, int iconIndex);

// Files the row's fields under the row key; returns how many were written.
int StoreDetails(ResultList list, int rowKey, const BrowserRow& row);

// The row at `position` of the list: its columns and its filed fields
// (`browser` and `clsid` both read from their shared key). False when
// there is no such row.
bool ReadDetails(ResultList list, int position, BrowserRow& row);

}  // namespace tavrin
