/*
 * Finds leftover folders named by the adware definitions. For each definition name not already
 * matched by the programs phase, it looks for a subfolder of that name under the machine's program
 * and common data folders and under each user's application data folders. Every hit that passes
 * the folder guard and the whitelist becomes a Programs-tab row, with its stored details and a
 * report entry. CandidateFolders builds the deduplicated list of parent folders once.
 * FindSubfolder reads from the listings shared with the programs phase.
 */
#include "scan/file_objects.h"

#include <vector>

#include "definitions/adware_definitions.h"
#include "filetrust/folder_guard.h"
#include "filetrust/folder_listing.h"
#include "platform/registry.h"
#include "platform/strings.h"
#include "results/row_records.h"
#include "results/whitelist.h"
#include "scan/scan_session.h"

namespace tavrin {

namespace {

constexpr wchar_t kProgramsSection[] = L"Programs";

// A parent folder to search, paired with the user name shown on rows found under it.
struct Candidate {
  std::wstring parent;
  std::wstring userName;
};

// The machine's three folders, then each user's roaming and local
// application data; a folder met twice (one profile scanned under two
// names) is looked in once.
std::vector<Candidate> CandidateFolders(const ScanSession& session) {
  std::vector<Candidate> candidates;
  std::vector<std::wstring> seen;
  // Parents are compared in lower case by a linear search, so C:\X and c:\x count as one. Empty
  // parents are dropped.
  auto add = [&](const std::wstring& parent, const std::wstring& userName) {
    if (parent.empty()) return;
    const std::wstring key = ToLower(parent);
    for (const std::wstring& other : seen)
      if (other == key) return;
    seen.push_back(key);
    candidates.push_back({parent, userName});
  };
  for (const std::wstring* folder :
       {&session.folders.programFiles64, &session.folders.programFiles32, &session.folders.commonAppData})
    add(*folder, L"(All users)");
  const UserFolders& relative = session.folders.userRelative;
  for (size_t i = 0; i < session.users.size(); ++i) {
    const UserProfile& user = session.users[i];
    if (user.profileFolder.empty()) continue;
    // A user's display name is used when one exists at that index; otherwise the account name is
    // used.
    const std::wstring& name = i < session.userDisplayNames.size() ? session.userDisplayNames[i] : user.accountName;
    if (!relative.appData.empty()) add(user.profileFolder + relative.appData, name);
    if (!relative.localAppData.empty()) add(user.profileFolder + relative.localAppData, name);
  }
  return candidates;
}

}  // namespace

void ScanFileObjects(ScanEnvironment& scan, const AdwareNames& definitions, const std::wstring& foundNames,
                     const FolderGuard& guard, FolderListings& listings) {
  ScanSession& session = *scan.session;
  const std::wstring& root = definitions.Root();
  ResultList list = TabList(*scan.results, kProgramsTab);
  const std::vector<Candidate> candidates = CandidateFolders(session);
  const std::wstring foundLowered = ToLower(foundNames);

  for (const std::wstring& name : definitions.Names()) {
    if (scan.Cancelled()) return;
    // foundNames is "|"-delimited, so only whole names match. For example, "|Foo|Bar|" lowered
    // contains "|bar|" but not "|ba|".
    if (foundLowered.find(L"|" + ToLower(name) + L"|") != std::wstring::npos) continue;
    if (scan.whitelist && IsWhitelisted(*scan.whitelist, name, kProgramsSection, false)) continue;
    // A name that fails IsPathSafeName is never joined to a folder path.
    if (!IsPathSafeName(name)) continue;
    // "Software" alone would be any vendor's folder of that name and more.
    const bool exact = EqualsNoCase(name, L"Software");
    int added = 0;
    for (const Candidate& candidate : candidates) {
      std::optional<std::wstring> folder = FindSubfolder(listings, candidate.parent, name, exact);
      if (!folder || !IsStorableFolder(guard, *folder)) continue;
      // A name already noted as found stops its search. Rows added in this loop are noted only
      // after it ends, so one name can still yield rows under several parents.
      if (IsProductFound(list, name)) break;
      // The row shows the folder's last component. With no backslash, npos + 1 wraps to 0 and the
      // whole path is used.
      const std::wstring rowName = folder->substr(folder->rfind(L'\\') + 1);
      if (scan.whitelist && IsWhitelisted(*scan.whitelist, rowName, kProgramsSection, false)) continue;
      const bool checked = DefaultCheckState(root, name);
      // A row AddRow refuses (negative position) stores no details, writes no report entry and is
      // not counted.
      const int position = AddRow(list, kNoGroup, rowName, L"(not set)", candidate.userName, checked);
      if (position < 0) continue;
      ProgramRowDetails details;
      details.path = *folder;
      details.userName = candidate.userName;
      details.dbName = name;
      StoreProgramRow(list, GetRowKey(list, position), details);
      session.report.Write(L"\r\n\tDetected file object: " + rowName + L"\r\n\t\tPath: " + *folder +
                           L"\r\n\t\tUser name : " + candidate.userName + L"\r\n\t\tItem state: " +
                           (checked ? L"Checked" : L"Unchecked") + L"\r\n");
      ++added;
    }
    // Marks the name found only if at least one row was added, so later IsProductFound checks see
    // it.
    if (added > 0) NoteProductFound(list, name);
  }
}

}  // namespace tavrin
