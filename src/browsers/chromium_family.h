/*
 * Describes the Chromium browser families as three constant tables of one shape, ChromiumFamily,
 * read field by field by the code that scans and repairs them. The group numbers send each kind of
 * row to its own list group. The tails and keys are path fragments that begin with a backslash, so
 * they are appended to a folder or key. The report texts carry their own line breaks and tabs.
 * ChromiumFamilyOfGroup finds a table from a group, so each family's groups must lie between its
 * startGroup and policyGroup.
 */
#pragma once
// The Chromium browser families, each described once for its scan and its
// repair: the groups of its rows, where its profiles, policies and Start
// Menu Internet command lie, its whitelist sections, the texts of its
// report block and the name its repair lines give it. The browsers found
// on the fly ("others") share one descriptor and name themselves.
#include "browsers/chromium_pref_names.h"
#include "browsers/known_good.h"
#include "results/result_tabs.h"

namespace tavrin {

// Below every registry root; a family's own policies are a key below it.
inline constexpr wchar_t kBrowserPoliciesKey[] = L"Software\\Policies";

struct ChromiumFamily {
  // ChromiumFamilyOfGroup recognises a family only by the range from startGroup to policyGroup, so
  // the other four groups must fall inside it.
  int startGroup, searchGroup, extensionGroup, shortcutGroup, resetGroup, policyGroup;
  // The icon the family's rows use: 2 for Chrome, 0 for Edge, 5 for the others.
  int iconIndex = 0;
  // True only in kEdgeFamily.
  bool isEdge = false;
  // The browsers found on the fly: rows and lines name the browser.
  bool others = false;
  // Left null in kOtherChromiumFamily, which sets neither this tail nor the executable's.
  const wchar_t* userDataTail = nullptr;    // after the local application data folder
  // The leading backslash makes the tail match a whole file name at the end of the program path.
  const wchar_t* executableTail = nullptr;  // what ends the program path of its command
  // Appended after a registry root. For the others it ends at StartMenuInternet, the key above
  // each browser's own key.
  const wchar_t* startMenuKey = nullptr;    // below each root
  // Below kBrowserPoliciesKey; the others' keys are named by each browser.
  const wchar_t* policyKey = nullptr;
  // Set for Chrome and Edge only.
  const wchar_t* policyResetName = nullptr;
  // A key path that starts with a backslash, naming the whitelist key of the family's known-good
  // extensions.
  const wchar_t* knownGoodKey = nullptr;
  const wchar_t* browserName = nullptr;  // as a shortcut row files it
  const wchar_t* repairName = nullptr;   // as the repair lines name it
  // Chrome and the others judge startup pages with UrlTest::StartPage, and Edge with
  // UrlTest::Search.
  UrlTest startupTest = UrlTest::StartPage;

  // Whitelist sections.
  const wchar_t* startSection;
  // The whitelist sections and the report texts have no defaults. All three tables set every one
  // of them, so a new table must set them too, or they stay null.
  const wchar_t* searchSection;
  const wchar_t* extensionSection;
  const wchar_t* shortcutSection;
  const wchar_t* policySection;
  const wchar_t* resetSection;

