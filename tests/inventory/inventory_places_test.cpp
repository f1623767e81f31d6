// The further autostart places on a machine the test plants entries in: one
// entry in each place, read back with its command and resolved file; then
// hostile data for each kind of reader.
#include <windows.h>
#include <objbase.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "inventory/inventory_collector.h"
#include "platform/file_system.h"
#include "platform/registry.h"
#include "platform/strings.h"
#include "support/scratch.h"

namespace tavrin {
namespace {

using test::WriteBytes;

const std::wstring kPid = std::to_wstring(GetCurrentProcessId());
const std::wstring kTag = L"TavrinTest-" + kPid;
// Class identifiers of the test's own.
constexpr wchar_t kClass[] = L"{7A1E0000-0000-4000-8000-0000000000C1}";
constexpr wchar_t kTreat[] = L"{7A1E0000-0000-4000-8000-0000000000C2}";
constexpr wchar_t kScriptlet[] = L"{7A1E0000-0000-4000-8000-0000000000C3}";
constexpr wchar_t kLoopA[] = L"{7A1E0000-0000-4000-8000-0000000000C4}";
constexpr wchar_t kLoopB[] = L"{7A1E0000-0000-4000-8000-0000000000C5}";
constexpr wchar_t kShim[] = L"{7A1E0000-0000-4000-8000-0000000000C6}.sdb";

constexpr wchar_t kCv[] = L"\\Software\\Microsoft\\Windows\\CurrentVersion";
constexpr wchar_t kNt[] = L"\\Software\\Microsoft\\Windows NT\\CurrentVersion";
constexpr wchar_t kControl[] = L"HKLM\\SYSTEM\\CurrentControlSet\\Control";
constexpr wchar_t kServices[] = L"HKLM\\SYSTEM\\CurrentControlSet\\Services";

std::wstring SystemFolder() {
  wchar_t path[MAX_PATH] = {};
  GetSystemDirectoryW(path, MAX_PATH);
  return path;
}
std::wstring WindowsFolder() {
  wchar_t path[MAX_PATH] = {};
  GetWindowsDirectoryW(path, MAX_PATH);
  return path;
}

class InventoryPlacesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    // The files only need to exist: the first test expects every entry that resolves to a file to
    // carry a 64-character hash, and the content is never inspected here.
    ASSERT_TRUE(WriteBytes(scratch / L"plain.exe", "MZ plain"));
    ASSERT_TRUE(WriteBytes(scratch / L"lib.dll", "MZ lib"));
    ASSERT_TRUE(WriteBytes(scratch / L"user.dll", "MZ user"));
    // These canonical forms are what the collector's resolved files are compared against, without
    // regard to case, in the first test.
    program = CanonicalFilePath(scratch / L"plain.exe");
    library = CanonicalFilePath(scratch / L"lib.dll");
    userLibrary = CanonicalFilePath(scratch / L"user.dll");
    ASSERT_FALSE(program.empty());

    // The scope holds one user named tester whose registry root is userRoot and whose Documents
    // and APPDATA folders lie inside scratch, so user-side entries are expected to carry "tester"
    // in their user field.
    InventoryUser user;
    user.name = L"tester";
    user.registryRoot = userRoot;
    user.documentsFolder = scratch / L"Documents";
    user.environment.variables.emplace_back(L"APPDATA", scratch / L"AppData");
    scope.users.push_back(std::move(user));
    scope.folders = FindSystemFolders();
    // cancel is a fixture member, so the pointer stays valid for every collection the test runs.
    scope.cancel = &cancel;
  }
  void TearDown() override {
    // Undos run newest first, so each one finds the machine as it was just after its own plant.
    // Example: VerifierDlls creates the options key and its undo deletes that tree; the later
    // GlobalFlag plant sees the key already there and only deletes its value, which runs before
    // the tree goes.
    for (auto undo = undos.rbegin(); undo != undos.rend(); ++undo) (*undo)();
    // Also removes keys created directly with CreateKey, which queue no undo, since userRoot and
    // everything under it sit below this tag key.
    DeleteKeyTree(L"HKCU\\Software\\" + kTag);
    CoUninitialize();
  }

