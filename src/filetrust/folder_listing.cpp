/*
 * Answers "first subfolder named prefix*" lookups from a listing of each parent that is made once
 * and kept in FolderListings. Later lookups for the same parent, in any letter case, only
 * binary-search the sorted names.
 */
#include "filetrust/folder_listing.h"

#include <algorithm>

#include "filetrust/folder_guard.h"
#include "platform/find_files.h"
#include "platform/strings.h"

namespace tavrin {

namespace {

FolderListing ListFolders(const std::wstring& parent) {
  FolderListing listing;
  FindFiles entries(parent + L"\\*");
  while (entries.Next()) {
    if (!entries.IsFolder() || entries.IsReparsePoint()) continue;
    // The lower-cased name is the sort and search key; the result is built from the name as
    // stored.
    listing.folders.emplace_back(ToLower(entries.Name()), entries.Name());
  }
  std::sort(listing.folders.begin(), listing.folders.end());
  // This is skipped for an empty listing, which no lookup can match anyway.
  if (!listing.folders.empty()) listing.canonicalParent = CanonicalFolder(parent).value_or(L"");
  return listing;
}

}  // namespace

std::optional<std::wstring> FindSubfolder(FolderListings& listings, const std::wstring& parent,
                                          const std::wstring& prefix, bool exact) {
  if (parent.empty() || prefix.empty()) return std::nullopt;
  const std::wstring parentKey = ToLower(parent);
  auto found = listings.byFolder.find(parentKey);
  // A parent that cannot be listed still gets an empty entry, so it is never listed a second time.
  if (found == listings.byFolder.end()) found = listings.byFolder.emplace(parentKey, ListFolders(parent)).first;
  const FolderListing& listing = found->second;
  const std::wstring lowered = ToLower(prefix);
  auto at = std::lower_bound(listing.folders.begin(), listing.folders.end(), lowered,
                             [](const auto& entry, const std::wstring& key) { return entry.first < key; });
  // lower_bound gives the first name not below the prefix; if that name does not start with the
  // prefix, no later name does either.
  if (at == listing.folders.end() || at->first.compare(0, lowered.size(), lowered) != 0) return std::nullopt;
  if (exact && at->first.size() != lowered.size()) return std::nullopt;
  const std::wstring& name = at->second;
  // A name the path rules would change (trailing dots or blanks) is left to
  // the full canonical form.
  if (listing.canonicalParent.empty() || name.back() == L'.' || name.back() == L' ')
    return CanonicalFolder(parent + L"\\" + name);
  return listing.canonicalParent + L"\\" + name;
}

}  // namespace tavrin
