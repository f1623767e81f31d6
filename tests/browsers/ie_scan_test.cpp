// The Internet Explorer and Edge (UWP) phases run in-process on registry
// keys planted for two users (hives of the test's own mounted under
// HKEY_USERS) and both machine views, with add-on files that are unsigned,
// validly signed by the test authority, and validly signed by a signer
// named like a software company (tests/filetrust/signing_fixtures, which
// ctest runs first).
#include "browsers/ie_scan.h"

#include <windows.h>
#include <objbase.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/file_system.h"
#include "platform/hives.h"
#include "platform/registry.h"
#include "platform/strings.h"
#include "platform/text_file.h"
#include "results/details_files.h"
#include "browsers/edge_uwp_scan.h"
#include "scan/scan_parts.h"
#include "scan/scan_phases.h"
#include "scan/scan_session.h"
#include "support/child_process.h"
#include "support/loopback.h"
#include "support/signing_root.h"
#include "support/scratch.h"
#include "support/shortcut_maker.h"

namespace tavrin {
namespace {

using test::WriteBytes;

// The state line that closes every row of the report: hijack rows are expected to end checked, and
// reset options unchecked.
constexpr wchar_t kChecked[] = L"\r\n\t\tItem state: Checked\r\n";
constexpr wchar_t kUnchecked[] = L"\r\n\t\tItem state: Un-checked\r\n";
// Class ids that differ only in their first group. kUnsigned, kTestSigned and kCompanySigned get
// classes in Bob's hive that point at files of each signing kind, while kNoClass is given no CLSID
// key at all.
constexpr wchar_t kUnsigned[] = L"{11111111-2222-3333-4444-555555555555}";
constexpr wchar_t kTestSigned[] = L"{22222222-2222-3333-4444-555555555555}";
constexpr wchar_t kCompanySigned[] = L"{33333333-2222-3333-4444-555555555555}";
constexpr wchar_t kNoClass[] = L"{44444444-2222-3333-4444-555555555555}";
// Planted as a machine helper object, this id is expected to produce no row in the add-on block.
constexpr wchar_t kKnownGood[] = L"{D27CDB6E-AE6D-11CF-96B8-444553540000}";  // listed under "IEWhiteL"
// Appended to a user's hive root, this gives Edge's app container storage key for that user. Both
// the extension keys and the reset keys are built under it.
constexpr wchar_t kEdgeStorage[] =
    L"\\Software\\Classes\\Local Settings\\Software\\Microsoft\\Windows\\CurrentVersion\\AppContainer\\Storage\\"
    L"microsoft.microsoftedge_8wekyb3d8bbwe";

using test::NarrowText;
using Seen = test::BrowserRow;

// Files under "signing" in the build tree are the ones the signing fixture produces, for example
// ca_signed.exe and company_signed.exe.
std::wstring Signed(const std::wstring& name) { return test::TestBuildPath(L"signing\\" + name); }

// The environment is registered at static initialisation, so gtest sets it up before any test. The
// first test asserts Added() and fails with a hint when it is false.
[[maybe_unused]] ::testing::Environment* const kTrustedRoot =
    ::testing::AddGlobalTestEnvironment(new test::TrustedSigningRoot);

// The fixture adds user hives, a profile folder and machine key clean-up to test::ScanParts. The
// scan objects, the scratch folder, WireScan and the row readers used below all come from
// ScanParts.
class IeScanFixture : public ::testing::Test, public test::ScanParts {
 public:
  // Each SetUp is paired with TearDown. COM is opened apartment-threaded here and closed last in
  // TearDown.
  void SetUp() override {
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    // The process id goes into every key, folder and SID this fixture creates, so parallel runs do
    // not share registry or disk state.
    pid = std::to_wstring(GetCurrentProcessId());
    // The returned text is empty only when compiling succeeds. Any message it holds is shown by
    // the failing assertion.
    ASSERT_EQ(NarrowText(CompileProjectDefinitions(L"HKCU\\Software\\TavrinTest-" + pid + L"-ie-db")), "");

    root = L"C:\\ProgramData\\TavrinTest-ie-" + pid;
    // These folders become the profile paths handed to the scan. Bob's Desktop holds the Internet
    // Explorer shortcut that the first test plants.
    ASSERT_TRUE(CreateFolderTree(root + L"\\bob\\Desktop"));
    ASSERT_TRUE(CreateFolderTree(root + L"\\carol"));
    const std::wstring scratchKey = L"HKCU\\Software\\TavrinTest-" + pid + L"-ie-";
    // Each user gets a made-up SID ending in the pid, a scratch key and a hive file in the scratch
    // folder. Keys planted under bob.Root() and carol.Root() are what the scan sees as those
    // users' hives.
    ASSERT_TRUE(bob.Mount(L"S-1-5-21-5-5-5-" + pid, scratchKey + L"bob", scratch / L"bob.dat"));
    ASSERT_TRUE(carol.Mount(L"S-1-5-21-4-4-4-" + pid, scratchKey + L"carol", scratch / L"carol.dat"));
    // The machine views as this test leaves them: Wine's own start page is
    // set aside and put back afterwards.
    savedDefaultPage = ReadStringAt(kMachineMain, L"Default_Page_URL");
    // The 64-bit view's start page is removed so that it adds no row of its own. That leaves the
    // planted 32-bit value as the only Default_Page_URL row expected.
    if (savedDefaultPage) DeleteValueAt(kMachineMain, L"Default_Page_URL");
    WireScan(L"http://127.0.0.1:9");
  }

