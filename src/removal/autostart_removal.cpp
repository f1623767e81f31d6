/*
 * Carries out removal for the checked rows of the Autostart tab. RemoveAutostartRows reads each
 * checked row's group and filed details into a Row. RemoveRow then picks the handler by group,
 * LineFor turns its result into a report line, and the row is counted and, on success, deleted
 * from the list. Each handler first checks that the filed key, value name or path is one the scan
 * itself looks at, so details that name any other place fail without a change. Rows are walked
 * from last to first, so deleting one leaves the positions still to visit unchanged.
 */
#include "removal/autostart_removal.h"

#include <windows.h>

#include <optional>

#include "inventory/autostart_places.h"
#include "platform/file_removal.h"
#include "platform/file_system.h"
#include "platform/find_files.h"
#include "platform/registry.h"
#include "platform/registry_unlock.h"
#include "platform/scheduled_tasks.h"
#include "platform/strings.h"
#include "removal/app_init_list.h"
#include "browsers/row_probe.h"
#include "filetrust/removal_safety.h"
#include "removal/removal_session.h"
#include "results/details_files.h"
#include "results/result_set.h"
#include "results/row_records.h"
#include "results/scan_facts.h"

namespace tavrin {

namespace {


// One checked row as filed: its list position, its group, the name column and the details fields.
// A value of -1 marks a position or group not yet set.
struct Row {
  int position = -1;
  int group = -1;
  std::wstring name, key, user, valueName, valueData, path;
};

// No result: the row filed nothing to act on, or its group is none the
// removal knows. It gets no report line and counts as not removed.
using RowResult = std::optional<RemovalResult>;

// A key qualifies when, ignoring case, it equals some scanned user's registry root plus userPart,
// or HKLM64 or HKLM32 plus machinePart. Users with no SID are skipped.
bool IsUserOrMachineKey(const ScanFacts& scan, const std::wstring& key, const wchar_t* userPart,
                        const wchar_t* machinePart) {
  for (const UserProfile& user : scan.users)
    if (!user.sid.empty() && EqualsNoCase(key, user.RegistryRoot() + userPart)) return true;
  for (const wchar_t* root : {L"HKLM64", L"HKLM32"})
    if (EqualsNoCase(key, root + std::wstring(machinePart))) return true;
  return false;
}

// The row's name and command come back from its details file trimmed and
// on one line: the value is found by that form, deleted, and read back the
// same way. None left that reads back as the row's is success, a value
// that was already gone included.
RowResult RemoveRunValue(const RemovalSession& session, const Row& row) {
  // A row with no filed key has nothing to act on and gets no report line. A key that is not a
  // scanned Run key fails before any value is touched.
  if (row.key.empty()) return std::nullopt;
  if (row.valueName.empty() || !IsScannedRunKey(*session.scan, row.key)) return RemovalResult::Failed;
  return DeleteValuesFiledAs(row.key, row.valueName, row.valueData) ? RemovalResult::Removed : RemovalResult::Failed;
}

// Read back the way the scan lists a Startup folder, by name whatever the
// entry is: a link that the platform answers for as missing, or one whose
// deletion took its target instead, is still there.
bool StartupEntryListed(const std::wstring& path) {
  // A path without a backslash has no folder to list, so it counts as still listed and never reads
  // as removed.
  const size_t slash = path.find_last_of(L'\\');
  if (slash == std::wstring::npos) return true;
  const std::wstring name = path.substr(slash + 1);
  FindFiles files(path.substr(0, slash) + L"\\*.*");
  // The entry is matched by whole name, ignoring case, in a fresh listing of its parent folder.
  // Only when no name matches does IdentifyEntry decide.
  while (files.Next())
    if (EqualsNoCase(files.Name(), name)) return true;
  return IdentifyEntry(path) != EntryIdentity::Missing;
}

RowResult RemoveStartupItem(const RemovalSession& session, const Row& row) {
  if (row.path.empty()) return std::nullopt;
  // The canonical form must equal the filed path, ignoring case, so a filed path that
  // canonicalizes to anything else is refused rather than followed.
  const std::wstring path = CanonicalFilePath(row.path);
  if (path.empty() || !EqualsNoCase(path, row.path) || !IsScannedStartupItem(*session.scan, path))
    return RemovalResult::Failed;
  if (IsUntouchableFile(path, session.scan->folders.windows)) return RemovalResult::Failed;
  // Never scheduled: a Startup item that stays would start once more, and
  // the user must see that it failed.
  bool removed = false;
  // There are at most two attempts, the second only when the first did not return Removed. Success
  // also needs the entry to be absent from a fresh listing.
  for (int attempt = 0; attempt < 2 && !removed; ++attempt)
    removed = RemoveFileObject(path, RemovalTakeOverPermissions) == RemovalResult::Removed;
  return removed && !StartupEntryListed(path) ? RemovalResult::Removed : RemovalResult::Failed;
}

// Deletion goes through DeleteRootTask first, and for a .job name also through DeleteLegacyTask.
// Only when these fail is the task's own file removed.
RemovalResult RemoveTask(const RemovalSession& session, const Row& row) {
  // A name with a folder part or ".." would reach beyond the root folder's tasks.
  if (!IsPlainName(row.name)) return RemovalResult::Failed;
  // A 1.0 work item ("name.job") is not the service's to delete.
  if (DeleteRootTask(row.name) || (EndsWithNoCase(row.name, L".job") && DeleteLegacyTask(row.name)))
    return RemovalResult::Removed;
  const bool workItem = EndsWithNoCase(row.name, L".job");
  // A work item's file lies in the Windows folder's Tasks, so with that folder unknown the path
  // cannot be formed and the row fails. Other names take RootTaskFile, and an empty answer from it
  // fails too.
  if (workItem && session.scan->folders.windows.empty()) return RemovalResult::Failed;
  const std::wstring file =
      workItem ? session.scan->folders.windows + L"\\Tasks\\" + row.name : RootTaskFile(row.name);
  if (file.empty()) return RemovalResult::Failed;
  // Unlike a Startup item, a task file may be scheduled for removal at restart, which LineFor
  // reports in its own words. A Failed first try is retried once with the same flags.
  RemovalResult result = RemoveFileObject(file, RemovalScheduleAtRestart | RemovalTakeOverPermissions);
  if (result == RemovalResult::Failed)
    result = RemoveFileObject(file, RemovalScheduleAtRestart | RemovalTakeOverPermissions);
  return result;
}

RemovalResult RemoveAppInitDll(const RemovalSession& session, const Row& row) {
  // Only the AppInit_DLLs value of a scanned Windows key is edited. Any other value name or key
  // fails, and so does a value that is not one of the three string types.
  if (!EqualsNoCase(row.valueName, kAppInitValue) || !IsScannedWindowsKey(*session.scan, row.key))
    return RemovalResult::Failed;
  RegValueBuffer value;
  if (!ReadRawAt(row.key, kAppInitValue, value)) return RemovalResult::Failed;
  if (value.type != REG_SZ && value.type != REG_EXPAND_SZ && value.type != REG_MULTI_SZ) return RemovalResult::Failed;
  // RemoveAppInitEntry gives the list without row.name. When it gives no text, the row fails and
  // nothing is written.
  const std::optional<std::wstring> edited = RemoveAppInitEntry(value.Text(), row.name);
  if (!edited) return RemovalResult::Failed;
  // The value keeps its own type: a REG_EXPAND_SZ list written back as
  // REG_SZ would stop expanding the entries that stay.
  const bool written = value.type == REG_MULTI_SZ
                           ? WriteValueForced(row.key, kAppInitValue, REG_MULTI_SZ, edited->c_str(),
                                              0)
                           : WriteStringForced(row.key, kAppInitValue, *edited, value.type);
  return written ? RemovalResult::Removed : RemovalResult::Failed;
}

RemovalResult RemoveNameServer(const Row& row) {
  // The name server is cleared by writing an empty REG_SZ rather than deleting the value. This
  // happens only for that value name under a key that IsInterfaceKey accepts.
  if (!EqualsNoCase(row.valueName, kNameServerValue) || !IsInterfaceKey(row.key)) return RemovalResult::Failed;
  return WriteStringForced(row.key, kNameServerValue, L"", REG_SZ) ? RemovalResult::Removed : RemovalResult::Failed;
}

std::wstring Quoted(const std::wstring& text) { return L"\"" + text + L"\""; }

// Builds the report line from the row's group and result. Only tasks have wording for Scheduled;
// for the other groups, any result but Removed reads as a failure. An unknown group gives an empty
// line.
std::wstring LineFor(const Row& row, RemovalResult result) {
  const bool ok = result == RemovalResult::Removed;
  const std::wstring& u = row.user;
  switch (row.group) {
    case kGroupRegistryAutostart:
      return (ok ? L"\tSuccessfully removed autostart registry value " : L"\tFailed to remove autostart registry value ") +
             Quoted(row.valueName) + L" for " + u + L".\r\n";
    case kGroupStartupFolder:
      return (ok ? L"\tSuccessfully removed Startup folder item " : L"\tFailed to remove Startup folder item ") +
             Quoted(row.name) + L" for " + u + L".\r\n";
    case kGroupScheduledTasks:
      if (result == RemovalResult::Scheduled)
        return L"\tScheduled removal of scheduled task " + Quoted(row.name) + L" for " + u + L" on next reboot.\r\n";
      return (ok ? L"\tSuccessfully removed autostart scheduled task " : L"\tFailed to remove scheduled task ") +
             Quoted(row.name) + L" for " + u + L".\r\n";
    case kGroupAppInitDlls:
      return (ok ? L"\tSuccessfully removed AppInit_DLLs entry " : L"\tFailed to remove AppInit_DLLs entry ") +
             Quoted(row.name) + L" for " + u + L".\r\n";
    case kGroupDnsHijackers:
      return (ok ? L"\tSuccessfully removed DNS hijacker " : L"\tFailed to remove DNS hijacker ") + Quoted(row.name) +
             L" for " + u + L".\r\n";
    default:
      return {};
  }
}

// Dispatches by group. The task, AppInit and DNS handlers always give a result, while the Run and
// Startup handlers give none when the row filed no key or path.
RowResult RemoveRow(const RemovalSession& session, const Row& row) {
  switch (row.group) {
    case kGroupRegistryAutostart:
      return RemoveRunValue(session, row);
    case kGroupStartupFolder:
      return RemoveStartupItem(session, row);
    case kGroupScheduledTasks:
      return RemoveTask(session, row);
    case kGroupAppInitDlls:
      return RemoveAppInitDll(session, row);
    case kGroupDnsHijackers:
      return RemoveNameServer(row);
    default:
      return std::nullopt;
  }
}

}  // namespace

bool IsScannedRunKey(const ScanFacts& scan, const std::wstring& key) {
  return IsUserOrMachineKey(scan, key, kUserRunKey, kMachineRunKey);
}

bool IsScannedWindowsKey(const ScanFacts& scan, const std::wstring& key) {
  return IsUserOrMachineKey(scan, key, kUserWindowsKey, kMachineWindowsKey);
}

bool IsScannedStartupItem(const ScanFacts& scan, const std::wstring& path) {
  const KnownFolders& folders = scan.folders;
  std::vector<std::wstring> startupFolders = {folders.commonStartup, folders.user.startup};
  // Each scanned user's Startup folder is rebuilt as that user's profile plus the console user's
  // relative Startup path. When that path does not lie below the profile, only the common and
  // console-user folders are checked.
  if (!folders.userRelative.startup.empty())
    for (const UserProfile& user : scan.users)
      if (!user.profileFolder.empty()) startupFolders.push_back(user.profileFolder + folders.userRelative.startup);
  for (const std::wstring& folder : startupFolders)
    if (!folder.empty() && LiesInFolder(path, folder, true)) return true;
  return false;
}

// Accepts a key of the form root\name, where root is one of kInterfaceRoots and name is one plain
// component as IsPlainName judges it. The root alone, or the root with a bare trailing backslash,
// fails.
bool IsInterfaceKey(const std::wstring& key) {
  for (const wchar_t* root : kInterfaceRoots) {
    const std::wstring_view prefix = root;
    // The size test guarantees at least one character after the separator, so the substring taken
    // next is never empty.
    if (key.size() <= prefix.size() + 1 || !StartsWithNoCase(key, prefix) || key[prefix.size()] != L'\\') continue;
    const std::wstring interfaceName = key.substr(prefix.size() + 1);
    if (IsPlainName(interfaceName)) return true;
  }
  return false;
}

// Progress is set to 75 before any check. A first pass from the end looks for a checked row and
// stops at the first one found. With none, the phase writes its note and returns without touching
// anything.
void RemoveAutostartRows(RemovalSession& session) {
  session.report.Write(L"\r\n->Begin repair of the selected Autostart items...\r\n\r\n");
  if (session.progress) session.progress->SetProgress(75);
  ResultList list = TabList(*session.results, kAutostartTab);
  LoadDetails(*session.results, kAutostartTab);
  bool anyChecked = false;
  for (int row = RowCount(list) - 1; row >= 0 && !anyChecked; --row) anyChecked = IsChecked(list, row);
  if (!anyChecked) {
    session.report.Write(L"\tNo items selected in this group.\r\n\r\n");
    return;
  }
  if (session.showDetail) session.showDetail(L"Fixing selected Autostart items...");
  // Last to first, so DeleteRow on a finished row does not shift the positions still to visit.
  for (int position = RowCount(list) - 1; position >= 0; --position) {
    if (!IsChecked(list, position)) continue;
    Row row;
    row.position = position;
    row.group = GetGroup(list, position);
    row.name = GetColumnText(list, position, 0);
    const AutostartRowDetails filed = ReadAutostartRow(list, GetRowKey(list, position));
    row.key = filed.registryKey;
    row.user = filed.userName;
    row.valueName = filed.valueName;
    row.valueData = filed.valueData;
    row.path = filed.path;
    const RowResult result = RemoveRow(session, row);
    if (result) ReportLine(session, LineFor(row, *result));
    // Scheduled counts as success and is also passed on as a restart item. A row with no result
    // counts as not removed and stays in the list.
    const bool succeeded = result == RemovalResult::Removed || result == RemovalResult::Scheduled;
    CountRow(session, succeeded, result == RemovalResult::Scheduled);
    if (succeeded) DeleteRow(list, position);
  }
  session.report.Write(L"\r\n");
}

}  // namespace tavrin
