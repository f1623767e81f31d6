// The browser repair in-process on rows the test files itself: the walk
// that cuts list elements, the edge cases of the Chromium rows, and the
// rows whose details point where nothing may be deleted.
#include "browsers/browser_repair.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "browsers/mozlz4_file.h"
#include "browsers/preference_elements.h"
#include "platform/file_system.h"
#include "platform/json_document.h"
#include "platform/known_folders.h"
#include "platform/registry.h"
#include "platform/registry_unlock.h"
#include "platform/users.h"
#include "browsers/browser_repair_row.h"
#include "removal/removal_session.h"
#include "results/details_files.h"
#include "results/result_set.h"
#include "scan/scan_session.h"
#include "support/scratch.h"

namespace tavrin {
namespace {

// Each case gives a document, how many elements the walk must report as cut from the array at "l",
// and the text expected afterwards. The first case has matches side by side: cutting one moves its
// neighbour into its place, and a count of 5 leaving ["a","b"] shows that the neighbour is still
// examined. An object element and a non-array "l" cut nothing. An escaped spelling of "x" is cut,
// so strings are compared by their decoded value.
TEST(PreferenceElements, EveryPickedElementGoesAndNoNeighbourIsPassedOver) {
  struct Case {
    const wchar_t* text;
    int cut;
    const wchar_t* after;
  } const cases[] = {
      {LR"({"l":["x","x","a","x","x","b","x"]})", 5, LR"({"l":["a","b"]})"},
      {LR"({"l":["x"]})", 1, LR"({"l":[]})"},
      {LR"({"l":[ "a" , "x" ]})", 1, LR"({"l":[ "a" ]})"},
      {LR"({"l":["a",{"x":1},"b"]})", 0, LR"({"l":["a",{"x":1},"b"]})"},
      {LR"({"l":"x"})", 0, LR"({"l":"x"})"},
      {LR"({"l":["\u0078","y"]})", 1, LR"({"l":["y"]})"},
  };
  for (const Case& c : cases) {
    // The document is built fresh for each case from its literal, so a cut in one case cannot
    // carry over into the next.
    JsonDocument document{std::wstring(c.text)};
    // The predicate sees the document and each element and picks the strings equal to "x". The
    // return value is the number of elements actually cut, checked against the case's count.
    EXPECT_EQ(DeleteMatchingElements(document, L"l",
                                     [](const JsonDocument& d, const JsonNode& e) {
                                       return ElementIsString(d, e, L"x");
                                     }),
              c.cut)
        << c.text;
    // The whole text is compared. So the spacing case shows that a cut takes its element together
    // with the comma and spaces before it, while the kept element keeps its own spacing: [ "a" ,
    // "x" ] becomes [ "a" ].
    EXPECT_EQ(document.Text(), c.after);
  }
}

// This suffix is appended to the test user's registry root. TearDown takes out only the two
// search-provider values below it, never the key itself, because the key may have existed before
// the test ran.
constexpr wchar_t kPolicySuffix[] = L"\\Software\\Policies\\Google\\Chrome";

// SetUp wires each test's own results set, scan and removal session together. It also builds a
// profile folder named after the process, inside the real account's profile, so that the repair's
// place checks find it where a scan would.
class BrowserRepairFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    // Results are started in the scratch folder, so the row lists and details files that the tests
    // file live there and go away with it.
    ASSERT_TRUE(StartNewResults(results, scratch.Path(), 4242));
    // The scan's folders are the running machine's own. That is why the profile built below sits
    // inside the real account's profile folder, and why the plug-in test uses the real Program
    // Files.
    scan.folders = ResolveKnownFolders(nullptr, L"");
    InteractiveUser console;
    // Checked before the profile is used both for the only scanned user and as the start of the
    // base folder.
    ASSERT_FALSE(scan.folders.profile.empty());
    // This is the one scanned user. Its SID gives the registry root that every test writes under.
    // The report still says "tester", because Add files that name in each row's details.
    scan.users.push_back({console.Sid(), scan.folders.profile, console.AccountName()});
    // The session holds pointers to these fixture members, so it must not outlive the fixture.
    // Every test drives this one session.
    session.scan = &scan;
    session.results = &results;
    // Lines() finishes this file and reads it back.
    ASSERT_TRUE(session.report.Open(scratch / L"report.txt"));
    // A profile inside the account's profile folder, where the scans find them.
    base = scan.folders.profile + L"\\AppData\\Local\\TavrinTest-" + pid;
    // "Default" is a profile name accepted without any Local State entry, as the named-profile
    // test shows. Its Extensions folder is the one that extension paths must lie inside.
    profile = base + L"\\User Data\\Default";
    ASSERT_TRUE(CreateFolderTree(profile + L"\\Extensions"));
  }

  // Undoes what SetUp and several tests create. Keys and files that a single test adds elsewhere
  // are removed inside that test.
  void TearDown() override {
    test::RemoveTreeForTest(base);
    DeleteKeyTree(scan.users[0].RegistryRoot() + L"\\Software\\Clients\\StartMenuInternet\\TavrinTest-" + pid);
    for (const wchar_t* value : {L"DefaultSearchProviderSearchURL", L"DefaultSearchProviderName"})
      DeleteValueAt(scan.users[0].RegistryRoot() + kPolicySuffix, value);
  }

  // Files one row on the browsers tab, then its details under that row's key, with group and user
  // name copied into the details so that both agree. Rows are repaired, and their report lines
  // written, in reverse order of filing, as every multi-row expectation below shows.
  void Add(int group, const std::wstring& name, const std::wstring& column2, ScanItemDetails details) {
    ResultList list = TabList(results, kBrowsersTab);
    const int row = AddRow(list, group, name, L"tester", column2, true);
    ASSERT_GE(row, 0);
    details.group = group;
    details.userName = L"tester";
    ASSERT_GT(StoreDetails(list, GetRowKey(list, row), details), 0);
  }

  // The JSON path goes into both registryKey and jsonPath, the way these tests file preference
  // rows. url holds the exact text that the row takes out.
  ScanItemDetails PreferenceRow(const std::wstring& file, const std::wstring& jsonPath, const std::wstring& url) {
    ScanItemDetails details;
    details.path = file;
    details.registryKey = jsonPath;
    details.jsonPath = jsonPath;
    details.url = url;
    return details;
  }