  void TearDown() override {
    // Only keys recorded through MachineKey are deleted. The saved start page is written back
    // after they are gone.
    for (const std::wstring& key : machineKeys) DeleteKeyTree(key);
    if (savedDefaultPage) WriteStringAt(kMachineMain, L"Default_Page_URL", *savedDefaultPage);
    test::RemoveTreeForTest(root);
    CoUninitialize();
  }

  // A key of a machine view, removed again at the end.
  std::wstring MachineKey(const std::wstring& key) {
    machineKeys.push_back(key);
    return key;
  }

  // The class key's default value is the name the add-on rows show, and the InprocServer32 default
  // value is the file they show.
  void RegisterClass(const std::wstring& classesRoot, const std::wstring& clsid, const std::wstring& name,
                     const std::wstring& file) {
    ASSERT_TRUE(WriteStringAt(classesRoot + L"\\CLSID\\" + clsid, L"", name));
    ASSERT_TRUE(WriteStringAt(classesRoot + L"\\CLSID\\" + clsid + L"\\InprocServer32", L"", file));
  }

  // Phase 6 replaces the session's users before phase 40 runs the phase under test.
  void Scan(void (*phase)(ScanEnvironment&)) {
    // The phase lambda captures nothing, so that it can sit in the phase table like the plain
    // function pointer passed as phase. It reaches the profiles through this static, which each
    // call refills for the current test.
    static std::vector<UserProfile> users;
    users = {{bob.sid, root + L"\\bob", L"bob"}, {carol.sid, root + L"\\carol", L"carol"}};
    const ScanPhase phases[] = {{6, nullptr,
                                 [](ScanEnvironment& scan) {
                                   // Only the two planted accounts, so that the
                                   // report holds nothing of the prefix's own user.
                                   scan.session->users = users;
                                   // Four display names: bob and carol, then "(All users)" twice.
                                   // Rows from the machine views show "(All users)" as their user
                                   // name.
                                   scan.session->userDisplayNames = {L"bob", L"carol", L"(All users)", L"(All users)"};
                                 }},
                                {40, nullptr, phase}};
    // The scan must report kScanRan. The whole report file is then read into report, which Block
    // searches.
    ASSERT_EQ(RunScanPhases(scan, phases), kScanRan);
    ASSERT_TRUE(ReadTextFile(session.reportPath, report));
  }

  // Block cuts the report out from the given title, so each expectation compares one browser's
  // block.
  std::wstring Block(const std::wstring& title) const { return test::ReportBlock(report, title); }
  std::vector<Seen> RowsOf(int group) { return BrowserRows(group); }
  std::wstring Detail(const Seen& row, const wchar_t* key) { return BrowserDetail(row, key); }

