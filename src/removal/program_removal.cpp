/*
 * Removes the checked programs of the Programs tab and the traces they leave. RemoveProgramRows
 * builds a ProgramRemovalEntry for each checked row, with a cleanup folder judged against the
 * machine, and ends the processes that run there. It then runs each product's Windows Installer
 * uninstall and sweeps leftover folders by name. When any entry has a cleanup folder, sweeps of
 * class registrations, services, tasks, Run values, shortcuts and shell verbs delete whatever
 * names a path inside those folders. Finally each folder is removed and each row's outcome is
 * judged from both its installer result and its folder result. Only a row that succeeded loses its
 * uninstall key and its list row.
 */
#include "removal/program_removal.h"

#include <windows.h>
#include <msi.h>

#include <vector>

#include "definitions/program_folder.h"
#include "filetrust/folder_guard.h"
#include "filetrust/protected_folder.h"
#include "filetrust/shortcut.h"
#include "platform/file_removal.h"
#include "platform/file_system.h"
#include "platform/find_files.h"
#include "platform/message_pump.h"
#include "platform/path_lookup.h"
#include "platform/pattern.h"
#include "platform/processes.h"
#include "platform/registry.h"
#include "platform/registry_unlock.h"
#include "platform/scheduled_tasks.h"
#include "platform/strings.h"
#include "filetrust/removal_safety.h"
#include "removal/removal_session.h"
#include "filetrust/wildcard_pattern.h"
#include "results/details_files.h"
#include "results/result_set.h"
#include "results/row_records.h"
#include "results/scan_facts.h"