  // The report lines after the step's heading.
  std::wstring Lines() {
    // Finishing the report puts all its lines on disk, so each test calls Lines() once, after the
    // repair.
    session.report.Finish(0);
    std::string bytes = test::ReadBytes(session.report.Path());
    // The first two bytes are skipped and the rest is read as two-byte characters. The division
    // drops an odd trailing byte.
    std::wstring text(reinterpret_cast<const wchar_t*>(bytes.data() + 2), (bytes.size() - 2) / 2);
    // The heading and the end marker are the texts the removal step writes around this step's
    // lines.
    const std::wstring heading = L"\r\n->Begin repair of the selected Internet Browser items...\r\n\r\n";
    const size_t at = text.find(heading);
    const size_t end = text.find(L"\r\n->End of the removal process.");
    // If either marker is missing, the whole report is returned, so a failing comparison shows
    // everything that was written.
    if (at == std::wstring::npos || end == std::wstring::npos) return text;
    // For a report of heading, then A, then "\r\n->End of the removal process.", this gives
    // exactly A: the step's lines with their blank separators.
    return text.substr(at + heading.size(), end - at - heading.size());
  }

  // The process id makes folder and key names unique to this run, so they cannot collide with
  // those of another process running the same tests.
  const std::wstring pid = std::to_wstring(GetCurrentProcessId());
  test::ScratchFolder scratch;
  ResultSet results;
  ScanSession scan;
  RemovalSession session;
  std::wstring base, profile;
};