  // A value written anywhere; the machine is put back as it was at the end:
  // a value that was there gets its data back, keys the test made go.
  void Plant(const std::wstring& key, const wchar_t* name, const std::wstring& text, DWORD type = REG_SZ) {
    // Walks up from key to the highest ancestor that does not exist yet; that is the key the write
    // will create and the undo deletes. If key already exists, top stays empty; if the walk
    // reaches a path with no parent it stops there.
    std::wstring top;
    for (std::wstring at = key; !KeyExists(at);) {
      top = at;
      std::wstring parent, last;
      if (!SplitLastComponent(at, parent, last)) break;
      at = parent;
    }
    // Texts go back through the text writer: the raw reader gives a
    // multi-string in its line-feed form.
    RegValueBuffer old;
    std::wstring oldText;
    // Old data is kept only when no key had to be created, because a new key cannot hold an
    // earlier value.
    const bool had = top.empty() && ReadRawAt(key, name, old);
    // Text values are restored through WriteStringAt with their old type; only values that cannot
    // be read as text fall back to the raw bytes.
    const bool hadText = had && ReadStringAt(key, name, oldText);
    ASSERT_TRUE(WriteStringAt(key, name, text, type)) << key;
    // name may be nullptr for the default value; the closure keeps its own copy of the name and a
    // flag, because the caller's pointer is gone by TearDown.
    const std::wstring valueName = name ? name : L"";
    // Everything is captured by value since the closure runs in TearDown, long after this call's
    // locals are gone.
    undos.push_back([key, valueName, top, had, hadText, old, oldText, hasName = name != nullptr] {
      const wchar_t* n = hasName ? valueName.c_str() : nullptr;
      // Precedence: keys the plant created go with their whole tree; otherwise the old value is
      // written back as text, then as raw bytes; a value that was absent is deleted.
      if (!top.empty()) {
        DeleteKeyTree(top);
      } else if (hadText) {
        WriteStringAt(key, n, oldText, old.type);
      } else if (had) {
        RegKey k = OpenKey(key, KEY_SET_VALUE);
        // The result of this write is ignored.
        if (k) (void)WriteValue(k, n, old.type, old.bytes.data(), DWORD(old.length));
      } else {
        DeleteValueAt(key, n);
      }
    });
  }
  // Plant runs first with empty text so it records the old value and queues the undo; the number
  // then replaces the placeholder. Writing the number first would make Plant keep the test's own
  // number as the old data.
  void PlantDword(const std::wstring& key, const wchar_t* name, DWORD number) {
    Plant(key, name, L"");
    ASSERT_TRUE(WriteDwordAt(key, name, number));
  }
  // Appended to a value of the machine as a further line or list item.
  void Append(const std::wstring& key, const wchar_t* name, const std::wstring& item, DWORD type,
              const wchar_t* separator) {
    // text starts empty, so a value that is missing or empty yields item alone, with no leading
    // separator.
    std::wstring text;
    ReadStringAt(key, name, text);
    // Items already on the machine are kept. Example: a value holding "A" with separator "\n" and
    // item "B" becomes "A\nB"; Plant's undo later restores "A".
    Plant(key, name, text.empty() ? item : text + separator + item, type);
  }
  // A file planted in a machine folder, removed (with the folders made for
  // it) at the end.
  void PlantFile(const std::wstring& path, const std::string& bytes) {
    // Same walk as in Plant, but over folders: top ends as the highest folder above the file that
    // does not exist yet, and it is removed with its contents at teardown.
    std::wstring top;
    for (std::wstring at = path.substr(0, path.rfind(L'\\')); !FolderExists(at); at = at.substr(0, at.rfind(L'\\')))
      top = at;
    ASSERT_TRUE(CreateFolderTree(path.substr(0, path.rfind(L'\\'))));
    // The undo deletes the file outright, so an existing machine file must never be overwritten
    // here.
    ASSERT_FALSE(FileExists(path)) << path;
    ASSERT_TRUE(WriteBytes(path, bytes));
    undos.push_back([path, top] {
      DeleteFileW(path.c_str());
      if (!top.empty()) test::RemoveTreeForTest(top);
    });
  }
  // Machine-side registration of a class in the 64-bit view; user-side registrations are planted
  // under the user's Classes key instead.
  void PlantClass(const std::wstring& classId, const std::wstring& server) {
    Plant(L"HKLM64\\SOFTWARE\\Classes\\CLSID\\" + classId + L"\\InprocServer32", nullptr, server);
  }

  test::ScratchFolder scratch;
  // Lives under the tag key, so TearDown removes it whole.
  const std::wstring userRoot = L"HKCU\\Software\\" + kTag + L"\\user";
  std::wstring program, library, userLibrary;
  CancelFlags cancel;
  InventoryScope scope;
  std::vector<std::function<void()>> undos;
};

// One expected entry. Category, location, name and command identify it; file is the expected
// resolved path, or empty where no file should be found; user stays "" for machine places.
struct Case {
  const wchar_t* category;
  std::wstring location, name, command, file;
  const wchar_t* user = L"";
};

// Linear search returning the first match. Only location ignores case. File and user are not
// matched, so a wrong value there shows as a failed expectation rather than as "not listed".
const InventoryEntry* FindEntry(const std::vector<InventoryEntry>& entries, const Case& c) {
  for (const InventoryEntry& entry : entries)
    if (entry.category == c.category && EqualsNoCase(entry.location, c.location) && entry.name == c.name &&
        entry.command == c.command)
      return &entry;
  return nullptr;
}

