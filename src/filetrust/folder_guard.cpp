/*
 * Builds and queries a FolderGuard: the folders a program's stored folder may not be.
 * BuildFolderGuard canonicalizes every machine, profile and shell folder through CanonicalFolder,
 * lower-cases it with Key, then sorts and deduplicates each list. IsStorableFolder binary-searches
 * those lists for an exact match and passes the rest to IsWindowsOwnedFolder and
 * IsProtectedFolder. A guard must come from BuildFolderGuard before it is queried, because the
 * searches depend on its sorted lists.
 */
#include "filetrust/folder_guard.h"

#include <windows.h>

#include <algorithm>

#include "filetrust/protected_folder.h"
#include "platform/file_system.h"
#include "platform/strings.h"

namespace tavrin {

namespace {

// Shell folder names of the Explorer "Shell Folders" keys whose folders a
// user's profile cannot lose.
constexpr const wchar_t* kUserShellFolders[] = {
    L"AppData", L"Local AppData", L"Desktop", L"Personal", L"Programs", L"Start Menu", L"Startup",
    L"Favorites", L"My Pictures", L"My Music", L"My Video", L"Cache", L"Cookies", L"History",
    L"Recent", L"SendTo", L"Templates", L"NetHood", L"PrintHood", L"Administrative Tools"};

// Every list entry and every queried folder goes through this, so all comparisons in the guard are
// ordinal ones on lower-case text.
std::wstring Key(const std::wstring& canonical) { return ToLower(canonical); }

// An empty folder, or one CanonicalFolder refuses (relative, network, device, drive root), adds
// nothing.
void AddCanonical(std::vector<std::wstring>& list, const std::wstring& folder) {
  if (folder.empty()) return;
  if (std::optional<std::wstring> canonical = CanonicalFolder(folder)) list.push_back(Key(*canonical));
}

// The folder and every folder between it and the profile ("\AppData" for
// "\AppData\Roaming"), so that no step of the way is taken for a program's.
void AddWithParents(std::vector<std::wstring>& list, const std::wstring& profile, const std::wstring& folder) {
  // Trace for profile "C:\Users\Ann" and folder "C:\Users\Ann\AppData\Roaming": it pushes
  // "...\AppData\Roaming", then "...\AppData", then the profile itself, and stops once the path is
  // no longer than the profile. A folder outside the profile, or an empty profile, adds only the
  // folder itself.
  std::optional<std::wstring> canonical = CanonicalFolder(folder);
  if (!canonical) return;
  std::wstring path = *canonical;
  for (;;) {
    list.push_back(Key(path));
    if (profile.empty() || path.size() <= profile.size() || !StartsWithNoCase(path, profile)) return;
    const size_t slash = path.rfind(L'\\');
    // A slash inside the profile part means the next cut would leave the profile, so the walk
    // stops.
    if (slash == std::wstring::npos || slash < profile.size()) return;
    path.resize(slash);
  }
}

// Both arguments are expected in lower case. The match must end at a component boundary, so
// "c:\windows" covers "c:\windows\temp" but not "c:\windowsapps". An empty folder matches nothing,
// which makes an unset guard.windows inert.
bool IsAtOrBelow(const std::wstring& lowered, const std::wstring& folder) {
  if (folder.empty() || lowered.size() < folder.size() || lowered.compare(0, folder.size(), folder) != 0) return false;
  return lowered.size() == folder.size() || lowered[folder.size()] == L'\\';
}

}  // namespace

std::optional<std::wstring> CanonicalFolder(std::wstring_view path) {
  std::wstring text(path);
  // A path of 32767 characters or more cannot fit the buffer below together with its terminator.
  if (text.empty() || text.size() >= 32767) return std::nullopt;
  std::replace(text.begin(), text.end(), L'/', L'\\');
  // Only a local drive path: a share or a device is no program's folder.
  if (text.size() < 3 || !iswalpha(text[0]) || text[1] != L':' || text[2] != L'\\') return std::nullopt;
  std::vector<wchar_t> buffer(32768);
  const DWORD length = GetFullPathNameW(text.c_str(), DWORD(buffer.size()), buffer.data(), nullptr);
  // GetFullPathNameW returns 0 on failure and the needed size when the buffer is too small, so
  // either value rejects the path.
  if (length == 0 || length >= buffer.size()) return std::nullopt;
  std::wstring full(buffer.data(), length);
  full = LongPathName(full);
  while (full.size() > 3 && full.back() == L'\\') full.pop_back();
  // This is checked again after the long-name step, so a result that reduced to a drive root such
  // as "C:\" or lost the drive form is refused.
  if (full.size() <= 3 || full[1] != L':' || full[2] != L'\\') return std::nullopt;
  return full;
}

FolderGuard BuildFolderGuard(const KnownFolders& folders, const UserList& users) {
  FolderGuard guard;
  const UserFolders& relative = folders.userRelative;
  // These profile-relative parts are appended directly to each canonical profile; empty ones are
  // skipped.
  const std::wstring* relatives[] = {&relative.appData,   &relative.localAppData, &relative.programs,
                                     &relative.desktop,   &relative.startup,      &relative.documents,
                                     &relative.temp,      &relative.localLow,     &relative.quickLaunch};
  // For one profile, the profile itself is kept, and so is each relative folder together with its
  // parents inside the profile. The three application data folders also count as containers.
  auto addProfile = [&](const std::wstring& profile) {
    std::optional<std::wstring> canonicalProfile = CanonicalFolder(profile);
    if (!canonicalProfile) return;
    guard.kept.push_back(Key(*canonicalProfile));
    for (const std::wstring* folder : relatives)
      if (!folder->empty()) AddWithParents(guard.kept, *canonicalProfile, *canonicalProfile + *folder);
    for (const std::wstring* folder : {&relative.appData, &relative.localAppData, &relative.localLow})
      if (!folder->empty()) AddCanonical(guard.containers, *canonicalProfile + *folder);
  };
  addProfile(folders.profile);
  for (const UserProfile& user : users) {
    if (user.profileFolder.empty()) continue;
    addProfile(user.profileFolder);
    // A user's folders may be redirected away from the console user's
    // layout; the user's own hive says where they are.
    if (user.sid == kDefaultUserName || user.sid.empty()) continue;
    std::optional<std::wstring> canonicalProfile = CanonicalFolder(user.profileFolder);
    for (const wchar_t* name : kUserShellFolders) {
      const std::wstring folder = UserFolder(user.sid, name, user.profileFolder);
      // When the profile has no canonical form, only the shell folder itself is kept, without its
      // parents.
      if (!folder.empty()) AddWithParents(guard.kept, canonicalProfile.value_or(L""), folder);
    }
  }
  // Machine folders are added both as kept folders and as containers; an empty or non-canonical
  // one is skipped by AddCanonical.
  for (const std::wstring* folder : {&folders.programFiles64, &folders.programFiles32, &folders.commonAppData,
                                     &folders.commonProgramFiles, &folders.commonPrograms, &folders.commonDesktop,
                                     &folders.commonStartup, &folders.system, &folders.system32Bit}) {
    AddCanonical(guard.kept, *folder);
    AddCanonical(guard.containers, *folder);
  }
  // These folders and their "Common Files" become containers and program roots but not kept
  // folders; IsStorableFolder refuses an exact match in either list alike.
  const ProgramFiles programFiles = ProgramFilesFolders();
  AddCanonical(guard.containers, programFiles.native);
  AddCanonical(guard.containers, programFiles.x86);
  AddCanonical(guard.containers, programFiles.native + L"\\Common Files");
  AddCanonical(guard.containers, programFiles.x86 + L"\\Common Files");
  AddCanonical(guard.containers, ProfilesFolder());
  // guard.windows stays empty when the Windows folder has no canonical form, and IsAtOrBelow then
  // never matches it.
  if (std::optional<std::wstring> windows = CanonicalFolder(folders.windows)) guard.windows = Key(*windows);
  for (const std::wstring* folder : {&folders.programFiles64, &folders.programFiles32, &programFiles.native,
                                     &programFiles.x86})
    AddCanonical(guard.programRoots, *folder);
  AddCanonical(guard.dataRoots, folders.commonAppData);
  // Here the raw profile paths are used and each data folder is canonicalized on its own, whereas
  // addProfile canonicalizes the profile first.
  auto addDataRoots = [&](const std::wstring& profile) {
    if (profile.empty()) return;
    for (const std::wstring* folder : {&relative.appData, &relative.localAppData, &relative.localLow})
      if (!folder->empty()) AddCanonical(guard.dataRoots, profile + *folder);
  };
  addDataRoots(folders.profile);
  for (const UserProfile& user : users) addDataRoots(user.profileFolder);
  // The binary searches in IsStorableFolder need these lists sorted. Duplicates arise, for
  // example, when a profile is added both directly and as a parent in AddWithParents.
  for (auto* list : {&guard.kept, &guard.containers, &guard.programRoots, &guard.dataRoots}) {
    std::sort(list->begin(), list->end());
    list->erase(std::unique(list->begin(), list->end()), list->end());
  }
  return guard;
}

bool IsWindowsOwnedFolder(const FolderGuard& guard, const std::wstring& canonical) {
  const std::wstring lowered = Key(canonical);
  if (IsAtOrBelow(lowered, guard.windows)) return true;
  // The entry of `root` that the folder lies in, or nothing.
  auto entryBelow = [&](const std::wstring& root) -> std::wstring_view {
    // The folder must lie strictly below the root. For root "c:\program files" and "c:\program
    // files\microsoft office\root" the entry is "microsoft office"; the root itself yields
    // nothing.
    if (root.empty() || lowered.size() <= root.size() + 1 || !IsAtOrBelow(lowered, root)) return {};
    std::wstring_view rest = std::wstring_view(lowered).substr(root.size() + 1);
    return rest.substr(0, rest.find(L'\\'));
  };
  for (const std::wstring& root : guard.programRoots) {
    const std::wstring_view entry = entryBelow(root);
    if (entry.empty()) continue;
    // The literals are lower case because `entry` views the lowered path. The prefix "windows"
    // also covers "windows nt" and "windowsapps".
    if (entry == L"common files" || entry == L"internet explorer" || entry.starts_with(L"windows") ||
        entry.starts_with(L"microsoft"))
      return true;
  }
  for (const std::wstring& root : guard.dataRoots) {
    const std::wstring_view entry = entryBelow(root);
    if (entry.empty()) continue;
    if (entry == L"packages" || entry.starts_with(L"windows") || entry.starts_with(L"microsoft")) return true;
  }
  return false;
}

bool IsStorableFolder(const FolderGuard& guard, const std::wstring& canonical) {
  // A path of three characters or fewer can be at most a drive root.
  if (canonical.size() <= 3) return false;
  const std::wstring lowered = Key(canonical);
  // Only exact matches are refused here, so a program's folder below a kept folder, such as one
  // inside a user's AppData, can still be stored.
  if (std::binary_search(guard.kept.begin(), guard.kept.end(), lowered)) return false;
  if (std::binary_search(guard.containers.begin(), guard.containers.end(), lowered)) return false;
  if (IsWindowsOwnedFolder(guard, canonical)) return false;
  return !IsProtectedFolder(canonical);
}

bool IsPathSafeName(std::wstring_view name) {
  // Any "..", even inside a name such as "a..b", is refused; a single dot and other punctuation
  // pass.
  if (name.empty() || name.find(L"..") != std::wstring_view::npos) return false;
  for (wchar_t c : name) {
    if (c < 0x20 || c == 0x7F) return false;
    if (std::wstring_view(L"\\/:*?\"<>|").find(c) != std::wstring_view::npos) return false;
  }
  return true;
}

}  // namespace tavrin
