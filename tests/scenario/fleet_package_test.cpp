// The Windows Installer package on a fresh machine, as an administrator
// deploys it: installed with public properties, started under a machine
// policy, upgraded by a newer package, refused as an older one, and
// uninstalled, with the machine checked at each step. The package is built
// in the test run from the build's program (two versions of it).
#include <gtest/gtest.h>
#include <windows.h>
#include <msi.h>
#include <shlobj.h>

#include "app/event_reports.h"
#include "app/machine_policy.h"
#include "app/settings.h"
#include "filetrust/shortcut.h"
#include "platform/event_log.h"
#include "platform/file_system.h"
#include "platform/registry.h"
#include "platform/shell_folders.h"
#include "platform/strings.h"
#include "scenario/machine_manifest.h"
#include "scenario/scenario_machine.h"
#include "schedule/schedule.h"
#include "schedule/scheduled_program.h"
#include "support/child_process.h"

namespace tavrin::scenario {
namespace {

std::string Narrow(const std::wstring& text) {
  const int size = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), int(text.size()), nullptr, 0, nullptr, nullptr);
  std::string narrow(size_t(size > 0 ? size : 0), '\0');
  if (size > 0) WideCharToMultiByte(CP_UTF8, 0, text.c_str(), int(text.size()), narrow.data(), size, nullptr, nullptr);
  return narrow;
}

constexpr wchar_t kUpgradeCode[] = L"{DE6F5837-2A29-4889-943E-4490D3ED67AD}";
constexpr wchar_t kInstalledFolder[] = L"C:\\Program Files\\Tavrin";
constexpr wchar_t kInstalledProgram[] = L"C:\\Program Files\\Tavrin\\tavrin.exe";

std::wstring OlderPackage() { return test::TestBuildPath(L"fleet-package\\tavrin-10.9.5.msi"); }
std::wstring NewerPackage() { return test::TestBuildPath(L"fleet-package\\tavrin-10.9.6.msi"); }

DWORD Msiexec(const std::wstring& arguments) {
  test::ChildProcess installer;
  if (!installer.Start(L"\"" + ShellFolder(CSIDL_SYSTEM) + L"\\msiexec.exe\" " + arguments)) return ~0u;
  return installer.Wait(180000);
}

// The versions of every installed product of the package's upgrade code.
std::vector<std::wstring> InstalledVersions() {
  std::vector<std::wstring> versions;
  wchar_t product[39] = {};
  for (DWORD i = 0; MsiEnumRelatedProductsW(kUpgradeCode, 0, i, product) == ERROR_SUCCESS; ++i) {
    wchar_t version[64] = {};
    DWORD length = 64;
    MsiGetProductInfoW(product, INSTALLPROPERTY_VERSIONSTRING, version, &length);
    versions.push_back(version);
  }
  return versions;
}

// The Start menu of all users, where Windows puts a per-machine package's
// shortcut; Wine's installer resolves the folder for the installing user.
std::vector<std::wstring> ShortcutPlaces() {
  return {ShellFolder(CSIDL_COMMON_PROGRAMS) + L"\\Tavrin.lnk", ShellFolder(CSIDL_PROGRAMS) + L"\\Tavrin.lnk"};
}
std::wstring ShortcutPath() {
  for (const std::wstring& place : ShortcutPlaces())
    if (FileExists(place)) return place;
  return {};
}

std::wstring SettingsValue(const wchar_t* key) {
  IniDocument settings(SettingsFilePath(PrepareDataFolder()));
  return settings.GetString(L"Settings", key, L"");
}

void ExpectInstalled(const std::wstring& version) {
  EXPECT_EQ(InstalledVersions(), std::vector<std::wstring>{version});
  EXPECT_TRUE(FileExists(kInstalledProgram));
  EXPECT_TRUE(FileExists(std::wstring(kInstalledFolder) + L"\\README.txt"));
  Shortcut shortcut;
  ASSERT_TRUE(ReadShortcut(ShortcutPath(), shortcut));
  EXPECT_TRUE(EqualsNoCase(shortcut.target, kInstalledProgram)) << Narrow(shortcut.target);
  EXPECT_TRUE(EqualsNoCase(EventSourceMessageFile(kEventSource), kInstalledProgram));
  // The folder's access list is set by the setup step (the install fails
  // when the calls fail), but Wine keeps no file security to read back, so
  // the schedule page, which takes the installed copy only when it reads
  // back as protected, passes it over here.
  EXPECT_EQ(InstalledProgramPath(), L"");
}

// What the scheduler of Wine keeps of a task: its file. This one names the
// installed copy, as a schedule made in the settings window would.
void PlantScheduleOfTheInstalledCopy() {
  const std::wstring xml =
      L"<?xml version=\"1.0\" encoding=\"UTF-16\"?>\r\n"
      L"<Task version=\"1.2\" xmlns=\"http://schemas.microsoft.com/windows/2004/02/mit/task\">\r\n"
      L"  <Actions Context=\"Author\"><Exec><Command>C:\\Program Files\\Tavrin\\tavrin.exe</Command>"
      L"<Arguments>/ScanRemove /Quiet</Arguments></Exec></Actions>\r\n</Task>\r\n";
  const std::wstring file = RootTaskFile(kScheduleTaskName);
  CreateFolderTree(file.substr(0, file.rfind(L'\\')));
  HANDLE handle = CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(handle, INVALID_HANDLE_VALUE);
  const wchar_t mark = 0xFEFF;
  DWORD written = 0;
  WriteFile(handle, &mark, sizeof mark, &written, nullptr);
  WriteFile(handle, xml.data(), DWORD(xml.size() * sizeof(wchar_t)), &written, nullptr);
  CloseHandle(handle);
  ASSERT_TRUE(ScheduleExists());
}