// The address a.test stands twice in the list, and one row takes both. A row whose address is
// already gone still succeeds, so all three rows succeed.
TEST_F(BrowserRepairFixture, EachStartupRowTakesItsOwnAddressAndLeavesTheRest) {
  const std::wstring prefs = profile + L"\\Preferences";
  ASSERT_TRUE(test::WriteBytes(
      prefs, R"({"session":{"restore_on_startup":4,"startup_urls":["http://a.test/","http://mine.test/","http://b.test/","http://a.test/"]}})"));
  Add(42, L"Startup page", L"http://a.test/", PreferenceRow(prefs, L"session->startup_urls", L"http://a.test/"));
  Add(42, L"Startup page", L"http://b.test/", PreferenceRow(prefs, L"session->startup_urls", L"http://b.test/"));
  // A row whose address the user already took out counts as repaired.
  Add(42, L"Startup page", L"http://gone.test/", PreferenceRow(prefs, L"session->startup_urls", L"http://gone.test/"));

  RepairBrowserRows(session);
  // restore_on_startup and mine.test stay, because only elements equal to a row's address are cut.
  EXPECT_EQ(test::ReadBytes(prefs), R"({"session":{"restore_on_startup":4,"startup_urls":["http://mine.test/"]}})");
  const std::wstring line = L"\tSuccessfully fixed Chrome's \"Startup page\" for tester.\r\n";
  EXPECT_EQ(Lines(), line + L"\r\n" + line + L"\r\n" + line);
  EXPECT_EQ(session.succeededCount, 3);
  // Rows that succeed are taken out of the list. Failed ones stay, as the extension test's count
  // of 3 shows.
  EXPECT_EQ(RowCount(TabList(results, kBrowsersTab)), 0);
}

// Five rows on one Secure Preferences file: one extension inside the profile's Extensions folder,
// three whose folders only look related, and one whose folder is already gone.
TEST_F(BrowserRepairFixture, AnExtensionEditKeepsTheFileTimesAndDeletesOnlyInsideItsExtensionsFolder) {
  const std::wstring prefs = profile + L"\\Secure Preferences";
  const std::string text =
      R"({"extensions":{"settings":{"aaaa":{"path":"aaaa\\1_0"},"bbbb":{"path":"x"},"cccc":{"path":"y"},"dddd":{"path":"z"},"eeee":{}}}})";
  ASSERT_TRUE(test::WriteBytes(prefs, text));
  FileTimes old;
  ASSERT_TRUE(ReadFileTimes(prefs, old));
  // 0x100 in the high half is 256 × 2^32 ticks of 100 ns, about 110,000 seconds or 30.5 hours.
  old.lastWrite.dwHighDateTime -= 0x100;  // a day or so earlier
  // The write time is moved back so that the later comparison can tell a restored time from one
  // left at the moment of the edit.
  ASSERT_TRUE(WriteFileTimes(prefs, old));
  // This folder matches the entry's "path" of aaaa\\1_0, taken under Extensions.
  const std::wstring own = profile + L"\\Extensions\\aaaa\\1_0";
  const std::wstring sibling = base + L"\\User Data\\Default\\Sibling";
  ASSERT_TRUE(CreateFolderTree(own));
  ASSERT_TRUE(test::WriteBytes(own + L"\\manifest.json", "{}"));
  ASSERT_TRUE(CreateFolderTree(sibling));

  ScanItemDetails details = PreferenceRow(prefs, L"extensions->settings->aaaa", L"");
  details.extensionPath = own;
  Add(44, L"Own", own, details);
  // Rows whose folder is not inside the profile's own extension folder:
  // beside it, reached through "..", or the extensions folder itself.
  // They fail as a whole: settings and folders stay.
  for (const auto& [id, folder] : {std::pair<std::wstring, std::wstring>{L"bbbb", sibling},
                                   {L"cccc", profile + L"\\Extensions\\..\\Sibling"},
                                   {L"dddd", profile + L"\\Extensions"}}) {
    // Each of these rows names its own settings entry. Because the folder check fails, the entry
    // is kept as well, not only the folder.
    details = PreferenceRow(prefs, L"extensions->settings->" + id, L"");
    details.extensionPath = folder;
    Add(44, id, folder, details);
  }
  // A folder the user already deleted: the entry goes, and the row with it.
  details = PreferenceRow(prefs, L"extensions->settings->eeee", L"");
  // This folder is never created, so deleting it has nothing to do, and the row still succeeds.
  details.extensionPath = profile + L"\\Extensions\\eeee\\2_0";
  Add(44, L"Deleted by hand", details.extensionPath, details);

  RepairBrowserRows(session);
  // The version folder goes, but neither the Extensions folder above it nor the sibling.
  EXPECT_FALSE(FolderExists(own));
  EXPECT_TRUE(FolderExists(sibling));
  EXPECT_TRUE(FolderExists(profile + L"\\Extensions"));
  FileTimes now;
  ASSERT_TRUE(ReadFileTimes(prefs, now));
  // Wine keeps no creation time of its own to put back; the write time
  // is what the browser looks at.
  EXPECT_EQ(CompareFileTime(&now.lastWrite, &old.lastWrite), 0);
  JsonDocument edited;
  edited.Load(prefs);
  JsonNode node;
  // Only the entries of rows that succeeded are gone from the JSON.
  EXPECT_FALSE(edited.FindNode(L"extensions->settings->aaaa", node));
  EXPECT_FALSE(edited.FindNode(L"extensions->settings->eeee", node));
  for (const wchar_t* kept : {L"bbbb", L"cccc", L"dddd"})
    EXPECT_TRUE(edited.FindNode(std::wstring(L"extensions->settings->") + kept, node)) << kept;
  const std::wstring failed = L"\tFailed to remove Chrome's extension \"";
  // Reverse filing order: Deleted by hand, dddd, cccc, bbbb, Own.
  EXPECT_EQ(Lines(), L"\tSuccessfully removed Chrome's extension \"Deleted by hand\" for tester.\r\n\r\n" + failed +
                         L"dddd\" for tester.\r\n\r\n" + failed + L"cccc\" for tester.\r\n\r\n" + failed +
                         L"bbbb\" for tester.\r\n\r\n\tSuccessfully removed Chrome's extension \"Own\" for tester.\r\n");
  // The three failed rows remain listed.
  EXPECT_EQ(RowCount(TabList(results, kBrowsersTab)), 3);
}

TEST_F(BrowserRepairFixture, FilesAndKeysOutsideTheirPlacesAreLeftAlone) {
  // A reset of a "Preferences" reached through "..", one in a folder that
  // is no browser profile, and a policy reset of a key that is not the
  // browser's.
  const std::wstring prefs = profile + L"\\Preferences";
  ASSERT_TRUE(test::WriteBytes(prefs, R"({"homepage":"http://h.test/"})"));
  const std::wstring outside = scratch / L"Preferences";
  ASSERT_TRUE(test::WriteBytes(outside, "{}"));
  const std::wstring foreign = scan.users[0].RegistryRoot() + L"\\Software\\Policies\\Microsoft\\Windows\\TavrinTest-" + pid;
  ASSERT_TRUE(WriteDwordAt(foreign, L"Keep", 1));
  ScanItemDetails details;
  // This path is textually inside the profile and resolves to the real file, but it is not
  // canonical. The row is refused rather than resolved.
  details.path = profile + L"\\..\\Default\\Preferences";
  Add(46, L"Reset Preferences", details.path, details);
  details.path = outside;
  Add(46, L"Reset Preferences", details.path, details);
  // Cleared so that the policy row carries no path left over from the rows before it.
  details = {};
  details.registryKey = foreign;
  Add(46, L"Reset Chrome Policies", foreign, details);
  // The home page row through "..": not edited either.
  Add(42, L"Home page", L"http://h.test/",
      PreferenceRow(profile + L"\\..\\Default\\Preferences", L"homepage", L"http://h.test/"));

  RepairBrowserRows(session);
  EXPECT_TRUE(FileExists(prefs));
  EXPECT_EQ(test::ReadBytes(prefs), R"({"homepage":"http://h.test/"})");
  EXPECT_TRUE(FileExists(outside));
  EXPECT_TRUE(KeyExists(foreign, L"Keep"));
  // Removed here, since TearDown knows nothing of this key.
  DeleteKeyTree(foreign);
  EXPECT_EQ(session.succeededCount, 0);
  // All four rows count as processed while none succeeds.
  EXPECT_EQ(session.processedCount, 4);
  EXPECT_EQ(Lines(), L"\tFailed to fix Chrome's \"Home page\" for tester.\r\n\r\n"
                     L"\tFailed to reset Chrome's Policies  for tester.\r\n\r\n"
                     L"\tFailed to reset Chrome's Preferences  for tester.\r\n\r\n"
                     L"\tFailed to reset Chrome's Preferences  for tester.\r\n");
}

TEST_F(BrowserRepairFixture, PolicyAndStartMenuRowsRemoveOnlyTheirPart) {
  const std::wstring key = scan.users[0].RegistryRoot() + kPolicySuffix;
  // The browser's real policy key: left as the test found it, so that the
  // scan tests sharing the prefix do not find it.
  const bool keyExisted = KeyExists(key);
  const std::wstring command =
      scan.users[0].RegistryRoot() + L"\\Software\\Clients\\StartMenuInternet\\TavrinTest-" + pid + L"\\shell\\open\\command";
  ASSERT_TRUE(WriteStringAt(key, L"DefaultSearchProviderSearchURL", L"http://s.test/?q={searchTerms}"));
  ASSERT_TRUE(WriteStringAt(key, L"DefaultSearchProviderName", L"S"));
  ASSERT_TRUE(WriteStringAt(command, L"", L"\"C:\\Apps\\chrome.exe\" http://m.test/ --x http://m.test/"));
  ScanItemDetails details;
  details.registryKey = key;
  details.valueName = L"HomepageLocation";  // already gone: repaired
  Add(47, L"HomepageLocation", L"http://h.test/", details);
  details.valueName = L"DefaultSearchProviderSearchURL";
  // This row names only the search URL value, yet the provider's name value goes with it, as the
  // checks after the repair show.
  Add(47, L"S (search provider)", L"http://s.test/?q={searchTerms}", details);
  details = {};
  details.registryKey = command;
  Add(45, L"Start Menu Internet shortcut", L"http://m.test/", details);

  RepairBrowserRows(session);
  EXPECT_FALSE(KeyExists(key, L"DefaultSearchProviderSearchURL"));
  EXPECT_FALSE(KeyExists(key, L"DefaultSearchProviderName"));
  EXPECT_EQ(ReadStringAt(command, L""), L"\"C:\\Apps\\chrome.exe\"  --x");
  // The policy key is deleted only if this test created it.
  if (!keyExisted) DeleteKeyTree(key);
  // The order again reverses filing. The homepage row, whose value never existed, still reports
  // success.
  EXPECT_EQ(Lines(), L"\tSuccessfully fixed Chrome Start Menu Internet shortcut for tester.\r\n\r\n"
                     L"\tSuccessfully removed Chrome's Default Search Provider policy for tester.\r\n\r\n"
                     L"\tSuccessfully removed Chrome's Default Homepage policy for tester.\r\n");
}

}  // namespace
}  // namespace tavrin

namespace tavrin {
namespace {

// A profile in a folder of another name than "Default" or "Profile N" is
// the browser's only when its "Local State" lists it.
TEST_F(BrowserRepairFixture, AProfileOfAnotherNameIsRepairedOnlyWhenLocalStateListsIt) {
  // Local State lists only the oddly named profile. "Stray" has the same Preferences but no entry
  // there.
  const std::wstring userData = base + L"\\User Data";
  ASSERT_TRUE(test::WriteBytes(userData + L"\\Local State", R"({"profile":{"info_cache":{"Work Profile 7x":{}}}})"));
  for (const wchar_t* name : {L"Work Profile 7x", L"Stray"}) {
    ASSERT_TRUE(CreateFolderTree(userData + L"\\" + name));
    ASSERT_TRUE(test::WriteBytes(userData + L"\\" + name + L"\\Preferences", R"({"homepage":"http://h.test/"})"));
    Add(42, L"Home page", L"http://h.test/",
        PreferenceRow(userData + L"\\" + name + L"\\Preferences", L"homepage", L"http://h.test/"));
  }
  RepairBrowserRows(session);
  // Only the listed profile loses its home page, which leaves an empty object.
  EXPECT_EQ(test::ReadBytes(userData + L"\\Work Profile 7x\\Preferences"), "{}");
  EXPECT_EQ(test::ReadBytes(userData + L"\\Stray\\Preferences"), R"({"homepage":"http://h.test/"})");
  // Stray, filed last, is reported first, and its row fails.
  EXPECT_EQ(Lines(), L"\tFailed to fix Chrome's \"Home page\" for tester.\r\n\r\n"
                     L"\tSuccessfully fixed Chrome's \"Home page\" for tester.\r\n");
}

// A forced extension comes back at the browser's next start unless its
// policy entry goes: the row first releases the forcelist entries of the
// policy keys it names, and fails, leaving the extension, while anything
// still forces it.
TEST_F(BrowserRepairFixture, AForcedExtensionGoesOnlyOnceNoPolicyForcesIt) {
  const std::wstring key = scan.users[0].RegistryRoot() + kPolicySuffix;
  const bool keyExisted = KeyExists(key);
  const std::wstring forcelist = key + L"\\ExtensionInstallForcelist";
  const std::wstring foreign = scan.users[0].RegistryRoot() + L"\\Software\\TavrinTest-" + pid;
  // A forcelist value is an id, optionally followed by ";" and an update address.
  ASSERT_TRUE(WriteStringAt(forcelist, L"1", L"aaaa;https://update.test/crx"));
  // A longer id that begins with aaaa. It must stay, so matching is on the whole id.
  ASSERT_TRUE(WriteStringAt(forcelist, L"2", L"aaaab"));
  // The same id in another case, with spaces around it. It is taken, so ids are trimmed and
  // compared ignoring case.
  ASSERT_TRUE(WriteStringAt(forcelist, L"3", L" AAAA "));
  // Forces cccc through the JSON setting, which the repair does not release, so cccc's row fails.
  ASSERT_TRUE(WriteStringAt(key, L"ExtensionSettings", LR"({"cccc":{"installation_mode":"force_installed"}})"));
  // A forcelist under a key that is not the browser's policy key. It is never edited, so dddd's
  // row fails.
  ASSERT_TRUE(WriteStringAt(foreign + L"\\ExtensionInstallForcelist", L"1", L"dddd"));
  const std::wstring prefs = profile + L"\\Secure Preferences";
  ASSERT_TRUE(test::WriteBytes(
      prefs, R"({"extensions":{"settings":{"aaaa":{"location":7,"path":"aaaa\\1_0"},"bbbb":{"location":9},)"
             R"("cccc":{"location":7},"dddd":{"location":7},"eeee":{"location":1}}}})"));
  const std::wstring own = profile + L"\\Extensions\\aaaa\\1_0";
  ASSERT_TRUE(CreateFolderTree(own));

  // aaaa: forced by two forcelist entries of the browser's key; bbbb: a
  // policy location with no key found (a domain's policy); cccc: forced
  // through the JSON policy; dddd: a key that is not the browser's; eeee:
  // installed by the user.
  const struct {
    const wchar_t* id;
    std::wstring keys;
  } rows[] = {{L"aaaa", key}, {L"bbbb", L""}, {L"cccc", key}, {L"dddd", foreign}, {L"eeee", L""}};
  for (const auto& row : rows) {
    ScanItemDetails details = PreferenceRow(prefs, std::wstring(L"extensions->settings->") + row.id, L"");
    if (std::wstring(row.id) == L"aaaa") details.extensionPath = own;
    // The policy keys that a row names, one per row here. An empty text names none.
    details.extra = {{L"Policy key", row.keys}};
    Add(44, row.id, L"", details);
  }

  RepairBrowserRows(session);
  // The results are read into flags first, so the registry is cleaned up before any check runs.
  const bool listKept = KeyExists(forcelist, L"2"), listTaken = !KeyExists(forcelist, L"1") && !KeyExists(forcelist, L"3");
  const bool foreignKept = KeyExists(foreign + L"\\ExtensionInstallForcelist", L"1");
  DeleteKeyTree(forcelist);
  DeleteValueAt(key, L"ExtensionSettings");
  if (!keyExisted) DeleteKeyTree(key);
  DeleteKeyTree(foreign);
  EXPECT_TRUE(listKept);
  EXPECT_TRUE(listTaken);
  EXPECT_TRUE(foreignKept);
  EXPECT_FALSE(FolderExists(own));
  JsonDocument edited;
  edited.Load(prefs);
  JsonNode node;
  // Entries stay for every failed row; only aaaa and eeee go.
  for (const wchar_t* id : {L"aaaa", L"bbbb", L"cccc", L"dddd", L"eeee"})
    EXPECT_EQ(edited.FindNode(std::wstring(L"extensions->settings->") + id, node),
              std::wstring(id) != L"aaaa" && std::wstring(id) != L"eeee")
        << id;
  const std::wstring failed = L"\tFailed to remove Chrome's extension \"";
  EXPECT_EQ(Lines(), L"\tSuccessfully removed Chrome's extension \"eeee\" for tester.\r\n\r\n" + failed +
                         L"dddd\" for tester.\r\n\r\n" + failed + L"cccc\" for tester.\r\n\r\n" + failed +
                         L"bbbb\" for tester.\r\n\r\n\tSuccessfully removed Chrome's extension \"aaaa\" for tester.\r\n");
}

// A reset of a file that was never there counts as failed, unlike a preference row whose value is
// already gone.
TEST_F(BrowserRepairFixture, FirefoxResetsDeleteTheirFilesAndANoOpIsNoSuccess) {
  const std::wstring forced = base + L"\\Forced";
  const std::wstring plain = base + L"\\Plain";
  for (const std::wstring& folder : {forced, plain}) {
    ASSERT_TRUE(CreateFolderTree(folder));
    ASSERT_TRUE(test::WriteBytes(folder + L"\\prefs.js", "user_pref(\"browser.startup.homepage\", \"http://h.test/\");\n"));
  }
  ASSERT_TRUE(test::WriteBytes(forced + L"\\user.js", "user_pref(\"browser.startup.homepage\", \"http://h.test/\");\n"));
  ScanItemDetails details;
  details.path = forced + L"\\user.js";
  Add(56, L"Reset Firefox User Preferences", details.path, details);
  details.path = plain + L"\\user.js";  // never there
  Add(56, L"Reset Firefox User Preferences", details.path, details);
  // This resolves to Plain's prefs.js, but through "..", so the reset is refused.
  details.path = forced + L"\\..\\Plain\\prefs.js";
  Add(56, L"Reset Firefox Settings", details.path, details);
  details.path = plain + L"\\prefs.js";
  details.valueName = L"browser.startup.homepage";
  details.url = L"http://h.test/";
  // This homepage row then removes its line from the same prefs.js that the refused reset named.
  Add(51, L"Startup homepage", L"http://h.test/", details);

  RepairBrowserRows(session);
  EXPECT_FALSE(FileExists(forced + L"\\user.js"));
  // The user_pref line goes and its line break stays.
  EXPECT_EQ(test::ReadBytes(plain + L"\\prefs.js"), "\n");
  // Filing order reversed: the homepage row, the settings reset, the missing user.js, then the
  // present one.
  EXPECT_EQ(Lines(), L"\tSuccessfully reset Firefox Home page for tester.\r\n\r\n"
                     L"\tFailed to Reset Firefox Settings for tester.\r\n\r\n"
                     L"\tFailed to Reset Firefox User Preferences for tester.\r\n\r\n"
                     L"\tSuccessfully Reset Firefox User Preferences for tester.\r\n");
}

// Firefox applies user.js over prefs.js at every start: a hijack set there
// too is repaired only when its lines go as well, the rest of the file
// staying as written, and a user.js that cannot be rewritten fails the row.
TEST_F(BrowserRepairFixture, AFirefoxHijackInUserJsGoesWithItsLinesOrTheRowFails) {
  const std::wstring edited = base + L"\\Edited";
  const std::wstring held = base + L"\\Held";
  // Each prefs.js holds one line for the homepage row and one for the search row.
  const std::string prefs = "user_pref(\"browser.search.defaultenginename\", \"Evil Search\");\n"
                            "user_pref(\"browser.startup.homepage\", \"http://evil.test/\");\n";
  // CRLF lines with no final break. There are two homepage lines, one with a leading space in its
  // value, and a defaultenginename line whose value differs from the row's.
  const std::string userJs = "// the user's own\r\n"
                             "user_pref(\"network.proxy.type\", 1);\r\n"
                             "user_pref(\"browser.startup.homepage\", \"http://evil.test/\");\r\n"
                             "user_pref(\"browser.search.defaultenginename\", \"Mine Search\");\r\n"
                             "user_pref(\"browser.startup.homepage\", \" http://evil.test/\");\r\n"
                             "user_pref(\"browser.startup.page\", 1);";
  for (const std::wstring& folder : {edited, held}) {
    ASSERT_TRUE(CreateFolderTree(folder));
    ASSERT_TRUE(test::WriteBytes(folder + L"\\prefs.js", prefs));
    ASSERT_TRUE(test::WriteBytes(folder + L"\\user.js", userJs));
  }
  ScanItemDetails details;
  details.valueName = L"browser.startup.homepage";
  details.url = L"http://evil.test/";
  details.path = edited + L"\\prefs.js";
  Add(51, L"Startup homepage", details.url, details);
  details.path = held + L"\\prefs.js";
  Add(51, L"Startup homepage", details.url, details);
  details.url.clear();
  details.path = edited + L"\\prefs.js";
  details.valueName = L"browser.search.defaultenginename";
  details.valueData = L"Evil Search";
  Add(52, L"Firefox default search provider", details.valueData, details);

  // Held open the way an editor or a running Firefox may hold it: it can
  // be read but not written.
  const HANDLE open = CreateFileW((held + L"\\user.js").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(open, INVALID_HANDLE_VALUE);
  // The handle is held for the whole repair and closed before the files are read back.
  RepairBrowserRows(session);
  CloseHandle(open);

  // Each matching homepage line becomes an empty line, keeping the CRLFs and the missing final
  // break. The "Mine Search" line stays because its value is not "Evil Search".
  EXPECT_EQ(test::ReadBytes(edited + L"\\user.js"),
            "// the user's own\r\n"
            "user_pref(\"network.proxy.type\", 1);\r\n"
            "\r\n"
            "user_pref(\"browser.search.defaultenginename\", \"Mine Search\");\r\n"
            "\r\n"
            "user_pref(\"browser.startup.page\", 1);");
  // Edited's prefs.js loses both its lines, one to each row.
  EXPECT_EQ(test::ReadBytes(edited + L"\\prefs.js"), "\n\n");
  // Held's user.js is unchanged byte for byte.
  EXPECT_EQ(test::ReadBytes(held + L"\\user.js"), userJs);
  EXPECT_EQ(Lines(), L"\tSuccessfully removed Firefox Default Search Provider \"Firefox default search provider\" for tester.\r\n\r\n"
                     L"\tFailed to reset Firefox Default Home page for tester.\r\n\r\n"
                     L"\tSuccessfully reset Firefox Home page for tester.\r\n");
}

// extensions.json lists own@test twice and addons.json lists it once.
TEST_F(BrowserRepairFixture, AFirefoxExtensionGoesFromItsProfileOnlyAndFromBothDocuments) {
  const std::wstring firefox = base + L"\\Firefox";
  ASSERT_TRUE(CreateFolderTree(firefox + L"\\extensions"));
  const std::wstring own = firefox + L"\\extensions\\own@test.xpi";
  const std::wstring elsewhere = base + L"\\elsewhere@test.xpi";
  ASSERT_TRUE(test::WriteBytes(own, "PK"));
  ASSERT_TRUE(test::WriteBytes(elsewhere, "PK"));
  const std::string extensions =
      R"({"schemaVersion":36,"addons":[{"id":"own@test","path":"x"},{"id":"mine@test"},{"id":"elsewhere@test"},{"id":"own@test"}]})";
  const std::string addons = R"({"schema":6,"addons":[{"id":"mine@test"},{"id":"own@test"}]})";
  ASSERT_TRUE(test::WriteBytes(firefox + L"\\extensions.json", extensions));
  ASSERT_TRUE(test::WriteBytes(firefox + L"\\addons.json", addons));
  ScanItemDetails details;
  // Here jsonPath is a file path and registryKey names the array, unlike in the Chrome rows.
  details.jsonPath = firefox + L"\\extensions.json";
  details.registryKey = L"addons";
  details.valueName = L"elsewhere@test";
  details.path = elsewhere;  // not the profile's: the row fails as a whole
  Add(53, L"Elsewhere", elsewhere, details);
  details.valueName = L"own@test";
  details.path = own;
  Add(53, L"Own", own, details);

  RepairBrowserRows(session);
  EXPECT_FALSE(FileExists(own));
  EXPECT_TRUE(FileExists(elsewhere));
  // Both own@test entries go, and the others stay in their order.
  EXPECT_EQ(test::ReadBytes(firefox + L"\\extensions.json"),
            R"({"schemaVersion":36,"addons":[{"id":"mine@test"},{"id":"elsewhere@test"}]})");
  // addons.json beside it is edited for the same id.
  EXPECT_EQ(test::ReadBytes(firefox + L"\\addons.json"), R"({"schema":6,"addons":[{"id":"mine@test"}]})");
  EXPECT_EQ(Lines(), L"\tSuccessfully deleted Firefox Extension \"Own\" for tester.\r\n\r\n"
                     L"\tFailed to delete Firefox Extension \"Elsewhere\" for tester.\r\n");
}

// The engines of a profile's compressed search settings: each row cuts its
// engine and the default choices naming it, and the file is written back
// compressed beside a backup of what it held. A file that does not decode,
// or that lies outside every scanned profile, is left as it was.
TEST_F(BrowserRepairFixture, FirefoxSearchEnginesLeaveTheCompressedSettingsBesideABackup) {
  // These helpers write and read search.json.mozlz4 content. A file that fails to decode reads
  // back as a marker text.
  auto encoded = [](const std::string& json) {
    std::string file;
    EXPECT_TRUE(EncodeMozLz4(json, file));
    return file;
  };
  auto decoded = [](const std::wstring& path) {
    std::string json;
    return DecodeMozLz4(test::ReadBytes(path), json) ? json : std::string("(does not decode)");
  };
  const std::wstring settings = base + L"\\Firefox\\search.json.mozlz4";
  const std::wstring broken = base + L"\\Broken\\search.json.mozlz4";
  // This file lies outside every scanned profile, so its row must fail even though the file
  // decodes.
  const std::wstring outside = L"C:\\ProgramData\\TavrinTest-search-" + pid + L"\\search.json.mozlz4";
  const std::string original = encoded(
      R"({"engines":[{"id":"google","_isConfigEngine":true},{"id":"evil","_name":"Evil","_urls":[{"template":"https://e.test/"}]},)"
      R"({"id":"other","_name":"Other","_urls":[{"template":"https://o.test/"}]}],)"
      R"("metaData":{"appDefaultEngineId":"google","defaultEngineId":"evil","defaultEngineIdHash":"h"}})");
  // Five bytes shorter than the good file, so it no longer decodes.
  const std::string damaged = original.substr(0, original.size() - 5);
  for (const auto& [path, bytes] : {std::pair{settings, original}, std::pair{broken, damaged}, std::pair{outside, original}}) {
    ASSERT_TRUE(CreateFolderTree(ParentOf(path)));
    ASSERT_TRUE(test::WriteBytes(path, bytes));
  }
  auto row = [&](const std::wstring& path, const std::wstring& id, const std::wstring& name) {
    ScanItemDetails details;
    details.path = path;
    details.valueName = id;
    details.valueData = name;
    return details;
  };
  // Filed in this order, the rows run evil first, then other, then gone, Broken and Outside.
  Add(52, L"Outside", L"https://e.test/", row(outside, L"evil", L"Evil"));
  Add(52, L"Broken", L"https://e.test/", row(broken, L"evil", L"Evil"));
  Add(52, L"Gone", L"https://g.test/", row(settings, L"gone", L"Gone"));
  Add(52, L"Other", L"https://o.test/", row(settings, L"other", L"Other"));
  // The default engine row cuts the evil engine together with defaultEngineId and its hash. It
  // keeps appDefaultEngineId, which names google.
  Add(52, L"Firefox default search provider", L"Evil", row(settings, L"evil", L"Evil"));

  RepairBrowserRows(session);
  // The final state after the evil and other rows.
  EXPECT_EQ(decoded(settings), R"({"engines":[{"id":"google","_isConfigEngine":true}],"metaData":{"appDefaultEngineId":"google"}})");
  // The first write keeps the original compressed bytes as .bak.
  EXPECT_EQ(test::ReadBytes(settings + L".bak"), original);
  // The second write keeps the state between the two rows as .2.bak, instead of overwriting .bak.
  EXPECT_EQ(decoded(settings + L".2.bak"),
            R"({"engines":[{"id":"google","_isConfigEngine":true},{"id":"other","_name":"Other","_urls":[{"template":"https://o.test/"}]}],)"
            R"("metaData":{"appDefaultEngineId":"google"}})");
  EXPECT_FALSE(FileExists(settings + L".3.bak"));  // nothing left to cut for the engine already gone
  // The undecodable file and the outside file are left byte for byte, with no backup.
  EXPECT_EQ(test::ReadBytes(broken), damaged);
  EXPECT_EQ(test::ReadBytes(outside), original);
  EXPECT_FALSE(FileExists(broken + L".bak") || FileExists(outside + L".bak"));
  // This folder lies outside base, so TearDown would miss it.
  test::RemoveTreeForTest(ParentOf(outside));
  EXPECT_EQ(Lines(), L"\tSuccessfully removed Firefox Default Search Provider \"Firefox default search provider\" for tester.\r\n\r\n"
                     L"\tSuccessfully removed Firefox Search Provider \"Other\" for tester.\r\n\r\n"
                     L"\tSuccessfully removed Firefox Search Provider \"Gone\" for tester.\r\n\r\n"
                     L"\tFailed to remove Firefox Search Provider \"Broken\" for tester.\r\n\r\n"
                     L"\tFailed to remove Firefox Search Provider \"Outside\" for tester.\r\n");
}

TEST_F(BrowserRepairFixture, InternetExplorerRowsTakeOutOnlyTheirEntries) {
  const std::wstring root = scan.users[0].RegistryRoot();
  const std::wstring settings = root + L"\\Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";
  const std::wstring main = root + L"\\Software\\Microsoft\\Internet Explorer\\Main";
  // ProxyEnable and the page list are saved raw so that they can be put back at the end.
  RegValueBuffer oldEnable, oldPages;
  const bool hadEnable = ReadRawAt(settings, L"ProxyEnable", oldEnable);
  const bool hadPages = ReadRawAt(main, L"Secondary Start Pages", oldPages);
  ASSERT_TRUE(WriteStringAt(settings, L"ProxyServer", L"127.0.0.1:8080"));
  ASSERT_TRUE(WriteDwordAt(settings, L"ProxyEnable", 1));
  ASSERT_TRUE(WriteStringAt(settings, L"ProxyOverride", L"<local>"));
  // Three pages and a trailing empty entry.
  ASSERT_TRUE(WriteStringAt(main, L"Secondary Start Pages", L"http://a.test/\nhttp://b.test/\nhttp://c.test/\n\n",
                            REG_MULTI_SZ));
  ScanItemDetails details;
  details.registryKey = settings;
  // A proxy reset takes out the three proxy values, not the whole key.
  Add(36, L"Reset Proxy", settings, details);
  details.registryKey = main;
  details.valueName = L"Secondary Start Pages";
  details.url = details.valueData = L"http://c.test/";
  Add(31, L"Secondary Start Pages", L"http://c.test/", details);
  // A page row for a key that is not Internet Explorer's.
  details.registryKey = root + L"\\Software\\TavrinTest-" + pid;
  details.valueName = L"Start Page";
  // This key is never created by the test. The row fails and reports the Start Page line expected
  // below.
  Add(31, L"Start Page", L"http://s.test/", details);

  RepairBrowserRows(session);
  for (const wchar_t* value : {L"ProxyServer", L"ProxyEnable", L"ProxyOverride"})
    EXPECT_FALSE(KeyExists(settings, value)) << value;
  // Only c.test goes, and the trailing empty entry does not come back.
  EXPECT_EQ(ReadStringAt(main, L"Secondary Start Pages"), L"http://a.test/\nhttp://b.test/");
  EXPECT_EQ(Lines(), L"\tFailed to change \"Start Page\" to \"https://www.google.com/\" for tester.\r\n\r\n"
                     L"\tSuccessfully removed \"http://c.test/\" from the IE's Secondary Start Pages for tester.\r\n\r\n"
                     L"\tSuccessfully deleted Proxy entries for tester.\r\n");
  // Only what was read before is restored; values that were absent stay deleted.
  if (hadEnable) WriteValueForced(settings, L"ProxyEnable", oldEnable.type, oldEnable.Data(), oldEnable.length);
  if (hadPages) WriteValueForced(main, L"Secondary Start Pages", oldPages.type, oldPages.Data(), oldPages.length);
  else DeleteValueAt(main, L"Secondary Start Pages");
}

TEST_F(BrowserRepairFixture, AnEdgeAppExtensionLeavesEveryStoreOfIt) {
  const std::wstring container = scan.users[0].RegistryRoot() +
                                 L"\\Software\\Classes\\Local Settings\\Software\\Microsoft\\Windows\\CurrentVersion"
                                 L"\\AppContainer\\Storage\\microsoft.microsoftedge_8wekyb3d8bbwe";
  const bool existed = KeyExists(container);
  const std::wstring edge = container + L"\\MicrosoftEdge";
  const std::wstring name = L"Coupons_abc_" + pid;
  // The protected key holds a value named after each extension, next to unrelated values.
  const std::wstring protectedKey =
      edge + L"\\Protected - It is a violation of Windows Policy to modify. See aka.ms/browserpolicy\\Extensions";
  ASSERT_TRUE(WriteStringAt(edge + L"\\Extensions\\" + name, L"Path", L"C:\\x"));
  ASSERT_TRUE(WriteStringAt(edge + L"\\ExtensionsStore\\datastore\\Config\\" + name, L"a", L"1"));
  ASSERT_TRUE(WriteStringAt(edge + L"\\ExtensionsStore\\keyvaluestore\\keyvaluestore\\" + name, L"a", L"1"));
  ASSERT_TRUE(WriteStringAt(protectedKey, name.c_str(), L"1"));
  ASSERT_TRUE(WriteStringAt(protectedKey, L"Other", L"1"));
  ScanItemDetails details;
  details.registryKey = edge + L"\\Extensions\\" + name;
  // Only the Extensions key is filed. The repair finds the store keys and the protected value by
  // the same name.
  Add(24, L"abc", details.registryKey, details);

  RepairBrowserRows(session);
  EXPECT_FALSE(KeyExists(edge + L"\\Extensions\\" + name));
  EXPECT_FALSE(KeyExists(edge + L"\\ExtensionsStore\\datastore\\Config\\" + name));
  EXPECT_FALSE(KeyExists(edge + L"\\ExtensionsStore\\keyvaluestore\\keyvaluestore\\" + name));
  EXPECT_FALSE(KeyExists(protectedKey, name.c_str()));
  // The other value under the protected key stays.
  EXPECT_TRUE(KeyExists(protectedKey, L"Other"));
  EXPECT_EQ(Lines(), L"\tSuccessfully removed  MS Edge (UWP) extension: " + name + L"\r\n");
  // The container key is deleted only if this test created it.
  if (!existed) DeleteKeyTree(container);
}

}  // namespace
}  // namespace tavrin

namespace tavrin {
namespace {

// Hijacks written so that a comparison with the row's filed text (trimmed,
// on one line) is fooled: each row's hijack goes and its success line is
// true, or it stays and its line says so.
TEST_F(BrowserRepairFixture, EveryLineHoldsAgainstHijacksThatFoolAFiledComparison) {
  // Each stored value differs from a clean address by spaces or line breaks, and each row carries
  // that stored text exactly.
  const std::wstring prefs = profile + L"\\Secure Preferences";
  const std::wstring firefox = base + L"\\Firefox";
  const std::wstring prefsJs = firefox + L"\\prefs.js";
  const std::wstring outside = base + L"\\Sideloaded\\addon@evil.test";
  const std::wstring policy = scan.users[0].RegistryRoot() + L"\\Software\\Policies\\TavrinTest-" + pid;
  const std::wstring main = scan.users[0].RegistryRoot() + L"\\Software\\Microsoft\\Internet Explorer\\Main";
  std::wstring pagesBefore;
  const bool hadPages = ReadStringAt(main, L"Secondary Start Pages", pagesBefore);
  ASSERT_TRUE(CreateFolderTree(outside));
  ASSERT_TRUE(CreateFolderTree(firefox));
  // The homepage ends in a line break, one startup URL begins with a space, and the search URL
  // ends in CR LF.
  ASSERT_TRUE(test::WriteBytes(
      prefs, R"({"homepage":"http://evil.test/\n","session":{"startup_urls":[" http://evil.test/","http://mine.test/"]},)"
             R"("default_search_provider_data":{"template_url_data":{"url":"http://evil.test/?q={searchTerms}\r\n"}}})"));
  ASSERT_TRUE(test::WriteBytes(prefsJs, "user_pref(\"browser.startup.homepage\", \" http://evil.test/ \");\n"
                                        "user_pref(\"browser.search.defaultenginename\", \"Evil Search \");\n"));
  ASSERT_TRUE(test::WriteBytes(firefox + L"\\extensions.json",
                               R"({"addons":[{"id":"addon@evil.test","defaultLocale":{"name":"Evil"},"path":"x"}]})"));
  // The value name has a trailing space, matched by the row's valueName.
  ASSERT_TRUE(WriteStringAt(policy + L"\\RestoreOnStartupURLs", L"1 ", L"http://evil.test/"));
  // The second entry has a leading space that the row's url lacks. It is still taken, as
  // pagesAfter shows.
  ASSERT_TRUE(WriteStringAt(main, L"Secondary Start Pages", L"http://mine.test/\n http://evil.test/", REG_MULTI_SZ));

  // Each row as the scan files it: its texts go through the details file.
  Add(42, L"Home page", L"http://evil.test/", PreferenceRow(prefs, L"homepage", L"http://evil.test/\n"));
  Add(42, L"Startup page", L"http://evil.test/", PreferenceRow(prefs, L"session->startup_urls", L" http://evil.test/"));
  Add(43, L"Default search provider", L"http://evil.test/",
      PreferenceRow(prefs, L"default_search_provider_data->template_url_data", L"http://evil.test/?q={searchTerms}\r\n"));
  ScanItemDetails details;
  details.path = prefsJs;
  details.valueName = L"browser.startup.homepage";
  // Spaces on both sides, as this prefs.js stores the value.
  details.url = L" http://evil.test/ ";
  Add(51, L"Startup homepage", details.url, details);
  details.valueName = L"browser.search.defaultenginename";
  details.url.clear();
  details.valueData = L"Evil Search ";
  Add(52, L"Firefox default search provider", details.valueData, details);
  details = {};
  details.jsonPath = firefox + L"\\extensions.json";
  details.registryKey = L"addons";
  details.valueName = L"addon@evil.test";
  details.extensionPath = outside;  // outside the profile: the scan files no "Path"
  Add(53, L"Evil", outside, details);
  details = {};
  details.registryKey = policy;
  // clsid supplies the name in the report line, "TavrinTest's Startup Page policy".
  details.clsid = L"TavrinTest";
  details.valueName = L"1 ";
  details.valueData = L"http://evil.test/";
  Add(67, L"RestoreOnStartupURLs", L"http://evil.test/", details);
  details = {};
  details.registryKey = main;
  details.valueName = L"Secondary Start Pages";
  details.url = L"http://evil.test/";
  Add(31, L"Secondary Start Pages", L"http://evil.test/", details);

  RepairBrowserRows(session);
  const std::wstring lines = Lines();
  std::wstring pagesAfter;
  ASSERT_TRUE(ReadStringAt(main, L"Secondary Start Pages", pagesAfter));
  // These are read before cleanup and checked after it.
  const bool policyValueLeft = KeyExists(policy + L"\\RestoreOnStartupURLs", L"1 ");
  if (hadPages) WriteStringAt(main, L"Secondary Start Pages", pagesBefore, REG_MULTI_SZ);
  else DeleteValueAt(main, L"Secondary Start Pages");
  DeleteKeyTree(policy);

  // The home page, the padded startup URL and the whole search provider object go; mine.test
  // stays.
  EXPECT_EQ(test::ReadBytes(prefs), R"({"session":{"startup_urls":["http://mine.test/"]}})");
  // Both prefs.js lines go, despite the spaces in their values.
  EXPECT_EQ(test::ReadBytes(prefsJs), "\n\n");
  EXPECT_EQ(pagesAfter, L"http://mine.test/");
  EXPECT_FALSE(policyValueLeft);
  // The sideloaded add-on would be listed again at the next start: it
  // stays listed, its folder stays, and its line says it failed.
  EXPECT_TRUE(FolderExists(outside));
  EXPECT_NE(test::ReadBytes(firefox + L"\\extensions.json").find("addon@evil.test"), std::string::npos);
  // Eight lines in reverse filing order, with the add-on row as the only failure.
  EXPECT_EQ(lines, L"\tSuccessfully removed \"http://evil.test/\" from the IE's Secondary Start Pages for tester.\r\n\r\n"
                   L"\tSuccessfully removed TavrinTest's Startup Page policy \"http://evil.test/\" for tester.\r\n\r\n"
                   L"\tFailed to delete Firefox Extension \"Evil\" for tester.\r\n\r\n"
                   L"\tSuccessfully removed Firefox Default Search Provider \"Firefox default search provider\" for tester.\r\n\r\n"
                   L"\tSuccessfully reset Firefox Home page for tester.\r\n\r\n"
                   L"\tSuccessfully fixed Chrome's default search provider for tester.\r\n\r\n"
                   L"\tSuccessfully fixed Chrome's \"Startup page\" for tester.\r\n\r\n"
                   L"\tSuccessfully fixed Chrome's \"Home page\" for tester.\r\n");
}

// The plug-ins of a Firefox-based browser found on the fly lie in its
// installation folder, where the scan lists them; one beside another
// program's executable is not the row's browser's and stays.
TEST_F(BrowserRepairFixture, OtherFirefoxBrowsersPluginsGoFromTheirInstallationFolderOnly) {
  // Both folders go under the real Program Files, since the scan's folders are the machine's.
  ASSERT_FALSE(scan.folders.programFiles64.empty());
  const std::wstring install = scan.folders.programFiles64 + L"\\TavrinTest-" + pid + L" Fox";
  const std::wstring other = scan.folders.programFiles64 + L"\\TavrinTest-" + pid + L" Other";
  ASSERT_TRUE(CreateFolderTree(install));
  ASSERT_TRUE(CreateFolderTree(other));
  const std::wstring plugin = install + L"\\evil-search.xml", foreign = other + L"\\evil-search.xml";
  for (const std::wstring& file : {install + L"\\foxbrowser.exe", other + L"\\other.exe"}) ASSERT_TRUE(test::WriteBytes(file, "MZ"));
  for (const std::wstring& file : {plugin, foreign})
    ASSERT_TRUE(test::WriteBytes(file, "<SearchPlugin><ShortName>Evil</ShortName></SearchPlugin>"));
  ResultList list = TabList(results, kBrowsersTab);
  // Both rows name the Fox installation's executable. Only the plug-in in that executable's folder
  // belongs to the row's browser.
  for (const auto& [file, exe] : {std::pair{foreign, install + L"\\foxbrowser.exe"}, std::pair{plugin, install + L"\\foxbrowser.exe"}}) {
    const int row = AddRow(list, kGroupOtherFirefoxSearchPlugins, L"Evil", L"(All users)", file, true, exe, 5);
    ASSERT_GE(row, 0);
    ScanItemDetails details;
    details.group = kGroupOtherFirefoxSearchPlugins;
    details.userName = L"(All users)";
    // clsid supplies the browser name shown in the report line.
    details.clsid = L"Fox Browser";
    details.path = file;
    ASSERT_GT(StoreDetails(list, GetRowKey(list, row), details), 0);
  }

  RepairBrowserRows(session);
  EXPECT_FALSE(FileExists(plugin));
  EXPECT_TRUE(FileExists(foreign));
  // These folders lie outside base and are removed here.
  test::RemoveTreeForTest(install);
  test::RemoveTreeForTest(other);
  // The plug-in row, filed second, is reported first.
  EXPECT_EQ(Lines(), L"\tSuccessfully removed Fox Browser Search Provider \"Evil\" for (All users).\r\n\r\n"
                     L"\tFailed to remove Fox Browser Search Provider \"Evil\" for (All users).\r\n");
}

// A preference file that cannot be rewritten (held open by another
// program that lets nobody write it) keeps its hijack, and the line says so.
TEST_F(BrowserRepairFixture, APreferenceFileThatCannotBeRewrittenIsReportedFailed) {
  const std::wstring prefs = profile + L"\\Secure Preferences";
  const std::string text = R"({"homepage":"http://evil.test/"})";
  ASSERT_TRUE(test::WriteBytes(prefs, text));
  Add(42, L"Home page", L"http://evil.test/", PreferenceRow(prefs, L"homepage", L"http://evil.test/"));
  // With read sharing only, the repair can read the file but cannot open it for writing.
  HANDLE held = CreateFileW(prefs.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  RepairBrowserRows(session);
  CloseHandle(held);
  EXPECT_EQ(test::ReadBytes(prefs), text);
  EXPECT_EQ(Lines(), L"\tFailed to fix Chrome's \"Home page\" for tester.\r\n");
  // The failed row stays listed.
  EXPECT_EQ(RowCount(TabList(results, kBrowsersTab)), 1);
}

}  // namespace
}  // namespace tavrin
