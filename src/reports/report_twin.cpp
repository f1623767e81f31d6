/*
 * Produces the JSON twin that sits beside a text report. It derives the twin's path from the
 * report's path, formats times as ISO local time with a UTC offset, and writes a head with program
 * and Windows facts, a times block and a findings array built from rows captured per tab. Callers
 * emit the head, times and findings inside their own object. They then hand the UTF-8 text to
 * WriteTwinBeside, which writes a temporary file and moves it over the twin.
 */
#include "reports/report_twin.h"

#include <windows.h>

#include <cwchar>

#include "platform/file_system.h"
#include "platform/product.h"
#include "platform/strings.h"
#include "results/details_files.h"
#include "results/result_tabs.h"

namespace tavrin {

namespace {

// Written as "formatVersion" in every twin head.
constexpr int kFormatVersion = 1;

// The member names of each tab's columns, in column order.
constexpr const wchar_t* kColumnMembers[kTabCount][kMaxColumns] = {
    {L"name", L"publisher", L"user", nullptr},
    {L"name", L"user", L"path", nullptr},
    {L"name", L"user", L"path", nullptr},
    {L"name", L"threatLevel", L"malwareType", L"modified"},
};
// Indexed by tab number, in the same order as the rows of kColumnMembers.
constexpr const wchar_t* kTabMembers[kTabCount] = {L"programs", L"autostart", L"browsers", L"malware"};

}  // namespace

// A tab outside the table gives an empty name instead of reading past the array.
const wchar_t* TwinTabName(int tab) { return tab >= 0 && tab < kTabCount ? kTabMembers[tab] : L""; }

std::wstring ReportTwinPath(const std::wstring& reportPath) {
  const size_t dot = reportPath.rfind(L'.');
  const size_t slash = reportPath.find_last_of(L"\\/");
  // A dot counts as an extension only when it comes after the last separator. So
  // "C:\x\TVNrem5.txt" gives "C:\x\TVNrem5.json", and "C:\a.b\report" gives "C:\a.b\report.json".
  const bool hasExtension = dot != std::wstring::npos && (slash == std::wstring::npos || dot > slash);
  return (hasExtension ? reportPath.substr(0, dot) : reportPath) + L".json";
}

std::wstring IsoTimeText(uint64_t localFileTime) {
  FILETIME local{DWORD(localFileTime), DWORD(localFileTime >> 32)}, utc{};
  SYSTEMTIME t{};
  // A time that cannot be converted gives an empty string rather than a malformed one.
  if (!FileTimeToSystemTime(&local, &t)) return {};
  long long offsetMinutes = 0;
  if (LocalFileTimeToFileTime(&local, &utc)) {
    const uint64_t u = (uint64_t(utc.dwHighDateTime) << 32) | utc.dwLowDateTime;
    // Divides local minus UTC, in 100-ns units, by the 600,000,000 units in one minute. UTC+2
    // gives 72,000,000,000 / 600,000,000 = 120. If the conversion fails, the offset stays 0 and
    // prints as "+00:00".
    offsetMinutes = (static_cast<long long>(localFileTime) - static_cast<long long>(u)) / 600000000LL;
  }
  const wchar_t sign = offsetMinutes < 0 ? L'-' : L'+';
  // The magnitude is split into hours and minutes, so -330 prints as "-05:30".
  const long long magnitude = offsetMinutes < 0 ? -offsetMinutes : offsetMinutes;
  wchar_t text[40];
  std::swprintf(text, 40, L"%04u-%02u-%02uT%02u:%02u:%02u%lc%02lld:%02lld", t.wYear, t.wMonth, t.wDay, t.wHour,
                t.wMinute, t.wSecond, sign, magnitude / 60, magnitude % 60);
  return text;
}

std::vector<TwinRow> CollectTwinRows(ResultSet& results) {
  std::vector<TwinRow> rows;
  for (int tab = 0; tab < kTabCount; ++tab) {
    ResultList list = TabList(results, tab);
    for (ScanItem& item : GetRows(list)) {
      TwinRow row;
      row.tab = tab;
      // The lookup uses item.key, so it must come before the item is moved on the next line.
      row.details = GetRowDetails(list, item.key);
      row.item = std::move(item);
      rows.push_back(std::move(row));
    }
  }
  return rows;
}

void WriteTwinHead(JsonWriter& json, const std::wstring& kind, const ReportHeader& header,
                   const std::wstring& windowsVersion) {
  json.Member(L"kind", kind);
  json.Member(L"formatVersion", kFormatVersion);
  json.Key(L"program");
  json.BeginObject();
  json.Member(L"name", header.productName);
  json.Member(L"version", kProductVersion);
  json.Member(L"bits", header.is32BitProcessOn64 ? 32 : 64);
  json.EndObject();
  json.OptionalMember(L"definitions", header.databaseNumber);
  // The windows object is written only when a product name or a version string is known; each
  // member inside it is optional.
  if (!header.windowsProductName.empty() || !windowsVersion.empty()) {
    json.Key(L"windows");
    json.BeginObject();
    json.OptionalMember(L"productName", header.windowsProductName);
    json.OptionalMember(L"servicePack", header.csdVersion);
    json.OptionalMember(L"build", header.buildNumber);
    json.OptionalMember(L"version", windowsVersion);
    json.EndObject();
  }
}

void WriteTwinTimes(JsonWriter& json, uint64_t startTime, uint64_t endTime) {
  json.Member(L"startTime", IsoTimeText(startTime));
  json.Member(L"endTime", IsoTimeText(endTime));
  // Gives whole seconds, truncated. An end that is not after the start gives 0 instead of wrapping
  // the unsigned subtraction.
  json.Member(L"durationSeconds", int64_t(endTime > startTime ? (endTime - startTime) / 10000000ULL : 0));
}

void WriteTwinFindings(JsonWriter& json, const std::vector<TwinRow>& rows) {
  json.Key(L"findings");
  json.BeginArray();
  for (const TwinRow& row : rows) {
    // Rows whose tab is outside the tables are skipped entirely.
    if (row.tab < 0 || row.tab >= kTabCount) continue;
    json.BeginObject();
    json.Member(L"tab", TwinTabName(row.tab));
    if (const GroupInfo* group = FindGroup(row.item.group)) {
      json.Member(L"groupId", group->id);
      json.Member(L"group", group->title);
    }
    for (int column = 0; column < kMaxColumns; ++column) {
      const wchar_t* member = kColumnMembers[row.tab][column];
      // A nullptr ends a tab's columns: the first three tabs have three columns and malware has
      // four.
      if (!member) break;
      // The first column is always written, even when empty; later columns go through
      // OptionalMember.
      if (column == 0) json.Member(member, row.item.columns[0]);
      else json.OptionalMember(member, row.item.columns[size_t(column)]);
    }
    json.Member(L"checked", row.item.checked);
    if (!row.details.empty()) {
      // A key filed twice is read as its first entry, so that is the one
      // the object keeps.
      json.Key(L"details");
      json.BeginObject();
      std::vector<std::wstring> seen;
      for (const auto& [key, value] : row.details) {
        bool again = false;
        // Keys are compared without regard to case, so "Path" after "path" is dropped.
        for (const std::wstring& earlier : seen) again = again || EqualsNoCase(earlier, key);
        if (again) continue;
        seen.push_back(key);
        json.Member(key, value);
      }
      json.EndObject();
    }
    json.EndObject();
  }
  json.EndArray();
}

bool WriteTwinFile(const std::wstring& path, const std::string& utf8) {
  // Writing "<path>.tmp" and then moving it over path leaves any earlier twin untouched when the
  // write fails.
  const std::wstring temporary = path + L".tmp";
  bool written = false;
  {
    UniqueFile file = CreateFileReplacing(temporary);
    if (!file) return false;
    DWORD done = 0;
    // A size over MAXDWORD fails up front, since WriteFile takes a 32-bit count. A short write or
    // a failed flush also counts as failure.
    written = utf8.size() <= MAXDWORD && WriteFile(file.get(), utf8.data(), DWORD(utf8.size()), &done, nullptr) &&
              done == utf8.size() && FlushFileBuffers(file.get());
  }
  // The inner block has already ended the file object's life, so the temporary is renamed only
  // after its owner is gone.
  if (written && MoveFileReplacing(temporary, path)) return true;
  // Reached on any failure, so no temporary file is left behind.
  DeleteFileW(temporary.c_str());
  return false;
}

bool WriteTwinBeside(const std::wstring& reportPath, const std::string& utf8, std::wstring& twinPath) {
  twinPath.clear();
  const std::wstring path = ReportTwinPath(reportPath);
  if (!WriteTwinFile(path, utf8)) {
    // The failure only goes to the debugger output, and twinPath stays empty.
    OutputDebugStringW((L"Tavrin: the JSON twin of a report could not be written: " + path + L"\n").c_str());
    return false;
  }
  // twinPath is set only after the twin is in place.
  twinPath = path;
  return true;
}

}  // namespace tavrin
