/*
 * Builds the autostart inventory by running one walk per kind of place (registry keys, startup
 * folders, scheduled tasks, class servers) into a single Collector, which bounds, stores and
 * resolves the entries. Task enumeration starts on its own thread when the collector is made and
 * is awaited only by the scheduled-task walk, so the walks before it overlap with it. The walks
 * run in a fixed order and stop once the collector reports a cancel or a full inventory. The
 * entries are then stably sorted by category rank, and CollectAutostartInventory adds file facts
 * last.
 */
#include "inventory/inventory_collector.h"

#include <windows.h>

#include <algorithm>
#include <future>
#include <iterator>
#include <map>
#include <tuple>

#include "filetrust/command_target.h"
#include "inventory/autostart_entries.h"
#include "inventory/autostart_files.h"
#include "inventory/autostart_value_texts.h"
#include "inventory/class_server.h"
#include "inventory/file_facts.h"
#include "platform/com_scope.h"
#include "platform/file_system.h"
#include "platform/find_files.h"
#include "platform/registry.h"
#include "platform/scheduled_tasks.h"
#include "platform/strings.h"
#include "inventory/inventory_walk.h"

namespace tavrin {

namespace {

using namespace inventory_walk;

// The categories in the order the inventory lists them.
constexpr const wchar_t* kCategories[] = {
    L"Run",          L"RunOnce",       L"RunOnceEx",     L"RunServices",   L"RunServicesOnce",
    L"RunHidden",    L"Policies\\Explorer\\Run",          L"Startup",       L"Winlogon",
    L"Image File Execution Options",   L"SilentProcessExit",                L"Active Setup",
    L"AppInit_DLLs", L"LSA packages",  L"Winsock providers",                L"Services",
    L"Drivers",      L"Scheduled tasks",                  L"ShellServiceObjectDelayLoad",
    L"Shell execute hooks",            L"Context menu handlers",            L"Browser helper objects",
    L"Boot execute", L"KnownDLLs",     L"AppCertDlls",   L"Logon",         L"Logon scripts",
    L"Explorer",     L"Shell extensions",                 L"File associations",               L"COM hijacks",
    L"Print monitors",                 L"Network providers",                L"Time providers",
    L"Netsh helpers", L"Codecs",       L"Screen savers", L"Accessibility", L"Remote Desktop",
    L"Error handling", L"Setup scripts",                  L"Profilers",     L"App Paths",
    L"Explorer commands",              L"AppCompat shims",                  L"Office",
    L"WMI",          L"PowerShell profiles",
};

// Returns the position in kCategories. A category that is not listed ranks after all listed ones,
// so the stable sort puts its rows last, in read order.
size_t CategoryRank(const std::wstring& category) {
  for (size_t k = 0; k < std::size(kCategories); ++k)
    if (category == kCategories[k]) return k;
  return std::size(kCategories);
}

// The tasks of every folder: the root folder's, then those below it.
// Connecting to the Task Scheduler takes a second or more, which the
// registry walks hide when the tasks are read beside them.
std::vector<ScheduledTask> AllTasks() {
  // Held until the function returns, so the whole task enumeration below runs inside this scope on
  // the task thread.
  ComScope apartment;
  // The root folder's tasks come first, and the subfolder tasks are appended after them in
  // enumeration order.
  std::vector<ScheduledTask> tasks = RootFolderTasks();
  for (ScheduledTask& task : EnumerateScheduledTasks(L"\\", TaskFolderScope::Subfolders))
    tasks.push_back(std::move(task));
  return tasks;
}

void CollectRunKeys(Collector& c) {
  static constexpr const wchar_t* kSubkeys[] = {L"Run",       L"RunOnce",        L"RunOnceEx",
                                                L"RunServices", L"RunServicesOnce", L"RunHidden",
                                                L"Policies\\Explorer\\Run"};
  for (const wchar_t* subkey : kSubkeys) {
    // User roots get "\Software" and machine views "\SOFTWARE". For example, RunOnce becomes
    // HKU\<SID>\Software\Microsoft\Windows\CurrentVersion\RunOnce and
    // HKLM64\SOFTWARE\Microsoft\Windows\CurrentVersion\RunOnce. The subkey text also serves as the
    // category name.
    const std::wstring tail = std::wstring(L"\\Microsoft\\Windows\\CurrentVersion\\") + subkey;
    ForEachOwner(c, (L"\\Software" + tail).c_str(), (L"\\SOFTWARE" + tail).c_str(),
                 [&](const std::wstring& keyPath, const Owner& owner) { ValuesOf(c, subkey, keyPath, owner); });
  }
}

void StartupFolder(Collector& c, const std::wstring& folder, const Owner& owner) {
  // An empty or relative folder is skipped, because listing it would search relative to the
  // current directory.
  if (folder.empty() || !IsAbsolutePath(folder)) return;
  FindFiles files(folder + L"\\*.*");
  // The count also includes the folders, links and desktop.ini that are skipped, so at most
  // kMaxEntriesPerKey directory items are looked at, not kMaxEntriesPerKey entries added.
  for (size_t count = 0; count < kMaxEntriesPerKey && !c.Stopped() && files.Next(); ++count) {
    if (files.IsFolder() || files.IsReparsePoint()) continue;
    const std::wstring name = files.Name();
    if (EqualsNoCase(name, L"desktop.ini")) continue;
    std::wstring command;
    // StartupTarget gives the item's target and fills command. A non-absolute target is cleared,
    // so the row is listed with no file.
    std::wstring target = StartupTarget(folder + L"\\" + name, owner.environment, c.Folders(), &command);
    if (!IsAbsolutePath(target)) target.clear();
    c.Add(L"Startup", folder, name, owner, command, std::move(target));
  }
}

void CollectStartupFolders(Collector& c) {
  for (const InventoryUser& user : c.scope.users) {
    if (c.Stopped()) return;
    // Each user's folder gets that user's owner, so targets resolve with that user's environment.
    // The common folder comes last, with the machine owner.
    StartupFolder(c, user.startupFolder, Owner{&user.name, &user.environment, &user});
  }
  StartupFolder(c, c.scope.commonStartup, Owner{});
}

void CollectWinlogon(Collector& c) {
  static constexpr const wchar_t* kValues[] = {L"Shell", L"Userinit", L"System", L"Load",
                                               L"Run",   L"UIHost",   L"AppInit_DLLs", L"Taskman"};
  ForEachOwner(c, L"\\Software\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon",
               L"\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon",
               [&](const std::wstring& keyPath, const Owner& owner) {
                 RegKey key = OpenKey(keyPath, kRegRead);
                 if (!key) return;
                 for (const wchar_t* value : kValues) {
                   std::wstring text;
                   // A missing, overlong or unreadable value is skipped, and once the collector
                   // stops every remaining value is skipped as well.
                   if (c.Stopped() || !ReadValueText(key, value, text)) continue;
                   // One entry per program of a comma-separated list.
                   const std::vector<std::wstring> parts = SplitAtAny(text, L",");
                   // When splitting yields no parts, the raw text is still listed, without a file.
                   if (parts.empty()) c.Add(L"Winlogon", keyPath, value, owner, text, {});
                   for (const std::wstring& part : parts)
                     c.Add(L"Winlogon", keyPath, value, owner, part, c.FileOf(part, owner, kCommand));
                 }
                 // Only the machine views go on to the Notify subkeys; a user owner has a name and
                 // returns here.
                 if (owner.name) return;
                 SubkeysOf(c, keyPath + L"\\Notify", [&](const RegKey& notify, const std::wstring& name,
                                                         const std::wstring& notifyPath) {
                   std::wstring dll;
                   if (ReadValueText(notify, L"DllName", dll))
                     c.Add(L"Winlogon", notifyPath, name, owner, dll, c.FileOf(dll, owner, ResolveSearch));
                 });
               });
}

void CollectImageOptions(Collector& c) {
  static constexpr const wchar_t* kViews[] = {L"HKLM\\SOFTWARE\\", L"HKLM\\SOFTWARE\\Wow6432Node\\"};
  struct Place {
    const wchar_t* category;
    const wchar_t* subkey;
    const wchar_t* value;
  };
  static constexpr Place kPlaces[] = {
      {L"Image File Execution Options", L"Microsoft\\Windows NT\\CurrentVersion\\Image File Execution Options",
       L"Debugger"},
      {L"SilentProcessExit", L"Microsoft\\Windows NT\\CurrentVersion\\SilentProcessExit", L"MonitorProcess"},
  };
  for (const Place& place : kPlaces) {
    for (const wchar_t* view : kViews) {
      // Each place is read in both the native and the Wow6432Node view, and every subkey is one
      // program. A subkey without the value, or with an empty one, adds nothing.
      SubkeysOf(c, view + std::wstring(place.subkey),
                [&](const RegKey& program, const std::wstring& name, const std::wstring& programPath) {
                  std::wstring command;
                  if (ReadValueText(program, place.value, command) && !command.empty())
                    c.Add(place.category, programPath, name, Owner{}, command, c.FileOf(command, Owner{}, kCommand));
                });
    }
  }
}

void CollectActiveSetup(Collector& c) {
  for (const wchar_t* root : kMachineRoots) {
    SubkeysOf(c, root + std::wstring(L"\\SOFTWARE\\Microsoft\\Active Setup\\Installed Components"),
              [&](const RegKey& component, const std::wstring& name, const std::wstring& componentPath) {
                std::wstring command;
                // A StubPath made only of blanks adds nothing. Any other StubPath is resolved as a
                // command with the machine owner.
                if (ReadValueText(component, L"StubPath", command) && !Trim(command).empty())
                  c.Add(L"Active Setup", componentPath, name, Owner{}, command, c.FileOf(command, Owner{}, kCommand));
              });
  }
}

void CollectAppInitDlls(Collector& c) {
  ForEachOwner(c, L"\\Software\\Microsoft\\Windows NT\\CurrentVersion\\Windows",
               L"\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Windows",
               [&](const std::wstring& keyPath, const Owner& owner) {
                 std::wstring value;
                 RegKey key = OpenKey(keyPath, kRegRead);
                 if (!key || !ReadValueText(key, L"AppInit_DLLs", value)) return;
                 // Each DLL of the list becomes its own entry. AppInitDllFile turns the entry text
                 // into the file name that the search resolves.
                 for (const std::wstring& entry : SplitAppInitDlls(value)) {
                   if (c.Stopped()) return;
                   c.Add(L"AppInit_DLLs", keyPath, L"AppInit_DLLs", owner, entry,
                         c.FileOf(AppInitDllFile(entry), owner, ResolveSearch));
                 }
               });
}

void CollectSecurityPackages(Collector& c) {
  for (const SecurityPackageValue& value : kSecurityPackageValues) {
    std::wstring text;
    RegKey key = OpenKey(value.key, kRegRead);
    if (!key || !ReadValueText(key, value.name, text)) continue;
    // Quotes are stripped only for the file lookup; the listed command keeps the entry as written.
    for (const std::wstring& entry : SecurityPackageEntries(text)) {
      if (c.Stopped()) return;
      c.Add(L"LSA packages", value.key, value.name, Owner{}, entry,
            c.FileOf(SecurityPackageFile(WithoutQuotes(entry)), Owner{}, ResolveSearch));
    }
  }
}

// A protocol provider's PackedCatalogItem starts with the provider's DLL
// path in the ANSI code page, NUL-terminated within MAX_PATH bytes; the
// rest is the provider's binary description.
std::wstring PackedCatalogPath(const RegValueBuffer& buffer) {
  if (buffer.type != REG_BINARY) return {};
  // The scan limit is the smallest of the stated length, the bytes held and MAX_PATH, so strnlen
  // never reads past the buffer.
  const size_t limit = std::min<size_t>({buffer.length, buffer.bytes.size(), MAX_PATH});
  const auto* bytes = reinterpret_cast<const char*>(buffer.bytes.data());
  const size_t length = strnlen(bytes, limit);
  // No NUL within the limit (length equal to limit), or an empty first string, means there is no
  // path. For example, 260 bytes without a NUL give an empty result.
  if (length == 0 || length == limit) return {};
  std::wstring path(length, L'\0');
  // Each ANSI byte yields at most one UTF-16 unit, so length units are enough room. A failed
  // conversion leaves an empty path.
  const int made = MultiByteToWideChar(CP_ACP, 0, bytes, int(length), path.data(), int(length));
  path.resize(made > 0 ? size_t(made) : 0);
  return path;
}

void CollectWinsockProviders(Collector& c) {
  const std::wstring base = L"HKLM\\SYSTEM\\CurrentControlSet\\Services\\WinSock2\\Parameters\\";
  // Both the native and the 64-bit catalog are read. Protocol providers take their path from the
  // packed binary item, name-space providers from LibraryPath.
  for (const wchar_t* entries : {L"Catalog_Entries", L"Catalog_Entries64"}) {
    SubkeysOf(c, base + L"Protocol_Catalog9\\" + entries,
              [&](const RegKey& item, const std::wstring& name, const std::wstring& itemPath) {
                RegValueBuffer buffer;
                if (!ReadRaw(item, L"PackedCatalogItem", buffer)) return;
                const std::wstring path = PackedCatalogPath(buffer);
                if (!path.empty())
                  c.Add(L"Winsock providers", itemPath, name, Owner{}, path, c.FileOf(path, Owner{}, ResolveSearch));
              });
    SubkeysOf(c, base + L"NameSpace_Catalog5\\" + entries,
              [&](const RegKey& item, const std::wstring& name, const std::wstring& itemPath) {
                std::wstring path;
                if (ReadValueText(item, L"LibraryPath", path) && !path.empty())
                  c.Add(L"Winsock providers", itemPath, name, Owner{}, path, c.FileOf(path, Owner{}, ResolveSearch));
              });
  }
}

void CollectServices(Collector& c) {
  SubkeysOf(c, L"HKLM\\SYSTEM\\CurrentControlSet\\Services",
            [&](const RegKey& service, const std::wstring& name, const std::wstring& servicePath) {
              DWORD type = 0;
              // A service without a readable Type is not listed at all.
              if (!ReadDword(service, L"Type", type)) return;
              const wchar_t* category = IsDriverService(type) ? L"Drivers" : L"Services";
              std::wstring image;
              // A driver's image is resolved by ResolveServiceImage using its service type, not by
              // the command search. When that fails, the row keeps the image text but has no file.
              if (ReadServiceImagePath(service, image)) {
                std::wstring file = image;
                if (!IsDriverService(type)) {
                  file = c.FileOf(image, Owner{}, kCommand);
                } else if (!ResolveServiceImage(file, type, c.Folders())) {
                  file.clear();
                }
                c.Add(category, servicePath, name, Owner{}, image, std::move(file));
              }
              std::wstring dll;
              // A ServiceDll becomes a second row under the same service key, resolved as a
              // command. Driver services are never asked for one.
              if (!IsDriverService(type) && ReadServiceDll(service, dll))
                c.Add(category, servicePath, name, Owner{}, dll, c.FileOf(dll, Owner{}, kCommand));
            });
}

void CollectTasks(Collector& c, const std::vector<ScheduledTask>& tasks) {
  for (const ScheduledTask& task : tasks) {
    if (c.Stopped()) return;
    // A task without actions is still listed, with no command and no file.
    if (task.actions.empty()) c.Add(L"Scheduled tasks", task.folder, task.name, Owner{}, {}, {});
    for (const TaskAction& action : task.actions) {
      const std::wstring command = TaskActionCommand(action);
      c.Add(L"Scheduled tasks", task.folder, task.name, Owner{}, command, c.FileOf(command, Owner{}, kCommand));
    }
  }
}

// get blocks until AllTasks has finished and can be called only once, so this walk appears once in
// kWalks.
void CollectScheduledTasks(Collector& c) { CollectTasks(c, c.tasks.get()); }

void CollectShellExtensions(Collector& c) {
  for (const wchar_t* root : kMachineRoots) {
    const std::wstring software = root + std::wstring(L"\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\");
    const std::wstring delayLoad = software + L"ShellServiceObjectDelayLoad";
    if (RegKey key = OpenKey(delayLoad, kRegRead)) {
      std::wstring name, classId;
      DWORD type = 0, length = 0;
      for (DWORD index = 0; index < kMaxEntriesPerKey && !c.Stopped() && EnumValue(key, index, name, type, length);
           ++index) {
        // Values whose data is longer than kMaxInventoryText characters plus a terminator are
        // skipped without being read. The data is a class identifier that ServerOf resolves.
        if (length <= (kMaxInventoryText + 1) * sizeof(wchar_t) && ReadValueText(key, name.c_str(), classId))
          c.Add(L"ShellServiceObjectDelayLoad", delayLoad, name, Owner{}, classId, c.ServerOf(classId));
      }
    }
    const std::wstring hooks = software + L"Explorer\\ShellExecuteHooks";
    if (RegKey key = OpenKey(hooks, kRegRead)) {
      std::wstring name;
      DWORD type = 0, length = 0;
      for (DWORD index = 0; index < kMaxEntriesPerKey && !c.Stopped() && EnumValue(key, index, name, type, length);
           ++index)
        c.Add(L"Shell execute hooks", hooks, name, Owner{}, name, c.ServerOf(name));
    }
  }
  for (const wchar_t* type : {L"*", L"AllFilesystemObjects", L"Folder", L"Directory", L"Directory\\Background"}) {
    const std::wstring handlers = L"HKCR\\" + std::wstring(type) + L"\\ShellEx\\ContextMenuHandlers";
    SubkeysOf(c, handlers, [&](const RegKey& handler, const std::wstring& name, const std::wstring&) {
      std::wstring classId = name;
      // A braced class identifier in the subkey name is used directly. Otherwise the default value
      // names the class, and a handler with neither is skipped.
      if (!IsBracedClassId(name) && !ReadValueText(handler, nullptr, classId)) return;
      c.Add(L"Context menu handlers", handlers, name, Owner{}, classId, c.ServerOf(classId));
    });
  }
  ForEachOwner(c, L"\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Browser Helper Objects",
               L"\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Browser Helper Objects",
               [&](const std::wstring& keyPath, const Owner& owner) {
                 SubkeysOf(c, keyPath, [&](const RegKey&, const std::wstring& classId, const std::wstring&) {
                   // Each subkey name is the class identifier. ServerOf is given no owner here, so
                   // only the machine's class registrations are looked up, even below a user's
                   // root.
                   c.Add(L"Browser helper objects", keyPath, classId, owner, classId, c.ServerOf(classId));
                 });
               });
}

}  // namespace

std::vector<InventoryEntry> CollectAutostartEntries(const InventoryScope& scope) {
  // Task reading starts now, on its own thread. If the walks stop before CollectScheduledTasks,
  // the std::async future still waits for that thread when the collector is destroyed.
  Collector c{scope, std::async(std::launch::async, AllTasks), {}, {}};
  static constexpr void (*kWalks[])(Collector&) = {
      CollectRunKeys,     CollectStartupFolders,   CollectWinlogon,         CollectImageOptions,
      CollectActiveSetup, CollectAppInitDlls,      CollectSecurityPackages, CollectWinsockProviders,
      CollectServices,    CollectScheduledTasks,   CollectShellExtensions,  CollectRegistryPlaces,
      CollectOtherPlaces,
  };
  // Once the collector stops, no later walk runs, but the entries gathered so far are still sorted
  // and returned.
  for (const auto walk : kWalks) {
    if (c.Stopped()) break;
    walk(c);
  }
  // The stable sort keeps read order within each category.
  std::stable_sort(c.entries.begin(), c.entries.end(), [](const InventoryEntry& a, const InventoryEntry& b) {
    return CategoryRank(a.category) < CategoryRank(b.category);
  });
  return std::move(c.entries);
}

std::vector<InventoryEntry> CollectAutostartInventory(const InventoryScope& scope) {
  std::vector<InventoryEntry> entries = CollectAutostartEntries(scope);
  // Facts are filled after sorting, and the count FillFileFacts returns is not used.
  FillFileFacts(entries, scope.cancel, scope.cache);
  return entries;
}

}  // namespace tavrin