namespace tavrin {

namespace {

constexpr size_t kLongestExpansion = 32767;
// Deep enough for any real Start-menu or Desktop layout; a loop of links
// cannot run the walk forever.
constexpr int kDeepestShortcutFolder = 8;

void Progress(RemovalSession& session, int percent) {
  if (session.progress) session.progress->SetProgress(percent);
}

// Environment variables are expanded within kLongestExpansion characters. When expansion fails,
// the text is matched as written.
std::wstring Expanded(const std::wstring& text) {
  std::wstring expanded;
  return ExpandEnvironmentLimited(text, kLongestExpansion, expanded) ? expanded : text;
}

// Text shorter than four characters is never matched. Longer text matches when NamesPathInside
// finds any entry's cleanup folder in it.
bool NamesAnyEntry(const std::wstring& text, const std::vector<ProgramRemovalEntry>& entries) {
  if (text.size() < 4) return false;
  for (const ProgramRemovalEntry& entry : entries)
    if (NamesPathInside(text, entry.cleanupFolder)) return true;
  return false;
}

// A second forced delete runs only when the first fails, and the result is true if either one
// succeeded.
bool DeleteTwice(const std::wstring& key, const wchar_t* value = nullptr) {
  return DeleteForced(key, value) || DeleteForced(key, value);
}

// Only a Scheduled result leaves a mark, the restart flag. Removed and Failed results are not
// recorded here.
void NoteResult(RemovalSession& session, RemovalResult result) {
  if (result == RemovalResult::Scheduled) session.resultFlags |= kRemovalRestartNeeded;
}

void EndProcessesOf(const RemovalSession& session, const ProgramRemovalEntry& entry) {
  // For an existing folder, every process running inside it is ended. A cleanupFolder that is not
  // a folder is taken as an image path, and its processes are ended unless IsUntouchableFile
  // refuses the path.
  if (entry.cleanupFolder.empty()) return;
  if (FolderExists(entry.cleanupFolder)) {
    KillProcessesInFolder(entry.cleanupFolder);
  } else if (!IsUntouchableFile(entry.cleanupFolder, session.scan->folders.windows)) {
    KillProcessesByPath(entry.cleanupFolder);
  }
}

// The entries of `parent` whose whole name matches the pattern, each
// removed on its own: the platform's own wildcard listing would also match
// the short 8.3 names, which are not what the pattern means.
void RemoveMatches(RemovalSession& session, const std::wstring& parent, const Pattern& pattern) {
  // Only an existing absolute folder is listed.
  if (parent.empty() || !IsAbsolutePath(parent) || !FolderExists(parent)) return;
  std::vector<std::wstring> matches;
  FindFiles listing(parent + L"\\*");
  while (listing.Next()) {
    const std::wstring name = listing.Name();
    // Shared container names are skipped even when they match. Each match must lie in parent and
    // must not be a protected folder. Matches are collected before any removal, so the listing is
    // not changed while it is being read.
    if (IsSharedContainerName(name) || !pattern.Matches(name)) continue;
    const std::wstring path = parent + L"\\" + name;
    if (!LiesInFolder(path, parent, true) || IsProtectedFolder(path)) continue;
    matches.push_back(path);
  }
  for (const std::wstring& path : matches) {
    // Pending window messages are handled between removals, as they are in every sweep loop below.
    DispatchPendingMessages();
    NoteResult(session, RemoveFileObject(path, RemovalScheduleAtRestart | RemovalTakeOverPermissions));
  }
}

void RemoveLeftovers(RemovalSession& session, const ProgramRemovalEntry& entry) {
  if (entry.cleanupFolder.empty()) return;
  const UserList& users = session.scan->users;
  // UserIndexOf gives a negative index for an unknown user, which skips the sweep. An index equal
  // to the user count stands for every user and also adds the common AppData and Programs folders.
  const int userIndex = UserIndexOf(users, entry.userName);
  if (userIndex < 0) return;
  // The name pattern comes from the definition name and the path. An empty or invalid pattern
  // skips the sweep entirely.
  const std::wstring namePattern = LeftoverNamePattern(entry.dbName, entry.path);
  if (namePattern.empty()) return;
  const Pattern pattern(WildcardPattern(namePattern));
  if (!pattern.IsValid()) return;
  const std::wstring publisher = PublisherFolderName(entry.publisher);
  const KnownFolders& folders = session.scan->folders;

  std::vector<std::wstring> parents;
  const bool everyUser = userIndex == int(users.size());
  for (size_t i = 0; i < users.size(); ++i) {
    if (!everyUser && int(i) != userIndex) continue;
    const std::wstring& profile = users[i].profileFolder;
    if (profile.empty() || !IsAbsolutePath(profile)) continue;
    for (const std::wstring* part : {&folders.userRelative.appData, &folders.userRelative.localAppData,
                                     &folders.userRelative.programs})
      if (!part->empty()) parents.push_back(profile + *part);
    // LocalLow is always added as profile\AppData\LocalLow rather than taken from the relative
    // folders.
    parents.push_back(profile + L"\\AppData\\LocalLow");
  }
  if (everyUser) {
    parents.push_back(folders.commonAppData);
    parents.push_back(folders.commonPrograms);
  }
  for (const std::wstring& parent : parents) {
    RemoveMatches(session, parent, pattern);
    // Each parent is swept directly, and also under a subfolder named for the publisher when a
    // publisher name is derived.
    if (!publisher.empty()) RemoveMatches(session, parent + L"\\" + publisher, pattern);
  }
}

// Each CLSID in both the 64-bit and Wow6432Node views is read for its first server path among
// InprocServer32, LocalServer32 and InprocHandler32. The whole CLSID key is deleted when that
// path, expanded, names a cleanup folder.
void RemoveClassRegistrations(const std::vector<ProgramRemovalEntry>& entries) {
  for (const wchar_t* root : {L"HKCR64\\CLSID", L"HKCR64\\Wow6432Node\\CLSID"}) {
    RegKey classes = OpenKey(root, kRegRead);
    if (!classes) continue;
    const std::vector<std::wstring> names = SubKeyNames(classes);
    // The names are taken once, before any deletion, and walked from the end.
    for (size_t i = names.size(); i-- > 0;) {
      DispatchPendingMessages();
      std::wstring server;
      for (const wchar_t* kind : {L"\\InprocServer32", L"\\LocalServer32", L"\\InprocHandler32"})
        if (ReadStringAt(std::wstring(root) + L"\\" + names[i] + kind, nullptr, server)) break;
      if (!NamesAnyEntry(Expanded(server), entries)) continue;
      DeleteTwice(std::wstring(root) + L"\\" + names[i]);
    }
  }
}

void RemoveServices(const std::vector<ProgramRemovalEntry>& entries) {
  const std::wstring root = L"HKLM\\SYSTEM\\CurrentControlSet\\services";
  RegKey services = OpenKey(root, kRegRead);
  if (!services) return;
  const std::vector<std::wstring> names = SubKeyNames(services);
  for (size_t i = names.size(); i-- > 0;) {
    DispatchPendingMessages();
    const std::wstring key = root + L"\\" + names[i];
    std::wstring image;
    // A service qualifies by its ImagePath, or by Parameters\ServiceDll when ImagePath is missing
    // or under four characters. A service with neither is left alone; otherwise a match deletes
    // the whole service key.
    if (!ReadStringAt(key, L"ImagePath", image) || image.size() < 4) {
      image.clear();
      if (!ReadStringAt(key + L"\\Parameters", L"ServiceDll", image) || image.size() < 4) continue;
    }
    if (NamesAnyEntry(Expanded(image), entries)) DeleteTwice(key);
  }
}

void RemoveTasks(RemovalSession& session, const std::vector<ProgramRemovalEntry>& entries) {
  // Covers the tasks of the root folder only, plus the legacy work items.
  std::vector<ScheduledTask> tasks = EnumerateScheduledTasks(L"\\", TaskFolderScope::FolderOnly);
  for (ScheduledTask& legacy : EnumerateLegacyTasks()) tasks.push_back(std::move(legacy));
  const std::wstring tasksFolder = session.scan->folders.system + L"\\Tasks";
  for (const ScheduledTask& task : tasks) {
    DispatchPendingMessages();
    bool named = false;
    for (const TaskAction& action : task.actions)
      named = named || NamesAnyEntry(Expanded(action.path + L" " + action.arguments), entries);
    if (!named || !IsPlainName(task.name)) continue;
    // A task deleted by either call is done. Otherwise its own file is removed directly.
    if (DeleteRootTask(task.name) || DeleteLegacyTask(task.name)) continue;
    // Only the task's own file, never a path a tampered registration names.
    const std::wstring file = EndsWithNoCase(task.name, L".job")
                                  ? session.scan->folders.windows + L"\\Tasks\\" + task.name
                                  : RootTaskFile(task.name);
    // The file must lie under the system folder's Tasks or the Windows folder's Tasks. A
    // RootTaskFile answer anywhere else is left alone.
    if (LiesInFolder(file, tasksFolder, true) || LiesInFolder(file, session.scan->folders.windows + L"\\Tasks", true))
      NoteResult(session, RemoveFileObject(file, RemovalScheduleAtRestart | RemovalTakeOverPermissions));
  }
}

// Covers Run, RunOnce and RunOnceEx under each scanned user that has a SID and under both machine
// views.
void RemoveRunValues(const RemovalSession& session, const std::vector<ProgramRemovalEntry>& entries) {
  std::vector<std::wstring> bases;
  for (const UserProfile& user : session.scan->users)
    if (!user.sid.empty()) bases.push_back(user.RegistryRoot() + L"\\Software\\Microsoft\\Windows\\CurrentVersion\\");
  bases.push_back(L"HKLM64\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\");
  bases.push_back(L"HKLM32\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\");
  for (const std::wstring& base : bases) {
    for (const wchar_t* run : {L"Run", L"RunOnce", L"RunOnceEx"}) {
      const std::wstring keyPath = base + run;
      RegKey key = OpenKey(keyPath, kRegRead);
      if (!key) continue;
      // Values are walked from the last index, so deleting one does not shift the indexes still to
      // read. Values that cannot be read as text are skipped.
      for (DWORD index = ValueCount(key); index-- > 0;) {
        std::wstring name, text;
        DWORD type = 0, length = 0;
        if (!EnumValue(key, index, name, type, length) || !ReadString(key, name.c_str(), text)) continue;
        if (NamesAnyEntry(Expanded(text), entries)) DeleteTwice(keyPath, name.c_str());
      }
    }
  }
}

// Recurses at most kDeepestShortcutFolder levels below the starting folder. Reparse points, files
// and folders alike, are never entered or read. Shortcuts whose target names a cleanup folder are
// collected first, then removed with one retry each, and only then are subfolders walked.
void RemoveShortcutsIn(const std::wstring& folder, const std::vector<ProgramRemovalEntry>& entries, int depth) {
  if (depth > kDeepestShortcutFolder || folder.empty() || !FolderExists(folder)) return;
  std::vector<std::wstring> subfolders, shortcuts;
  FindFiles listing(folder + L"\\*");
  while (listing.Next()) {
    const std::wstring path = folder + L"\\" + listing.Name();
    if (listing.IsReparsePoint()) continue;
    if (listing.IsFolder()) {
      subfolders.push_back(path);
    } else if (EndsWithNoCase(path, L".lnk")) {
      Shortcut link;
      if (ReadShortcut(path, link) && NamesAnyEntry(link.target, entries)) shortcuts.push_back(path);
    }
  }
  for (const std::wstring& path : shortcuts)
    if (RemoveFileObject(path, RemovalTakeOverPermissions) == RemovalResult::Failed)
      RemoveFileObject(path, RemovalTakeOverPermissions);
  for (const std::wstring& subfolder : subfolders) {
    DispatchPendingMessages();
    RemoveShortcutsIn(subfolder, entries, depth + 1);
  }
}

// Desktop, Programs and Quick Launch are rebuilt in each scanned profile from the relative paths.
// The common Desktop and Programs folders are walked after that.
void RemoveShortcuts(const RemovalSession& session, const std::vector<ProgramRemovalEntry>& entries) {
  const KnownFolders& folders = session.scan->folders;
  for (const UserProfile& user : session.scan->users) {
    if (user.profileFolder.empty() || !IsAbsolutePath(user.profileFolder)) continue;
    for (const std::wstring* part : {&folders.userRelative.desktop, &folders.userRelative.programs,
                                     &folders.userRelative.quickLaunch})
      if (!part->empty()) RemoveShortcutsIn(user.profileFolder + *part, entries, 0);
  }
  RemoveShortcutsIn(folders.commonDesktop, entries, 0);
  RemoveShortcutsIn(folders.commonPrograms, entries, 0);
}

// Under both class roots, each class's Shell verbs are read for the default value of their Command
// key. A verb whose expanded command names a cleanup folder has its whole verb key deleted.
void RemoveShellVerbs(const std::vector<ProgramRemovalEntry>& entries) {
  for (const wchar_t* root : {L"HKCR", L"HKCR\\Wow6432Node"}) {
    RegKey classes = OpenKey(root, kRegRead);
    if (!classes) continue;
    for (const std::wstring& className : SubKeyNames(classes)) {
      DispatchPendingMessages();
      RegKey shell = OpenSubKey(classes, className + L"\\Shell", kRegRead);
      if (!shell) continue;
      const std::vector<std::wstring> verbs = SubKeyNames(shell);
      for (size_t i = verbs.size(); i-- > 0;) {
        std::wstring command;
        RegKey commandKey = OpenSubKey(shell, verbs[i] + L"\\Command", kRegRead);
        if (!commandKey || !ReadString(commandKey, nullptr, command)) continue;
        if (NamesAnyEntry(Expanded(command), entries))
          DeleteTwice(std::wstring(root) + L"\\" + className + L"\\Shell\\" + verbs[i]);
      }
    }
  }
}

// ERROR_SUCCESS, or the Windows Installer's reason; ERROR_SUCCESS too
// when the entry names no product.
UINT UninstallProduct(const ProgramRemovalEntry& entry) {
  if (entry.msiProduct.empty()) return ERROR_SUCCESS;
  // A product code that is not a GUID key name is refused without calling the installer.
  if (!IsGuidKeyName(entry.msiProduct)) return ERROR_INVALID_PARAMETER;
  // The installer's own interface is switched off for this and later installer calls, so the
  // uninstall shows no dialogs.
  MsiSetInternalUI(INSTALLUILEVEL_NONE, nullptr);
  return MsiConfigureProductW(entry.msiProduct.c_str(), INSTALLLEVEL_DEFAULT, INSTALLSTATE_ABSENT);
}

// A link left in the program's place still stands there: the program is not
// gone while it does.
bool PathExists(const std::wstring& path) { return EntryExists(path); }

// The row's "Path" is text from a file; the folder is judged again against
// the machine as it is now, as the scan judged it, before anything sweeps
// for it.
std::wstring JudgedCleanupFolder(const ProgramRemovalEntry& entry, const std::wstring& uninstallString,
                                 const RemovalSession& session, const FolderGuard& guard,
                                 const ProgramFolderFacts& facts) {
  if (entry.path.empty()) return {};
  UninstallEntry program;
  program.key = entry.registryKey;
  program.displayName = entry.name;
  program.publisher = entry.publisher;
  program.dbName = entry.dbName;
  // The uninstaller is resolved from the filed uninstall string against the scan's system folders,
  // as one of the things JudgeProgramFolder weighs.
  program.uninstaller = ResolvedUninstaller(uninstallString, session.scan->systemFolders);
  const FolderJudgement judged = JudgeProgramFolder(entry.path, program, guard, facts);
  // Any verdict but Accepted gives no cleanup folder, so the sweeps and the folder removal leave
  // this program's path alone.
  if (judged.verdict != FolderVerdict::Accepted) return {};
  return CleanupFolder(judged.folder);
}

}  // namespace

// ERROR_SUCCESS and ERROR_UNKNOWN_PRODUCT count as removed. The two reboot codes count as removed
// with a restart needed, and every other code counts as a failure.
ProductRemovalOutcome ProductRemovalOutcomeOf(unsigned installerResult) {
  switch (installerResult) {
    case ERROR_SUCCESS:
    case ERROR_UNKNOWN_PRODUCT:
      return {true, false};
    case ERROR_SUCCESS_REBOOT_REQUIRED:
    case ERROR_SUCCESS_REBOOT_INITIATED:
      return {true, true};
    default:
      return {false, false};
  }
}

bool IsUninstallEntryKey(const std::wstring& key) {
  // Keys of 40 characters or fewer are refused outright. The rest must contain the Uninstall
  // marker, parse as a registry path, and end in one plain name after the marker: in
  // ...\CurrentVersion\Uninstall\App, that name is App. std::size minus one is the marker's length
  // without its terminating null.
  if (key.size() <= 40) return false;
  static const wchar_t kUninstall[] = L"\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";
  const size_t at = FindNoCase(key, kUninstall);
  if (at == std::wstring::npos) return false;
  const RegPathParts parts = ParseRegPath(key);
  if (!parts) return false;
  return IsPlainName(key.substr(at + std::size(kUninstall) - 1));
}

void RemoveProgramRows(RemovalSession& session) {
  ResultList list = TabList(*session.results, kProgramsTab);
  std::vector<int> checkedRows;
  // Rows are collected first to last. With none checked, the phase returns before loading any
  // details.
  for (int row = 0; row < RowCount(list); ++row)
    if (IsChecked(list, row)) checkedRows.push_back(row);
  if (checkedRows.empty()) {
    session.report.Write(L"\tNo items selected in this group.\r\n\r\n");
    return;
  }
  if (session.showDetail) session.showDetail(L"Removing selected programs...");
  LoadDetails(*session.results, kProgramsTab);

  const FolderGuard guard = BuildFolderGuard(session.scan->folders, session.scan->users);
  const ProgramFolderFacts facts = ProgramFolderFactsOf(*session.scan);
  std::vector<ProgramRemovalEntry> entries;
  bool anyFolder = false;
  for (int row : checkedRows) {
    ProgramRemovalEntry entry;
    entry.rowKey = GetRowKey(list, row);
    entry.name = GetColumnText(list, row, 0);
    const ProgramRowDetails filed = ReadProgramRow(list, entry.rowKey);
    entry.path = filed.path;
    entry.registryKey = filed.registryKey;
    entry.userName = filed.userName;
    entry.dbName = filed.dbName;
    entry.msiProduct = filed.msiProduct;
    entry.publisher = GetColumnText(list, row, 1);
    // The publisher column's "(Not set)" placeholder is cleared, so no publisher subfolder is
    // swept.
    if (EqualsNoCase(entry.publisher, L"(Not set)")) entry.publisher.clear();
    // File-object rows have no uninstall key: their folder is the finding
    // itself, named like a definition, and only the removal safety applies.
    entry.cleanupFolder =
        entry.registryKey.empty()
            ? CleanupFolder(entry.path)
            : JudgedCleanupFolder(entry, filed.uninstallString, session, guard, facts);
    // Processes are ended as each entry is read, before any uninstall runs.
    EndProcessesOf(session, entry);
    anyFolder = anyFolder || !entry.cleanupFolder.empty();
    entries.push_back(std::move(entry));
  }

  Progress(session, 10);
  // Installer results are kept by entry index. An entry without a product keeps ERROR_SUCCESS.
  std::vector<UINT> installer(entries.size(), ERROR_SUCCESS);
  // Entries are uninstalled from last to first, and each entry's leftovers are swept right after
  // its installer call.
  for (size_t i = entries.size(); i-- > 0;) {
    installer[i] = UninstallProduct(entries[i]);
    RemoveLeftovers(session, entries[i]);
  }

  // The registry and shortcut sweeps run only when at least one entry has a cleanup folder.
  if (anyFolder) {
    Progress(session, 20);
    RemoveClassRegistrations(entries);
    Progress(session, 30);
    RemoveServices(entries);
    Progress(session, 40);
    RemoveTasks(session, entries);
    Progress(session, 50);
    RemoveRunValues(session, entries);
    Progress(session, 60);
    RemoveShortcuts(session, entries);
    Progress(session, 65);
    RemoveShellVerbs(entries);
  }

  Progress(session, 70);
  for (size_t i = entries.size(); i-- > 0;) {
    const ProgramRemovalEntry& entry = entries[i];
    RemovalResult folder = RemovalResult::Removed;
    // A folder still present is removed after its processes are ended again. If it still reads
    // back as present after a Removed result, it counts as Failed. An absent folder stays Removed.
    if (PathExists(entry.cleanupFolder)) {
      EndProcessesOf(session, entry);
      folder = RemoveFileObject(entry.cleanupFolder, RemovalScheduleAtRestart | RemovalTakeOverPermissions);
      if (folder == RemovalResult::Removed && PathExists(entry.cleanupFolder)) folder = RemovalResult::Failed;
    } else if (entry.cleanupFolder.empty() && PathExists(CanonicalFilePath(entry.path))) {
      // A Path that may not be deleted (too short, protected) still stands:
      // the program is not gone, and the report must not say it is.
      folder = RemovalResult::Failed;
    }
    const ProductRemovalOutcome product = ProductRemovalOutcomeOf(installer[i]);
    // Success needs both the installer and the folder, and a Scheduled folder still succeeds. A
    // scheduled folder or an installer reboot code marks the row for restart:
    // ERROR_SUCCESS_REBOOT_REQUIRED with the folder removed reports as scheduled.
    const bool succeeded = product.removed && folder != RemovalResult::Failed;
    const bool scheduled = folder == RemovalResult::Scheduled || product.restartNeeded;
    if (!succeeded) {
      ReportLine(session, L"\tFailed to remove program: " + entry.name + L".\r\n");
    } else if (scheduled) {
      ReportLine(session, L"\t" + entry.name + L": Some files were scheduled for removal on reboot.\r\n");
    } else {
      ReportLine(session, L"\t" + entry.name + L": Successfully removed.\r\n");
    }
    // The uninstall entry goes only with the program: deleting it for a
    // program that stayed would hide it from the user's own uninstaller.
    if (succeeded && IsUninstallEntryKey(entry.registryKey)) DeleteTwice(entry.registryKey);
    CountRow(session, succeeded, scheduled);
    // The row is looked up again by its key rather than by a stored position.
    if (succeeded) DeleteRow(list, FindRowByKey(list, entry.rowKey));
  }
  session.report.Write(L"\r\n");
}

}  // namespace tavrin