  // The report block.
  const wchar_t* status;
  // Each text is written as it stands. The title opens with two line breaks, headers start a block
  // one tab in, and labels start a line two tabs in, with the value following on the same line.
  const wchar_t* title;
  const wchar_t* startHeader;
  const wchar_t* searchHeader;
  const wchar_t* extensionHeader;
  const wchar_t* shortcutHeader;
  const wchar_t* policyHeader;
  const wchar_t* resetHeader;
  const wchar_t* noProfiles;
  const wchar_t* homepagePolicyLabel;
  const wchar_t* searchPolicyLabel;
  const wchar_t* startupPolicyLabel;
  const wchar_t* homeLabel;
  const wchar_t* startupLabel;
  const wchar_t* searchLabel;
  const wchar_t* extensionLabel;
};

// Being inline constexpr, each table is one object shared by every file that includes this header,
// and it can be used in constant expressions.
inline constexpr ChromiumFamily kChromeFamily = {
    .startGroup = kGroupChromeStartPages,
    .searchGroup = kGroupChromeSearchProviders,
    .extensionGroup = kGroupChromeExtensions,
    .shortcutGroup = kGroupChromeShortcuts,
    .resetGroup = kGroupChromeResetOptions,
    .policyGroup = kGroupChromePolicies,
    .iconIndex = 2,
    .userDataTail = L"\\Google\\Chrome\\User Data",
    .executableTail = L"\\chrome.exe",
    .startMenuKey = L"\\Software\\Clients\\StartMenuInternet\\Google Chrome\\shell\\open\\command",
    .policyKey = L"Google\\Chrome",
    .policyResetName = L"Reset Chrome Policies",
    .knownGoodKey = L"\\WhiteList\\Chrome Extensions",
    .browserName = L"Google Chrome",
    .repairName = L"Chrome",
    .startupTest = UrlTest::StartPage,
    .startSection = L"Chrome startup pages",
    .searchSection = L"Chrome search providers",
    .extensionSection = L"Chrome extensions",
    .shortcutSection = L"Chrome shortcuts",
    .policySection = L"Chrome group policies",
    .resetSection = L"Chrome reset options",
    .status = L"Scanning Google Chrome...",
    .title = L"\r\n\r\n->Google Chrome scan:\r\n",
    .startHeader = L"\r\n\tChrome's startup and home pages:\r\n",
    .searchHeader = L"\r\n\tChrome's search providers:\r\n",
    .extensionHeader = L"\r\n\tChrome extensions:\r\n",
    .shortcutHeader = L"\r\n\tChrome's non-standard shortcuts:\r\n",
    .policyHeader = L"\r\n\tChrome's Group Policies:\r\n",
    .resetHeader = L"\r\n\tChrome reset options:\r\n",
    .noProfiles = L"\r\n\tNo Chrome profiles have been found:\r\n",
    .homepagePolicyLabel = L"\r\n\t\tChrome's Default Homepage policy: ",
    .searchPolicyLabel = L"\r\n\t\tChrome's Default Search Provider policy: ",
    .startupPolicyLabel = L"\r\n\t\tChrome's Startup Page policy: ",
    .homeLabel = L"\r\n\t\tHomepage: ",
    .startupLabel = L"\r\n\t\tStartup page: ",
    .searchLabel = L"\r\n\t\tDefault search provider URL: ",
    .extensionLabel = L"\r\n\t\tExtension found: ",
};

// Compared with Chrome, Edge differs in its icon (0), isEdge being set, and its search-based
// startup test.
inline constexpr ChromiumFamily kEdgeFamily = {
    .startGroup = kGroupEdgeStartPages,
    .searchGroup = kGroupEdgeSearchProviders,
    .extensionGroup = kGroupEdgeExtensions,
    .shortcutGroup = kGroupEdgeShortcuts,
    .resetGroup = kGroupEdgeResetOptions,
    .policyGroup = kGroupEdgePolicies,
    .iconIndex = 0,
    .isEdge = true,
    .userDataTail = L"\\Microsoft\\Edge\\User Data",
    .executableTail = L"\\msedge.exe",
    .startMenuKey = L"\\Software\\Clients\\StartMenuInternet\\Microsoft Edge\\shell\\open\\command",
    .policyKey = L"Microsoft\\Edge",
    .policyResetName = L"Reset MS Edge Policies",
    .knownGoodKey = L"\\WhiteList\\Microsoft Edge Extensions",
    .browserName = L"Microsoft Edge",
    .repairName = L"MS Edge",
    .startupTest = UrlTest::Search,
    .startSection = L"Microsoft Edge startup pages",
    .searchSection = L"Microsoft Edge search providers",
    .extensionSection = L"Microsoft Edge extensions",
    .shortcutSection = L"Microsoft Edge shortcuts",
    .policySection = L"Microsoft Edge group policies",
    .resetSection = L"Microsoft Edge reset options",
    .status = L"Scanning Microsoft Edge...",
    .title = L"\r\n\r\n->Microsoft Edge scan:\r\n",
    .startHeader = L"\r\n\tMS Edge's startup and home pages:\r\n",
    .searchHeader = L"\r\n\tMS Edge search providers:\r\n",
    .extensionHeader = L"\r\n\tMS Edge extensions:\r\n",
    .shortcutHeader = L"\r\n\tMS Edge's non-standard shortcuts:\r\n",
    .policyHeader = L"\r\n\tMS Edge's Group Policies:\r\n",
    .resetHeader = L"\r\n\tMS Edge reset options:\r\n",
    .noProfiles = L"\r\n\tNo Edge profiles have been found:\r\n",
    .homepagePolicyLabel = L"\r\n\t\tMS Edge's Default Homepage policy: ",
    .searchPolicyLabel = L"\r\n\t\tMS Edge's Default Search Provider policy: ",
    .startupPolicyLabel = L"\r\n\t\tMS Edge's Startup Page policy: ",
    .homeLabel = L"\r\n\t\tHomepage: ",
    .startupLabel = L"\r\n\t\tStartup page: ",
    .searchLabel = L"\r\n\t\tDefault search provider URL: ",
    .extensionLabel = L"\r\n\t\tExtension found: ",
};

// The others' table leaves userDataTail, executableTail, policyKey, policyResetName, browserName
// and repairName null. Its texts name no single browser.
inline constexpr ChromiumFamily kOtherChromiumFamily = {
    .startGroup = kGroupOtherChromiumStartPages,
    .searchGroup = kGroupOtherChromiumSearchProviders,
    .extensionGroup = kGroupOtherChromiumExtensions,
    .shortcutGroup = kGroupOtherChromiumShortcuts,
    .resetGroup = kGroupOtherChromiumResetOptions,
    .policyGroup = kGroupOtherChromiumPolicies,
    .iconIndex = 5,
    .others = true,
    .startMenuKey = L"\\Software\\Clients\\StartMenuInternet",
    .knownGoodKey = L"\\WhiteList\\OCB Extensions",
    .startupTest = UrlTest::StartPage,
    .startSection = L"Other Chromium browsers startup pages",
    .searchSection = L"Other Chromium browsers search providers",
    .extensionSection = L"Other Chromium browsers extensions",
    .shortcutSection = L"Other Chromium browsers shortcuts",
    .policySection = L"Other Chromium browsers group policies",
    .resetSection = L"Other Chromium browsers reset options",
    .status = L"Other Chromium browsers...",
    .title = L"\r\n\r\n->Other Chromium browsers scan:\r\n",
    .startHeader = L"\r\n\tOther Chromium browsers startup and home pages:\r\n",
    .searchHeader = L"\r\n\tOther Chromium bowsers' search providers:\r\n",
    .extensionHeader = L"\r\n\tOther Chromium browsers extensions:\r\n",
    .shortcutHeader = L"\r\n\tOther Chromium browser's non-standard shortcuts:\r\n",
    .policyHeader = L"\r\n\tOther Chromium browsers Group Policies:\r\n",
    .resetHeader = L"\r\n\tOther Chromium browsers reset options:\r\n",
    .noProfiles = L"\r\n\tNo other Chromium based browser profiles have been found:\r\n",
    .homepagePolicyLabel = L"\r\n\t\tDefault Homepage policy : ",
    .searchPolicyLabel = L"\r\n\t\tDefault Search Provider policy: ",
    .startupPolicyLabel = L"\r\n\t\tStartup Page policy: ",
    .homeLabel = L"\r\n\t\tHomepage: ",
    .startupLabel = L"\r\n\t\tStartup page : ",
    .searchLabel = L"\r\n\t\tDefault search provider URL : ",
    .extensionLabel = L"\r\n\t\tExtension found : ",
};

// The family whose groups hold `group`; null for none.
const ChromiumFamily* ChromiumFamilyOfGroup(int group);

}  // namespace tavrin