// Plants one entry in each place, collects once, then checks every expected case against the
// single result.
TEST_F(InventoryPlacesTest, FindsOneEntryInEachFurtherPlace) {
  const std::wstring u = userRoot;
  const std::wstring m = L"HKLM64";
  const std::wstring sm = std::wstring(kControl) + L"\\Session Manager";
  const std::wstring ts = std::wstring(kControl) + L"\\Terminal Server";
  const std::wstring winlogon = m + kNt + L"\\Winlogon";
  const std::wstring classes = u + L"\\Software\\Classes";
  // The BootExecute command "<tag> /boot" names neither a folder nor an extension; the case
  // expects it to resolve to this file in the system folder.
  const std::wstring nativeProgram = SystemFolder() + L"\\" + kTag + L".exe";
  const std::wstring shim = WindowsFolder() + L"\\AppPatch\\Custom\\" + kShim;
  const std::wstring sct = CanonicalFilePath(scratch / L"x.sct");
  const std::wstring vsto = scratch / L"addin.vsto";
  const std::wstring xlam = scratch / L"tools.xlam";
  const std::wstring wordStartup = scratch / L"WordStartup";
  const std::wstring wordTemplate = wordStartup + L"\\macros.dotm";
  const std::wstring appData = scratch / L"AppData";
  const std::wstring gpScripts = SystemFolder() + L"\\GroupPolicy\\User\\Scripts";
  const std::wstring setupScript = WindowsFolder() + L"\\Setup\\Scripts\\SetupComplete.cmd";
  const std::wstring userProfile = scratch / L"Documents\\WindowsPowerShell\\profile.ps1";
  const std::wstring machineProfile = SystemFolder() + L"\\WindowsPowerShell\\v1.0\\Microsoft.PowerShell_profile.ps1";
  // These files lie under scratch, so they are written directly with no undo queued.
  for (const std::wstring& file : {sct, vsto, xlam, wordTemplate, appData + L"\\Microsoft\\Word\\STARTUP\\auto.dotm",
                                   appData + L"\\Microsoft\\Outlook\\VbaProject.OTM", userProfile}) {
    ASSERT_TRUE(CreateFolderTree(file.substr(0, file.rfind(L'\\'))));
    ASSERT_TRUE(WriteBytes(file, "content"));
  }
  PlantFile(nativeProgram, "MZ native");
  PlantFile(shim, "sdbf");
  PlantFile(gpScripts + L"\\scripts.ini",
            test::Utf16Bytes(L"\xFEFF[Logon]\r\n0CmdLine=" + program + L"\r\n0Parameters=/gp\r\n"));
  PlantFile(setupScript, "@echo off");
  PlantFile(machineProfile, "Write-Host");
  // sethc.exe is copied in only when absent, since PlantFile refuses to overwrite, and its case is
  // added only then.
  const bool ownSethc = !FileExists(SystemFolder() + L"\\sethc.exe");
  if (ownSethc) PlantFile(SystemFolder() + L"\\sethc.exe", "MZ copied shell");

  Append(sm, L"BootExecute", kTag + L" /boot", REG_MULTI_SZ, L"\n");
  Plant(sm, L"S0InitialCommand", program);
  // If the machine has no SubSystems Windows value, one is planted first so the Append below has a
  // line to extend.
  if (!ReadStringAt(sm + L"\\SubSystems", L"Windows"))
    Plant(sm + L"\\SubSystems", L"Windows",
          L"%SystemRoot%\\system32\\csrss.exe ObjectDirectory=\\Windows ServerDll=basesrv,1", REG_EXPAND_SZ);
  // Appended with a space; the case expects the command to be library alone, taken from
  // "ServerDll=<library>,9".
  Append(sm + L"\\SubSystems", L"Windows", L"ServerDll=" + library + L",9", REG_EXPAND_SZ, L" ");
  Plant(std::wstring(kControl) + L"\\BootVerificationProgram", L"ImagePath", program);
  Plant(sm + L"\\KnownDLLs", kTag.c_str(), library);
  Plant(sm + L"\\AppCertDlls", kTag.c_str(), library);
  // "file|function" form; the case keeps the whole text as the command and resolves library.
  Plant(u + kCv + L"\\RunOnceEx\\0001", L"1", library + L"|DllRegisterServer");
  // "||program" form under a Depend subkey; expected to resolve program.
  Plant(m + kCv + L"\\RunOnceEx\\" + kTag + L"\\Depend", L"1", L"||" + program);
  Plant(u + L"\\Environment", L"UserInitMprLogonScript", program);
  Plant(u + kCv + L"\\Policies\\System", L"Shell", program);
  Append(ts + L"\\Wds\\rdpwd", L"StartupPrograms", program, REG_SZ, L",");
  Plant(ts + L"\\WinStations\\RDP-Tcp", L"InitialProgram", program);
  // The case expects this entry under name "0", the last subkey, not under the value name Script.
  Plant(u + L"\\Software\\Policies\\Microsoft\\Windows\\System\\Scripts\\Logon\\0\\0", L"Script", program);
  Plant(winlogon, L"AppSetup", program);
  Plant(winlogon + L"\\AlternateShells\\AvailableShells", L"30000", program);
  // Expected under the class identifier as its name, with DllName as both command and file.
  Plant(winlogon + L"\\GPExtensions\\" + kClass, L"DllName", library);
  PlantClass(kClass, library);
  // The class identifier is the value name, with empty data.
  Plant(m + kCv + L"\\Explorer\\SharedTaskScheduler", kClass, L"");
  Plant(u + kCv + L"\\Explorer\\ShellIconOverlayIdentifiers\\TvnOverlay", nullptr, kClass);
  Plant(u + L"\\Software\\Microsoft\\Command Processor", L"AutoRun", program);
  Plant(classes + L"\\exefile\\shell\\open\\command", nullptr, L"\"" + program + L"\" \"%1\" %*");
  // .com is mapped to TvnClass, whose open command follows. The case expects command "TvnClass"
  // with file program.
  Plant(classes + L"\\.com", nullptr, L"TvnClass");
  Plant(classes + L"\\TvnClass\\shell\\open\\command", nullptr, program);
  Plant(classes + L"\\Drive\\ShellEx\\PropertySheetHandlers\\Tvn", nullptr, kClass);
  Plant(classes + L"\\CLSID\\" + kClass + L"\\InprocServer32", nullptr, userLibrary);
  // Machine-side TreatAs from kTreat to kClass; expected to resolve through the machine
  // registration to library.
  Plant(L"HKLM64\\SOFTWARE\\Classes\\CLSID\\" + std::wstring(kTreat) + L"\\TreatAs", nullptr, kClass);
  // Points at a file in scratch; expected file sct.
  Plant(classes + L"\\CLSID\\" + kScriptlet + L"\\ScriptletURL", nullptr, sct);
  Plant(std::wstring(kControl) + L"\\Print\\Monitors\\" + kTag, L"Driver", library);
  Plant(std::wstring(kControl) + L"\\Print\\Environments\\Windows x64\\Print Processors\\" + kTag, L"Driver", library);
  // Only the tag is added to ProviderOrder; the case expects the entry at the service key's
  // NetworkProvider subkey, where ProviderPath resolves to library.
  Append(std::wstring(kControl) + L"\\NetworkProvider\\Order", L"ProviderOrder", kTag, REG_SZ, L",");
  Plant(std::wstring(kServices) + L"\\" + kTag + L"\\NetworkProvider", L"ProviderPath", library);
  // A multi-string holding a single item.
  Plant(std::wstring(kControl) + L"\\Lsa\\OSConfig", L"Security Packages", library, REG_MULTI_SZ);
  Plant(std::wstring(kControl) + L"\\LsaExtensionConfig\\LsaSrv", L"Extensions", library, REG_MULTI_SZ);
  Plant(std::wstring(kServices) + L"\\NTDS", L"LsaDbExtPt", library);
  Plant(std::wstring(kServices) + L"\\WinSock2\\Parameters", L"AutodialDLL", library);
  Plant(std::wstring(kServices) + L"\\W32Time\\TimeProviders\\" + kTag, L"DllName", library);
  Plant(m + L"\\SOFTWARE\\Microsoft\\NetSh", kTag.c_str(), library);
  Plant(m + kNt + L"\\Drivers32", L"msacm.tvn", library);
  Plant(u + L"\\Control Panel\\Desktop", L"SCRNSAVE.EXE", program);
  Plant(m + kNt + L"\\Accessibility\\ATs\\" + kTag, L"StartExe", program);
  // A key named after a program. VerifierDlls gives one entry with library; GlobalFlag gives a
  // second entry under the same location and name whose command is "0x100" and which has no file.
  const std::wstring options = m + kNt + L"\\Image File Execution Options\\" + kTag + L".exe";
  Plant(options, L"VerifierDlls", library);
  PlantDword(options, L"GlobalFlag", 0x100);
  Plant(u + L"\\Software\\Microsoft\\Terminal Server Client\\Default\\AddIns\\" + kTag, L"Name", library);
  Plant(m + L"\\SOFTWARE\\Microsoft\\Terminal Server Client", L"ClxDllPath", library);
  Plant(ts + L"\\AddIns\\" + kTag, L"Name", library);
  Plant(m + L"\\SOFTWARE\\Microsoft\\Windows\\Windows Error Reporting\\Hangs", L"Debugger", program);
  // Planted under the HKLM32 root, and the case expects that same root in its location.
  Plant(L"HKLM32" + std::wstring(kNt) + L"\\AeDebug", L"Debugger", program);
  Plant(sm + L"\\Environment", L"COR_PROFILER_PATH", library);
  // The class identifier resolves through the user's registration of kClass to userLibrary;
  // COR_ENABLE_PROFILING below is listed with no file.
  Plant(u + L"\\Environment", L"COR_PROFILER", kClass);
  Plant(u + L"\\Environment", L"COR_ENABLE_PROFILING", L"1");
  Plant(u + kCv + L"\\App Paths\\notepad.exe", nullptr, program);
  Plant(m + kCv + L"\\Explorer\\MyComputer\\cleanuppath", nullptr, program + L" %c");
  Plant(m + kNt + L"\\Event Viewer", L"MicrosoftRedirectionProgram", program);
  // A URL, not a file: the case expects an empty file.
  Plant(m + kNt + L"\\Event Viewer", L"MicrosoftRedirectionURL", L"http://127.0.0.1/events");
  Plant(m + kNt + L"\\AppCompatFlags\\TelemetryController\\" + kTag, L"Command", program);
  Plant(classes + L"\\Directory\\Background\\shell\\" + kTag + L"\\command", nullptr, program);
  Plant(classes + L"\\CLSID\\{20D04FE0-3AEA-1069-A2D8-08002B30309D}\\shell\\" + kTag + L"\\command", nullptr, program);
  // The value name is the database file name and the data is empty; the case expects kShim as the
  // command, resolved to the planted shim file.
  Plant(m + kNt + L"\\AppCompatFlags\\Custom\\" + kTag + L".exe", kShim, L"");
  // The same file is also expected as an entry of its own, found in the AppPatch\Custom folder.
  Plant(m + kNt + L"\\AppCompatFlags\\InstalledSDB\\" + kTag, L"DatabasePath", shim);
  Plant(u + L"\\Software\\Microsoft\\Office\\Word\\Addins\\Tvn.Vsto", L"Manifest", L"file:///" + vsto + L"|vstolocal");
  // Named by ProgID only; the ProgID's CLSID is kClass, and the user's registration gives
  // userLibrary.
  Plant(u + L"\\Software\\Microsoft\\Office\\16.0\\Excel\\Addins\\Tvn.Connect", L"LoadBehavior", L"3");
  Plant(classes + L"\\Tvn.Connect\\CLSID", nullptr, kClass);
  Plant(u + L"\\Software\\Microsoft\\Office test\\Special\\Perform", nullptr, library);
  // Points at a folder; the case expects each file inside it, here macros.dotm, to be listed.
  Plant(u + L"\\Software\\Microsoft\\Office\\16.0\\Word\\Options", L"STARTUP-PATH", wordStartup);
  // The "/R" switch and quotes are expected to be dropped, giving the canonical xlam path.
  Plant(u + L"\\Software\\Microsoft\\Office\\16.0\\Excel\\Options", L"OPEN", L"/R \"" + xlam + L"\"");
  Plant(u + L"\\Software\\Microsoft\\Office\\16.0\\PowerPoint\\AddIns\\" + kTag, L"Path", xlam);
  // The DWORD 1 is expected back as the text "0x1", with no file.
  PlantDword(u + L"\\Software\\Microsoft\\Office\\16.0\\Outlook", L"LoadMacroProviderOnBoot", 1);

  // One collection after all plants; every case reads from this list.
  const std::vector<InventoryEntry> entries = CollectAutostartInventory(scope);

  const std::wstring t = L"tester";
  const std::wstring none;
  const std::wstring canonicalXlam = CanonicalFilePath(xlam);
  std::vector<Case> cases = {
      {L"Boot execute", sm, L"BootExecute", kTag + L" /boot", CanonicalFilePath(nativeProgram)},
      {L"Boot execute", sm, L"S0InitialCommand", program, program},
      {L"Boot execute", sm + L"\\SubSystems", L"Windows", library, library},
      {L"Boot execute", std::wstring(kControl) + L"\\BootVerificationProgram", L"ImagePath", program, program},
      {L"KnownDLLs", sm + L"\\KnownDLLs", kTag, library, library},
      {L"AppCertDlls", sm + L"\\AppCertDlls", kTag, library, library},
      {L"Logon", u + kCv + L"\\RunOnceEx\\0001", L"1", library + L"|DllRegisterServer", library, L"tester"},
      {L"Logon", m + kCv + L"\\RunOnceEx\\" + kTag + L"\\Depend", L"1", L"||" + program, program},
      {L"Logon", u + L"\\Environment", L"UserInitMprLogonScript", program, program, L"tester"},
      {L"Logon", u + kCv + L"\\Policies\\System", L"Shell", program, program, L"tester"},
      {L"Logon", ts + L"\\Wds\\rdpwd", L"StartupPrograms", program, program},
      {L"Logon", ts + L"\\WinStations\\RDP-Tcp", L"InitialProgram", program, program},
      {L"Logon scripts", u + L"\\Software\\Policies\\Microsoft\\Windows\\System\\Scripts\\Logon\\0\\0", L"0", program,
       program, L"tester"},
      {L"Logon scripts", gpScripts + L"\\scripts.ini", L"Logon", program + L" /gp", program},
      {L"Winlogon", winlogon, L"AppSetup", program, program},
      {L"Winlogon", winlogon + L"\\AlternateShells\\AvailableShells", L"30000", program, program},
      {L"Winlogon", winlogon + L"\\GPExtensions\\" + kClass, kClass, library, library},
      {L"Explorer", m + kCv + L"\\Explorer\\SharedTaskScheduler", kClass, kClass, library},
      // The user's own registration of the class serves the user's places.
      {L"Explorer", u + kCv + L"\\Explorer\\ShellIconOverlayIdentifiers\\TvnOverlay", L"TvnOverlay", kClass,
       userLibrary, L"tester"},
      {L"Explorer", u + L"\\Software\\Microsoft\\Command Processor", L"AutoRun", program, program, L"tester"},
      {L"File associations", classes + L"\\exefile\\shell\\open\\command", kDefaultValueLabel,
       L"\"" + program + L"\" \"%1\" %*", program, L"tester"},
      {L"File associations", classes + L"\\.com", kDefaultValueLabel, L"TvnClass", program, L"tester"},
      {L"Shell extensions", classes + L"\\Drive\\ShellEx\\PropertySheetHandlers", L"Tvn", kClass, userLibrary,
       L"tester"},
      {L"COM hijacks", classes + L"\\CLSID\\" + kClass, kClass, userLibrary, userLibrary, L"tester"},
      {L"COM hijacks", L"HKLM64\\SOFTWARE\\Classes\\CLSID\\" + std::wstring(kTreat) + L"\\TreatAs", kTreat, kClass,
       library},
      {L"COM hijacks", classes + L"\\CLSID\\" + kScriptlet + L"\\ScriptletURL", kScriptlet, sct, sct, L"tester"},
      {L"Print monitors", std::wstring(kControl) + L"\\Print\\Monitors\\" + kTag, kTag, library, library},
      {L"Print monitors", std::wstring(kControl) + L"\\Print\\Environments\\Windows x64\\Print Processors\\" + kTag,
       kTag, library, library},
      {L"Network providers", std::wstring(kServices) + L"\\" + kTag + L"\\NetworkProvider", kTag, library, library},
      {L"LSA packages", std::wstring(kControl) + L"\\Lsa\\OSConfig", L"Security Packages", library, library},
      {L"LSA packages", std::wstring(kControl) + L"\\LsaExtensionConfig\\LsaSrv", L"Extensions", library, library},
      {L"LSA packages", std::wstring(kServices) + L"\\NTDS", L"LsaDbExtPt", library, library},
      {L"Winsock providers", std::wstring(kServices) + L"\\WinSock2\\Parameters", L"AutodialDLL", library, library},
      {L"Time providers", std::wstring(kServices) + L"\\W32Time\\TimeProviders\\" + kTag, kTag, library, library},
      {L"Netsh helpers", m + L"\\SOFTWARE\\Microsoft\\NetSh", kTag, library, library},
      {L"Codecs", m + kNt + L"\\Drivers32", L"msacm.tvn", library, library},
      {L"Screen savers", u + L"\\Control Panel\\Desktop", L"SCRNSAVE.EXE", program, program, L"tester"},
      {L"Accessibility", m + kNt + L"\\Accessibility\\ATs\\" + kTag, kTag, program, program},
      {L"Image File Execution Options", options, kTag + L".exe", library, library},
      {L"Image File Execution Options", options, kTag + L".exe", L"0x100", none},
      {L"Remote Desktop", u + L"\\Software\\Microsoft\\Terminal Server Client\\Default\\AddIns\\" + kTag, kTag, library,
       library, L"tester"},
      {L"Remote Desktop", m + L"\\SOFTWARE\\Microsoft\\Terminal Server Client", L"ClxDllPath", library, library},
      {L"Remote Desktop", ts + L"\\AddIns\\" + kTag, kTag, library, library},
      {L"Error handling", m + L"\\SOFTWARE\\Microsoft\\Windows\\Windows Error Reporting\\Hangs", L"Debugger", program,
       program},
      {L"Error handling", L"HKLM32" + std::wstring(kNt) + L"\\AeDebug", L"Debugger", program, program},
      {L"Setup scripts", WindowsFolder() + L"\\Setup\\Scripts", L"SetupComplete.cmd", setupScript,
       CanonicalFilePath(setupScript)},
      {L"Profilers", sm + L"\\Environment", L"COR_PROFILER_PATH", library, library},
      {L"Profilers", u + L"\\Environment", L"COR_PROFILER", kClass, userLibrary, L"tester"},
      {L"Profilers", u + L"\\Environment", L"COR_ENABLE_PROFILING", L"1", none, L"tester"},
      {L"App Paths", u + kCv + L"\\App Paths\\notepad.exe", L"notepad.exe", program, program, L"tester"},
      {L"Explorer commands", m + kCv + L"\\Explorer\\MyComputer\\cleanuppath", kDefaultValueLabel, program + L" %c",
       program},
      {L"Explorer commands", m + kNt + L"\\Event Viewer", L"MicrosoftRedirectionProgram", program, program},
      {L"Explorer commands", m + kNt + L"\\Event Viewer", L"MicrosoftRedirectionURL", L"http://127.0.0.1/events", none},
      {L"Explorer commands", m + kNt + L"\\AppCompatFlags\\TelemetryController\\" + kTag, kTag, program, program},
      {L"Explorer commands", classes + L"\\Directory\\Background\\shell\\" + kTag + L"\\command", kTag, program,
       program, L"tester"},
      {L"Explorer commands",
       classes + L"\\CLSID\\{20D04FE0-3AEA-1069-A2D8-08002B30309D}\\shell\\" + kTag + L"\\command", kTag, program,
       program, L"tester"},
      {L"AppCompat shims", m + kNt + L"\\AppCompatFlags\\Custom\\" + kTag + L".exe", kShim, kShim,
       CanonicalFilePath(shim)},
      {L"AppCompat shims", m + kNt + L"\\AppCompatFlags\\InstalledSDB\\" + kTag, kTag, shim, CanonicalFilePath(shim)},
      {L"AppCompat shims", WindowsFolder() + L"\\AppPatch\\Custom", kShim, shim, CanonicalFilePath(shim)},
      {L"Office", u + L"\\Software\\Microsoft\\Office\\Word\\Addins\\Tvn.Vsto", L"Tvn.Vsto",
       L"file:///" + vsto + L"|vstolocal", CanonicalFilePath(vsto), L"tester"},
      {L"Office", u + L"\\Software\\Microsoft\\Office\\16.0\\Excel\\Addins\\Tvn.Connect", L"Tvn.Connect",
       L"Tvn.Connect", userLibrary, L"tester"},
      {L"Office", u + L"\\Software\\Microsoft\\Office test\\Special\\Perform", kDefaultValueLabel, library, library,
       L"tester"},
      {L"Office", wordStartup, L"macros.dotm", wordTemplate, CanonicalFilePath(wordTemplate), L"tester"},
      {L"Office", u + L"\\Software\\Microsoft\\Office\\16.0\\Excel\\Options", L"OPEN", L"/R \"" + xlam + L"\"",
       canonicalXlam, L"tester"},
      {L"Office", u + L"\\Software\\Microsoft\\Office\\16.0\\PowerPoint\\AddIns\\" + kTag, kTag, xlam, canonicalXlam,
       L"tester"},
      {L"Office", u + L"\\Software\\Microsoft\\Office\\16.0\\Outlook", L"LoadMacroProviderOnBoot", L"0x1", none,
       L"tester"},
      {L"Office", appData + L"\\Microsoft\\Word\\STARTUP", L"auto.dotm", appData + L"\\Microsoft\\Word\\STARTUP\\auto.dotm",
       CanonicalFilePath(appData + L"\\Microsoft\\Word\\STARTUP\\auto.dotm"), L"tester"},
      {L"Office", appData + L"\\Microsoft\\Outlook", L"VbaProject.OTM", appData + L"\\Microsoft\\Outlook\\VbaProject.OTM",
       CanonicalFilePath(appData + L"\\Microsoft\\Outlook\\VbaProject.OTM"), L"tester"},
      {L"PowerShell profiles", scratch / L"Documents\\WindowsPowerShell", L"profile.ps1", userProfile,
       CanonicalFilePath(userProfile), L"tester"},
      {L"PowerShell profiles", SystemFolder() + L"\\WindowsPowerShell\\v1.0", L"Microsoft.PowerShell_profile.ps1",
       machineProfile, CanonicalFilePath(machineProfile)},
  };
  // Present only when this run copied sethc.exe in.
  if (ownSethc)
    cases.push_back({L"Accessibility", SystemFolder(), L"sethc.exe", SystemFolder() + L"\\sethc.exe",
                     CanonicalFilePath(SystemFolder() + L"\\sethc.exe")});
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.category << L" " << c.location << L" " << c.name);
    const InventoryEntry* entry = FindEntry(entries, c);
    // On a miss, every entry in the same category is printed so the failure shows what was listed
    // instead; continue keeps checking the remaining cases.
    if (!entry) {
      std::wstring held;
      for (const InventoryEntry& e : entries)
        if (e.category == c.category) held += L"\n  " + e.location + L" | " + e.name + L" | " + e.command;
      ADD_FAILURE() << "not listed; the category holds:" << held;
      continue;
    }
    EXPECT_EQ(entry->user, c.user);
    EXPECT_TRUE(EqualsNoCase(entry->file, c.file)) << entry->file;
    // fileExists must be true exactly when a file is expected. Cases with none, such as "0x100",
    // "0x1", the URL and COR_ENABLE_PROFILING, expect no file.
    EXPECT_EQ(entry->fileExists, !c.file.empty());
    if (!c.file.empty()) {
      // 64 characters: a SHA-256 digest written in hex.
      EXPECT_EQ(entry->sha256.size(), 64u);
    }
  }
  // The extension of Windows' own class is not listed.
  for (const InventoryEntry& entry : entries)
    EXPECT_FALSE(entry.category == std::wstring(L"File associations") && entry.command == L"exefile");
}

