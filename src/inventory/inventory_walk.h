#pragma once
// What the inventory's readers share: the collector that bounds and keeps
// the entries, the owner of a place (a user's or the machine's), and the
// walks over values, subkeys and owners. Internal to the inventory.
#include <windows.h>

#include <future>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "filetrust/command_target.h"
#include "inventory/autostart_entries.h"
#include "inventory/autostart_files.h"
#include "inventory/class_server.h"
#include "inventory/inventory_collector.h"
#include "platform/registry.h"
#include "platform/strings.h"

namespace tavrin {
namespace inventory_walk {

constexpr unsigned kCommand = ResolveSearch | ResolveCommandLine;
constexpr const wchar_t* kMachineRoots[] = {L"HKLM64", L"HKLM32"};

// One place's owner: a user's, or the machine's (no name, no environment).
struct Owner {
  const std::wstring* name = nullptr;
  const UserEnvironment* environment = nullptr;
  const InventoryUser* user = nullptr;
};

struct Collector {
  const InventoryScope& scope;
  std::future<std::vector<ScheduledTask>> tasks;
  std::vector<InventoryEntry> entries;
  // What each distinct command resolved to: dozens of services share one
  // host program's command line, and resolving one searches the path.
  mutable std::map<std::tuple<std::wstring, const UserEnvironment*, unsigned>, std::wstring> resolved;

  bool Stopped() const {
    return (scope.cancel && scope.cancel->Cancelled()) || entries.size() >= kMaxInventoryEntries;
  }
  const SystemFolders& Folders() const { return scope.folders; }

  void Add(const wchar_t* category, const std::wstring& location, const std::wstring& name, const Owner& owner,
           const std::wstring& command, std::wstring file) {
    if (entries.size() >= kMaxInventoryEntries) return;
    InventoryEntry entry;
    entry.category = category;
    entry.location = location;
    entry.name = name.substr(0, kMaxInventoryText);
    if (owner.name) entry.user = *owner.name;
    entry.command = command.substr(0, kMaxInventoryText);
    entry.file = std::move(file);
    entries.push_back(std::move(entry));
  }

  // The file of a command of `owner`'s place; empty when none exists.
  std::wstring FileOf(const std::wstring& command, const Owner& owner, unsigned flags) const {
    if (command.empty() || command.size() > kMaxExpandedCommand) return {};
    auto [at, added] = resolved.try_emplace({command, owner.environment, flags});
    if (added) {
      std::wstring file = command;
      if (ResolveForUser(file, owner.environment, Folders(), flags)) at->second = std::move(file);
    }
    return at->second;
  }
  // The file serving a class for `owner`: a user's own registration comes
  // first, as COM merges the user's classes over the machine's.
  std::wstring ServerOf(const std::wstring& classId, const Owner& owner = {}) const {
    std::wstring file;
    const std::wstring id = Trim(classId);
    if (id.empty() || id.size() > kMaxInventoryText) return {};
    if (owner.user && ClassServerFile(owner.user->registryRoot + L"\\Software\\Classes", id, Folders(), file))
      return file;
    return ClassServerFile(MachineClassesRoot(Folders()), id, Folders(), file) ? file : std::wstring();
  }
};

// A text value, refused when it is longer than any command the platform
// starts.
inline bool ReadValueText(HKEY key, const wchar_t* name, std::wstring& text) {
  return ReadString(key, name, text) && text.size() <= kLongestCommand;
}

// Every text value of a key as one entry each.
inline void ValuesOf(Collector& c, const wchar_t* category, const std::wstring& keyPath, const Owner& owner) {
  RegKey key = OpenKey(keyPath, kRegRead);
  if (!key) return;
  std::wstring name, command;
  DWORD type = 0, length = 0;
  for (DWORD index = 0; index < kMaxEntriesPerKey && !c.Stopped() && EnumValue(key, index, name, type, length);
       ++index) {
    if (length > (kLongestCommand + 1) * sizeof(wchar_t) || !ReadValueText(key, name.c_str(), command)) continue;
    c.Add(category, keyPath, name.empty() ? std::wstring(kDefaultValueLabel) : name, owner, command,
          c.FileOf(command, owner, kCommand));
  }
}

// The subkeys of a key, each read by `read` (bounded in number).
template <typename Read>
void SubkeysOf(Collector& c, const std::wstring& keyPath, Read read) {
  RegKey key = OpenKey(keyPath, kRegRead);
  if (!key) return;
  std::wstring name;
  for (DWORD index = 0; index < kMaxEntriesPerKey && !c.Stopped() && EnumSubKey(key, index, name); ++index) {
    RegKey subkey = OpenSubKey(key, name, kRegRead);
    if (subkey) read(subkey, name, keyPath + L"\\" + name);
  }
}

// A place below every user's root and below both machine views.
template <typename Read>
void ForEachOwner(Collector& c, const wchar_t* userSubkey, const wchar_t* machineSubkey, Read read) {
  for (const InventoryUser& user : c.scope.users) {
    if (c.Stopped()) return;
    read(user.registryRoot + userSubkey, Owner{&user.name, &user.environment, &user});
  }
  for (const wchar_t* root : kMachineRoots) {
    if (c.Stopped()) return;
    read(root + std::wstring(machineSubkey), Owner{});
  }
}

// The places read through the registry table (place_readers.cpp) and the
// others (other_places.cpp).
void CollectRegistryPlaces(Collector& c);
void CollectOtherPlaces(Collector& c);

}  // namespace inventory_walk
}  // namespace tavrin
