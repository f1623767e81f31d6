// The further autostart places: most are registry values read through one
// table of (category, root, key pattern, value, meaning); the rest are
// places a table cannot say (class registrations shadowing the machine's,
// the network provider order, replaced accessibility tools, script and
// profile files, WMI consumers).
#include <windows.h>

#include <iterator>

#include "filetrust/file_trust.h"
#include "filetrust/version_info.h"
#include "inventory/autostart_value_texts.h"
#include "inventory/inventory_walk.h"
#include "inventory/place_texts.h"
#include "platform/file_system.h"
#include "platform/find_files.h"
#include "platform/shell_folders.h"
#include "platform/text_file.h"
#include "platform/wmi_query.h"

namespace tavrin {
namespace inventory_walk {

namespace {

// Who a registry place belongs to.
enum class Root {
  // ReadPlace reads these from the first entry of kMachineRoots, and from a later entry only where
  // HasOwnKeyInView finds the fixed part of the path (the part before any "*") as a key of its own
  // there. A key that both views share therefore gives one entry, not two.
  Views,           // "HKLM64" and "HKLM32" + path
  System,          // "HKLM" + path (the SYSTEM hive has no 32-bit view)
  // The owner passed along carries the user's name, environment and user record, so paths and
  // folders in the value can be expanded for that user.
  Users,           // each user's root + path
  UsersAndViews,   // each user's, then both machine views
  // ReadPlace appends "\Software\Classes" to each user's root and "\SOFTWARE\Classes" to each
  // machine root. The table paths below such a root start at the class, e.g.
  // "\exefile\shell\open\command".
  Classes,         // each user's "Software\Classes", then both machine views' "SOFTWARE\Classes"
};

// Which values of each matched key are read.
enum class Pick {
  // For example, "App Paths\*" with no value names each entry by the subkey it matched
  // ("foo.exe"), and "GPExtensions\*" with "DllName" is also named by the match. "Winlogon" with
  // "AppSetup" is named "AppSetup".
  Named,  // the value named (nullptr: the default); entry name = last wildcard match, else the value
  // A value whose data is longer than kLongestCommand characters is skipped unread; a value
  // without a name is listed under kDefaultValueLabel.
  All,    // every value; entry name = the value's name
  // This is used where the names carry the meaning and the data is ignored: the class ids under
  // SharedTaskScheduler and the database names under AppCompatFlags\Custom. Empty and overlong
  // names are skipped.
  Names,  // every value's name is the datum
};

// How a value's text is taken.
enum class Meaning {
  Command,         // a command line
  CommandList,     // commands separated by commas
  Library,         // a file looked up on the search path
  LibraryList,     // DLLs separated by commas or lines, ".dll" added to short names
  LibraryWords,    // DLLs separated by blanks
  // Only a dot after the last slash counts. "oleaut32.dll" is read; "C:\dir.x\name" is not,
  // because "name" has no dot.
  LibraryIfFile,   // a DLL when the text names a file (has an extension), else nothing
  NativeLines,     // boot-time native commands, one a line
  Subsystem,       // the Windows subsystem's command line
  ClassId,         // a class identifier
  // This is the only meaning under which DWORD values are read, as "0x" text; under every other
  // meaning a number is passed over.
  Text,            // listed as written, no file (flags, addresses)
  RunOnceEx,       // "DLL|Function|Arguments"
  AppPath,         // an App Paths default naming another program than its key
  // The extension is taken from the matched key's last component.
  Association,     // an extension's class, listed when not Windows' own
  ProgId,          // the matched key is an Office add-in's ProgID
  ShimName,        // a shim database's file name, in AppPatch\Custom
  FolderFiles,     // a folder whose files all start
  OfficeOpen,      // an Excel "OPEN" option (other values are skipped)
  PrintProcessor,  // a print processor's DLL, in the spooler's folder
};

// Each row is walked by ReadPlace below every root its Root names. Each matched key's values are
// then turned into entries by AddMeaning.
struct RegistryPlace {
  const wchar_t* category;
  Root root;
  // The path starts with a backslash because it is appended directly to a root such as "HKLM" or a
  // user's registry root.
  const wchar_t* path;  // "*" components match every subkey
  // A nullptr value means the default value under Pick::Named. Under Pick::All and Pick::Names the
  // value is not used, since every value is enumerated.
  const wchar_t* value;
  Pick pick;
  Meaning meaning;
};

// These are prefixes shared by many rows. They are undefined right after the table so they reach
// no other code.
#define TVN_SM L"\\SYSTEM\\CurrentControlSet\\Control\\Session Manager"
#define TVN_TS L"\\SYSTEM\\CurrentControlSet\\Control\\Terminal Server"
#define TVN_CV L"\\Software\\Microsoft\\Windows\\CurrentVersion"
#define TVN_NT L"\\Software\\Microsoft\\Windows NT\\CurrentVersion"
#define TVN_OFFICE L"\\Software\\Microsoft\\Office"

// CollectRegistryPlaces reads the rows front to back, so entries appear in this order. Rows that
// read different values of one key each open and walk that key separately.
constexpr RegistryPlace kRegistryPlaces[] = {
    {L"Boot execute", Root::System, TVN_SM, L"BootExecute", Pick::Named, Meaning::NativeLines},
    {L"Boot execute", Root::System, TVN_SM, L"SetupExecute", Pick::Named, Meaning::NativeLines},
    {L"Boot execute", Root::System, TVN_SM, L"Execute", Pick::Named, Meaning::NativeLines},
    {L"Boot execute", Root::System, TVN_SM, L"S0InitialCommand", Pick::Named, Meaning::Command},
    {L"Boot execute", Root::System, TVN_SM L"\\SubSystems", L"Windows", Pick::Named, Meaning::Subsystem},
    {L"Boot execute", Root::System, L"\\SYSTEM\\CurrentControlSet\\Control\\BootVerificationProgram", L"ImagePath",
     Pick::Named, Meaning::Command},
    {L"KnownDLLs", Root::System, TVN_SM L"\\KnownDLLs", nullptr, Pick::All, Meaning::LibraryIfFile},
    {L"AppCertDlls", Root::System, TVN_SM L"\\AppCertDlls", nullptr, Pick::All, Meaning::Library},

    {L"Logon", Root::UsersAndViews, TVN_CV L"\\RunOnceEx\\*", nullptr, Pick::All, Meaning::RunOnceEx},
    {L"Logon", Root::UsersAndViews, TVN_CV L"\\RunOnceEx\\*\\Depend", nullptr, Pick::All, Meaning::RunOnceEx},
    {L"Logon", Root::Users, L"\\Environment", L"UserInitMprLogonScript", Pick::Named, Meaning::Command},
    {L"Logon", Root::UsersAndViews, TVN_CV L"\\Policies\\System", L"Shell", Pick::Named, Meaning::Command},
    {L"Logon", Root::System, TVN_TS L"\\Wds\\rdpwd", L"StartupPrograms", Pick::Named, Meaning::CommandList},
    {L"Logon", Root::System, TVN_TS L"\\WinStations\\RDP-Tcp", L"InitialProgram", Pick::Named, Meaning::Command},
    {L"Logon scripts", Root::UsersAndViews, L"\\Software\\Policies\\Microsoft\\Windows\\System\\Scripts\\*\\*\\*",
     L"Script", Pick::Named, Meaning::Command},
    {L"Logon scripts", Root::UsersAndViews, TVN_CV L"\\Group Policy\\Scripts\\*\\*\\*", L"Script", Pick::Named,
     Meaning::Command},
    {L"Winlogon", Root::Views, TVN_NT L"\\Winlogon", L"AppSetup", Pick::Named, Meaning::CommandList},
    {L"Winlogon", Root::Views, TVN_NT L"\\Winlogon", L"VMApplet", Pick::Named, Meaning::CommandList},
    {L"Winlogon", Root::Views, TVN_NT L"\\Winlogon\\AlternateShells\\AvailableShells", nullptr, Pick::All,
     Meaning::Command},
    {L"Winlogon", Root::Views, TVN_NT L"\\Winlogon\\GPExtensions\\*", L"DllName", Pick::Named, Meaning::Library},

    {L"Explorer", Root::UsersAndViews, TVN_CV L"\\Explorer\\SharedTaskScheduler", nullptr, Pick::Names,
     Meaning::ClassId},
    {L"Explorer", Root::UsersAndViews, TVN_CV L"\\Explorer\\ShellIconOverlayIdentifiers\\*", nullptr, Pick::Named,
     Meaning::ClassId},
    {L"Explorer", Root::Users, TVN_CV L"\\ShellServiceObjectDelayLoad", nullptr, Pick::All, Meaning::ClassId},
    {L"Explorer", Root::UsersAndViews, L"\\Software\\Microsoft\\Command Processor", L"AutoRun", Pick::Named,
     Meaning::Command},
    {L"File associations", Root::Classes, L"\\exefile\\shell\\open\\command", nullptr, Pick::Named, Meaning::Command},
    {L"File associations", Root::Classes, L"\\comfile\\shell\\open\\command", nullptr, Pick::Named, Meaning::Command},
    {L"File associations", Root::Classes, L"\\batfile\\shell\\open\\command", nullptr, Pick::Named, Meaning::Command},
    {L"File associations", Root::Classes, L"\\cmdfile\\shell\\open\\command", nullptr, Pick::Named, Meaning::Command},
    {L"File associations", Root::Classes, L"\\piffile\\shell\\open\\command", nullptr, Pick::Named, Meaning::Command},
    {L"File associations", Root::Classes, L"\\scrfile\\shell\\open\\command", nullptr, Pick::Named, Meaning::Command},
    {L"File associations", Root::Classes, L"\\htafile\\shell\\open\\command", nullptr, Pick::Named, Meaning::Command},
    {L"File associations", Root::Classes, L"\\regfile\\shell\\open\\command", nullptr, Pick::Named, Meaning::Command},
    {L"File associations", Root::Users, L"\\Software\\Classes\\.exe\\shell\\open\\command", nullptr, Pick::Named,
     Meaning::Command},
    {L"File associations", Root::Classes, L"\\.exe", nullptr, Pick::Named, Meaning::Association},
    {L"File associations", Root::Classes, L"\\.com", nullptr, Pick::Named, Meaning::Association},
    {L"File associations", Root::Classes, L"\\.bat", nullptr, Pick::Named, Meaning::Association},
    {L"File associations", Root::Classes, L"\\.cmd", nullptr, Pick::Named, Meaning::Association},
    {L"File associations", Root::Classes, L"\\.hta", nullptr, Pick::Named, Meaning::Association},
    {L"File associations", Root::Classes, L"\\.scr", nullptr, Pick::Named, Meaning::Association},
    {L"File associations", Root::Classes, L"\\.lnk", nullptr, Pick::Named, Meaning::Association},

    {L"Print monitors", Root::System, L"\\SYSTEM\\CurrentControlSet\\Control\\Print\\Monitors\\*", L"Driver",
     Pick::Named, Meaning::Library},
    {L"Print monitors", Root::System,
     L"\\SYSTEM\\CurrentControlSet\\Control\\Print\\Environments\\*\\Print Processors\\*", L"Driver", Pick::Named,
     Meaning::PrintProcessor},
    {L"LSA packages", Root::System, L"\\SYSTEM\\CurrentControlSet\\Control\\Lsa\\OSConfig", L"Security Packages",
     Pick::Named, Meaning::LibraryList},
    {L"LSA packages", Root::System, L"\\SYSTEM\\CurrentControlSet\\Control\\LsaExtensionConfig\\LsaSrv",
     L"Extensions", Pick::Named, Meaning::LibraryList},
    {L"LSA packages", Root::System, L"\\SYSTEM\\CurrentControlSet\\Services\\NTDS", L"LsaDbExtPt", Pick::Named,
     Meaning::Library},
    {L"Winsock providers", Root::System, L"\\SYSTEM\\CurrentControlSet\\Services\\WinSock2\\Parameters",
     L"AutodialDLL", Pick::Named, Meaning::Library},
    {L"Time providers", Root::System, L"\\SYSTEM\\CurrentControlSet\\Services\\W32Time\\TimeProviders\\*",
     L"DllName", Pick::Named, Meaning::Library},
    {L"Netsh helpers", Root::Views, L"\\Software\\Microsoft\\NetSh", nullptr, Pick::All, Meaning::Library},

    {L"Codecs", Root::Views, TVN_NT L"\\Drivers32", nullptr, Pick::All, Meaning::LibraryIfFile},
    {L"Screen savers", Root::Users, L"\\Control Panel\\Desktop", L"SCRNSAVE.EXE", Pick::Named, Meaning::Command},
    {L"Accessibility", Root::Views, TVN_NT L"\\Accessibility\\ATs\\*", L"StartExe", Pick::Named, Meaning::Command},
    {L"Image File Execution Options", Root::Views, TVN_NT L"\\Image File Execution Options\\*", L"VerifierDlls",
     Pick::Named, Meaning::LibraryWords},
    {L"Image File Execution Options", Root::Views, TVN_NT L"\\Image File Execution Options\\*", L"GlobalFlag",
     Pick::Named, Meaning::Text},

    {L"Remote Desktop", Root::UsersAndViews, L"\\Software\\Microsoft\\Terminal Server Client\\Default\\AddIns\\*",
     L"Name", Pick::Named, Meaning::Library},
    {L"Remote Desktop", Root::Views, L"\\Software\\Microsoft\\Terminal Server Client", L"ClxDllPath", Pick::Named,
     Meaning::Library},
    {L"Remote Desktop", Root::System, TVN_TS L"\\AddIns\\*", L"Name", Pick::Named, Meaning::Library},
    {L"Error handling", Root::Views, L"\\Software\\Microsoft\\Windows\\Windows Error Reporting\\Hangs", L"Debugger",
     Pick::Named, Meaning::Command},
    {L"Error handling", Root::Views, L"\\Software\\Microsoft\\Windows\\Windows Error Reporting\\Hangs",
     L"ReflectDebugger", Pick::Named, Meaning::Command},
    {L"Error handling", Root::Views, TVN_NT L"\\AeDebug", L"Debugger", Pick::Named, Meaning::Command},
    {L"Profilers", Root::System, TVN_SM L"\\Environment", L"COR_PROFILER_PATH", Pick::Named, Meaning::Library},
    {L"Profilers", Root::System, TVN_SM L"\\Environment", L"COR_PROFILER", Pick::Named, Meaning::ClassId},
    {L"Profilers", Root::System, TVN_SM L"\\Environment", L"COR_ENABLE_PROFILING", Pick::Named, Meaning::Text},
    {L"Profilers", Root::System, TVN_SM L"\\Environment", L"CORECLR_PROFILER_PATH", Pick::Named, Meaning::Library},
    {L"Profilers", Root::Users, L"\\Environment", L"COR_PROFILER_PATH", Pick::Named, Meaning::Library},
    {L"Profilers", Root::Users, L"\\Environment", L"COR_PROFILER", Pick::Named, Meaning::ClassId},
    {L"Profilers", Root::Users, L"\\Environment", L"COR_ENABLE_PROFILING", Pick::Named, Meaning::Text},
    {L"Profilers", Root::Users, L"\\Environment", L"CORECLR_PROFILER_PATH", Pick::Named, Meaning::Library},

    {L"App Paths", Root::UsersAndViews, TVN_CV L"\\App Paths\\*", nullptr, Pick::Named, Meaning::AppPath},
    {L"Explorer commands", Root::Views, TVN_CV L"\\Explorer\\MyComputer\\cleanuppath", nullptr, Pick::Named,
     Meaning::Command},
    {L"Explorer commands", Root::Views, TVN_CV L"\\Explorer\\MyComputer\\DefragPath", nullptr, Pick::Named,
     Meaning::Command},
    {L"Explorer commands", Root::Views, TVN_CV L"\\Explorer\\MyComputer\\BackupPath", nullptr, Pick::Named,
     Meaning::Command},
    {L"Explorer commands", Root::Views, TVN_NT L"\\Event Viewer", L"MicrosoftRedirectionProgram", Pick::Named,
     Meaning::Command},
    {L"Explorer commands", Root::Views, TVN_NT L"\\Event Viewer", L"MicrosoftRedirectionURL", Pick::Named,
     Meaning::Text},
    {L"Explorer commands", Root::Views, TVN_NT L"\\AppCompatFlags\\TelemetryController\\*", L"Command", Pick::Named,
     Meaning::Command},
    {L"Explorer commands", Root::Classes, L"\\Directory\\Background\\shell\\*\\command", nullptr, Pick::Named,
     Meaning::Command},
    {L"Explorer commands", Root::Classes, L"\\Drive\\shell\\*\\command", nullptr, Pick::Named, Meaning::Command},
    {L"Explorer commands", Root::Classes, L"\\Folder\\shell\\*\\command", nullptr, Pick::Named, Meaning::Command},
    // This PC, the Recycle Bin, Documents and Network.
    {L"Explorer commands", Root::Classes, L"\\CLSID\\{20D04FE0-3AEA-1069-A2D8-08002B30309D}\\shell\\*\\command",
     nullptr, Pick::Named, Meaning::Command},
    {L"Explorer commands", Root::Classes, L"\\CLSID\\{645FF040-5081-101B-9F08-00AA002F954E}\\shell\\*\\command",
     nullptr, Pick::Named, Meaning::Command},
    {L"Explorer commands", Root::Classes, L"\\CLSID\\{450D8FBA-AD25-11D0-98A8-0800361B1103}\\shell\\*\\command",
     nullptr, Pick::Named, Meaning::Command},
    {L"Explorer commands", Root::Classes, L"\\CLSID\\{208D2C60-3AEA-1069-A2D7-08002B30309D}\\shell\\*\\command",
     nullptr, Pick::Named, Meaning::Command},

    {L"AppCompat shims", Root::Views, TVN_NT L"\\AppCompatFlags\\Custom\\*", nullptr, Pick::Names, Meaning::ShimName},
    {L"AppCompat shims", Root::Views, TVN_NT L"\\AppCompatFlags\\InstalledSDB\\*", L"DatabasePath", Pick::Named,
     Meaning::Library},

    {L"Office", Root::UsersAndViews, TVN_OFFICE L"\\*\\Addins\\*", L"Manifest", Pick::Named, Meaning::ProgId},
    {L"Office", Root::UsersAndViews, TVN_OFFICE L"\\*\\*\\Addins\\*", L"Manifest", Pick::Named, Meaning::ProgId},
    {L"Office", Root::UsersAndViews, L"\\Software\\Microsoft\\Office test\\Special\\Perform", nullptr, Pick::Named,
     Meaning::Library},
    {L"Office", Root::UsersAndViews, TVN_OFFICE L"\\*\\Word\\Options", L"STARTUP-PATH", Pick::Named,
     Meaning::FolderFiles},
    {L"Office", Root::UsersAndViews, TVN_OFFICE L"\\*\\Excel\\Options", nullptr, Pick::All, Meaning::OfficeOpen},
    {L"Office", Root::UsersAndViews, TVN_OFFICE L"\\*\\PowerPoint\\AddIns\\*", L"Path", Pick::Named,
     Meaning::Library},
    {L"Office", Root::Users, TVN_OFFICE L"\\*\\Outlook", L"LoadMacroProviderOnBoot", Pick::Named, Meaning::Text},
    {L"Office", Root::Users, TVN_OFFICE L"\\*\\Outlook\\WebView\\*", L"URL", Pick::Named, Meaning::Command},
};

#undef TVN_SM
#undef TVN_TS
#undef TVN_CV
#undef TVN_NT
#undef TVN_OFFICE

// No real place nests more than three levels of "*"; a hostile tree of
// thousands of keys below each costs at most this many keys per place.
constexpr size_t kMaxKeysPerPlace = 20000;
// Files listed of one folder.
constexpr size_t kMaxFilesPerFolder = 1000;

// Trims, strips quotes, then resolves through FileOf with ResolveSearch, so a bare DLL name is
// looked up on the search path.
std::wstring Library(Collector& c, const std::wstring& text, const Owner& owner) {
  return c.FileOf(WithoutQuotes(Trim(text)), owner, ResolveSearch);
}

// The text of a value: strings as stored, numbers (for the flags that are
// only listed) as "0x" + hexadecimal.
bool ValueText(const RegKey& key, const wchar_t* name, bool numbersToo, std::wstring& text) {
  // String data is taken first; every other type fails here and only gets the DWORD try below.
  if (ReadValueText(key, name, text)) return true;
  DWORD number = 0;
  // A number is read only when the caller asks for one, so under most meanings a DWORD value gives
  // no text and no entry.
  if (!numbersToo || !ReadDword(key, name, number)) return false;
  // Sixteen characters hold "0x", at most eight hex digits of a DWORD and the terminator; for
  // example, 512 becomes "0x200".
  wchar_t hex[16];
  swprintf(hex, 16, L"0x%X", number);
  text = hex;
  return true;
}

// The files in a folder (not below it), each as one entry.
void FolderFiles(Collector& c, const wchar_t* category, const std::wstring& folder, const Owner& owner,
                 const wchar_t* pattern = L"*") {
  // An empty or relative folder is rejected, so the search is never resolved against the process's
  // current directory.
  if (folder.empty() || !IsAbsolutePath(folder)) return;
  FindFiles files(folder + L"\\" + pattern);
  // The count also advances for subfolders and reparse points, so at most kMaxFilesPerFolder names
  // are examined, not that many files listed.
  for (size_t count = 0; count < kMaxFilesPerFolder && !c.Stopped() && files.Next(); ++count) {
    // Skipping subfolders and reparse points keeps the listing to plain files of this one folder.
    if (files.IsFolder() || files.IsReparsePoint()) continue;
    const std::wstring path = folder + L"\\" + files.Name();
    c.Add(category, folder, files.Name(), owner, path, CanonicalFilePath(path));
  }
}

// Turns one value's text into zero or more entries under the place's category. The fifth argument
// to Add is the text as written; the last is the file resolved from it, empty where none is found.
void AddMeaning(Collector& c, const RegistryPlace& place, const std::wstring& keyPath, const std::wstring& name,
                const std::wstring& text, const Owner& owner) {
  const wchar_t* category = place.category;
  switch (place.meaning) {
    case Meaning::Command:
      // Blank commands are skipped; a non-blank one is listed whether or not FileOf finds its
      // program.
      if (!Trim(text).empty()) c.Add(category, keyPath, name, owner, text, c.FileOf(text, owner, kCommand));
      return;
    case Meaning::CommandList:
      // Each comma-separated part becomes its own entry under the same key and name; for example,
      // "a.exe,b.exe" gives two entries.
      for (const std::wstring& part : SplitAtAny(text, L","))
        c.Add(category, keyPath, name, owner, part, c.FileOf(part, owner, kCommand));
      return;
    case Meaning::Library:
      if (!Trim(text).empty()) c.Add(category, keyPath, name, owner, text, Library(c, text, owner));
      return;
    case Meaning::LibraryList:
      // SecurityPackageFile turns each package entry into a file name before the search-path
      // lookup. The entry itself is what is listed.
      for (const std::wstring& part : SecurityPackageEntries(text))
        c.Add(category, keyPath, name, owner, part, Library(c, SecurityPackageFile(WithoutQuotes(part)), owner));
      return;
    case Meaning::LibraryWords:
      for (const std::wstring& part : SplitAppInitDlls(text))
        c.Add(category, keyPath, name, owner, part, Library(c, part, owner));
      return;
    // The braces give `file` a scope of its own inside the switch.
    case Meaning::LibraryIfFile: {
      const std::wstring file = WithoutQuotes(Trim(text));
      const size_t slash = file.find_last_of(L"\\/");
      // With no slash, the search for a dot starts at the beginning of the text.
      if (file.find(L'.', slash == std::wstring::npos ? 0 : slash + 1) != std::wstring::npos)
        c.Add(category, keyPath, name, owner, text, Library(c, file, owner));
      return;
    }
    case Meaning::NativeLines:
      // Each line is one native command. NativeProgramOf picks out its program, and a line whose
      // program is empty is still listed, with no file.
      for (const std::wstring& line : SplitAtAny(text, L"\n")) {
        const std::wstring program = NativeProgramOf(line);
        // A program named without a backslash is looked for in the system folder, e.g. "autochk"
        // becomes "<system>\autochk"; one with a backslash is resolved as written.
        const std::wstring file =
            program.empty() ? std::wstring() : c.FileOf(program.find(L'\\') == std::wstring::npos
                                                            ? c.Folders().system + L"\\" + program
                                                            : program,
                                                        owner, ResolveSearch);
        c.Add(category, keyPath, name, owner, line, file);
      }
      return;
    case Meaning::Subsystem:
      // Each part ForeignSubsystemParts returns gets ".dll" appended when it has no dot, so "foo"
      // is looked up as "foo.dll".
      for (const std::wstring& part : ForeignSubsystemParts(text))
        c.Add(category, keyPath, name, owner, part,
              c.FileOf(part.find(L'.') == std::wstring::npos ? part + L".dll" : part, owner, ResolveSearch));
      return;
    case Meaning::ClassId:
      // ServerOf resolves the class id to the file that serves it, using the owner's classes where
      // there is an owner.
      if (!Trim(text).empty()) c.Add(category, keyPath, name, owner, text, c.ServerOf(text, owner));
      return;
    case Meaning::Text:
      if (!Trim(text).empty()) c.Add(category, keyPath, name, owner, text, {});
      return;
    // RunOnceExTarget splits "DLL|Function|Arguments". An item without a file adds nothing;
    // isLibrary chooses a search-path lookup over a command lookup.
    case Meaning::RunOnceEx: {
      const RunOnceExItem item = RunOnceExTarget(text);
      if (item.file.empty()) return;
      c.Add(category, keyPath, name, owner, text,
            item.isLibrary ? Library(c, item.file, owner) : c.FileOf(item.file, owner, kCommand));
      return;
    }
    case Meaning::AppPath: {
      // AppPathRedirect returns text only where the default names another program than the key;
      // otherwise nothing is listed.
      const std::wstring program = AppPathRedirect(name, text);
      if (!program.empty()) c.Add(category, keyPath, name, owner, text, c.FileOf(program, owner, kCommand));
      return;
    }
    case Meaning::Association: {
      // keyPath ends in the extension, so "...\Classes\.exe" yields ".exe".
      const std::wstring extension = keyPath.substr(keyPath.rfind(L'\\') + 1);
      const wchar_t* expected = DefaultClassOfExtension(extension);
      const std::wstring className = Trim(text);
      // The entry is skipped for extensions without a known default class, for a blank class, for
      // a class equal to the default, and for a class containing a backslash, which would
      // otherwise reach into another key.
      if (!expected || className.empty() || EqualsNoCase(className, expected) || className.find(L'\\') != std::wstring::npos)
        return;
      // What the other class opens such a file with.
      const std::wstring classes = keyPath.substr(0, keyPath.rfind(L'\\'));
      std::wstring open;
      // The entry below is added whether or not this read succeeds; an empty command gives FileOf
      // nothing to resolve.
      ReadStringAt(classes + L"\\" + className + L"\\shell\\open\\command", nullptr, open);
      // A command longer than kLongestCommand is listed with no file rather than resolved.
      c.Add(category, keyPath, name, owner, className, open.size() <= kLongestCommand ? c.FileOf(open, owner, kCommand) : L"");
      return;
    }
    case Meaning::ProgId: {
      // A VSTO add-in names its manifest ("file:///C:/x.vsto|vstolocal");
      // a COM add-in is found through its ProgID's class.
      std::wstring manifest = text.substr(0, text.find(L'|'));
      if (StartsWithNoCase(manifest, L"file:///")) manifest = WithBackslashes(manifest.substr(8));
      // An empty manifest, including the empty text ReadKeyValues passes when the value is
      // missing, falls through to the ProgID lookup.
      if (!manifest.empty()) {
        c.Add(category, keyPath, name, owner, text, Library(c, manifest, owner));
        return;
      }
      std::wstring classId;
      // The ProgID is the matched key's name, e.g. "Foo.Connect" gives "\Foo.Connect\CLSID".
      const std::wstring progId = L"\\" + name + L"\\CLSID";
      // The user's own classes are tried first, and the machine's 64-bit classes only when there
      // is no user or the user has no such key.
      if (!(owner.user && ReadStringAt(owner.user->registryRoot + L"\\Software\\Classes" + progId, nullptr, classId)))
        ReadStringAt(L"HKLM64\\SOFTWARE\\Classes" + progId, nullptr, classId);
      // Only a braced class id is resolved to a server; anything else is listed with no file.
      c.Add(category, keyPath, name, owner, name, IsBracedClassId(Trim(classId)) ? c.ServerOf(classId, owner) : L"");
      return;
    }
    case Meaning::ShimName: {
      std::wstring file;
      // The first folder that yields a file wins. A name containing a slash is never joined to
      // either folder, so it stays without a file.
      for (const wchar_t* folder : {L"\\AppPatch\\Custom\\", L"\\AppPatch\\Custom\\Custom64\\"}) {
        if (file.empty() && name.find_first_of(L"\\/") == std::wstring::npos)
          file = c.FileOf(c.Folders().windows + folder + name, owner, 0);
      }
      c.Add(category, keyPath, name, owner, name, file);
      return;
    }
    case Meaning::FolderFiles: {
      // If the user's references cannot be expanded, nothing is listed, not even the option
      // itself.
      std::wstring folder = WithoutQuotes(Trim(text));
      if (owner.environment && !ExpandUserReferences(folder, *owner.environment)) return;
      // The option is listed first with no file, and each file of the folder is then listed as an
      // entry of its own.
      c.Add(category, keyPath, name, owner, text, {});
      FolderFiles(c, category, ExpandForUser(folder, nullptr), owner);
      return;
    }
    case Meaning::OfficeOpen:
      // Every value whose name begins with "OPEN" counts, e.g. "OPEN", "OPEN1", "OPEN2".
      if (StartsWithNoCase(name, L"OPEN")) {
        const std::wstring file = ExcelOpenFile(text);
        c.Add(category, keyPath, name, owner, text, Library(c, file, owner));
      }
      return;
    case Meaning::PrintProcessor: {
      // The search path comes first. Only a bare name that is still not found is tried in the
      // spooler's x64 folder, then its W32X86 folder.
      std::wstring file = Library(c, text, owner);
      for (const wchar_t* environment : {L"x64", L"W32X86"}) {
        if (file.empty() && text.find_first_of(L"\\/") == std::wstring::npos)
          file = c.FileOf(c.Folders().system + L"\\spool\\prtprocs\\" + environment + L"\\" + Trim(text), owner, 0);
      }
      c.Add(category, keyPath, name, owner, text, file);
      return;
    }
  }
}

// Reads either one value (Pick::Named) or every value of a matched key, and hands each text on to
// AddMeaning.
void ReadKeyValues(Collector& c, const RegistryPlace& place, const RegKey& key, const std::wstring& keyPath,
                   const std::wstring& lastMatch, const Owner& owner) {
  // Numbers are read only for rows listed as text, such as GlobalFlag.
  const bool numbers = place.meaning == Meaning::Text;
  if (place.pick == Pick::Named) {
    std::wstring text;
    // A key matched by a final "*" (or read for its default) is named by
    // the match; a named value of a fixed key by the value.
    const std::wstring_view pattern(place.path);
    // For example, "GPExtensions\*" with "DllName" ends in "\*", so it is named by the match;
    // "Scripts\*\*\*" with "Script" does not, so it is named "Script".
    const bool byMatch = !lastMatch.empty() && (!place.value || pattern.ends_with(L"\\*"));
    const std::wstring name =
        byMatch ? lastMatch : place.value ? std::wstring(place.value) : std::wstring(kDefaultValueLabel);
    // For an add-in key without "Manifest", AddMeaning is still called with empty text so its
    // ProgID can be looked up, unless the key has a "Path".
    if (ValueText(key, place.value, numbers, text)) {
      AddMeaning(c, place, keyPath, name, text, owner);
    } else if (place.meaning == Meaning::ProgId && !ValueText(key, L"Path", false, text)) {
      // An add-in key with a "Path" is a file add-in, listed by its own place.
      AddMeaning(c, place, keyPath, name, {}, owner);
    }
    // Pick::Named never enumerates, so it returns here.
    return;
  }
  std::wstring name, text;
  DWORD type = 0, length = 0;
  // Enumeration ends at kMaxEntriesPerKey values, on a stop request, or when EnumValue fails.
  for (DWORD index = 0; index < kMaxEntriesPerKey && !c.Stopped() && EnumValue(key, index, name, type, length);
       ++index) {
    if (place.pick == Pick::Names) {
      if (!name.empty() && name.size() <= kMaxInventoryText) AddMeaning(c, place, keyPath, name, name, owner);
      continue;
    }
    // The length is in bytes and allows for the terminator; data longer than that is skipped
    // before it is read.
    if (length > (kLongestCommand + 1) * sizeof(wchar_t) || !ValueText(key, name.c_str(), numbers, text)) continue;
    AddMeaning(c, place, keyPath, name.empty() ? std::wstring(kDefaultValueLabel) : name, text, owner);
  }
}

// The keys a pattern's "*" components reach below `path`, each read.
void WalkPattern(Collector& c, const RegistryPlace& place, const std::wstring& path, std::wstring_view rest,
                 const std::wstring& lastMatch, const Owner& owner, size_t& budget) {
  // The budget is shared by reference across every root and level of one place, so a large tree
  // under one user also limits the roots read after it.
  if (c.Stopped() || budget == 0) return;
  // A "\*" counts as a wildcard only as a whole component, i.e. followed by the end or a
  // backslash. For "\Monitors\*", the star is found at 9 and 9 + 2 is the size.
  const size_t star = rest.find(L"\\*");
  const bool wildcard = star != std::wstring_view::npos &&
                        (star + 2 == rest.size() || rest[star + 2] == L'\\');
  if (!wildcard) {
    // With no wildcard left, the remaining path names one key. Opening it costs one from the
    // budget whether or not it exists.
    const std::wstring keyPath = path + std::wstring(rest);
    RegKey key = OpenKey(keyPath, kRegRead);
    --budget;
    if (key) ReadKeyValues(c, place, key, keyPath, lastMatch, owner);
    return;
  }
  // The key holding the subkeys to match is opened once, and its subkeys are enumerated below.
  const std::wstring parentPath = path + std::wstring(rest.substr(0, star));
  RegKey parent = OpenKey(parentPath, kRegRead);
  if (!parent) return;
  const std::wstring_view after = rest.substr(star + 2);
  std::wstring name;
  for (DWORD index = 0; index < kMaxEntriesPerKey && budget > 0 && !c.Stopped() && EnumSubKey(parent, index, name);
       ++index) {
    // Each subkey costs one here as well, so one matched leaf costs two from the budget.
    --budget;
    // The subkey's name becomes the last match, and deeper stars overwrite it, so "Scripts\*\*\*"
    // names its entries by the innermost subkey.
    WalkPattern(c, place, parentPath + L"\\" + name, after, name, owner, budget);
  }
}

// Walks one table row below every root its Root calls for, under a single budget of
// kMaxKeysPerPlace keys.
void ReadPlace(Collector& c, const RegistryPlace& place) {
  size_t budget = kMaxKeysPerPlace;
  const auto walk = [&](const std::wstring& root, const Owner& owner) {
    WalkPattern(c, place, root, place.path, {}, owner, budget);
  };
  // Users are read before the machine roots for the three roots that include them.
  const bool users = place.root == Root::Users || place.root == Root::UsersAndViews || place.root == Root::Classes;
  if (users) {
    for (const InventoryUser& user : c.scope.users) {
      if (c.Stopped()) return;
      // The path is appended directly to the user's root, e.g. "\Environment" for Users, after
      // "\Software\Classes" for Classes.
      walk(user.registryRoot + (place.root == Root::Classes ? L"\\Software\\Classes" : L""),
           Owner{&user.name, &user.environment, &user});
    }
  }
  // The SYSTEM hive has one view, so "HKLM" is walked once, with no owner.
  if (place.root == Root::System) walk(L"HKLM", Owner{});
  if (place.root == Root::Views || place.root == Root::UsersAndViews || place.root == Root::Classes) {
    const std::wstring_view path(place.path);
    // This is the path up to its first "\*", or the whole path when there is none. For example,
    // "...\Image File Execution Options\*" gives "...\Image File Execution Options".
    const std::wstring fixed(path.substr(0, path.find(L"\\*")));
    for (const wchar_t* root : kMachineRoots) {
      const std::wstring base = std::wstring(root) + (place.root == Root::Classes ? L"\\SOFTWARE\\Classes" : L"");
      // A key both views share is read once.
      if (root != kMachineRoots[0] && !HasOwnKeyInView(base + fixed)) continue;
      walk(base, Owner{});
    }
  }
}

}  // namespace

// Reads every table row in order, checking for a stop request between rows as well as inside each
// walk.
void CollectRegistryPlaces(Collector& c) {
  for (const RegistryPlace& place : kRegistryPlaces) {
    if (c.Stopped()) return;
    ReadPlace(c, place);
  }
}

}  // namespace inventory_walk
}  // namespace tavrin
