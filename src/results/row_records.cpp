/*
 * Converts each kind of row record to the generic details fields and back. The Store functions
 * fill a ScanItemDetails and hand it to StoreDetails, which drops every empty value. The Read
 * functions fetch a row's whole section once with GetRowDetails and pick fields out by name.
 * Programs rows also record, in a section whose name is not a number, which definitions already
 * have a row.
 */
#include "results/row_records.h"

#include <utility>
#include <vector>

#include "platform/strings.h"
#include "results/details_files.h"

namespace tavrin {

namespace {

// Not a row's section: the row keys are numbers.
constexpr wchar_t kProductsFound[] = L"_TVN_PRODUCTS_FOUND_";

using Fields = std::vector<std::pair<std::wstring, std::wstring>>;

// A key filed twice reads as its first entry, as GetDetail reads it.
std::wstring Field(const Fields& fields, std::wstring_view key) {
  // This is a linear, case-insensitive search, and a missing key yields an empty string, so an
  // absent field and an empty one read back alike.
  for (const auto& [name, value] : fields)
    if (EqualsNoCase(name, key)) return value;
  return {};
}

}  // namespace

int StoreProgramRow(ResultList list, int rowKey, const ProgramRowDetails& row) {
  ScanItemDetails details;
  details.registryKey = row.registryKey;
  details.path = row.path;
  details.userName = row.userName;
  details.dbName = row.dbName;
  // Both extras are always set here. StoreDetails drops empty values, so each key is only filed
  // when the row has a value for it.
  details.extra = {{kDetailUninstallString, row.uninstallString}, {kDetailMsiProduct, row.msiProduct}};
  return StoreDetails(list, rowKey, details);
}

ProgramRowDetails ReadProgramRow(ResultList list, int rowKey) {
  const Fields fields = GetRowDetails(list, rowKey);
  ProgramRowDetails row;
  row.registryKey = Field(fields, kDetailRegistryKey);
  row.path = Field(fields, kDetailPath);
  row.userName = Field(fields, kDetailUserName);
  row.dbName = Field(fields, kDetailDbName);
  row.uninstallString = Field(fields, kDetailUninstallString);
  row.msiProduct = Field(fields, kDetailMsiProduct);
  return row;
}

// The definition name becomes a key of the shared section, with "1" as its value. An empty name is
// refused before anything is written.
bool NoteProductFound(ResultList list, const std::wstring& dbName) {
  return !dbName.empty() && WriteDetail(list, kProductsFound, dbName, L"1");
}

bool IsProductFound(ResultList list, const std::wstring& dbName) {
  return !dbName.empty() && !ReadDetail(list, kProductsFound, dbName).empty();
}

int StoreAutostartRow(ResultList list, int rowKey, const AutostartRowDetails& row) {
  ScanItemDetails details;
  details.group = row.group;
  details.registryKey = row.registryKey;
  details.path = row.path;
  details.userName = row.userName;
  details.valueName = row.valueName;
  details.valueData = row.valueData;
  return StoreDetails(list, rowKey, details);
}

AutostartRowDetails ReadAutostartRow(ResultList list, int rowKey) {
  const Fields fields = GetRowDetails(list, rowKey);
  AutostartRowDetails row;
  long long group = 0;
  // The group keeps its default when the Group ID field is missing or not decimal.
  if (ParseDecimal(Field(fields, kDetailGroupId), group)) row.group = int(group);
  row.registryKey = Field(fields, kDetailRegistryKey);
  row.path = Field(fields, kDetailPath);
  row.userName = Field(fields, kDetailUserName);
  row.valueName = Field(fields, kDetailValueName);
  row.valueData = Field(fields, kDetailValueData);
  return row;
}

int StoreMalwareRegistryRow(ResultList list, int rowKey, const RegistryEntryParts& parts) {
  // A count outside 1 to 3 files nothing and returns 0, so the reader never meets a stored count
  // that it would reject.
  if (parts.count < 1 || parts.count > 3) return 0;
  ScanItemDetails details;
  details.group = kGroupInfectedRegistry;
  details.registryKey = parts.key;
  // Parts beyond the count stay empty, and StoreDetails skips them. For example, a count of 2
  // files the group, the key, the value name and Parts=2, but no value data.
  if (parts.count >= 2) details.valueName = parts.valueName;
  if (parts.count == 3) details.valueData = parts.data;
  details.extra = {{kDetailParts, std::to_wstring(parts.count)}};
  return StoreDetails(list, rowKey, details);
}

RegistryEntryParts ReadMalwareRegistryRow(ResultList list, int rowKey) {
  const Fields fields = GetRowDetails(list, rowKey);
  RegistryEntryParts parts;
  long long count = 0;
  // Any count other than 1 to 3 returns default parts with count 0, which tells the caller that
  // the row filed no usable parts.
  if (!ParseDecimal(Field(fields, kDetailParts), count) || count < 1 || count > 3) return parts;
  parts.count = int(count);
  parts.key = Field(fields, kDetailRegistryKey);
  parts.valueName = Field(fields, kDetailValueName);
  parts.data = Field(fields, kDetailValueData);
  return parts;
}

// The places are read whatever the row's kind; a field that the kind never files comes back empty.
RowPlaceDetails ReadRowPlaces(ResultList list, int rowKey) {
  const Fields fields = GetRowDetails(list, rowKey);
  RowPlaceDetails places;
  places.registryKey = Field(fields, kDetailRegistryKey);
  places.valueName = Field(fields, kDetailValueName);
  places.path = Field(fields, kDetailPath);
  places.extensionPath = Field(fields, kDetailExtensionPath);
  return places;
}

}  // namespace tavrin
