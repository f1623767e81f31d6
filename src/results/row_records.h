#pragma once
// The hand-off from the scan to the removal: what each kind of row files in
// its tab's details file, as one record per kind. The scan stores a record
// when it adds the row; the removal and the window read it back by the row
// key. The key names on disk are the details file's (details_files.h) and
// the few of a kind's own below; stored files and the report's JSON twin
// rely on them, so they never change.
#include <string>

#include "results/result_set.h"

namespace tavrin {

inline constexpr wchar_t kDetailUninstallString[] = L"Uninstall String";
inline constexpr wchar_t kDetailMsiProduct[] = L"MSI Product";
inline constexpr wchar_t kDetailParts[] = L"Parts";

// A Programs row: an uninstall entry that the definitions or its uninstaller
// named, or a file object (a folder named like a definition), which has no
// uninstall key.
struct ProgramRowDetails {
  std::wstring registryKey;  // the uninstall entry's key; empty for a file object
  std::wstring path;         // the program's folder
  std::wstring userName;
  std::wstring dbName;  // the definition that named it; empty when none did
  std::wstring uninstallString;
  std::wstring msiProduct;  // the product code of a Windows Installer entry
};

int StoreProgramRow(ResultList list, int rowKey, const ProgramRowDetails& row);
ProgramRowDetails ReadProgramRow(ResultList list, int rowKey);

// The definitions a Programs row already stands for, so that the file
// objects do not list their folders a second time.
bool NoteProductFound(ResultList list, const std::wstring& dbName);
bool IsProductFound(ResultList list, const std::wstring& dbName);

// An AutoStart row: a Run value, a Startup folder item, a scheduled task's
// program, an AppInit_DLLs entry or a name server value.
struct AutostartRowDetails {
  int group = kNoGroup;
  std::wstring registryKey;
  std::wstring path;
  std::wstring userName;
  std::wstring valueName;
  std::wstring valueData;  // a Run value's command, by which the removal tells it from a namesake
};

int StoreAutostartRow(ResultList list, int rowKey, const AutostartRowDetails& row);
AutostartRowDetails ReadAutostartRow(ResultList list, int rowKey);

// A registry row of the Malware tab in its parts: its text is the key, then
// the value's name ("(Default)" for the unnamed one), then an entry of the
// value's text, joined with " / ".
struct RegistryEntryParts {
  std::wstring key;
  std::wstring valueName;
  std::wstring data;
  int count = 0;  // 1 a key, 2 a value, 3 an entry of a value's text
};

// Files the parts that the count holds; nothing for a count outside 1 to 3.
int StoreMalwareRegistryRow(ResultList list, int rowKey, const RegistryEntryParts& parts);
// The parts as filed; a count of 0 when none were, or the count read back is
// not 1 to 3.
RegistryEntryParts ReadMalwareRegistryRow(ResultList list, int rowKey);

// The places of a row of any tab but Malware that the window opens for it.
struct RowPlaceDetails {
  std::wstring registryKey;
  std::wstring valueName;
  std::wstring path;
  std::wstring extensionPath;
};

RowPlaceDetails ReadRowPlaces(ResultList list, int rowKey);

}  // namespace tavrin
