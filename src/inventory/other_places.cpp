// The autostart places a registry table cannot say: shell extensions of
// several kinds below several classes, the network provider order, class
// registrations that shadow or redirect the machine's, replaced
// accessibility tools, script and profile files, and WMI's permanent event
// subscriptions.
#include <windows.h>

#include <iterator>

#include "filetrust/file_trust.h"
#include "filetrust/version_info.h"
#include "inventory/autostart_value_texts.h"
#include "inventory/inventory_walk.h"
#include "inventory/place_texts.h"
#include "platform/file_system.h"
#include "platform/find_files.h"
#include "platform/text_file.h"
#include "platform/wmi_query.h"

namespace tavrin {
namespace inventory_walk {

namespace {

// Files listed of one folder.
constexpr size_t kMaxFilesPerFolder = 1000;
// Script files larger than this are listed without being read.
constexpr unsigned long long kLargestReadScript = 1024 * 1024;
// Class registrations read of one classes root.
constexpr size_t kMaxClasses = 50000;
// WMI objects read of one class.
constexpr size_t kMaxWmiObjects = 1000;

// The classes roots: each user's, then the machine's views (the 32-bit one
// only where it is a key of its own).
template <typename Read>
void ForEachClassesRoot(Collector& c, Read read) {
  for (const InventoryUser& user : c.scope.users) {
    if (c.Stopped()) return;
    read(user.registryRoot + L"\\Software\\Classes", Owner{&user.name, &user.environment, &user});
  }
  read(std::wstring(L"HKLM64\\SOFTWARE\\Classes"), Owner{});
  if (HasOwnKeyInView(L"HKLM32\\SOFTWARE\\Classes")) read(std::wstring(L"HKLM32\\SOFTWARE\\Classes"), Owner{});
}

void CollectShellExtensionKinds(Collector& c) {
  struct Kind {
    const wchar_t* key;
    const wchar_t* const* types;
    size_t typeCount;
  };
  static constexpr const wchar_t* kAllTypes[] = {L"*", L"Directory", L"Drive", L"Folder", L"AllFilesystemObjects"};
  // The context menus of the other types are read with the existing handlers.
  static constexpr const wchar_t* kDriveOnly[] = {L"Drive"};
  static constexpr Kind kKinds[] = {
      {L"PropertySheetHandlers", kAllTypes, std::size(kAllTypes)},
      {L"DragDropHandlers", kAllTypes, std::size(kAllTypes)},
      {L"CopyHookHandlers", kAllTypes, std::size(kAllTypes)},
      {L"ColumnHandlers", kAllTypes, std::size(kAllTypes)},
      {L"ContextMenuHandlers", kDriveOnly, std::size(kDriveOnly)},
  };
  ForEachClassesRoot(c, [&](const std::wstring& classes, const Owner& owner) {
    for (const Kind& kind : kKinds) {
      for (size_t t = 0; t < kind.typeCount; ++t) {
        const std::wstring handlers = classes + L"\\" + kind.types[t] + L"\\ShellEx\\" + kind.key;
        SubkeysOf(c, handlers, [&](const RegKey& handler, const std::wstring& name, const std::wstring&) {
          std::wstring classId = name;
          if (!IsBracedClassId(name) && !ReadValueText(handler, nullptr, classId)) return;
          c.Add(L"Shell extensions", handlers, name, owner, classId, c.ServerOf(classId, owner));
        });
      }
    }
  });
}

void CollectNetworkProviders(Collector& c) {
  constexpr size_t kMaxProviders = 64;
  const std::wstring order = L"HKLM\\SYSTEM\\CurrentControlSet\\Control\\NetworkProvider\\Order";
  std::wstring text;
  if (!ReadStringAt(order, L"ProviderOrder", text) || text.size() > kLongestCommand) return;
  const std::vector<std::wstring> names = SplitAtAny(text, L",");
  for (size_t i = 0; i < names.size() && i < kMaxProviders && !c.Stopped(); ++i) {
    if (names[i].find(L'\\') != std::wstring::npos) continue;
    const std::wstring provider = L"HKLM\\SYSTEM\\CurrentControlSet\\Services\\" + names[i] + L"\\NetworkProvider";
    std::wstring path;
    if (ReadStringAt(provider, L"ProviderPath", path) && path.size() <= kLongestCommand)
      c.Add(L"Network providers", provider, names[i], Owner{}, path, c.FileOf(WithoutQuotes(path), Owner{}, ResolveSearch));
  }
}

// The text of a class's first server, as written.
std::wstring ServerTextOf(const RegKey& classKey) {
  for (const wchar_t* server : {L"InprocServer32", L"LocalServer32"}) {
    std::wstring text;
    RegKey key = OpenSubKey(classKey, server, kRegRead);
    if (key && ReadValueText(key, nullptr, text) && !Trim(text).empty()) return text;
  }
  return {};
}

// Classes a user registers over the machine's, and classes anywhere that
// stand for another (TreatAs) or are served by a scriptlet.
void CollectClassRedirections(Collector& c) {
  ForEachClassesRoot(c, [&](const std::wstring& classes, const Owner& owner) {
    const std::wstring root = classes + L"\\CLSID";
    RegKey key = OpenKey(root, kRegRead);
    if (!key) return;
    std::wstring classId;
    for (DWORD index = 0; index < kMaxClasses && !c.Stopped() && EnumSubKey(key, index, classId); ++index) {
      RegKey classKey = OpenSubKey(key, classId, kRegRead);
      if (!classKey) continue;
      const std::wstring location = root + L"\\" + classId;
      if (owner.user && (KeyExists(L"HKLM64\\SOFTWARE\\Classes\\CLSID\\" + classId) ||
                         KeyExists(L"HKLM64\\SOFTWARE\\Classes\\Wow6432Node\\CLSID\\" + classId))) {
        const std::wstring server = ServerTextOf(classKey);
        if (!server.empty()) c.Add(L"COM hijacks", location, classId, owner, server, c.ServerOf(classId, owner));
      }
      std::wstring text;
      RegKey treatAs = OpenSubKey(classKey, L"TreatAs", kRegRead);
      if (treatAs && ReadValueText(treatAs, nullptr, text) && !Trim(text).empty())
        c.Add(L"COM hijacks", location + L"\\TreatAs", classId, owner, text, c.ServerOf(text, owner));
      RegKey scriptlet = OpenSubKey(classKey, L"ScriptletURL", kRegRead);
      if (scriptlet && ReadValueText(scriptlet, nullptr, text) && !Trim(text).empty())
        c.Add(L"COM hijacks", location + L"\\ScriptletURL", classId, owner, text,
              c.FileOf(WithoutQuotes(Trim(text)), owner, 0));
    }
  });
}

// Classes Explorer and the task scheduler create as they start: a server
// put in place of one of these runs at every logon.
void CollectStartClasses(Collector& c) {
  static constexpr const wchar_t* kStartClasses[] = {
      L"{42aedc87-2188-41fd-b9a3-0c966feabec1}",  // MruPidlList, Explorer
      L"{BCDE0395-E52F-467C-8E3D-C4579291692E}",  // MMDeviceEnumerator, Explorer's volume control
      L"{b5f8350b-0548-48b1-a6ee-88bd00b4a5e7}",  // CAccPropServicesClass, Explorer
      L"{9BA05972-F6A8-11CF-A442-00A0C90A8F39}",  // ShellWindows, Explorer
      L"{0F87369F-A4E5-4CFC-BD3E-73E6154572DD}",  // TaskScheduler, the task scheduler's clients
      L"{4590F811-1D3A-11D0-891F-00AA004B2E24}",  // WbemLocator, the task scheduler's WMI triggers
  };
  // A user's own registration of one is listed with the user's classes.
  for (const wchar_t* classId : kStartClasses) {
    const std::wstring location = MachineClassesRoot(c.Folders()) + L"\\CLSID\\" + classId;
    if (KeyExists(location)) c.Add(L"COM hijacks", location, classId, Owner{}, classId, c.ServerOf(classId));
  }
}

// The accessibility tools a locked logon screen starts, where a copy of a
// command prompt under one of their names opens a shell before logon.
void CollectAccessibilityTools(Collector& c) {
  static constexpr const wchar_t* kTools[] = {L"sethc.exe",    L"utilman.exe",       L"osk.exe",    L"Narrator.exe",
                                              L"Magnify.exe",  L"DisplaySwitch.exe", L"AtBroker.exe"};
  for (const wchar_t* tool : kTools) {
    if (c.Stopped()) return;
    const std::wstring path = c.Folders().system + L"\\" + tool;
    const std::wstring file = CanonicalFilePath(path);
    if (file.empty() || !FileExists(file)) continue;
    std::wstring publisher;
    const bool signedValid = VerifySignerTrust(file, publisher) == TrustValid;
    // The system's own file says so in its version resource; a copy of
    // another program keeps that program's original name.
    std::wstring original = VersionString(ReadVersionInfo(file), L"OriginalFilename");
    if (EndsWithNoCase(original, L".mui")) original.resize(original.size() - 4);
    if (signedValid && EqualsNoCase(original, tool)) continue;
    c.Add(L"Accessibility", c.Folders().system, tool, Owner{}, path, file);
  }
}

// A file that exists, as one entry.
void FileEntry(Collector& c, const wchar_t* category, const std::wstring& path, const Owner& owner) {
  if (path.empty() || !IsAbsolutePath(path)) return;
  const std::wstring file = CanonicalFilePath(path);
  if (file.empty() || !FileExists(file)) return;
  const size_t slash = path.rfind(L'\\');
  c.Add(category, path.substr(0, slash), path.substr(slash + 1), owner, path, file);
}

void FilesOfFolder(Collector& c, const wchar_t* category, const std::wstring& folder, const Owner& owner,
                   const wchar_t* pattern) {
  if (folder.empty() || !IsAbsolutePath(folder)) return;
  FindFiles files(folder + L"\\" + pattern);
  for (size_t count = 0; count < kMaxFilesPerFolder && !c.Stopped() && files.Next(); ++count) {
    if (files.IsFolder() || files.IsReparsePoint()) continue;
    const std::wstring path = folder + L"\\" + files.Name();
    c.Add(category, folder, files.Name(), owner, path, CanonicalFilePath(path));
  }
}

void CollectPolicyScripts(Collector& c) {
  for (const wchar_t* scope : {L"Machine", L"User"}) {
    const std::wstring scripts = c.Folders().system + L"\\GroupPolicy\\" + scope + L"\\Scripts";
    for (const wchar_t* name : {L"scripts.ini", L"psscripts.ini"}) {
      const std::wstring ini = scripts + L"\\" + name;
      std::wstring text;
      if (c.Stopped() || !FileExists(ini) || FileSize(ini) > kLargestReadScript || !ReadTextFile(ini, text)) continue;
      for (const PolicyScript& script : PolicyScriptsOf(text, kMaxEntriesPerKey)) {
        // A script named without a folder lies in the section's folder.
        std::wstring file = c.FileOf(script.command, Owner{}, kCommand);
        if (file.empty()) file = c.FileOf(scripts + L"\\" + script.section + L"\\" + script.command, Owner{}, kCommand);
        c.Add(L"Logon scripts", ini, script.section, Owner{}, script.command, file);
      }
    }
  }
}

std::wstring VariableOf(const UserEnvironment& environment, const wchar_t* name) {
  for (const auto& [key, value] : environment.variables)
    if (EqualsNoCase(key, name)) return value;
  return {};
}

void CollectFilePlaces(Collector& c) {
  CollectPolicyScripts(c);
  const std::wstring& windows = c.Folders().windows;
  for (const wchar_t* script : {L"SetupComplete.cmd", L"ErrorHandler.cmd"})
    FileEntry(c, L"Setup scripts", windows + L"\\Setup\\Scripts\\" + script, Owner{});
  FilesOfFolder(c, L"AppCompat shims", windows + L"\\AppPatch\\Custom", Owner{}, L"*.sdb");
  FilesOfFolder(c, L"AppCompat shims", windows + L"\\AppPatch\\Custom\\Custom64", Owner{}, L"*.sdb");

  static constexpr const wchar_t* kProfiles[] = {L"profile.ps1", L"Microsoft.PowerShell_profile.ps1"};
  for (const InventoryUser& user : c.scope.users) {
    if (c.Stopped()) return;
    const Owner owner{&user.name, &user.environment, &user};
    const std::wstring appData = VariableOf(user.environment, L"APPDATA");
    if (!appData.empty()) {
      FilesOfFolder(c, L"Office", appData + L"\\Microsoft\\Word\\STARTUP", owner, L"*");
      FilesOfFolder(c, L"Office", appData + L"\\Microsoft\\Excel\\XLSTART", owner, L"*");
      FileEntry(c, L"Office", appData + L"\\Microsoft\\Outlook\\VbaProject.OTM", owner);
    }
    std::wstring documents = user.documentsFolder;
    if (documents.empty()) {
      const std::wstring profile = VariableOf(user.environment, L"USERPROFILE");
      if (!profile.empty()) documents = profile + L"\\Documents";
    }
    for (const wchar_t* shell : {L"\\WindowsPowerShell\\", L"\\PowerShell\\"})
      for (const wchar_t* profile : kProfiles)
        if (!documents.empty()) FileEntry(c, L"PowerShell profiles", documents + shell + profile, owner);
  }
  for (const std::wstring& system : {c.Folders().system, windows + L"\\SysWOW64"})
    for (const wchar_t* profile : kProfiles)
      FileEntry(c, L"PowerShell profiles", system + L"\\WindowsPowerShell\\v1.0\\" + profile, Owner{});
}

void CollectWmiSubscriptions(Collector& c) {
  const std::wstring space = L"ROOT\\subscription";
  for (const wchar_t* className : {L"__EventFilter", L"__EventConsumer", L"__FilterToConsumerBinding"}) {
    std::vector<std::wstring> texts;
    // Where the namespace or the query fails (as where the platform has no
    // subscriptions store) nothing is listed: the inventory names only what
    // it read.
    if (c.Stopped() || !WmiObjectTexts(space, std::wstring(L"SELECT * FROM ") + className, kMaxWmiObjects, texts))
      return;
    for (const std::wstring& text : texts) {
      WmiObjectText object;
      if (!ParseWmiObjectText(text, object)) continue;
      const WmiStart start = WmiStartOf(object);
      std::wstring file;
      if (!start.file.empty()) file = c.FileOf(start.file, Owner{}, kCommand);
      else if (EqualsNoCase(object.className, L"CommandLineEventConsumer")) file = c.FileOf(start.command, Owner{}, kCommand);
      c.Add(L"WMI", space + L"\\" + object.className, start.name, Owner{}, start.command, file);
    }
  }
}

}  // namespace

void CollectOtherPlaces(Collector& c) {
  static constexpr void (*kReaders[])(Collector&) = {
      CollectShellExtensionKinds, CollectNetworkProviders, CollectClassRedirections, CollectStartClasses,
      CollectAccessibilityTools, CollectFilePlaces,       CollectWmiSubscriptions,
  };
  for (const auto read : kReaders) {
    if (c.Stopped()) return;
    read(c);
  }
}

}  // namespace inventory_walk
}  // namespace tavrin
