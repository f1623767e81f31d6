/*
 * Undoes the rows that the Edge app scan listed: it deletes one extension with its stored entries,
 * or it carries out one of the reset options. RepairEdgeUwpRow dispatches on the row's group, and
 * for reset options RepairReset dispatches again on the row's name. Each key-based repair first
 * checks, through ContainerTail, that the row's key lies below the Edge container of a scanned
 * account with a SID, so a row pointing elsewhere yields a failure line. Each result goes back as
 * a RowRepair whose report line states success or failure, and EdgeUwpRowProbe tells what must be
 * read back afterwards.
 */
#include "browsers/edge_uwp_repair.h"

#include <windows.h>

#include "filetrust/removal_safety.h"
#include "platform/file_system.h"
#include "platform/processes.h"
#include "platform/registry.h"
#include "platform/registry_unlock.h"
#include "platform/strings.h"
#include "results/result_tabs.h"
#include "results/scan_facts.h"

namespace tavrin {

namespace {

// Relative to a user's registry root; ContainerTail puts the separating backslash in front.
constexpr wchar_t kStorage[] =
    L"Software\\Classes\\Local Settings\\Software\\Microsoft\\Windows\\CurrentVersion\\AppContainer\\Storage\\"
    L"microsoft.microsoftedge_8wekyb3d8bbwe";
// Edge keeps the extensions it lets run below this key, whose name warns
// against changing it.
constexpr wchar_t kProtected[] =
    L"\\Protected - It is a violation of Windows Policy to modify. See aka.ms/browserpolicy";
// These two stores and the protected key's Extensions value hold entries named after the
// extension, and they sit beside the MicrosoftEdge key, not below Extensions.
constexpr wchar_t kDataStore[] = L"\\ExtensionsStore\\datastore\\Config";
constexpr wchar_t kValueStore[] = L"\\ExtensionsStore\\keyvaluestore\\keyvaluestore";
constexpr wchar_t kEdgeApp[] = L"\\SystemApps\\Microsoft.MicrosoftEdge_8wekyb3d8bbwe\\";

// The tail of a key below a scanned account's Edge container; false for
// any other key.
bool ContainerTail(const ScanFacts& scan, const std::wstring& key, std::wstring& tail) {
  for (const UserProfile& user : scan.users) {
    if (user.sid.empty()) continue;
    const std::wstring container = user.RegistryRoot() + L"\\" + kStorage;
    // The next character must be a backslash or the end of the key, so a key whose name merely
    // begins with the container's name is not taken; the comparison ignores case.
    if (StartsWithNoCase(key, container) && (key.size() == container.size() || key[container.size()] == L'\\')) {
      tail = key.substr(container.size());
      return true;
    }
  }
  return false;
}

// "\MicrosoftEdge\Extensions\<name>": the extension's own key.
bool ExtensionParts(const ScanFacts& scan, const std::wstring& key, std::wstring& base, std::wstring& name) {
  std::wstring tail, parent;
  if (!ContainerTail(scan, key, tail) || !SplitLastComponent(key, parent, name) || !IsPlainName(name)) return false;
  // Only a direct child of Extensions passes: "...\Extensions\<name>\Sub" gives a tail ending in
  // "\Sub", which does not match.
  if (!EqualsNoCase(tail, L"\\MicrosoftEdge\\Extensions\\" + name)) return false;
  // parent is "...\MicrosoftEdge\Extensions", so base becomes "...\MicrosoftEdge", the root that
  // kDataStore, kValueStore and kProtected are appended to.
  base = ParentOf(parent);
  return true;
}

bool Cleared(const std::wstring& key) {
  // An absent key already counts as cleared.
  if (!KeyExists(key)) return true;
  ClearKey(key, ClearSubKeys | ClearValues);
  // Success is judged by reading back, not by ClearKey's outcome: the key must reopen and hold no
  // subkeys or values.
  RegKey opened = OpenKey(key, kRegRead);
  return opened && IsKeyEmpty(opened);
}

RowRepair RepairExtension(const ScanFacts& facts, const BrowserRow& row) {
  if (row.key.empty()) return {};
  std::wstring base, name;
  bool ok = false;
  if (ExtensionParts(facts, row.key, base, name)) {
    // The store entries and the protected value go first and their results are not counted; only
    // deleting the extension's own key sets ok.
    DeleteKeyIfPresent(base + kDataStore + L"\\" + name);
    DeleteKeyIfPresent(base + kValueStore + L"\\" + name);
    DeleteValueIfPresent(base + kProtected + L"\\Extensions", name);
    ok = DeleteKeyIfPresent(row.key);
  } else {
    // A key that is not an extension key still gets a failure line naming its last component.
    name = LastPartOf(row.key);
  }
  return Repaired(ok, [&](bool ok) { return (ok ? L"\tSuccessfully removed  MS Edge (UWP) extension: "
                          : L"\tFailed to remove  MS Edge (UWP) extension: ") +
                          name + L"\r\n"; });
}

bool ResetExtensions(const ScanFacts& scan, const std::wstring& key) {
  std::wstring tail;
  if (!ContainerTail(scan, key, tail) || !EqualsNoCase(tail, L"\\MicrosoftEdge\\Extensions")) return false;
  // An Extensions key that is already gone counts as reset, and the stores are left as they are.
  if (!KeyExists(key)) return true;
  const std::wstring base = ParentOf(key);
  bool ok = true;
  for (const std::wstring& store : {key, base + kDataStore, base + kValueStore, base + kProtected + L"\\Extensions"})
    ok = Cleared(store) && ok;
  return ok;
}

bool ResetMain(const ScanFacts& scan, const std::wstring& key) {
  std::wstring tail;
  if (!ContainerTail(scan, key, tail) || !EqualsNoCase(tail, L"\\MicrosoftEdge\\Main")) return false;
  const std::wstring base = ParentOf(key);
  // The Main key and then each sibling below MicrosoftEdge are cleared in turn, for example base +
  // "\ReadingMode"; absent ones count as done.
  bool ok = Cleared(key);
  for (const wchar_t* sibling : {L"\\New Windows\\AllowInPrivate", L"\\ReadingMode", L"\\ServiceUI",
                                 L"\\UserStateMigration", L"\\Zoom"})
    ok = Cleared(base + sibling) && ok;
  return ok;
}

bool ResetProtectedValue(const ScanFacts& scan, const BrowserRow& row) {
  std::wstring tail;
  // Only the protected key whose name equals kProtected in full qualifies, and only the values
  // filed under the row's value name are deleted.
  return ContainerTail(scan, row.key, tail) && EqualsNoCase(tail, std::wstring(L"\\MicrosoftEdge") + kProtected) &&
         !row.valueName.empty() && DeleteValuesFiledAs(row.key, row.valueName);
}

// The app's settings file moved aside while the system puts its own copy
// back; without one, the file is moved back.
bool RestoreSettingsFile(const ScanFacts& scan, const std::wstring& path, const wchar_t* name) {
  // Only Settings.xbf or ExpertSettings.xbf in the Edge app's folder under the Windows folder is
  // handled; any other path fails.
  if (scan.folders.windows.empty() || !EqualsNoCase(path, scan.folders.windows + kEdgeApp + name)) return false;
  const std::wstring aside = path + L".tmp";
  // The file is first moved to "<path>.tmp"; if it is missing or cannot be moved, sfc.exe is not
  // run.
  if (!FileExists(path) || !MoveFileReplacing(path, aside)) return false;
  // sfc.exe /ScanFile runs hidden on this one path and is relied on to put the system's copy back.
  RunProgram(scan.folders.system + L"\\sfc.exe", L" /ScanFile=\"" + path + L"\"", SW_HIDE, true);
  // Success means only that the file is present again.
  if (FileExists(path)) return true;
  // Otherwise the moved file is put back, so the app is not left without it.
  MoveFileReplacing(aside, path);
  return false;
}

bool ResetDomStorage(const ScanFacts& scan, const std::wstring& key) {
  std::wstring tail;
  if (!ContainerTail(scan, key, tail) || !EqualsNoCase(tail, L"\\Children")) return false;
  RegKey children = OpenKey(key, kRegRead);
  if (!children) return false;
  bool deleted = false;
  // Every child container is visited, and both storage keys below its Internet Explorer key are
  // deleted.
  for (const std::wstring& child : SubKeyNames(children))
    for (const wchar_t* storage : {L"\\Internet Explorer\\EdpDomStorage", L"\\Internet Explorer\\DomStorage"}) {
      const std::wstring target = key + L"\\" + child + storage;
      if (KeyExists(target) && DeleteKeyIfPresent(target)) deleted = true;
    }
  // True if at least one storage key was deleted; a Children key with none yields a failure line.
  return deleted;
}

RowRepair RepairReset(const ScanFacts& scan, const BrowserRow& row) {
  auto line = [](bool ok, const wchar_t* what) {
    return Repaired(ok, [&](bool ok) { return std::wstring(ok ? L"\tSuccessfully reset " : L"\tFailed to reset ") + what + L".\r\n"; });
  };
  const std::wstring& name = row.name;
  // The two settings-file options work on the row's path; all the other options need its key.
  if (EqualsNoCase(name, L"Reset Edge's Settings") || EqualsNoCase(name, L"Reset Edge's Expert Settings")) {
    if (row.path.empty()) return {};
    const bool expert = EqualsNoCase(name, L"Reset Edge's Expert Settings");
    const bool ok = RestoreSettingsFile(scan, row.path, expert ? L"ExpertSettings.xbf" : L"Settings.xbf");
    return line(ok, expert ? L"Microsoft Edge's Expert Settings" : L"Microsoft Edge's Settings");
  }
  if (row.key.empty()) return {};
  if (EqualsNoCase(name, L"Reset Edge extensions"))
    return line(ResetExtensions(scan, row.key), L"Microsoft Edge (UWP) extensions");
  if (EqualsNoCase(name, L"Reset Edge Main settings"))
    return line(ResetMain(scan, row.key), L"Microsoft Edge (UWP) Main settings");
  if (EqualsNoCase(name, L"Reset Edge Start Pages"))
    return line(ResetProtectedValue(scan, row), L"Microsoft Edge (UWP) Start Pages");
  if (EqualsNoCase(name, L"Reset Edge Search Providers"))
    return line(ResetProtectedValue(scan, row), L"Microsoft Edge (UWP) Search Providers");
  if (EqualsNoCase(name, L"Reset Edge's DOM Storage"))
    return line(ResetDomStorage(scan, row.key), L"Microsoft Edge (UWP) DOM Storage");
  // An unknown option name gives an empty repair.
  return {};
}

}  // namespace

RowProbe EdgeUwpRowProbe(const BrowserRow& row) {
  // An extension repair must leave its key gone, and a Start Pages or Search Providers reset must
  // leave its value gone.
  if (row.group == kGroupEdgeUwpExtensions) return {ProbeKind::RegistryKey, row.key, {}, {}};
  if (row.group == kGroupEdgeUwpResetOptions && !row.valueName.empty())
    return {ProbeKind::RegistryValue, row.key, row.valueName, {}};
  // The resets clear and read back their keys themselves.
  return {};
}

RowRepair RepairEdgeUwpRow(const ScanFacts& facts, const BrowserRow& row) {
  // Rows of any other group get an empty repair.
  if (row.group == kGroupEdgeUwpExtensions) return RepairExtension(facts, row);
  if (row.group == kGroupEdgeUwpResetOptions) return RepairReset(facts, row);
  return {};
}

}  // namespace tavrin
