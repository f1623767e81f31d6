// A machine with something started from every autostart place: Run values
// of the console user and of both machine views, Startup items of the user
// and of all users, AppInit_DLLs and hijacked name servers. The real
// program scans it quietly; its report must say exactly what it found.
#include <windows.h>
#include <objbase.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <gtest/gtest.h>

#include <string>

#include "app/settings.h"
#include "platform/com_ptr.h"
#include "platform/file_system.h"
#include "platform/find_files.h"
#include "platform/path_lookup.h"
#include "platform/registry.h"
#include "platform/scheduled_tasks.h"
#include "platform/shell_folders.h"
#include "platform/strings.h"
#include "platform/users.h"
#include "scenario/scenario_machine.h"
#include "support/report_twin.h"
#include "support/scratch.h"
#include "support/shortcut_maker.h"

namespace tavrin::scenario {
namespace {

// Bytes for the file the Anti-Malware section must list, under the Malware record served below.
constexpr char kEicar[] = "X5O!P%@AP[4\\PZX54(P^)7CC)7}$EICAR-STANDARD-ANTIVIRUS-TEST-FILE!$H+H*";
// Joined to the HKCU, HKLM64 and HKLM32 prefixes below, giving one Run key per view.
constexpr wchar_t kRun[] = L"\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";

using test::MakeShortcut;

// One item block as the text report writes it: each field on its own line after CRLF and two tabs,
// ending in Item state Checked or Un-checked; for example Entry(L"Gone", user, L"Command", cmd,
// false) ends in "Item state: Un-checked\r\n". Finding the whole block checks name, user, command
// and verdict together.
std::wstring Entry(const std::wstring& name, const std::wstring& user, const std::wstring& label,
                   const std::wstring& value, bool checked) {
  return L"\r\n\t\tName: " + name + L"\r\n\t\tUser name: " + user + L"\r\n\t\t" + label + L": " + value +
         L"\r\n\t\tItem state: " + (checked ? L"Checked" : L"Un-checked") + L"\r\n";
}

TEST(AutostartScenario, EveryAutostartPlaceIsReportedWithItsVerdict) {
  // Apartment-threaded COM stays initialised for the whole test and is released by CoUninitialize
  // at its end.
  ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
  // An empty result means the definitions are served; the Adware entry is the name server that
  // makes the first interface below count as hijacked.
  ASSERT_EQ(ServeDefinitions(L"[Database]\nNumber = 4243\n[Adware]\n203.0.113.66\n[Malware]\n"
                             L"44D88612FEA8A8F36DE82E1278ABB02F = EICAR-Test-File.8766.100\n"),
            L"");
  // Rows from HKCU and the user's Startup folder are reported under this account name;
  // machine-wide ones under (All users).
  InteractiveUser console;
  const std::wstring user = console.AccountName();
  ASSERT_FALSE(user.empty());
  // The report shows long path forms, so the temp folder is expanded; the joins below take it to
  // end in a separator.
  const std::wstring temp = LongPathName(TempFolder());
  const std::wstring windows = ShellFolder(CSIDL_WINDOWS);
  const std::wstring agent = ShellFolder(CSIDL_PROGRAM_FILES) + L"\\Scenario Agent\\agent.exe";
  const std::wstring helper = L"C:\\ProgramData\\Scenario\\helper.dll";
  const std::wstring eicar = L"C:\\ProgramData\\Scenario\\eicar.com";
  ASSERT_TRUE(CreateFolderTree(temp + L"Scenario"));
  ASSERT_TRUE(CreateFolderTree(ShellFolder(CSIDL_PROGRAM_FILES) + L"\\Scenario Agent"));
  ASSERT_TRUE(CreateFolderTree(L"C:\\ProgramData\\Scenario"));
  ASSERT_TRUE(CreateFolderTree(windows + L"\\temp"));
  // Only the eicar file matches a definition; the others hold a few harmless bytes.
  ASSERT_TRUE(test::WriteBytes(temp + L"Scenario\\updater.exe", "MZ updater"));
  ASSERT_TRUE(test::WriteBytes(agent, "MZ agent"));
  ASSERT_TRUE(test::WriteBytes(helper, "MZ helper"));
  ASSERT_TRUE(test::WriteBytes(eicar, kEicar));
  ASSERT_TRUE(test::WriteBytes(windows + L"\\temp\\inject.dll", "MZ inject"));

  // Run values.
  const std::wstring updaterCommand = L"\"" + temp + L"Scenario\\updater.exe\" /quiet";
  const std::wstring agentCommand = L"\"" + agent + L"\" --background";
  // The report must show this row Checked and the next one, whose file does not exist, Un-checked.
  ASSERT_TRUE(WriteStringAt(L"HKCU" + std::wstring(kRun), L"Updater", updaterCommand));
  ASSERT_TRUE(WriteStringAt(L"HKCU" + std::wstring(kRun), L"Gone", L"C:\\Nowhere\\gone.exe -tray"));
  // Both registry views are read and both report their rows under (All users); the agent row is
  // expected Un-checked.
  ASSERT_TRUE(WriteStringAt(L"HKLM64" + std::wstring(kRun), L"Scenario Agent", agentCommand));
  // Expected Checked, since the command is the malware file itself.
  ASSERT_TRUE(WriteStringAt(L"HKLM32" + std::wstring(kRun), L"Runner", eicar));

  // Startup items.
  const std::wstring userStartup = ShellFolder(CSIDL_STARTUP);
  const std::wstring commonStartup = ShellFolder(CSIDL_COMMON_STARTUP);
  ASSERT_TRUE(CreateFolderTree(userStartup));
  ASSERT_TRUE(CreateFolderTree(commonStartup));
  // The report lists a shortcut by its target alone, here the agent without its arguments,
  // Un-checked.
  ASSERT_TRUE(MakeShortcut(userStartup + L"\\Agent.lnk", agent, L"--minimized"));
  ASSERT_TRUE(test::WriteBytes(userStartup + L"\\notes.txt", "remember"));
  // desktop.ini must be left out of the Startup rows.
  ASSERT_TRUE(test::WriteBytes(userStartup + L"\\desktop.ini", "[.ShellClassInfo]\r\n"));
  // A shortcut to a DLL in the Windows temp folder, expected Checked.
  ASSERT_TRUE(MakeShortcut(commonStartup + L"\\Injector.lnk", windows + L"\\temp\\inject.dll", L""));

  // AppInit_DLLs with two entries, and the name servers.
  ASSERT_TRUE(WriteStringAt(L"HKLM64\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Windows", L"AppInit_DLLs",
                            windows + L"\\temp\\inject.dll, C:\\ProgramData\\Scenario\\helper"));
  const std::wstring interfaces = L"HKLM\\SYSTEM\\CurrentControlSet\\Services\\Tcpip\\Parameters\\Interfaces";
  const std::wstring hijacked = interfaces + L"\\{5C3A9E10-0000-4000-8000-00000000A001}";
  // Space-separated servers; the whole value becomes the DNS row's name.
  ASSERT_TRUE(WriteStringAt(hijacked, L"NameServer", L"203.0.113.66 1.1.1.1"));
  // Comma-separated servers, none listed in the definitions, so this interface must not reach the
  // report.
  ASSERT_TRUE(WriteStringAt(interfaces + L"\\{5C3A9E10-0000-4000-8000-00000000A002}", L"NameServer",
                            L"8.8.8.8,8.8.4.4"));

  // A task file with two programs among its actions, and a 1.0 work item.
  const std::wstring first = L"\"" + agent + L"\"";
  const std::wstring second = windows + L"\\temp\\inject.exe";
  ASSERT_TRUE(test::WriteBytes(second, "MZ second"));
  // Two Exec actions around a SendEmail action: each Exec becomes its own task row and the
  // SendEmail none. Only the first Exec has arguments.
  const std::wstring taskXml =
      L"<?xml version=\"1.0\" encoding=\"UTF-16\"?>\r\n"
      L"<Task version=\"1.2\" xmlns=\"http://schemas.microsoft.com/windows/2004/02/mit/task\">\r\n"
      L"  <Triggers><LogonTrigger><Enabled>true</Enabled></LogonTrigger></Triggers>\r\n"
      L"  <Actions Context=\"Author\">\r\n"
      L"    <Exec><Command>" + first + L"</Command><Arguments>--update</Arguments></Exec>\r\n"
      L"    <SendEmail><Server>mail.example.org</Server><To>a@example.org</To></SendEmail>\r\n"
      L"    <Exec><Command>" + second + L"</Command></Exec>\r\n"
      L"  </Actions>\r\n</Task>\r\n";
  // The task file is written straight into the system Tasks folder as UTF-16 bytes, not registered
  // through the scheduler; its file name is the task name.
  ASSERT_TRUE(test::WriteBytes(ShellFolder(CSIDL_SYSTEM) + L"\\Tasks\\Agent Update", test::Utf16Bytes(taskXml)));
  // A 1.0 work item, reported with a .job suffix on its name.
  TaskRegistration job;
  job.name = L"Nightly Runner";
  job.executable = eicar;
  job.arguments = L"/night";
  GetLocalTime(&job.firstStart);
  // Its first start is moved a year past the current local time.
  job.firstStart.wYear += 1;
  ASSERT_TRUE(RegisterLegacyTask(job));

  // Places only the autostart inventory lists: a debugger redirection, an
  // Active Setup stub, a Winlogon notification DLL, a service and a task
  // of a subfolder, all starting clean files.
  const std::wstring winNt = L"\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";
  // Each entry in this block is checked later: absent from the report text, and listed in the
  // twin's inventory with its command.
  ASSERT_TRUE(WriteStringAt(L"HKLM" + winNt + L"\\Image File Execution Options\\scenario.exe", L"Debugger",
                            agentCommand));
  ASSERT_TRUE(WriteStringAt(L"HKLM64\\SOFTWARE\\Microsoft\\Active Setup\\Installed Components\\"
                            L"{5C3A9E10-0000-4000-8000-00000000A010}",
                            L"StubPath", L"\"" + agent + L"\" /setup"));
  ASSERT_TRUE(WriteStringAt(L"HKLM64" + winNt + L"\\Winlogon\\Notify\\ScenarioNotify", L"DllName", helper));
  const std::wstring service = L"HKLM\\SYSTEM\\CurrentControlSet\\Services\\ScenarioAgentService";
  ASSERT_TRUE(WriteDwordAt(service, L"Type", SERVICE_WIN32_OWN_PROCESS));
  ASSERT_TRUE(WriteDwordAt(service, L"Start", SERVICE_DEMAND_START));
  ASSERT_TRUE(WriteStringAt(service, L"ImagePath", L"\"" + agent + L"\" /service", REG_EXPAND_SZ));
  ASSERT_TRUE(CreateFolderTree(ShellFolder(CSIDL_SYSTEM) + L"\\Tasks\\Scenario"));
  // The report's task section covers the root folder only, so this task appears just in the
  // inventory.
  ASSERT_TRUE(test::WriteBytes(ShellFolder(CSIDL_SYSTEM) + L"\\Tasks\\Scenario\\Agent Helper",
                               test::Utf16Bytes(taskXml)));

  // One entry in a place of each further kind of inventory reader.
  const std::wstring control = L"HKLM\\SYSTEM\\CurrentControlSet\\Control";
  const std::wstring scriptlet = L"{5C3A9E10-0000-4000-8000-00000000A011}";
  ASSERT_TRUE(WriteStringAt(control + L"\\Session Manager\\AppCertDlls", L"ScenarioCert", helper));
  ASSERT_TRUE(WriteStringAt(L"HKLM64" + winNt + L"\\Winlogon", L"AppSetup", agentCommand));
  ASSERT_TRUE(WriteStringAt(control + L"\\Print\\Monitors\\Scenario Monitor", L"Driver", helper));
  ASSERT_TRUE(WriteStringAt(L"HKCU\\Environment", L"UserInitMprLogonScript", agentCommand));
  ASSERT_TRUE(WriteStringAt(L"HKLM64" + winNt + L"\\Image File Execution Options\\verified.exe", L"VerifierDlls",
                            helper));
  ASSERT_TRUE(WriteStringAt(L"HKCU\\Software\\Classes\\CLSID\\" + scriptlet + L"\\ScriptletURL", nullptr,
                            L"http://127.0.0.1/x.sct"));
  const std::wstring setupScript = ShellFolder(CSIDL_WINDOWS) + L"\\Setup\\Scripts\\SetupComplete.cmd";
  ASSERT_TRUE(CreateFolderTree(ShellFolder(CSIDL_WINDOWS) + L"\\Setup\\Scripts"));
  ASSERT_TRUE(test::WriteBytes(setupScript, "@echo off"));
  const std::wstring gpScripts = ShellFolder(CSIDL_SYSTEM) + L"\\GroupPolicy\\Machine\\Scripts";
  ASSERT_TRUE(CreateFolderTree(gpScripts));
  // Written as UTF-8; the inventory joins the quoted 0CmdLine and 0Parameters, giving "\"<agent>\"
  // /gp".
  ASSERT_TRUE(test::WriteBytes(gpScripts + L"\\scripts.ini",
                               "[Startup]\r\n0CmdLine=" + WideToUtf8(agent) + "\r\n0Parameters=/gp\r\n"));

  // Runs the real program and requires exit code 0.
  ASSERT_EQ(RunTavrin(L"/ScanRemove /Quiet /NoRP"), 0u);
  const std::wstring report = LatestScanReport();
  // If the section comes back empty, the whole report is printed with the failure.
  const std::wstring section = ReportSection(report, L"->Autostart scan:");
  ASSERT_FALSE(section.empty()) << report;

  const std::wstring run = Subsection(section, L"Registry autostart entries");
  EXPECT_NE(run.find(Entry(L"Updater", user, L"Command", updaterCommand, true)), std::wstring::npos) << run;
  EXPECT_NE(run.find(Entry(L"Gone", user, L"Command", L"C:\\Nowhere\\gone.exe -tray", false)), std::wstring::npos)
      << run;
  EXPECT_NE(run.find(Entry(L"Scenario Agent", L"(All users)", L"Command", agentCommand, false)), std::wstring::npos)
      << run;
  EXPECT_NE(run.find(Entry(L"Runner", L"(All users)", L"Command", eicar, true)), std::wstring::npos) << run;

  const std::wstring startup = Subsection(section, L"Startup folder items");
  EXPECT_NE(startup.find(Entry(L"Agent.lnk", user, L"Path", agent, false)), std::wstring::npos) << startup;
  EXPECT_NE(startup.find(Entry(L"notes.txt", user, L"Path", userStartup + L"\\notes.txt", false)), std::wstring::npos)
      << startup;
  EXPECT_NE(startup.find(Entry(L"Injector.lnk", L"(All users)", L"Path", windows + L"\\temp\\inject.dll", true)),
            std::wstring::npos)
      << startup;
  EXPECT_EQ(startup.find(L"desktop.ini"), std::wstring::npos) << startup;

  const std::wstring appInit = Subsection(section, L"AppInit_DLLs scan");
  EXPECT_NE(appInit.find(Entry(windows + L"\\temp\\inject.dll", L"(All users)", L"Path",
                               windows + L"\\temp\\inject.dll", true)),
            std::wstring::npos)
      << appInit;
  // The entry lacks an extension; the row's path resolves it to helper.dll, Un-checked.
  EXPECT_NE(appInit.find(Entry(L"C:\\ProgramData\\Scenario\\helper", L"(All users)", L"Path", helper, false)),
            std::wstring::npos)
      << appInit;

  const std::wstring dns = Subsection(section, L"DNS hijackers scan");
  // DNS rows carry Registry key and Value name in place of a labelled command, so Entry does not
  // fit; the name is the whole NameServer value.
  EXPECT_NE(dns.find(L"\r\n\t\tName: 203.0.113.66 1.1.1.1\r\n\t\tUser name: (All users)\r\n\t\tRegistry key: " +
                     hijacked + L"\r\n\t\tValue name: NameServer\r\n\t\tItem state: Checked\r\n"),
            std::wstring::npos)
      << dns;
  EXPECT_EQ(dns.find(L"8.8.8.8"), std::wstring::npos) << dns;

  const std::wstring tasks = Subsection(section, L"Scheduled tasks scan (root folder only)");
  // Task blocks begin with Task name in place of Name and always report (All users).
  const auto task = [](const std::wstring& name, const std::wstring& command, bool checked) {
    return L"\r\n\t\tTask name: " + name + L"\r\n\t\tUser name: (All users)\r\n\t\tCommand: " + command +
           L"\r\n\t\tItem state: " + (checked ? L"Checked" : L"Un-checked") + L"\r\n";
  };
  // The first Exec: quoted command, a space, then its Arguments; Un-checked like the other agent
  // rows.
  EXPECT_NE(tasks.find(task(L"Agent Update", first + L" --update", false)), std::wstring::npos) << tasks;
  // The second Exec has no arguments, so its command is the path alone; it is expected Checked.
  EXPECT_NE(tasks.find(task(L"Agent Update", second, true)), std::wstring::npos) << tasks;
  // The work item's command is its executable, a space and its arguments; Checked as the malware
  // file.
  EXPECT_NE(tasks.find(task(L"Nightly Runner.job", eicar + L" /night", true)), std::wstring::npos) << tasks;
  // The inventory's own places add no row and no report line.
  for (const wchar_t* text : {L"scenario.exe", L"/setup", L"ScenarioNotify", L"ScenarioAgentService", L"Agent Helper"})
    EXPECT_EQ(report.find(text), std::wstring::npos) << text;
  // They are in the scan twin's inventory, with the rows' places.
  std::wstring twinPath;
  // Starts at the zero time so the first twin found is taken; later ones replace it when written
  // no earlier, leaving the newest tvnScan twin.
  FILETIME newest{};
  for (FindFiles twins(PrepareDataFolder() + L"\\tvnScan*.json"); twins.Next();) {
    if (CompareFileTime(&twins.Entry().ftLastWriteTime, &newest) < 0) continue;
    newest = twins.Entry().ftLastWriteTime;
    twinPath = PrepareDataFolder() + L"\\" + twins.Name();
  }
  const test::ReportTwin twin = test::ReadReportTwin(twinPath);
  ASSERT_EQ(twin.problem, "") << WideToUtf8(twinPath);
  // Returns the command of the first inventory entry with this category and name, or <not listed>,
  // which differs from the <missing> Member gives for an entry without a command.
  const auto commandOf = [&](const std::wstring& category, const std::wstring& name) {
    for (const JsonNode& entry : twin.Elements(L"inventory"))
      if (twin.Member(entry, L"category") == category && twin.Member(entry, L"name") == name)
        return twin.Member(entry, L"command");
    return std::wstring(L"<not listed>");
  };
  EXPECT_EQ(commandOf(L"Image File Execution Options", L"scenario.exe"), agentCommand);
  EXPECT_EQ(commandOf(L"Active Setup", L"{5C3A9E10-0000-4000-8000-00000000A010}"), L"\"" + agent + L"\" /setup");
  EXPECT_EQ(commandOf(L"Winlogon", L"ScenarioNotify"), helper);
  EXPECT_EQ(commandOf(L"Services", L"ScenarioAgentService"), L"\"" + agent + L"\" /service");
  // Only that the subfolder task is listed; its command is not compared.
  EXPECT_NE(commandOf(L"Scheduled tasks", L"Agent Helper"), L"<not listed>");
  // Run rows are in the inventory too, with the same command the report shows.
  EXPECT_EQ(commandOf(L"Run", L"Updater"), updaterCommand);
  struct Further {
    const wchar_t* category;
    std::wstring name, command;
  };
  const Further further[] = {
      {L"AppCertDlls", L"ScenarioCert", helper},
      {L"Winlogon", L"AppSetup", agentCommand},
      {L"Print monitors", L"Scenario Monitor", helper},
      {L"Logon", L"UserInitMprLogonScript", agentCommand},
      {L"Image File Execution Options", L"verified.exe", helper},
      {L"COM hijacks", scriptlet, L"http://127.0.0.1/x.sct"},
      {L"Setup scripts", L"SetupComplete.cmd", setupScript},
      {L"Logon scripts", L"Startup", L"\"" + agent + L"\" /gp"},
  };
  for (const Further& place : further) EXPECT_EQ(commandOf(place.category, place.name), place.command) << place.category;
  // The malware verdict listed the file in the Malware section too.
  EXPECT_NE(ReportSection(report, L"->Anti-Malware scan:").find(eicar), std::wstring::npos) << report;
  // Pairs with CoInitializeEx at the start of the test.
  CoUninitialize();
}

}  // namespace
}  // namespace tavrin::scenario
