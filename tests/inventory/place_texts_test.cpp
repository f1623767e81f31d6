// The texts of the further autostart places taken apart, hostile ones
// among them: boot commands, RunOnceEx items, the subsystem's command line,
// App Paths, group-policy script files, Office options and WMI objects.
#include "inventory/place_texts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tavrin {
namespace {

TEST(PlaceTexts, BootCommandsNameTheirNativeProgram) {
  const std::pair<std::wstring, std::wstring> kCases[] = {
      {L"autocheck autochk *", L"autochk.exe"},
      {L"AUTOCHECK  autochk /q \\??\\C:", L"autochk.exe"},
      {L"evil /boot", L"evil.exe"},
      {L"C:\\tools\\native.exe arg", L"C:\\tools\\native.exe"},
      {L"\"C:\\my tools\\native\" arg", L"C:\\my tools\\native.exe"},
      {L"C:\\v1.2\\native", L"C:\\v1.2\\native.exe"},
      {L"*", L""},
      {L"   ", L""},
      {L"autocheck ", L""},
  };
  for (const auto& [line, program] : kCases) EXPECT_EQ(NativeProgramOf(line), program) << line;
}

TEST(PlaceTexts, RunOnceExItemsNameTheirLibraryOrCommand) {
  struct Case {
    std::wstring text, file;
    bool library;
  };
  const Case kCases[] = {
      {L"C:\\x.dll|DllRegisterServer", L"C:\\x.dll", true},
      {L"\"C:\\my x.dll\"|Run|/q", L"C:\\my x.dll", true},
      {L"||C:\\setup.exe /quiet", L"C:\\setup.exe /quiet", false},
      {L"notepad.exe", L"notepad.exe", false},
      {L"|||", L"|", false},
      {L"||", L"", false},
      {L"|", L"", false},
  };
  for (const Case& c : kCases) {
    const RunOnceExItem item = RunOnceExTarget(c.text);
    EXPECT_EQ(item.file, c.file) << c.text;
    EXPECT_EQ(item.isLibrary, c.library) << c.text;
  }
}

TEST(PlaceTexts, OnlyForeignSubsystemPartsAreListed) {
  const std::wstring own =
      L"%SystemRoot%\\system32\\csrss.exe ObjectDirectory=\\Windows SharedSection=1024,20480,768 Windows=On "
      L"SubSystemType=Windows ServerDll=basesrv,1 ServerDll=winsrv:UserServerDllInitialization,3 "
      L"ServerDll=sxssrv,4 ProfileControl=Off MaxRequestThreads=16";
  EXPECT_TRUE(ForeignSubsystemParts(own).empty());
  EXPECT_EQ(ForeignSubsystemParts(own + L" ServerDll=C:\\x\\evil.dll:Init,9 ServerDll=WINSRV.DLL,5"),
            std::vector<std::wstring>{L"C:\\x\\evil.dll"});
  EXPECT_EQ(ForeignSubsystemParts(L"\"C:\\my dir\\fake.exe\" ServerDll=basesrv,1"),
            std::vector<std::wstring>{L"C:\\my dir\\fake.exe"});
  // A value of nothing but parts is bounded.
  std::wstring many = L"csrss.exe";
  for (int i = 0; i < 5000; ++i) many += L" ServerDll=x" + std::to_wstring(i);
  EXPECT_EQ(ForeignSubsystemParts(many).size(), 64u);
  EXPECT_TRUE(ForeignSubsystemParts(L"\"unterminated").size() == 1);
}

TEST(PlaceTexts, AppPathsRedirectOnlyToAnotherProgram) {
  EXPECT_EQ(AppPathRedirect(L"notepad.exe", L"C:\\Windows\\notepad.exe"), L"");
  EXPECT_EQ(AppPathRedirect(L"NOTEPAD.EXE", L"\"C:\\Windows\\notepad.exe\""), L"");
  EXPECT_EQ(AppPathRedirect(L"notepad.exe", L"\"C:\\Windows\\notepad.exe\" /a"), L"");
  EXPECT_EQ(AppPathRedirect(L"notepad.exe", L"C:\\x\\evil.exe"), L"C:\\x\\evil.exe");
  EXPECT_EQ(AppPathRedirect(L"notepad.exe", L"  "), L"");
}

TEST(PlaceTexts, PolicyScriptFilesGiveEachScriptWithItsParameters) {
  const std::wstring ini =
      L"\xFEFF\r\n[Logon]\r\n0CmdLine=C:\\a.cmd\r\n0Parameters=/x\r\n1CmdLine=C:\\my scripts\\b.ps1\r\n"
      L"[Other]\r\n0CmdLine=C:\\ignored.cmd\r\n"
      L"[shutdown]\r\n2Parameters=/only\r\n3CmdLine=c.bat\r\nCmdLine=C:\\nonumber.cmd\r\n0CmdLine\r\n";
  const std::vector<PolicyScript> scripts = PolicyScriptsOf(ini, 100);
  ASSERT_EQ(scripts.size(), 3u);
  EXPECT_EQ(scripts[0].section, L"Logon");
  EXPECT_EQ(scripts[0].command, L"C:\\a.cmd /x");
  EXPECT_EQ(scripts[1].command, L"\"C:\\my scripts\\b.ps1\"");
  EXPECT_EQ(scripts[2].section, L"Shutdown");
  EXPECT_EQ(scripts[2].command, L"c.bat");
  // A file of thousands of scripts is read up to the limit.
  std::wstring many = L"[Logon]\n";
  for (int i = 0; i < 5000; ++i) many += std::to_wstring(i) + L"CmdLine=x.cmd\n";
  EXPECT_EQ(PolicyScriptsOf(many, 10).size(), 10u);
  EXPECT_TRUE(PolicyScriptsOf(L"[", 10).empty());
}

TEST(PlaceTexts, ExcelOpenOptionsLoseTheirSwitches) {
  EXPECT_EQ(ExcelOpenFile(L"/R \"C:\\a b\\x.xlam\""), L"C:\\a b\\x.xlam");
  EXPECT_EQ(ExcelOpenFile(L"/A /R C:\\x.xla"), L"C:\\x.xla");
  EXPECT_EQ(ExcelOpenFile(L"C:\\x.xll"), L"C:\\x.xll");
  EXPECT_EQ(ExcelOpenFile(L"/R"), L"");
}

TEST(PlaceTexts, WmiObjectsGiveWhatTheyStart) {
  const std::wstring commandLine =
      L"\ninstance of CommandLineEventConsumer\n{\n\tCommandLineTemplate = \"cmd.exe /c \\\"C:\\\\x\\\\run.bat\\\"\";\n"
      L"\tCreatorSID = {1, 5, 0, 0, 0, 0, 0, 5, 21, 0};\n\tExecutablePath = \"C:\\\\x\\\\run.exe\";\n"
      L"\tKillTimeout = 0;\n\tName = \"Updater\";\n};\n";
  const std::wstring script =
      L"instance of ActiveScriptEventConsumer\n{\n\t[key] Name = \"Beacon\";\n\tScriptingEngine = \"VBScript\";\n"
      L"\tScriptText = \"Set s = CreateObject(\\\"WScript.Shell\\\")\\n\" \"s.Run \\\"calc\\\"\";\n};\n";
  const std::wstring filter =
      L"instance of __EventFilter\n{\n\tName = \"Every minute\";\n\tQuery = \"SELECT * FROM __InstanceModificationEvent "
      L"WITHIN 60 WHERE TargetInstance ISA 'Win32_PerfFormattedData_PerfOS_System'\";\n\tQueryLanguage = \"WQL\";\n};";
  const std::wstring binding =
      L"instance of __FilterToConsumerBinding\n{\n\tConsumer = \"CommandLineEventConsumer.Name=\\\"Updater\\\"\";\n"
      L"\tFilter = \"__EventFilter.Name=\\\"Every minute\\\"\";\n};";
  struct Case {
    std::wstring text, className, name, command, file;
  };
  const Case kCases[] = {
      {commandLine, L"CommandLineEventConsumer", L"Updater", L"cmd.exe /c \"C:\\x\\run.bat\"", L"C:\\x\\run.exe"},
      {script, L"ActiveScriptEventConsumer", L"Beacon",
       L"VBScript: Set s = CreateObject(\"WScript.Shell\")\ns.Run \"calc\"", L""},
      {filter, L"__EventFilter", L"Every minute",
       L"SELECT * FROM __InstanceModificationEvent WITHIN 60 WHERE TargetInstance ISA "
       L"'Win32_PerfFormattedData_PerfOS_System'",
       L""},
      {binding, L"__FilterToConsumerBinding", L"CommandLineEventConsumer.Name=\"Updater\"",
       L"__EventFilter.Name=\"Every minute\"", L""},
  };
  for (const Case& c : kCases) {
    WmiObjectText object;
    ASSERT_TRUE(ParseWmiObjectText(c.text, object)) << c.text;
    EXPECT_EQ(object.className, c.className);
    const WmiStart start = WmiStartOf(object);
    EXPECT_EQ(start.name, c.name);
    EXPECT_EQ(start.command, c.command);
    EXPECT_EQ(start.file, c.file);
  }
}

TEST(PlaceTexts, BrokenWmiTextIsRefused) {
  const std::wstring kBroken[] = {
      L"",
      L"class CommandLineEventConsumer { };",
      L"instance of { Name = \"x\"; };",
      L"instance of X { Name = \"unterminated; };",
      L"instance of X { Name = \"x\" ",
      L"instance of X { Name \"x\"; };",
      L"instance of X { A = {1, 2; ;",
      L"instance of X { A = }; };",
      L"instance of X { [key Name = \"x\"; };",
  };
  for (const std::wstring& text : kBroken) {
    WmiObjectText object;
    EXPECT_FALSE(ParseWmiObjectText(text, object)) << text;
  }
  // An object longer than the limit is cut there and so refused; its
  // properties beyond 256 are dropped.
  std::wstring huge = L"instance of X {";
  for (int i = 0; i < 1000; ++i) huge += L" P" + std::to_wstring(i) + L" = " + std::to_wstring(i) + L";";
  WmiObjectText object;
  EXPECT_FALSE(ParseWmiObjectText(huge + L"};", object, 100));
  ASSERT_TRUE(ParseWmiObjectText(huge + L"};", object));
  EXPECT_EQ(object.properties.size(), 256u);
}

TEST(PlaceTexts, OnlyWindowsOwnClassesAreDefaults) {
  EXPECT_STREQ(DefaultClassOfExtension(L".EXE"), L"exefile");
  EXPECT_STREQ(DefaultClassOfExtension(L".lnk"), L"lnkfile");
  EXPECT_EQ(DefaultClassOfExtension(L".txt"), nullptr);
}

}  // namespace
}  // namespace tavrin