  // Only this 64-bit view's default page is saved and restored. The 32-bit Main key is planted
  // fresh through MachineKey instead.
  static constexpr wchar_t kMachineMain[] = L"HKLM64\\SOFTWARE\\Microsoft\\Internet Explorer\\Main";
  std::wstring pid, root, report;
  test::TestUserHive bob, carol;
  std::optional<std::wstring> savedDefaultPage;
  std::vector<std::wstring> machineKeys;
};

// Everything is planted for Bob, Carol and both machine views before a single scan. The report
// block and the rows read back must then match exactly, in order and count.
TEST_F(IeScanFixture, PlantedHijacksOfTwoUsersAndBothMachineViewsAreListedExactly) {
  ASSERT_TRUE(test::TrustedSigningRoot::Added()) << "run through ctest: the signing fixture makes signing\\root.der";
  const std::wstring bobSoftware = bob.Root() + L"\\Software";
  const std::wstring carolSoftware = carol.Root() + L"\\Software";
  const std::wstring bobMain = bobSoftware + L"\\Microsoft\\Internet Explorer\\Main";
  ASSERT_TRUE(WriteStringAt(bobMain, L"Start Page", L"http://portal.example-hijack.test/"));
  // about:blank is expected to give no row, since the block lists no Search Page.
  ASSERT_TRUE(WriteStringAt(bobMain, L"Search Page", L"about:blank"));
  // Google's name only from the 18th character on.
  ASSERT_TRUE(WriteStringAt(bobMain, L"Default_Search_URL", L"http://hijack.test/www.google.com"));
  // Written in the line form, one entry a line.
  const std::wstring pages = L"https://duckduckgo.com/\nhttp://second.example-hijack.test/";
  // The multi-string is written as one line-separated string with no terminating nulls. Its size
  // is the character count times two bytes, and it is expected to give two Secondary Start Pages
  // rows, one per line.
  RegKey main = OpenKey(bobMain, kRegWrite);
  ASSERT_TRUE(main);
  ASSERT_TRUE(WriteValue(main, L"Secondary Start Pages", REG_MULTI_SZ, pages.data(),
                         static_cast<DWORD>(pages.size() * sizeof(wchar_t))));
  // Carol's start page is planted but expected to give no row. Bob's secondary page with the same
  // URL is listed.
  ASSERT_TRUE(WriteStringAt(carolSoftware + L"\\Microsoft\\Internet Explorer\\Main", L"Start Page", L"https://duckduckgo.com/"));
  const std::wstring machine32Main = MachineKey(L"HKLM32\\SOFTWARE\\Microsoft\\Internet Explorer\\Main");
  // Written to the 32-bit view, this value becomes the fifth page row and is shown for "(All
  // users)".
  ASSERT_TRUE(WriteStringAt(machine32Main, L"Default_Page_URL", L"http://machine.example-hijack.test/"));

  const std::wstring bobScopes = bobSoftware + L"\\Microsoft\\Internet Explorer\\SearchScopes";
  // Of Bob's three scopes, only Hijack Search is expected in the report. The Bing scope and the
  // scope without a URL give no rows.
  ASSERT_TRUE(WriteStringAt(bobScopes + L"\\{A0000000-0000-0000-0000-000000000001}", L"DisplayName", L"Hijack Search"));
  ASSERT_TRUE(WriteStringAt(bobScopes + L"\\{A0000000-0000-0000-0000-000000000001}", L"URL",
                            L"http://search.example-hijack.test/?q={searchTerms}"));
  ASSERT_TRUE(WriteStringAt(bobScopes + L"\\{A0000000-0000-0000-0000-000000000002}", L"DisplayName", L"Bing"));
  ASSERT_TRUE(WriteStringAt(bobScopes + L"\\{A0000000-0000-0000-0000-000000000002}", L"URL",
                            L"https://www.bing.com/search?q={searchTerms}"));
  ASSERT_TRUE(WriteStringAt(bobScopes + L"\\{A0000000-0000-0000-0000-000000000003}", L"DisplayName", L"No URL"));
  const std::wstring carolScope = carolSoftware + L"\\Microsoft\\Internet Explorer\\SearchScopes\\{B0000000-0000-0000-0000-000000000001}";
  // Carol's scope is listed after Bob's, with her own user name line.
  ASSERT_TRUE(WriteStringAt(carolScope, L"DisplayName", L"Carol Search"));
  ASSERT_TRUE(WriteStringAt(carolScope, L"URL", L"http://carol.example-hijack.test/?q={searchTerms}"));

  // Add-ons: Bob's own classes name the files.
  const std::wstring unsignedDll = root + L"\\helper.dll";
  // These bytes begin like an executable but carry no signature, so this file is the unsigned
  // add-on.
  ASSERT_TRUE(WriteBytes(unsignedDll, "MZ unsigned helper"));
  RegisterClass(bobSoftware + L"\\Classes", kUnsigned, L"Hijack Helper", unsignedDll);
  RegisterClass(bobSoftware + L"\\Classes", kTestSigned, L"Test Signed Helper", Signed(L"ca_signed.exe"));
  // Of the three registered helpers, the company-signed one is expected to give no add-on row.
  RegisterClass(bobSoftware + L"\\Classes", kCompanySigned, L"Company Helper", Signed(L"company_signed.exe"));
  const std::wstring bobBhos = bobSoftware + L"\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Browser Helper Objects";
  const std::wstring bobToolbar = bobSoftware + L"\\Microsoft\\Internet Explorer\\Toolbar";
  // The unsigned helper is both a toolbar and a helper object, yet it gives one row. The
  // expectations read that row back as the toolbar value.
  ASSERT_TRUE(WriteStringAt(bobToolbar, kUnsigned, L""));
  for (const wchar_t* clsid : {kUnsigned, kTestSigned, kCompanySigned}) ASSERT_TRUE(CreateKey(bobBhos + L"\\" + clsid));
  // A subkey that is not a class id gives no row.
  ASSERT_TRUE(CreateKey(bobBhos + L"\\not-a-clsid"));
  const std::wstring machineBhos = MachineKey(L"HKLM32\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Browser Helper Objects");
  // With no class behind it, this machine helper is reported with a note in place of a file and
  // "(All users)" as its user.
  ASSERT_TRUE(CreateKey(machineBhos + L"\\" + kNoClass));
  ASSERT_TRUE(CreateKey(machineBhos + L"\\" + kKnownGood));

  const std::wstring iexplore = L"C:\\Program Files\\Internet Explorer\\iexplore.exe";
  // The shortcut and the Start Menu command both point at iexplore.exe, so it must exist for them
  // to be judged.
  ASSERT_TRUE(FileExists(iexplore));
  // The URL becomes the shortcut's arguments, which the report lists together with the browser
  // name.
  ASSERT_TRUE(test::MakeShortcut(root + L"\\bob\\Desktop\\Internet Explorer.lnk", iexplore,
                                 L"http://lnk.example-hijack.test/"));
  const std::wstring command =
      MachineKey(L"HKLM64\\SOFTWARE\\Clients\\StartMenuInternet\\IEXPLORE.EXE") + L"\\shell\\open\\command";
  // The text after the quoted program path is what the report shows as the Start Menu argument.
  ASSERT_TRUE(WriteStringAt(command, L"", L"\"" + iexplore + L"\" http://menu.example-hijack.test/"));

  const std::wstring policy = bobSoftware + L"\\Policies\\Microsoft\\Internet Explorer";
  // With HomePage set to 1, Bob's policy Main pages are in force and listed. Carol's page gives no
  // policy row but still gives her a policy reset option.
  ASSERT_TRUE(WriteDwordAt(policy + L"\\Control Panel", L"HomePage", 1));
  ASSERT_TRUE(WriteStringAt(policy + L"\\Main", L"Start Page", L"http://policy.example-hijack.test/"));
  ASSERT_TRUE(WriteStringAt(policy + L"\\Main\\SecondaryStartPages", L"1", L"http://policy2.example-hijack.test/"));
  // With UsePolicySearchProvidersOnly set, the policy scope is listed as a search provider named
  // "Policy Search".
  ASSERT_TRUE(WriteDwordAt(policy + L"\\Infodelivery\\Restrictions", L"UsePolicySearchProvidersOnly", 1));
  ASSERT_TRUE(WriteStringAt(policy + L"\\SearchScopes\\{C1}", L"DisplayName", L"Policy Search"));
  ASSERT_TRUE(WriteStringAt(policy + L"\\SearchScopes\\{C1}", L"URL", L"http://policy.example-hijack.test/?q="));
  // The machine's policy key is one key for both views: one row.
  const std::wstring machinePolicy = MachineKey(L"HKLM64\\SOFTWARE\\Policies\\Microsoft\\Internet Explorer");
  ASSERT_TRUE(WriteDwordAt(machinePolicy + L"\\Control Panel", L"HomePage", 1));
  ASSERT_TRUE(WriteStringAt(machinePolicy + L"\\Main", L"Start Page", L"http://machine-policy.example-hijack.test/"));
  // Carol's policy pages are not in force: no "HomePage" switch.
  ASSERT_TRUE(WriteStringAt(carolSoftware + L"\\Policies\\Microsoft\\Internet Explorer\\Main\\SecondaryStartPages", L"1",
                            L"http://carol-policy.example-hijack.test/"));

  const std::wstring internet = bobSoftware + L"\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";
  // An enabled proxy gives Bob the Reset Proxy option.
  ASSERT_TRUE(WriteStringAt(internet, L"ProxyServer", L"127.0.0.1:9"));
  ASSERT_TRUE(WriteDwordAt(internet, L"ProxyEnable", 1));
  const std::wstring bobWinlogon = bobSoftware + L"\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon";
  // Bob's Shell runs another program before explorer.exe and gives Reset Shell. Carol's value,
  // explorer.exe with a trailing comma, is expected to give no option.
  ASSERT_TRUE(WriteStringAt(bobWinlogon, L"Shell", L"evil.exe explorer.exe"));
  ASSERT_TRUE(WriteStringAt(carolSoftware + L"\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon", L"Shell", L"explorer.exe,"));
  // Two DOM storage entries give Bob a DOM Storage reset. Carol's single entry gives none.
  const std::wstring bobDom = bob.Root() + L"\\SOFTWARE\\Microsoft\\Internet Explorer\\DomStorage";
  ASSERT_TRUE(CreateKey(bobDom + L"\\example-hijack.test"));
  ASSERT_TRUE(CreateKey(bobDom + L"\\portal.example-hijack.test"));
  ASSERT_TRUE(CreateKey(carol.Root() + L"\\SOFTWARE\\Microsoft\\Internet Explorer\\DomStorage\\only.test"));

  // BrowserPhase wraps ScanInternetExplorer into the phase signature that Scan runs at step 40.
  Scan(BrowserPhase<ScanInternetExplorer>);

  // These are the user lines of Bob's rows and of the machine rows, spliced into the expected
  // text.
  const std::wstring b = L"\r\n\t\tUser name: bob";
  const std::wstring all = L"\r\n\t\tUser name: (All users)";
  EXPECT_EQ(NarrowText(Block(L"\r\n\r\n->Internet Explorer scan:\r\n")),
            NarrowText(L"\r\n\r\n->Internet Explorer scan:\r\n"
                   L"\r\n\tInternet Explorer home and search pages:\r\n"
                   L"\r\n\t\tName: Default_Search_URL" + b + L"\r\n\t\tURL: http://hijack.test/www.google.com" + kChecked +
                   L"\r\n\t\tName: Start Page" + b + L"\r\n\t\tURL: http://portal.example-hijack.test/" + kChecked +
                   L"\r\n\t\tName: Secondary Start Pages" + b + L"\r\n\t\tURL: https://duckduckgo.com/" + kChecked +
                   L"\r\n\t\tName: Secondary Start Pages" + b + L"\r\n\t\tURL: http://second.example-hijack.test/" + kChecked +
                   L"\r\n\t\tName: Default_Page_URL" + all + L"\r\n\t\tURL: http://machine.example-hijack.test/" + kChecked +
                   L"\r\n\tInternet Explorer search providers:\r\n"
                   L"\r\n\t\tName: Hijack Search" + b + L"\r\n\t\tURL: http://search.example-hijack.test/?q={searchTerms}" +
                   kChecked + L"\r\n\t\tName: Carol Search\r\n\t\tUser name: carol\r\n\t\tURL: http://carol.example-hijack.test/?q={searchTerms}" +
                   kChecked +
                   L"\r\n\tInternet Explorer ad-ons:\r\n"
                   L"\r\n\t\tName: Hijack Helper" + b + L"\r\n\t\tFile: " + unsignedDll + kChecked +
                   L"\r\n\t\tName: Test Signed Helper" + b + L"\r\n\t\tFile: " + Signed(L"ca_signed.exe") + kChecked +
                   L"\r\n\t\tName: " + kNoClass + all + L"\r\n\t\tFile: The CLSID key for this Ad-on does not exist." +
                   kChecked +
                   L"\r\n\tInternet Explorer shortcuts:\r\n"
                   L"\r\n\t\tShortcut path: " + root + L"\\bob\\Desktop\\Internet Explorer.lnk" + b +
                   L"\r\n\t\tBrowser: Internet Explorer\r\n\t\tArguments: http://lnk.example-hijack.test/" + kChecked +
                   L"\r\n\t\tStart Menu Internet shortcut argument: http://menu.example-hijack.test/" + all + kChecked +
                   L"\r\n\tInternet Explorer's Group Policies:\r\n"
                   L"\r\n\t\tName: Start Page" + b + L"\r\n\t\tURL: http://policy.example-hijack.test/" + kChecked +
                   L"\r\n\t\tName: SecondaryStartPages" + b + L"\r\n\t\tURL: http://policy2.example-hijack.test/" + kChecked +
                   L"\r\n\t\tSearch provider name: Policy Search" + b + L"\r\n\t\tURL: http://policy.example-hijack.test/?q=" +
                   kChecked +
                   L"\r\n\t\tName: Start Page" + all + L"\r\n\t\tURL: http://machine-policy.example-hijack.test/" + kChecked +
                   L"\r\n\tInternet Explorer and Shell reset options:\r\n"
                   L"\r\n\t\tOption name: Reset Proxy" + b +
                   L"\r\n\t\tInfo: This option is present because a proxy was found for this user." + kUnchecked +
                   L"\r\n\t\tOption name: Reset Shell" + b +
                   L"\r\n\t\tInfo: This option is present because a Shell hijack was found for this user." + kUnchecked +
                   L"\r\n\t\tOption name: Reset Internet Explorer Policies" + b +
                   L"\r\n\t\tInfo: This option is listed because a possibly hijacked policy was found for this user." +
                   kUnchecked + L"\r\n\t\tOption name: Reset Internet Explorer Policies\r\n\t\tUser name: carol" +
                   L"\r\n\t\tInfo: This option is listed because a possibly hijacked policy was found for this user." +
                   kUnchecked + L"\r\n\t\tOption name: Reset Internet Explorer Policies" + all +
                   L"\r\n\t\tInfo: This option is listed because a possibly hijacked policy was found for this user." +
                   kUnchecked + L"\r\n\t\tReset option: Reset IE's DOM Storage" + b +
                   L"\r\n\t\tInfo: Check this item if you want to reset IE's DOM Storage" + kUnchecked));

  // What the repair reads back.
  const std::vector<Seen> pageRows = RowsOf(kGroupIeStartPages);
  // The five page rows follow the block's order: the search URL, the start page, the two secondary
  // pages, then the machine page.
  ASSERT_EQ(pageRows.size(), 5u);
  EXPECT_EQ(Detail(pageRows[1], L"Registry Key"), bobMain);
  EXPECT_EQ(Detail(pageRows[1], L"Value name"), L"Start Page");
  EXPECT_EQ(Detail(pageRows[1], L"URL"), L"http://portal.example-hijack.test/");
  // The fourth row is the second line of the multi-string, so its value data holds just that line.
  EXPECT_EQ(Detail(pageRows[3], L"Value name"), L"Secondary Start Pages");
  EXPECT_EQ(Detail(pageRows[3], L"Value data"), L"http://second.example-hijack.test/");
  EXPECT_EQ(Detail(pageRows[4], L"Registry Key"), machine32Main);
  EXPECT_EQ(pageRows[4].user, L"(All users)");

  const std::vector<Seen> scopes = RowsOf(kGroupIeSearchProviders);
  // Only Hijack Search and Carol Search give rows.
  ASSERT_EQ(scopes.size(), 2u);
  EXPECT_EQ(Detail(scopes[0], L"Registry Key"), bobScopes + L"\\{A0000000-0000-0000-0000-000000000001}");

  const std::vector<Seen> addOns = RowsOf(kGroupIeAddOns);
  // The three rows are the unsigned helper, the test-signed helper and the helper without a class.
  // The third has an empty Path.
  ASSERT_EQ(addOns.size(), 3u);
  // Found first as a toolbar: its row names the toolbar value.
  EXPECT_EQ(Detail(addOns[0], L"Registry Key"), bobToolbar);
  EXPECT_EQ(Detail(addOns[0], L"Value name"), kUnsigned);
  EXPECT_EQ(Detail(addOns[0], L"Path"), unsignedDll);
  EXPECT_EQ(Detail(addOns[0], L"CLSID"), kUnsigned);
  EXPECT_EQ(Detail(addOns[1], L"Registry Key"), bobBhos + L"\\" + kTestSigned);
  EXPECT_EQ(Detail(addOns[1], L"Value name"), L"");
  EXPECT_EQ(Detail(addOns[2], L"Path"), L"");
  for (const Seen& row : addOns) EXPECT_TRUE(row.checked);

  const std::vector<Seen> policies = RowsOf(kGroupIePolicies);
  // The policy rows are Bob's start page, secondary page and search provider, then the machine
  // start page.
  ASSERT_EQ(policies.size(), 4u);
  // A secondary policy page is addressed by its SecondaryStartPages subkey and the value name "1".
  EXPECT_EQ(Detail(policies[1], L"Registry Key"), policy + L"\\Main\\SecondaryStartPages");
  EXPECT_EQ(Detail(policies[1], L"Value name"), L"1");
  EXPECT_EQ(policies[2].name, L"Policy Search (search provider)");

  const std::vector<Seen> resets = RowsOf(kGroupIeResetOptions);
  // The six resets, in order, are proxy, shell, policies for Bob, Carol and the machine, and DOM
  // Storage. Every reset is expected unchecked.
  ASSERT_EQ(resets.size(), 6u);
  for (const Seen& row : resets) EXPECT_FALSE(row.checked);
  EXPECT_EQ(Detail(resets[1], L"Registry Key"), bobWinlogon);
  EXPECT_EQ(Detail(resets[1], L"Value name"), L"Shell");
  EXPECT_EQ(Detail(resets[4], L"Registry Key"), machinePolicy);
  EXPECT_EQ(Detail(resets[5], L"Registry Key"), bobDom);
  const std::vector<Seen> shortcuts = RowsOf(kGroupIeShortcuts);
  ASSERT_EQ(shortcuts.size(), 2u);
  // The shortcut row keeps the browser name under its CLSID detail.
  EXPECT_EQ(Detail(shortcuts[0], L"CLSID"), L"Internet Explorer");
  EXPECT_EQ(Detail(shortcuts[1], L"Registry Key"), command);
  EXPECT_EQ(Detail(shortcuts[1], L"Value data"), L"http://menu.example-hijack.test/");
}

// Bob gets four extensions, a Main key, a protected homepage value and two DOM storage entries.
// Carol's near-empty keys must add nothing.
TEST_F(IeScanFixture, EdgeUwpListsEveryExtensionAndItsResetOptions) {
  const std::wstring storage = bob.Root() + kEdgeStorage;
  const std::wstring extensions = storage + L"\\MicrosoftEdge\\Extensions";
  // More than two, so that none is left out after the second.
  for (const wchar_t* name : {L"Publisher_Hijack_abc123", L"Other_Coupons_def456", L"Third_Search_ghi789", L"plain"})
    ASSERT_TRUE(CreateKey(extensions + L"\\" + name));
  // An existing Main key is enough to offer the main settings reset.
  ASSERT_TRUE(CreateKey(storage + L"\\MicrosoftEdge\\Main"));
  const std::wstring protectedKey =
      storage + L"\\MicrosoftEdge\\Protected - It is a violation of Windows Policy to modify. See aka.ms/browserpolicy";
  // The ProtectedHomepages value under this key offers the start page reset, and the row records
  // its key and value name.
  ASSERT_TRUE(WriteStringAt(protectedKey, L"ProtectedHomepages", L"x"));
  // Two DOM storage entries offer the DOM reset, which is keyed at Children.
  ASSERT_TRUE(CreateKey(storage + L"\\Children\\001\\Internet Explorer\\DOMStorage\\a.test"));
  ASSERT_TRUE(CreateKey(storage + L"\\Children\\001\\Internet Explorer\\DOMStorage\\b.test"));
  // Carol: an empty extensions key and one DOM storage entry offer nothing.
  ASSERT_TRUE(CreateKey(carol.Root() + kEdgeStorage + L"\\MicrosoftEdge\\Extensions"));
  ASSERT_TRUE(CreateKey(carol.Root() + kEdgeStorage + L"\\Children\\001\\Internet Explorer\\DOMStorage\\a.test"));

  Scan(BrowserPhase<ScanEdgeUwp>);

  // An extension is shown by the part of its key name between the underscores. For example,
  // "Publisher_Hijack_abc123" is shown as "Hijack", while "plain", which has none, is shown whole.
  auto extension = [&](const wchar_t* name, const wchar_t* full) {
    return std::wstring(L"\r\n\t\tExtension name: ") + name + L"\r\n\t\tUser name: bob\r\n\t\tFull extension name: " + full +
           kUnchecked;
  };
  // Every reset row is Bob's and ends unchecked.
  auto reset = [&](const wchar_t* option, const wchar_t* info) {
    return std::wstring(L"\r\n\t\tReset option: ") + option + L"\r\n\t\tUser name: bob\r\n\t\tInfo: " + info + kUnchecked;
  };
  // Extensions in the order the registry lists them (alphabetical).
  EXPECT_EQ(NarrowText(Block(L"\r\n\r\n->Microsoft Edge (UWP) scan:\r\n")),
            NarrowText(L"\r\n\r\n->Microsoft Edge (UWP) scan:\r\n\r\n\tMicrosoft Edge extensions:\r\n" +
                   extension(L"Coupons", L"Other_Coupons_def456") + extension(L"plain", L"plain") +
                   extension(L"Hijack", L"Publisher_Hijack_abc123") + extension(L"Search", L"Third_Search_ghi789") +
                   L"\r\n\tMicrosoft Edge (UWP) reset options:\r\n" +
                   reset(L"Reset Edge extensions",
                         L"This option allows you to remove all MS Edge's extensions at once, for this user") +
                   reset(L"Reset Edge Main settings",
                         L"This option allows you to reset MS Edge's main settings, for this user") +
                   reset(L"Reset Edge Start Pages", L"Check this item if you want to reset Microsoft Edge's Start pages.") +
                   reset(L"Reset Edge's DOM Storage", L"Check this item if you want to reset Microsoft Edge's DOM Storage")));

  const std::vector<Seen> rows = RowsOf(kGroupEdgeUwpExtensions);
  ASSERT_EQ(rows.size(), 4u);
  // The extension row's column2 holds the same key path as its Registry Key detail.
  EXPECT_EQ(Detail(rows[0], L"Registry Key"), extensions + L"\\Other_Coupons_def456");
  EXPECT_EQ(rows[0].column2, extensions + L"\\Other_Coupons_def456");
  const std::vector<Seen> resets = RowsOf(kGroupEdgeUwpResetOptions);
  ASSERT_EQ(resets.size(), 4u);
  // The third reset is the start pages option, which points at the protected key's value.
  EXPECT_EQ(Detail(resets[2], L"Registry Key"), protectedKey);
  EXPECT_EQ(Detail(resets[2], L"Value name"), L"ProtectedHomepages");
  EXPECT_EQ(Detail(resets[3], L"Registry Key"), storage + L"\\Children");
  for (const Seen& row : RowsOf(kGroupEdgeUwpResetOptions)) EXPECT_FALSE(row.checked);
}

// Of these versions, only 10.0 makes the Edge (UWP) phase apply. The version is printed with any
// failing case.
TEST(EdgeUwpPhase, RunsOnWindows10Only) {
  const struct {
    double version;
    bool runs;
  } cases[] = {{6.1, false}, {6.3, false}, {10.0, true}, {11.0, false}};
  for (const auto& c : cases) {
    ScanFacts facts;
    facts.windowsVersion = c.version;
    EXPECT_EQ(EdgeUwpApplies(facts), c.runs) << c.version;
  }
}

}  // namespace
}  // namespace tavrin