// Plants oversized, wrongly typed and circular data, then checks that the collector lists none of
// it and that following the class loop ends.
TEST_F(InventoryPlacesTest, HostileDataIsBoundedAndLoopsEnd) {
  const std::wstring u = userRoot;
  const std::wstring classes = u + L"\\Software\\Classes";
  // Registry table: a value longer than any command, binary data where
  // commands are listed, and a number where a command belongs.
  Plant(u + kCv + L"\\Policies\\System", L"Shell", std::wstring(40000, L'a'));
  // An empty AutoRun must produce no entry for tester.
  Plant(u + L"\\Software\\Microsoft\\Command Processor", L"AutoRun", L"");
  {
    // Written with CreateKey so it can hold non-text types; no undo is queued, and the key goes
    // with TearDown's delete of the tag key.
    RegKey key;
    ASSERT_TRUE(CreateKey(key, u + kCv + L"\\RunOnceEx\\0001"));
    ASSERT_TRUE(WriteValue(key, L"Binary", REG_BINARY, "\x01\x02\x03", 3));
    ASSERT_TRUE(WriteDword(key, L"Number", 7));
  }
  // An App Paths key naming its own program redirects nothing.
  Plant(u + kCv + L"\\App Paths\\plain.exe", nullptr, program);
  // Classes that stand for each other.
  Plant(classes + L"\\CLSID\\" + kLoopA + L"\\TreatAs", nullptr, kLoopB);
  Plant(classes + L"\\CLSID\\" + kLoopB + L"\\TreatAs", nullptr, kLoopA);
  Plant(u + kCv + L"\\Explorer\\ShellIconOverlayIdentifiers\\Loop", nullptr, kLoopA);
  // A scripts file too large to be read.
  const std::wstring gpScripts = SystemFolder() + L"\\GroupPolicy\\Machine\\Scripts\\scripts.ini";
  // Over 1100 KiB of filler after a valid CmdLine line; nothing from this file may be listed, not
  // even that first command. It lies in the machine's own folder, so PlantFile fails if a
  // scripts.ini is already there.
  PlantFile(gpScripts, "[Startup]\r\n0CmdLine=" + std::string(program.begin(), program.end()) + "\r\n" +
                           std::string(1100 * 1024, ';'));

  const std::vector<InventoryEntry> entries = CollectAutostartInventory(scope);

  // Every entry is checked, not only the planted ones, so the length bound holds for the whole
  // list.
  for (const InventoryEntry& entry : entries) {
    SCOPED_TRACE(testing::Message() << entry.category << L" " << entry.location << L" " << entry.name);
    EXPECT_LE(entry.command.size(), kMaxInventoryText);
    EXPECT_FALSE(entry.location == u + kCv + L"\\Policies\\System");
    EXPECT_FALSE(entry.name == L"AutoRun" && entry.user == L"tester");
    EXPECT_FALSE(entry.name == L"Binary" || entry.name == L"Number");
    EXPECT_FALSE(entry.category == std::wstring(L"App Paths") && entry.name == L"plain.exe");
    EXPECT_FALSE(EqualsNoCase(entry.location, gpScripts));
  }
  // The loop is listed where it is written, serving nothing.
  const Case loops[] = {
      {L"COM hijacks", classes + L"\\CLSID\\" + kLoopA + L"\\TreatAs", kLoopA, kLoopB, L"", L"tester"},
      {L"Explorer", u + kCv + L"\\Explorer\\ShellIconOverlayIdentifiers\\Loop", L"Loop", kLoopA, L"", L"tester"},
  };
  for (const Case& c : loops) {
    const InventoryEntry* entry = FindEntry(entries, c);
    // ASSERT stops the test at the first missing loop entry, since the next line dereferences it.
    ASSERT_NE(entry, nullptr) << c.location;
    EXPECT_TRUE(entry->file.empty());
  }
}

}  // namespace
}  // namespace tavrin
