#pragma once
// The Firefox browser families, each described once for its scan and its
// repair: the groups of its rows, its whitelist sections, the texts of its
// report block and the name its repair lines give it. The Firefox-based
// browsers found on the fly ("others") share one descriptor and name
// themselves.
#include "results/result_tabs.h"

namespace tavrin {

// The preferences of "prefs.js" the Firefox scans read and the repairs
// remove, and the list of "extensions.json" that holds the add-ons.
namespace firefox_prefs {
inline constexpr wchar_t kStartupHomepage[] = L"browser.startup.homepage";
inline constexpr wchar_t kDefaultEngineName[] = L"browser.search.defaultenginename";
inline constexpr wchar_t kAddons[] = L"addons";
}  // namespace firefox_prefs

struct FirefoxFamily {
  int startGroup, searchGroup, extensionGroup, shortcutGroup, resetGroup;
  int iconIndex = 0;
  // The browsers found on the fly: rows and lines name the browser.
  bool others = false;
  const wchar_t* knownGoodKey = nullptr;
  const wchar_t* browserName = nullptr;  // as a shortcut row files it
  const wchar_t* repairName = nullptr;   // as the repair lines name it

  // Whitelist sections.
  const wchar_t* startSection;
  const wchar_t* searchSection;
  const wchar_t* extensionSection;
  const wchar_t* shortcutSection;
  const wchar_t* resetSection;

  // The report block.
  const wchar_t* status;
  const wchar_t* title;
  const wchar_t* startHeader;
  const wchar_t* searchHeader;
  const wchar_t* extensionHeader;
  const wchar_t* shortcutHeader;
  const wchar_t* resetHeader;
  const wchar_t* noProfiles;
};

inline constexpr FirefoxFamily kFirefoxFamily = {
    .startGroup = kGroupFirefoxStartPages,
    .searchGroup = kGroupFirefoxSearchPlugins,
    .extensionGroup = kGroupFirefoxExtensions,
    .shortcutGroup = kGroupFirefoxShortcuts,
    .resetGroup = kGroupFirefoxResetOptions,
    .iconIndex = 3,
    .knownGoodKey = L"\\WhiteList\\Firefox Extensions",
    .browserName = L"Mozilla Firefox",
    .repairName = L"Firefox",
    .startSection = L"Firefox startup pages",
    .searchSection = L"Firefox search providers",
    .extensionSection = L"Firefox extensions",
    .shortcutSection = L"Firefox shortcuts",
    .resetSection = L"Firefox reset options",
    .status = L"Scanning Firefox...",
    .title = L"\r\n\r\n->Mozilla Firefox scan:\r\n",
    .startHeader = L"\r\n\tFirefox startup pages:\r\n",
    .searchHeader = L"\r\n\tFirefox search plug-ins:\r\n",
    .extensionHeader = L"\r\n\tFirefox extensions:\r\n",
    .shortcutHeader = L"\r\n\tFirefox shortcuts:\r\n",
    .resetHeader = L"\r\n\tFirefox reset options:\r\n",
    .noProfiles = L"\r\n\tNo Firefox profiles have been found:\r\n",
};

inline constexpr FirefoxFamily kOtherFirefoxFamily = {
    .startGroup = kGroupOtherFirefoxStartPages,
    .searchGroup = kGroupOtherFirefoxSearchPlugins,
    .extensionGroup = kGroupOtherFirefoxExtensions,
    .shortcutGroup = kGroupOtherFirefoxShortcuts,
    .resetGroup = kGroupOtherFirefoxResetOptions,
    .iconIndex = 5,
    .others = true,
    .knownGoodKey = L"\\WhiteList\\OFB Extensions",
    .startSection = L"Other Firefox browsers startup pages",
    .searchSection = L"Other Firefox browsers search providers",
    .extensionSection = L"Other Firefox browsers extensions",
    .shortcutSection = L"Other Firefox browsers shortcuts",
    .resetSection = L"Other Firefox browsers reset options",
    .status = L"Other Firefox browsers...",
    .title = L"\r\n\r\n->Other Firefox browsers scan:\r\n",
    .startHeader = L"\r\n\tStartup pages:\r\n",
    .searchHeader = L"\r\n\tOther Firefox browsers search plug-ins:\r\n",
    .extensionHeader = L"\r\n\tOther Firefox browsers extensions:\r\n",
    .shortcutHeader = L"\r\n\tOther Firefox browsers shortcuts:\r\n",
    .resetHeader = L"\r\n\tOther Firefox browsers reset options:\r\n",
    .noProfiles = L"\r\n\tNo other Firefox based browser profiles have been found:\r\n",
};

// The family whose groups hold `group`; null for none.
const FirefoxFamily* FirefoxFamilyOfGroup(int group);

}  // namespace tavrin
