/*
 * Lists installed programs that look like adware by reading registry uninstall entries, then hands
 * over to the file-object search. ScanPrograms builds one ProgramsScan and runs two steps in
 * order. WalkUninstallEntries reads each uninstall subkey through ScanEntry.
 * ResolveFlaggedUninstallers then settles the cloud verdicts still owed and lists entries whose
 * uninstaller turned out to be malware. foundNames carries the definition names already matched
 * into ScanFileObjects, and makerList carries the names of flagged-uninstaller programs to the
 * maker service.
 */
#include "scan/programs_phase.h"

#include <windows.h>

#include <map>
#include <set>

#include "cloud/maker_service_client.h"
#include "definitions/adware_definitions.h"
#include "definitions/malware_verdict.h"
#include "definitions/pending_hash_table.h"
#include "definitions/program_folder.h"
#include "definitions/uninstaller_target.h"
#include "filetrust/folder_guard.h"
#include "filetrust/folder_listing.h"
#include "inventory/autostart_places.h"
#include "platform/key_values.h"
#include "platform/registry.h"
#include "platform/strings.h"
#include "results/details_files.h"
#include "results/row_records.h"
#include "results/whitelist.h"
#include "scan/file_objects.h"
#include "scan/scan_session.h"

namespace tavrin {

namespace {

constexpr wchar_t kAllUsers[] = L"(All users)";
constexpr wchar_t kProgramsSection[] = L"Programs";
// No installer writes publishers this long.
constexpr size_t kMaxPublisher = 260;
// Longer values are not read as paths or commands at all.
constexpr size_t kMaxValueText = 32767;

// Records how an entry qualified for listing; only Matched can start out checked.
enum class MatchKind { Matched, Named, MaliciousUninstaller };

// Shared state for one programs pass. The folder guard, folder facts and listings are reused for
// every entry and for the file-object search that follows.
struct ProgramsScan {
  ScanEnvironment& scan;
  DetectionContext context;
  AdwareNames definitions;
  ResultList list;
  FolderGuard guard;
  ProgramFolderFacts facts;
  FolderListings listings;
  // Uninstallers whose verdict the cloud owes (lower case) -> every entry
  // that runs one.
  std::map<std::wstring, std::vector<std::wstring>> waitingEntries;
  // Starts with "|" so each name ends up enclosed in bars. After matching A and then B it reads
  // "|A|B|".
  std::wstring foundNames = L"|";
  // Each listed name is followed by "|||".
  std::wstring makerList;
};

void SetProgress(ScanEnvironment& scan, int percent) {
  if (scan.progress) scan.progress->SetProgress(percent);
}

// Control characters in a name or key would break the report's lines (or
// forge some).
bool HasControlCharacter(std::wstring_view text) {
  // Tests the C0 range and DEL; characters at 0x80 and above pass.
  for (wchar_t c : text)
    if (c < 0x20 || c == 0x7F) return true;
  return false;
}

// A value String does not return, or one longer than kMaxValueText, reads as empty. Overlong
// values are therefore treated the same as absent ones.
std::wstring ReadText(const KeyValues& values, const wchar_t* name) {
  std::wstring text;
  if (!values.String(name, text) || text.size() > kMaxValueText) return {};
  return text;
}

// A display name the phase may list: present and without control
// characters, which would forge report lines. Separators, ".." and great
// length are adware's too; only the folder guess refuses such names.
bool IsListableName(const std::wstring& name) { return !name.empty() && !HasControlCharacter(name); }

// A publisher over the length limit is dropped entirely. Control characters are replaced with
// spaces rather than rejecting the entry, so the program still lists.
std::wstring PublisherText(const KeyValues& key) {
  std::wstring publisher = ReadText(key, L"Publisher");
  if (publisher.size() > kMaxPublisher) publisher.clear();
  for (wchar_t& c : publisher)
    if (c < 0x20 || c == 0x7F) c = L' ';
  return publisher;
}

// Compares the whole value without regard to case, so "update" matches but "Update Rollup" does
// not.
bool IsUpdateRelease(const std::wstring& releaseType) {
  for (const wchar_t* kind : {L"Update", L"Hotfix", L"%HOTFIX%", L"Security update"})
    if (EqualsNoCase(releaseType, kind)) return true;
  return false;
}

// A case-insensitive substring search. The leading space means a word must come before the match:
// "Foo Toolbar" matches, but "Toolbar" alone does not.
bool HasAddOnName(const std::wstring& name) {
  for (const wchar_t* word : {L" Toolbar", L" Chrome Extension", L" Firefox Plugin", L" Firefox Extension"})
    if (FindNoCase(name, word) != std::wstring::npos) return true;
  return false;
}

// Machine folders are always copied. User folders are filled only when a user with a profile
// folder is given and the relative part is known.
GuessFolders GuessFoldersFor(const ScanSession& session, const UserProfile* user) {
  GuessFolders guesses;
  guesses.programFiles64 = session.folders.programFiles64;
  guesses.programFiles32 = session.folders.programFiles32;
  guesses.commonAppData = session.folders.commonAppData;
  if (user && !user->profileFolder.empty()) {
    const UserFolders& relative = session.folders.userRelative;
    if (!relative.appData.empty()) guesses.userAppData = user->profileFolder + relative.appData;
    if (!relative.localAppData.empty()) guesses.userLocalAppData = user->profileFolder + relative.localAppData;
  }
  return guesses;
}

// entry points at a caller's local UninstallEntry, which must outlive the AddProgramRow call.
struct ProgramRow {
  const UninstallEntry* entry = nullptr;
  std::wstring folder;
  std::wstring userName;
  std::wstring dbName;
  bool checked = false;
};

// If AddRow refuses the row, nothing is stored or reported and the name is not noted as found.
void AddProgramRow(ProgramsScan& p, const ProgramRow& row) {
  const UninstallEntry& entry = *row.entry;
  const IconLocation icon = ProgramIconOf(entry);
  const std::wstring publisher = entry.publisher.empty() ? std::wstring(L"(Not set)") : entry.publisher;
  const int position =
      AddRow(p.list, kNoGroup, entry.displayName, publisher, row.userName, row.checked, icon.file, icon.index);
  if (position < 0) return;
  ProgramRowDetails details;
  details.registryKey = entry.key;
  details.path = row.folder;
  details.userName = row.userName;
  details.dbName = row.dbName;
  details.uninstallString = entry.uninstallString;
  if (entry.isMsi) details.msiProduct = entry.productCode;
  StoreProgramRow(p.list, GetRowKey(p.list, position), details);
  // Noting dbName here makes ScanFileObjects stop searching folders for a name already listed as a
  // program.
  NoteProductFound(p.list, row.dbName);
  p.scan.session->report.Write(L"\r\n\tDetected program: " + entry.displayName + L"\r\n\t\tUninstall key: " +
                               entry.key + L"\r\n\t\tFolder path: " + row.folder + L"\r\n\t\tUser name : " +
                               row.userName + L"\r\n\t\tItem state: " +
                               (row.checked ? L"Checked\r\n" : L"Unchecked\r\n"));
}

void ScanEntry(ProgramsScan& p, const UninstallRoot& root, const RegKey& rootKey, const std::wstring& name) {
  // Names with control characters are rejected before the key is opened, because the name goes
  // into the key path and the report.
  if (HasControlCharacter(name)) return;
  UninstallEntry entry;
  entry.key = root.key + L"\\" + name;
  RegKey key = OpenSubKey(rootKey, name, kRegRead);
  if (!key) return;
  // The nine values below.
  const KeyValues values(key, 9);

  // 1. What is no program of its own, or nothing to remove.
  entry.displayName = ReadText(values, L"DisplayName");
  // No usable display name means nothing to show, so the entry is skipped.
  if (!IsListableName(entry.displayName)) return;
  DWORD number = 0;
  // Entries marked as system components (value 1) are skipped.
  if (values.Dword(L"SystemComponent", number) && number == 1) return;
  // An entry with a parent key name belongs to another program and is not listed on its own.
  if (!ReadText(values, L"ParentKeyName").empty()) return;
  if (IsUpdateRelease(ReadText(values, L"ReleaseType"))) return;
  entry.uninstallString = ReadText(values, L"UninstallString");
  entry.installLocation = ReadText(values, L"InstallLocation");
  // An entry with neither an uninstall command nor an install folder gives nothing to remove.
  if (entry.uninstallString.empty() && entry.installLocation.empty()) return;
  // 2, 3.
  entry.publisher = PublisherText(values);
  entry.isMsi = values.Dword(L"WindowsInstaller", number) && number != 0;
  // For MSI entries the product code is the subkey's own name.
  if (entry.isMsi) entry.productCode = name;
  entry.displayIcon = ReadText(values, L"DisplayIcon");
  // The key is closed before the slower definition and malware checks.
  key.Close();

  // 4. The definitions, an add-on's name, then the uninstaller itself.
  MatchKind kind;
  std::wstring dbName;
  // A definition match comes first and records its name for the file-object search.
  if (std::optional<std::wstring> definition = FindAdwareDefinition(p.definitions, entry.displayName)) {
    kind = MatchKind::Matched;
    dbName = *definition;
    p.foundNames += dbName + L"|";
  } else if (HasAddOnName(entry.displayName)) {
    kind = MatchKind::Named;
    dbName = entry.displayName;
  } else {
    // The walk's own values, unless it dropped an overlong uninstall string.
    std::optional<UninstallerFile> uninstaller =
        entry.isMsi || !entry.uninstallString.empty()
            ? UninstallerTargetOf(entry.key, entry.isMsi, entry.uninstallString, *p.context.systemFolders)
            : UninstallerTarget(entry.key, *p.context.systemFolders);
    // No uninstaller file can be found, so there is nothing to check and the entry is dropped.
    if (!uninstaller) return;
    // Each entry asks for itself, so each one's key is a finding of its own.
    if (!CheckMalwareFile(p.context, uninstaller->path, entry.key)) {
      // A verdict the cloud still owes is taken up after the walk, for
      // every entry that runs the file (the table keeps only the first).
      if (p.context.pending && FindPendingHash(*p.context.pending, uninstaller->path))
        p.waitingEntries[ToLower(uninstaller->path)].push_back(entry.key);
      // A clean uninstaller, or one still waiting on the cloud, ends here. Waiting ones can come
      // back through ResolveFlaggedUninstallers.
      return;
    }
    kind = MatchKind::MaliciousUninstaller;
  }

  // 5.
  if (p.scan.whitelist && IsWhitelisted(*p.scan.whitelist, entry.displayName, kProgramsSection, false)) return;

  // 6-10. Only a program the definitions name is removed without asking:
  // an add-on word or a flagged uninstaller is a hint, not a verdict.
  const UserProfile* user = root.user >= 0 ? &p.scan.session->users[size_t(root.user)] : nullptr;
  entry.dbName = dbName;
  entry.uninstaller = ResolvedUninstaller(entry.uninstallString, p.scan.session->systemFolders);
  ProgramRow row;
  row.entry = &entry;
  // User folders join the folder guess only for per-user roots; a negative root.user gives machine
  // folders alone.
  row.folder = ProgramFolderOf(entry, GuessFoldersFor(*p.scan.session, user), p.guard, p.facts, p.listings);
  row.userName = root.userName;
  row.dbName = dbName;
  // Only Matched entries can start checked, and then only as DefaultCheckState allows.
  row.checked = kind == MatchKind::Matched && DefaultCheckState(p.context.definitionsRoot, dbName);
  AddProgramRow(p, row);
}

void WalkUninstallEntries(ProgramsScan& p) {
  const std::vector<UninstallRoot> roots = UninstallRoots(*p.scan.session);
  for (size_t i = 0; i < roots.size(); ++i) {
    if (p.scan.Cancelled()) return;
    // Roots share the 6 to 16 band. With 4 roots, i = 0..3 gives 6, 8, 11 and 13.
    SetProgress(p.scan, 6 + int(i * 10 / roots.size()));
    RegKey root = OpenKey(roots[i].key, kRegRead);
    if (!root) continue;
    std::wstring name;
    // Enumerates subkeys by index until EnumSubKey fails, checking for cancel before each one.
    for (DWORD index = 0; EnumSubKey(root, index, name); ++index) {
      if (p.scan.Cancelled()) return;
      ScanEntry(p, roots[i], root, name);
    }
  }
}

// A program whose uninstaller the cloud judged malware after the walk.
void ListFlaggedUninstaller(ProgramsScan& p, const std::wstring& keyPath) {
  UninstallEntry entry;
  entry.key = keyPath;
  RegKey key = OpenKey(keyPath, kRegRead);
  if (!key) return;
  // The six values below.
  const KeyValues values(key, 6);
  entry.displayName = ReadText(values, L"DisplayName");
  if (!IsListableName(entry.displayName)) return;
  entry.installLocation = ReadText(values, L"InstallLocation");
  entry.uninstallString = ReadText(values, L"UninstallString");
  if (entry.uninstallString.empty() && entry.installLocation.empty()) return;
  entry.publisher = PublisherText(values);
  DWORD marker = 0;
  // Unlike the walk, an "msiexec" uninstall command also counts as MSI, and WindowsInstaller must
  // be exactly 1.
  entry.isMsi = FindNoCase(entry.uninstallString, L"msiexec") != std::wstring::npos ||
                (values.Dword(L"WindowsInstaller", marker) && marker == 1);
  std::wstring parent, last;
  // The product code is the key path's last component.
  if (entry.isMsi && SplitLastComponent(keyPath, parent, last)) entry.productCode = last;
  entry.displayIcon = ReadText(values, L"DisplayIcon");
  key.Close();

  const ScanSession& session = *p.scan.session;
  // The SID comes from the key path. A matching session user is preferred; otherwise a profile is
  // built from SID lookups. With no SID the row is shown as "(All users)".
  const std::wstring sid = UserSidOfRegPath(keyPath);
  UserProfile found;
  const UserProfile* user = nullptr;
  std::wstring userName = kAllUsers;
  if (!sid.empty()) {
    for (const UserProfile& candidate : session.users)
      if (EqualsNoCase(candidate.sid, sid)) user = &candidate;
    if (!user) {
      found = {sid, ProfileFolderOf(sid), AccountOfSid(sid)};
      user = &found;
    }
    userName = user->accountName;
  }
  entry.dbName = entry.displayName;
  entry.uninstaller = ResolvedUninstaller(entry.uninstallString, p.scan.session->systemFolders);
  ProgramRow row;
  row.entry = &entry;
  row.folder = ProgramFolderOf(entry, GuessFoldersFor(session, user), p.guard, p.facts, p.listings, {true});
  row.userName = userName;
  row.dbName = entry.displayName;
  // The definitions may hold the name with a check state of its own; a
  // name that would reach into another key asks the "Adware" key itself.
  row.checked = DefaultCheckState(p.context.definitionsRoot,
                                  entry.displayName.find(L'\\') == std::wstring::npos ? entry.displayName : L"");
  AddProgramRow(p, row);
  // Only programs listed through this path go into the maker report.
  p.makerList += entry.displayName + L"|||";
}

// Collects the lowercased first column of rows in the infected-files group, for before/after
// comparison.
std::set<std::wstring> InfectedFileRows(ResultSet& results) {
  std::set<std::wstring> paths;
  for (const ScanItem& row : GetRows(TabList(results, kMalwareTab)))
    if (row.group == kGroupInfectedFiles) paths.insert(ToLower(row.columns[0]));
  return paths;
}

// The pending list is copied before resolving, and the infected rows are snapshotted on each side
// of ResolvePendingHashes. Only paths that become infected during this call are followed up.
void ResolveFlaggedUninstallers(ProgramsScan& p) {
  ScanSession& session = *p.scan.session;
  if (session.pending.entries.empty() || p.scan.Cancelled()) return;
  const std::vector<PendingHash> waiting = session.pending.entries;
  const std::set<std::wstring> before = InfectedFileRows(*p.scan.results);
  ResolvePendingHashes(p.context);
  const std::set<std::wstring> after = InfectedFileRows(*p.scan.results);
  for (size_t k = 0; k < waiting.size(); ++k) {
    if (p.scan.Cancelled()) return;
    // Resolved hashes share the 16 to 26 band.
    SetProgress(p.scan, 16 + int(k * 10 / waiting.size()));
    const std::wstring path = ToLower(waiting[k].path);
    // Skips paths that were already infected before or are still not infected afterwards.
    if (before.count(path) || !after.count(path)) continue;
    const auto entries = p.waitingEntries.find(path);
    if (entries != p.waitingEntries.end()) {
      for (const std::wstring& key : entries->second) ListFlaggedUninstaller(p, key);
    } else if (StartsWithNoCase(waiting[k].registryText, L"HK")) {
      ListFlaggedUninstaller(p, waiting[k].registryText);
    }
  }
}

}  // namespace

void ScanPrograms(ScanEnvironment& scan) {
  ScanSession& session = *scan.session;
  if (scan.progress) scan.progress->SetStatus(L"Scanning programs...");
  session.report.Write(L"\r\n\r\n->Programs scan:\r\n");
  // Loads the tab's stored details before rows are added.
  LoadDetails(*scan.results, kProgramsTab);

  const DetectionContext context = DetectionContextOf(scan);
  ProgramsScan p{scan, context, AdwareNames(context.definitionsRoot), TabList(*scan.results, kProgramsTab)};
  p.guard = BuildFolderGuard(session.folders, session.users);
  p.facts = ProgramFolderFactsOf(session);
  WalkUninstallEntries(p);
  // Resolving must follow the walk, since the walk fills waitingEntries and the pending table.
  ResolveFlaggedUninstallers(p);
  // The maker report is sent only if the scan was not cancelled, and its result is kept on the
  // session.
  if (!scan.Cancelled())
    session.foundProgramsReport = MakerServiceClient(scan.definitionsServer).SendFoundPrograms(p.makerList);

  if (scan.Cancelled()) return;
  SetProgress(scan, 30);
  if (scan.progress) scan.progress->SetStatus(L"Scanning file objects...");
  // Passes foundNames so names already listed as programs are not searched again as folders, along
  // with the guard and listings built above.
  ScanFileObjects(scan, p.definitions, p.foundNames, p.guard, p.listings);
}

}  // namespace tavrin