TEST(FleetPackage, InstallStartUpgradeAndUninstallLeaveOnlyTheDataFolder) {
  ASSERT_TRUE(FileExists(OlderPackage()) && FileExists(NewerPackage()));
  ASSERT_TRUE(InstalledVersions().empty()) << "the scenario machine is not fresh";
  // The zip's copy registers the event source at its first start; the run
  // also settles what any first start writes.
  ASSERT_EQ(EventSourceMessageFile(kEventSource), L"");
  ASSERT_EQ(ServeDefinitions(L"[Database]\nNumber = 4343\n[Adware]\nNothing Installed Here\n"), L"");
  ASSERT_EQ(RunTavrin(L"/ScanRemove /Quiet /NoRP"), 0u);
  EXPECT_TRUE(EqualsNoCase(EventSourceMessageFile(kEventSource),
                           PlainPath(test::TestBuildPath(L"..\\..\\src\\ui\\tavrin.exe"))))
      << Narrow(EventSourceMessageFile(kEventSource));
  // An administrator moving to the package drops what the zip registered.
  ASSERT_TRUE(DeleteKeyTree(EventSourceKey(kEventSource)));
  const Manifest before = TakeManifest();

  // Wine's scheduler refuses the task's trigger and principal (E_NOTIMPL),
  // so an install that asks for a schedule fails there, and must roll back
  // whole.
  EXPECT_NE(Msiexec(L"/i \"" + OlderPackage() + L"\" /qn SCHEDULEDSCAN=remove SCHEDULEDSCANTIME=02:30"), 0u);
  EXPECT_TRUE(InstalledVersions().empty());
  EXPECT_FALSE(FileExists(kInstalledFolder));
  EXPECT_FALSE(ScheduleExists());
  EXPECT_EQ(EventSourceMessageFile(kEventSource), L"");

  ASSERT_EQ(Msiexec(L"/i \"" + OlderPackage() + L"\" /qn DEFINITIONSSERVER=http://127.0.0.1:9/from-the-package"), 0u);
  ExpectInstalled(L"10.9.5");
  EXPECT_EQ(SettingsValue(L"DefinitionsServer"), L"http://127.0.0.1:9/from-the-package");

  // Started under a policy: settings.ini names a server that answers
  // nothing, the policy the one with newer definitions than the machine has.
  ASSERT_EQ(ServeDefinitions(L"[Database]\nNumber = 4344\n[Adware]\nNothing Installed Here\n"), L"");
  const std::wstring server = SettingsValue(L"DefinitionsServer");
  {
    IniDocument settings(SettingsFilePath(PrepareDataFolder()));
    settings.SetString(L"Settings", L"DefinitionsServer", L"http://127.0.0.1:9/nothing");
    ASSERT_TRUE(settings.Save());
  }
  ASSERT_TRUE(WriteStringAt(kPolicyKey, kPolicyDefinitionsServer, server));
  {
    test::ChildProcess program;
    ASSERT_TRUE(program.Start(L"\"" + std::wstring(kInstalledProgram) + L"\" /ScanRemove /Quiet /NoRP"));
    EXPECT_EQ(program.Wait(120000), 0u);
  }
  EXPECT_NE(LatestScanReport().find(L"\tTavrin definitions database number: 4344.\r\n"), std::wstring::npos)
      << Narrow(LatestScanReport());
  EXPECT_EQ(SettingsValue(L"DefinitionsServer"), L"http://127.0.0.1:9/nothing");
  EXPECT_TRUE(DeleteKeyTree(L"HKLM64\\SOFTWARE\\Policies\\Halvoret"));

  // A newer package replaces the older one; an older one is refused. (That
  // an upgrade keeps the schedule rests on UPGRADINGPRODUCTCODE, which
  // Wine's installer does not set for the older product's removal: the
  // schedule is planted after the upgrade.)
  ASSERT_EQ(Msiexec(L"/i \"" + NewerPackage() + L"\" /qn"), 0u);
  ExpectInstalled(L"10.9.6");
  EXPECT_NE(Msiexec(L"/i \"" + OlderPackage() + L"\" /qn"), 0u);
  ExpectInstalled(L"10.9.6");
  PlantScheduleOfTheInstalledCopy();

  ASSERT_EQ(Msiexec(L"/x \"" + NewerPackage() + L"\" /qn"), 0u);
  EXPECT_TRUE(InstalledVersions().empty());
  EXPECT_FALSE(FileExists(kInstalledFolder));
  for (const std::wstring& place : ShortcutPlaces()) EXPECT_FALSE(FileExists(place)) << Narrow(place);
  EXPECT_FALSE(ScheduleExists());
  EXPECT_EQ(EventSourceMessageFile(kEventSource), L"");
  EXPECT_FALSE(LatestScanReport().empty());
  const Manifest after = TakeManifest();
  // Beside the data folder and the program's key, only what the Windows
  // Installer keeps of any product it ever saw: its package cache and its
  // empty lists of products.
  const std::vector<std::wstring> changes =
      ManifestChanges(before, after,
                      {L"C:\\windows\\Installer", L"HKLM\\Software\\Classes\\Installer",
                       L"HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Installer"});
  EXPECT_TRUE(changes.empty()) << Narrow(ChangesText(changes));

  // Asked to, the uninstall takes the data folder too.
  ASSERT_EQ(Msiexec(L"/i \"" + NewerPackage() + L"\" /qn"), 0u);
  ASSERT_EQ(Msiexec(L"/x \"" + NewerPackage() + L"\" /qn REMOVEDATA=1"), 0u);
  EXPECT_FALSE(FileExists(PrepareDataFolder() + L"\\Settings"));
}

}  // namespace
}  // namespace tavrin::scenario
