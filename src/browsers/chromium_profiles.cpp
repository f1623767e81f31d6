/*
 * Finds a Chromium browser's profile folders below a "User Data" folder and locates the browser's
 * executable. ChromiumProfileFolders takes the folders matched by name ("Default", "Profile N", or
 * Opera's "Op*"). It then adds, without duplicates, those that ListedChromiumProfileFolders reads
 * from "Local State" under "profile->info_cache". IsChromiumProfileFolder tests a path against
 * that same combined list. LocateChromiumExecutable tries the path in "Last Browser", then the
 * per-user install, then both Program Files folders.
 */
#include "browsers/chromium_profiles.h"

#include "browsers/browser_folder_guard.h"
#include "platform/file_system.h"
#include "platform/find_files.h"
#include "platform/json_document.h"
#include "platform/strings.h"
#include "platform/text_file.h"

namespace tavrin {

namespace {

// One step of a path, spelled as the file system keeps it.
bool IsPlainFolderName(const std::wstring& name) {
  // Rejecting ".." anywhere, slashes and colons means a key can name no folder outside
  // `userDataFolder`; 255 is the length limit of one path step.
  if (name.empty() || name.size() > 255 || name == L"." || name.find(L"..") != std::wstring::npos) return false;
  // Windows drops a trailing dot or space, so "Default." would open "Default".
  if (name.back() == L'.' || name.back() == L' ') return false;
  for (wchar_t c : name)
    if (c < 0x20 || c == L'\\' || c == L'/' || c == L':' || c == L'*' || c == L'?' || c == L'"' || c == L'<' ||
        c == L'>' || c == L'|')
      return false;
  return true;
}

// A linear scan that ignores case, as Windows folder names do.
bool Listed(const std::vector<std::wstring>& folders, const std::wstring& folder) {
  for (const std::wstring& seen : folders)
    if (EqualsNoCase(seen, folder)) return true;
  return false;
}

}  // namespace

std::vector<std::wstring> ListedChromiumProfileFolders(const std::wstring& userDataFolder) {
  std::vector<std::wstring> folders;
  JsonDocument localState;
  if (!localState.Load(userDataFolder + L"\\Local State", JsonReadMode::Utf8)) return folders;
  JsonNode cache;
  if (!localState.FindNode(L"profile->info_cache", cache) || cache.kind != JsonKind::Object) return folders;
  MemberCursor member{};
  std::wstring name;
  while (localState.NextMember(member, &cache)) {
    // Each profile the browser knows is an object of its facts.
    if (member.kind != JsonKind::Object || !localState.KeyOf(member, name) || !IsPlainFolderName(name)) continue;
    // The folder as the file system spells it: "PROFIL~1" or "default"
    // would otherwise be "Profile 1" or "Default" scanned a second time.
    FindFiles find(userDataFolder + L"\\" + name);
    // With no wildcard the search yields at most the named entry; a junction or symbolic link is
    // skipped rather than followed.
    if (!find.Next() || !find.IsFolder() || find.IsReparsePoint()) continue;
    const std::wstring folder = userDataFolder + L"\\" + find.Name();
    if (!IsSafeBrowserFolder(folder, userDataFolder, {}) || Listed(folders, folder)) continue;
    folders.push_back(folder);
  }
  return folders;
}

std::vector<std::wstring> ChromiumProfileFolders(const std::wstring& userDataFolder, bool opera) {
  std::vector<std::wstring> folders;
  // "*f*" catches both "Default" and "Profile 2"; a folder such as "Safe Browsing" also matches
  // and is dropped by the name test below.
  FindFiles find(userDataFolder + (opera ? L"\\Op*" : L"\\*f*"));
  while (find.Next()) {
    if (!find.IsFolder() || find.IsReparsePoint()) continue;
    std::wstring name = find.Name();
    if (!opera && !EqualsNoCase(name, L"Default") && !StartsWithNoCase(name, L"Profile ")) continue;
    folders.push_back(userDataFolder + L"\\" + name);
  }
  // Opera's "Local State" lies in "Opera Stable", a profile itself.
  if (opera) return folders;
  for (const std::wstring& folder : ListedChromiumProfileFolders(userDataFolder))
    if (!Listed(folders, folder)) folders.push_back(folder);
  return folders;
}

bool IsChromiumProfileFolder(const std::wstring& profileFolder, bool opera) {
  const size_t slash = profileFolder.find_last_of(L'\\');
  if (slash == std::wstring::npos || slash == 0) return false;
  // For "C:\U\User Data\Profile 2" the parent "C:\U\User Data" is listed again and the path must
  // be among its results; a path with no backslash past its first character has no parent to list.
  return Listed(ChromiumProfileFolders(profileFolder.substr(0, slash), opera), profileFolder);
}

std::wstring ReadLastBrowserFile(const std::wstring& path) {
  // A path of a few hundred characters; anything larger is not Chrome's.
  if (!FileExists(path) || FileSize(path) > 64 * 1024) return {};
  std::wstring text;
  if (!ReadTextFile(path, text, TextFile::DetectEncoding(path, true))) return {};
  // Only the text before the first NUL counts as the path.
  size_t nul = text.find(L'\0');
  if (nul != std::wstring::npos) text.resize(nul);
  return Trim(text);
}

bool LocateChromiumExecutable(const std::wstring& profileFolder, const std::wstring& localFragment, bool isEdge,
                              std::wstring& out) {
  out.clear();
  const std::wstring vendor = isEdge ? L"\\Microsoft\\Edge" : L"\\Google\\Chrome";
  const std::wstring tail = vendor + (isEdge ? L"\\Application\\msedge.exe" : L"\\Application\\chrome.exe");
  const std::wstring local = profileFolder + localFragment;
  std::wstring last = ReadLastBrowserFile(local + vendor + L"\\User Data\\Last Browser");
  ProgramFiles programFiles = ProgramFilesFolders();
  // The first candidate that exists wins; an empty one, from a missing "Last Browser" or Program
  // Files folder, is passed over.
  for (const std::wstring& candidate :
       {last, local + tail, programFiles.native.empty() ? std::wstring() : programFiles.native + tail,
        programFiles.x86.empty() ? std::wstring() : programFiles.x86 + tail}) {
    if (!candidate.empty() && FileExists(candidate)) {
      out = candidate;
      return true;
    }
  }
  return false;
}

}  // namespace tavrin
