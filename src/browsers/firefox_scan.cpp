/*
 * Scans Mozilla Firefox, or the Firefox-based browsers discovered in the users' application data,
 * for startup pages, search engines and plug-ins, extensions, shortcuts and reset options. Each
 * finding becomes a row of the browsers tab and a block of the report. ScanFirefoxFamily builds
 * one FirefoxScan holding the shared state and hands five section functions to RunBrowserPhase.
 * The profile sections visit profiles through ForEachProfile, which reads each user's Firefox
 * profiles.ini or each discovered browser's own profiles.ini depending on the family. The walk
 * also fills profilesSeen and executable, which Found, the row icons and the shortcut and Start
 * Menu scans read later.
 */
#include "browsers/firefox_scan.h"

#include <windows.h>

#include <string>
#include <vector>

#include "browsers/browser_folder_guard.h"
#include "browsers/browser_phase.h"
#include "browsers/browser_row.h"
#include "browsers/browser_shortcuts.h"
#include "browsers/browser_verdicts.h"
#include "browsers/firefox_addons.h"
#include "browsers/firefox_family.h"
#include "browsers/firefox_profiles.h"
#include "browsers/firefox_search_engines.h"
#include "browsers/firefox_search_file.h"
#include "browsers/hijack_values.h"
#include "browsers/known_good.h"
#include "browsers/other_browsers.h"
#include "browsers/preference_file.h"
#include "browsers/user_folder_fragments.h"
#include "inventory/autostart_entries.h"
#include "platform/file_system.h"
#include "platform/find_files.h"
#include "platform/json_document.h"
#include "platform/message_pump.h"
#include "platform/registry.h"
#include "platform/strings.h"
#include "results/result_tabs.h"

namespace tavrin {

namespace {

// Column 1 of findings that belong to no single user: plug-in files in install folders and
// machine-wide shortcuts and registry keys.
constexpr wchar_t kAllUsers[] = L"(All users)";
constexpr const wchar_t* kHomepagePref = firefox_prefs::kStartupHomepage;
constexpr const wchar_t* kEnginePref = firefox_prefs::kDefaultEngineName;

// The user whose column a finding fills and, for the browsers found on the
// fly, which of them.
struct Where {
  // Shown as column 1 of the row and as the report's "User name" line.
  std::wstring userName;
  // Null for Firefox itself; otherwise it points into FirefoxScan::others, so it stays valid only
  // while that vector is left unchanged.
  const OtherFirefoxBrowser* other = nullptr;
};

// The state one phase shares across its sections; the BrowserScope base supplies cancellation, the
// user list, the whitelist and the report.
struct FirefoxScan : BrowserScope {
  const FirefoxFamily& browser;
  ResultList list;
  UserFolderFragments fragments;
  std::wstring executable;  // Firefox: located while section 1 walks the users
  // Filled by DiscoverOthers, and only for the family whose `others` flag is set; it stays empty
  // for Firefox.
  std::vector<OtherFirefoxBrowser> others;
  int profilesSeen = 0;  // by section 1

  // Joins the install folder and executable name with one backslash; the result serves both as the
  // row icon and as the program a Start Menu command must start.
  std::wstring OtherExecutable(const OtherFirefoxBrowser& other) const {
    return other.installFolder + L"\\" + other.executableName;
  }
};

// The Browser line is added only for the discovered browsers, so Firefox blocks carry just the
// user.
std::wstring UserLines(const Where& where) {
  std::wstring lines = L"\r\n\t\tUser name: " + where.userName;
  if (where.other) lines += L"\r\n\t\tBrowser: " + ReportField(where.other->displayName);
  return lines;
}

// "Startup homepage", or "Waterfox startup homepage" for a browser found on
// the fly.
std::wstring RowName(const wchar_t* firefoxName, const wchar_t* otherSuffix, const Where& where) {
  // For example, a discovered browser with display name "X" and suffix " startup homepage" gives
  // "X startup homepage".
  return where.other ? where.other->displayName + otherSuffix : std::wstring(firefoxName);
}

// Fills the fields every row shares and takes the icon from the row's own browser executable. It
// returns the list's answer, and callers write no report block when the row was not added.
bool AddBrowserRow(FirefoxScan& c, int group, const std::wstring& name, const Where& where,
                   const std::wstring& column2, bool checked, BrowserRow row) {
  row.group = group;
  row.name = name;
  row.user = where.userName;
  row.column2 = column2;
  row.checked = checked;
  row.iconFile = where.other ? c.OtherExecutable(*where.other) : c.executable;
  if (where.other) row.browser = where.other->displayName;
  return AddBrowserRow(c.list, row, c.browser.iconIndex);
}

// The profiles in account order (Firefox) or discovery order (the others);
// `existing` leaves out listed profiles whose folder is missing. Firefox
// looks for its executable for each user whose profiles.ini exists while
// none is known. Returns how many profiles were visited.
template <typename Visit>
int ForEachProfile(FirefoxScan& c, bool existing, Visit visit) {
  int seen = 0;
  // Visits every profile folder one profiles.ini lists, checking for cancellation and pumping
  // pending messages before each one.
  auto walk = [&](const std::wstring& profilesIni, const std::wstring& owner, const Where& where) {
    for (const std::wstring& profile : FirefoxProfileFolders(profilesIni, owner)) {
      if (c.Cancelled()) break;
      DispatchPendingMessages();
      // The startup and search sections pass true. The extension and reset sections pass false,
      // and their own file checks drop profiles whose files are absent.
      if (existing && !FolderExists(profile)) continue;
      // Only profiles actually handed to `visit` are counted, so the result can be smaller than
      // the number of listed profiles.
      ++seen;
      visit(where, profile);
    }
  };
  // Each discovered browser has its own profiles.ini under its data folder, and its owning user's
  // profile folder is passed as the owner path.
  if (c.browser.others) {
    for (const OtherFirefoxBrowser& other : c.others) {
      if (c.Cancelled()) break;
      const size_t owner = static_cast<size_t>(other.userIndex);
      // A negative userIndex becomes a huge value after the cast, so it is skipped here just like
      // an index past the end.
      if (owner >= c.Users().size()) continue;
      walk(other.dataFolder + L"\\profiles.ini", c.Users()[owner].profileFolder, Where{c.UserName(owner), &other});
    }
    return seen;
  }
  for (size_t i = 0; i < c.Users().size() && !c.Cancelled(); ++i) {
    const UserProfile& user = c.Users()[i];
    if (user.profileFolder.empty()) continue;
    // For example, a profile folder of "C:\Users\A" is joined with the roaming fragment and then
    // "\Mozilla\Firefox\profiles.ini".
    const std::wstring ini = user.profileFolder + c.fragments.roamingAppData + L"\\Mozilla\\Firefox\\profiles.ini";
    // The executable is looked up only until one is found: if the first user's lookup fails, the
    // next user with a profiles.ini tries again, and a found path is never replaced.
    if (c.executable.empty() && FileExists(ini))
      LocateFirefoxExecutable(user.profileFolder, c.fragments.roamingAppData, c.executable);
    walk(ini, user.profileFolder, Where{c.UserName(i), nullptr});
  }
  return seen;
}

// 1. Startup pages.
void ScanStartupPage(FirefoxScan& c, const Where& where, const std::wstring& profile) {
  const std::wstring prefs = profile + L"\\prefs.js";
  std::wstring value;
  // A missing prefs.js or a missing homepage preference yields no row.
  if (!ReadFirefoxPrefValue(prefs, kHomepagePref, value)) return;
  // The whitelist is matched against the raw preference value, the same text column 2 shows.
  if (IsKnownGoodFirefoxStartup(value) || c.Whitelisted(value, c.browser.startSection)) return;
  BrowserRow details;
  details.path = prefs;
  details.valueName = kHomepagePref;
  details.url = value;
  // The report block is written only when the row was really added.
  if (!AddBrowserRow(c, c.browser.startGroup, RowName(L"Startup homepage", L" startup homepage", where), where, value,
                     true, details))
    return;
  c.Report(L"\r\n\t\tStartup homepage: " + ReportField(value) + UserLines(where) + L"\r\n\t\tPath: " +
           ReportField(prefs) + ItemStateLine(true));
}

// 2a. The default engine a profile names.
void ScanDefaultEngine(FirefoxScan& c, const Where& where, const std::wstring& profile) {
  const std::wstring prefs = profile + L"\\prefs.js";
  std::wstring engine;
  // Same flow as the startup page, but for the preference naming the default engine.
  if (!ReadFirefoxPrefValue(prefs, kEnginePref, engine)) return;
  // Matched against the engine name as prefs.js holds it.
  if (IsKnownGoodFirefoxEngine(engine) || c.Whitelisted(engine, c.browser.searchSection)) return;
  BrowserRow details;
  details.path = prefs;
  details.valueName = kEnginePref;
  details.valueData = engine;
  if (!AddBrowserRow(c, c.browser.searchGroup,
                     RowName(L"Firefox default search provider", L" default search provider", where), where, engine,
                     true, details))
    return;
  c.Report(L"\r\n\t\tSearch provider: " + ReportField(engine) + UserLines(where) + L"\r\n\t\tPath: " +
           ReportField(prefs) + ItemStateLine(true));
}

// 2b. The engines of the profile's compressed search settings: the default
// one, and every other installed one, whose search address is not a known
// engine's. Firefox's own engines carry no address of their own there and
// are never judged.
void ScanSearchEngines(FirefoxScan& c, const Where& where, const std::wstring& profile) {
  const std::wstring file = profile + L"\\search.json.mozlz4";
  JsonDocument document;
  FirefoxSearchSettings settings;
  // An unreadable file or settings without an "engines" array yield nothing for this profile.
  if (!LoadFirefoxSearchFile(file, document) || !ReadFirefoxSearchSettings(document, settings)) return;
  // Can be null when the settings name no default or name one that is not listed.
  const FirefoxSearchEngine* chosen = DefaultFirefoxSearchEngine(settings);
  for (const FirefoxSearchEngine& engine : settings.engines) {
    if (c.Cancelled()) return;
    if (engine.appProvided || engine.searchUrl.empty() || IsKnownGoodUrl(engine.searchUrl, UrlTest::Search)) continue;
    // Compared by address, which works because `chosen` points into the same settings.engines
    // vector.
    const bool isDefault = &engine == chosen;
    // An engine with no "_name" is shown under its id.
    const std::wstring& name = engine.name.empty() ? engine.id : engine.name;
    // The whitelist holds what column 2 shows: the default's name, or the
    // installed engine's address (every engine shares the one file).
    const std::wstring column2 = isDefault ? name : engine.searchUrl;
    if (c.Whitelisted(column2, c.browser.searchSection)) continue;
    BrowserRow details;
    details.path = file;
    details.valueName = engine.id;
    details.valueData = engine.name;
    details.url = engine.searchUrl;
    const std::wstring rowName =
        isDefault ? RowName(L"Firefox default search provider", L" default search provider", where) : name;
    // Only the default engine's row starts checked; other installed engines are offered unchecked.
    if (!AddBrowserRow(c, c.browser.searchGroup, rowName, where, column2, isDefault, details)) continue;
    c.Report((isDefault ? L"\r\n\t\tSearch provider: " : L"\r\n\t\tPlugin name: ") + ReportField(name) +
             UserLines(where) + L"\r\n\t\tPath: " + ReportField(file) + ItemStateLine(isDefault));
  }
}

// 2c. Search plug-in files in a folder of the installed browser.
void ScanPluginFolder(FirefoxScan& c, const std::wstring& folder, const OtherFirefoxBrowser* other) {
  FindFiles files(folder + L"\\*.xml");
  while (!c.Cancelled() && files.Next()) {
    const std::wstring fileName = files.Name();
    if (files.IsFolder() || !EndsWithNoCase(fileName, L".xml") || IsBuiltInFirefoxPlugin(fileName)) continue;
    const std::wstring path = folder + L"\\" + fileName;
    std::wstring name;
    if (!ReadSearchPlugin(path, name)) continue;
    name = Trim(name);
    // Safe because the name already ends in ".xml"; for example "engine.xml" becomes "engine".
    if (name.empty()) name = fileName.substr(0, fileName.size() - 4);
    // The discovered browsers' install folder itself is scanned, and an XML file with this name
    // there is skipped.
    if (other && EqualsNoCase(name, L"firefox.VisualElementsManifest")) continue;
    // Plug-in rows are whitelisted by their full file path, which is also their column 2.
    if (c.Whitelisted(path, c.browser.searchSection)) continue;
    const Where where{kAllUsers, other};
    BrowserRow details;
    details.path = path;
    if (!AddBrowserRow(c, c.browser.searchGroup, name, where, path, false, details)) continue;
    c.Report(L"\r\n\t\tPlugin name: " + ReportField(name) + UserLines(where) + L"\r\n\t\tPath: " + ReportField(path) +
             ItemStateLine(false));
  }
}

void ScanPlugins(FirefoxScan& c) {
  if (!c.browser.others) {
    // Firefox's plug-in folder is looked for under both Program Files roots, and an empty root
    // fragment is skipped.
    for (const std::wstring* root : {&c.fragments.programFiles, &c.fragments.programFilesX86}) {
      if (c.Cancelled()) return;
      if (!root->empty()) ScanPluginFolder(c, *root + L"\\Mozilla Firefox\\browser\\searchplugins", nullptr);
    }
    return;
  }
  // Several discovered entries, for example one per user, can share an install folder; each folder
  // is scanned only once, compared without regard to case.
  std::vector<std::wstring> done;
  for (const OtherFirefoxBrowser& other : c.others) {
    if (c.Cancelled()) return;
    bool seen = false;
    for (const std::wstring& folder : done) seen = seen || EqualsNoCase(folder, other.installFolder);
    if (seen) continue;
    done.push_back(other.installFolder);
    ScanPluginFolder(c, other.installFolder, &other);
  }
}

// 3. Extensions.
void ScanExtensions(FirefoxScan& c, const Where& where, const std::wstring& profile) {
  const std::wstring file = profile + L"\\extensions.json";
  // The document is loaded only when the file exists; profiles without extensions.json yield
  // nothing.
  if (!FileExists(file)) return;
  JsonDocument document;
  document.Load(file, JsonReadMode::Utf8);
  for (const FirefoxAddon& addon : ReadFirefoxAddons(document)) {
    if (c.Cancelled()) return;
    if (IsBuiltInFirefoxAddon(addon)) continue;
    if (c.browser.others && (addon.name == L"FileLink for WeTransfer" || addon.path == L"null")) continue;
    // The definitions list add-ons by id; a name that matches one counts too.
    const std::wstring& definitions = c.definitionsKey;
    // An add-on is dropped when the definitions know either its id or its name, or when its name
    // is whitelisted.
    if (IsKnownGoodExtension(definitions, c.browser.knownGoodKey, addon.id) ||
        IsKnownGoodExtension(definitions, c.browser.knownGoodKey, addon.name) ||
        c.Whitelisted(addon.name, c.browser.extensionSection))
      continue;
    BrowserRow details;
    details.jsonPath = file;
    details.key = firefox_prefs::kAddons;
    details.valueName = addon.id;
    details.extensionPath = addon.path;
    // The path comes from a file anyone running as the user can write: only
    // a file or folder inside the profile's own add-on folder is ever
    // offered for deletion.
    const std::wstring local = WithBackslashes(addon.path);
    // When the path falls outside the profile's extensions folder, details.path stays empty and
    // the row carries no deletable path.
    if (IsSafeBrowserFolder(local, profile + L"\\extensions", {})) details.path = local;
    if (!AddBrowserRow(c, c.browser.extensionGroup, addon.name, where, addon.path, true, details)) continue;
    c.Report(L"\r\n\t\tExtension name: " + ReportField(addon.name) + UserLines(where) + L"\r\n\t\tPath: " +
             ReportField(addon.path) + ItemStateLine(true));
  }
}

// Starts from the context every browser shares for this list and group, then sets the executable,
// browser name and user for one call.
BrowserShortcutContext ShortcutContext(FirefoxScan& c, const std::wstring& executable, const std::wstring& browserName,
                                       const std::wstring& userName) {
  BrowserShortcutContext context = ShortcutContextOf(c, c.list, c.browser.shortcutGroup, c.browser.shortcutSection,
                                                    c.browser.iconIndex);
  context.executable = executable;
  context.browserName = browserName;
  context.userName = userName;
  return context;
}

// 4a. Shortcut files on the desktops and in the Start menus.
void ScanShortcutFiles(FirefoxScan& c) {
  if (!c.browser.others) {
    for (size_t i = 0; i < c.Users().size() && !c.Cancelled(); ++i) {
      const UserProfile& user = c.Users()[i];
      std::wstring executable;
      // Profile folders shorter than three characters are skipped. So are users whose own Firefox
      // executable cannot be located, and they get no shortcut scan at all.
      if (user.profileFolder.size() < 3 ||
          !LocateFirefoxExecutable(user.profileFolder, c.fragments.roamingAppData, executable))
        continue;
      ScanUserBrowserShortcuts(ShortcutContext(c, executable, c.browser.browserName, c.UserName(i)), user.profileFolder,
                               c.fragments);
    }
    // The all-users shortcuts are scanned once, against the executable found during the profile
    // walk, and only when one was found.
    if (!c.executable.empty() && !c.Cancelled())
      ScanCommonBrowserShortcuts(ShortcutContext(c, c.executable, c.browser.browserName, kAllUsers), c.fragments);
    return;
  }
  // Each install folder is handled once, as in ScanPlugins; a browser whose owner index is out of
  // range is neither scanned nor recorded in `done`.
  std::vector<std::wstring> done;
  for (const OtherFirefoxBrowser& other : c.others) {
    if (c.Cancelled()) return;
    const size_t owner = static_cast<size_t>(other.userIndex);
    bool seen = false;
    for (const std::wstring& folder : done) seen = seen || EqualsNoCase(folder, other.installFolder);
    if (seen || owner >= c.Users().size()) continue;
    done.push_back(other.installFolder);
    const UserProfile& user = c.Users()[owner];
    const std::wstring executable = c.OtherExecutable(other);
    ScanUserBrowserShortcuts(ShortcutContext(c, executable, other.displayName, c.UserName(owner)), user.profileFolder,
                             c.fragments);
    // The all-users shortcuts are scanned again for each distinct install folder, but only when
    // the owning user has a Start menu programs folder.
    if (!c.Cancelled() && FolderExists(user.profileFolder + c.fragments.programs))
      ScanCommonBrowserShortcuts(ShortcutContext(c, executable, other.displayName, kAllUsers), c.fragments);
  }
}

void AddStartMenuInternetRow(FirefoxScan& c, const std::wstring& key, const std::wstring& executable,
                             const std::wstring& argument, const Where& where) {
  // Whitelisted by the argument, which is what column 2 shows.
  if (c.Whitelisted(argument, c.browser.shortcutSection)) return;
  BrowserRow details;
  details.key = key;
  // Path holds the executable the command starts, not the command key.
  details.path = executable;
  details.valueData = argument;
  if (!AddBrowserRow(c, c.browser.shortcutGroup, L"Start Menu Internet shortcut", where, argument, true, details))
    return;
  c.Report(L"\r\n\t\tStart Menu Internet shortcut argument: " + ReportField(argument) + UserLines(where) +
           ItemStateLine(true));
}

// The "StartMenuInternet" keys of one root: every eligible client's
// command is read and compared with `executable`.
void ScanStartMenuRoot(FirefoxScan& c, const std::wstring& clientsKey, const std::wstring& executable,
                       const std::wstring& profileFolder, const Where& where) {
  RegKey clients = OpenKey(clientsKey, kRegRead);
  // A key the two machine views share is read once, in the 64-bit view.
  if (!clients || !HasOwnKeyInView(clientsKey)) return;
  for (const std::wstring& client : SubKeyNames(clients)) {
    if (c.Cancelled()) return;
    if (!where.other && !StartsWithNoCase(client, L"Firefox")) continue;
    const std::wstring key = clientsKey + L"\\" + client + L"\\shell\\open\\command";
    std::wstring command;
    if (!ReadStringAt(key, L"", command)) continue;
    // For the discovered browsers, the command passes through WithProfileFolder with the owner's
    // profile folder before it is matched against the executable.
    if (where.other) command = WithProfileFolder(command, profileFolder);
    std::wstring argument;
    // Skips commands that do not start `executable` or from which no argument can be taken.
    if (!FirefoxArgumentAfterProgram(command, executable, argument)) continue;
    // Firefox needs an argument of at least three characters, the other browsers at least one. For
    // example, a two-character argument is reported only for a discovered browser.
    if (argument.size() < (where.other ? 1u : 3u)) continue;
    AddStartMenuInternetRow(c, key, executable, argument, where);
  }
}

// 4b. The command Windows' default-programs settings start the browser with.
void ScanStartMenuInternet(FirefoxScan& c) {
  if (!c.browser.others) {
    // Without an executable found during the profile walk, no command can be matched, so Firefox
    // skips this scan.
    if (c.executable.empty()) return;
    for (size_t i = 0; i < c.Users().size() && !c.Cancelled(); ++i)
      ScanStartMenuRoot(c, c.Users()[i].RegistryRoot() + L"\\Software\\Clients\\StartMenuInternet", c.executable, {},
                        Where{c.UserName(i), nullptr});
    // Both machine views are tried; ScanStartMenuRoot returns early for a key both views share, so
    // such a key is read only once.
    for (const wchar_t* root : {L"HKLM64", L"HKLM32"})
      if (!c.Cancelled())
        ScanStartMenuRoot(c, std::wstring(root) + L"\\SOFTWARE\\Clients\\StartMenuInternet", c.executable, {},
                          Where{kAllUsers, nullptr});
    return;
  }
  for (const OtherFirefoxBrowser& other : c.others) {
    const size_t owner = static_cast<size_t>(other.userIndex);
    if (c.Cancelled() || owner >= c.Users().size()) continue;
    const UserProfile& user = c.Users()[owner];
    const std::wstring executable = c.OtherExecutable(other);
    // Each discovered browser checks its owner's registry root, then both machine views under
    // "(All users)".
    ScanStartMenuRoot(c, user.RegistryRoot() + L"\\Software\\Clients\\StartMenuInternet", executable,
                      user.profileFolder, Where{c.UserName(owner), &other});
    for (const wchar_t* root : {L"HKLM64", L"HKLM32"})
      if (!c.Cancelled())
        ScanStartMenuRoot(c, std::wstring(root) + L"\\Software\\Clients\\StartMenuInternet", executable,
                          user.profileFolder, Where{kAllUsers, &other});
  }
}

// 5. Reset options: the profile's files and folders a reset replaces.
void ScanResetOptions(FirefoxScan& c, const Where& where, const std::wstring& profile) {
  // A reset target counts whether it is a file or a folder.
  auto exists = [](const std::wstring& path) { return FileExists(path) || FolderExists(path); };
  // Returns `first` when it exists or when no fallback is given; otherwise it returns the fallback
  // even if that is missing too, and the loop then drops it. For example, a profile without an
  // "extensions" folder gets "\extensions.json".
  auto pick = [&](const wchar_t* first, const wchar_t* fallback) {
    const std::wstring path = profile + first;
    return exists(path) || !fallback ? path : profile + fallback;
  };
  const struct {
    const wchar_t* option;
    std::wstring path;
  } options[] = {
      {L" Ad-ons", profile + L"\\addons.json"},
      {L" Extensions", pick(L"\\extensions", L"\\extensions.json")},
      {L" User Search Providers", pick(L"\\search.json", L"\\searchplugins")},
      {L" Settings", profile + L"\\prefs.js"},
      {L" User Preferences", profile + L"\\user.js"},
  };
  for (const auto& option : options) {
    if (c.Cancelled()) return;
    if (!exists(option.path)) continue;
    // For example, "Reset " + "Firefox" + " Settings" gives "Reset Firefox Settings".
    const std::wstring name = L"Reset " + (where.other ? where.other->displayName : std::wstring(L"Firefox")) +
                              option.option;
    // Reset rows are whitelisted by their option name, not by the path.
    if (c.Whitelisted(name, c.browser.resetSection)) continue;
    BrowserRow details;
    details.path = option.path;
    // All reset rows start unchecked.
    if (!AddBrowserRow(c, c.browser.resetGroup, name, where, option.path, false, details)) continue;
    c.Report(L"\r\n\t\tOption name: " + ReportField(name) + L"\r\n\t\tUser name: " + where.userName +
             L"\r\n\t\tPath: " + ReportField(option.path) + ItemStateLine(false));
  }
}

// 1, the first section: the profiles are counted while it walks them.
void ScanStartupSection(FirefoxScan& c) {
  // Only this section stores the count, which Found later reads; the other sections ignore the
  // value ForEachProfile returns.
  c.profilesSeen = ForEachProfile(c, true, [&](const Where& where, const std::wstring& profile) {
    ScanStartupPage(c, where, profile);
  });
}

void ScanSearchSection(FirefoxScan& c) {
  ForEachProfile(c, true, [&](const Where& where, const std::wstring& profile) {
    ScanDefaultEngine(c, where, profile);
    ScanSearchEngines(c, where, profile);
  });
  // Plug-in folders belong to an install rather than a profile, so they are scanned once after the
  // profile walk.
  if (!c.Cancelled()) ScanPlugins(c);
}

void ScanExtensionSection(FirefoxScan& c) {
  ForEachProfile(c, false, [&](const Where& where, const std::wstring& profile) { ScanExtensions(c, where, profile); });
}

void ScanShortcutSection(FirefoxScan& c) {
  ScanShortcutFiles(c);
  // The Start Menu command scan follows the shortcut files and is skipped once the scan is
  // cancelled.
  if (!c.Cancelled()) ScanStartMenuInternet(c);
}

void ScanResetSection(FirefoxScan& c) {
  ForEachProfile(c, false, [&](const Where& where, const std::wstring& profile) { ScanResetOptions(c, where, profile); });
}

// Fills c.others and tells the phase whether any Firefox-based browser was found.
bool DiscoverOthers(FirefoxScan& c) {
  DiscoverOtherFirefoxBrowsers(c.Users(), c.fragments, c.others);
  return !c.others.empty();
}

// Firefox counts as not installed without a profile or executable.
bool Found(const FirefoxScan& c) { return c.browser.others || c.profilesSeen > 0 || !c.executable.empty(); }

void ScanFirefoxFamily(const BrowserScope& scope, const FirefoxFamily& family) {
  // The aggregate initialises fields in declaration order: the scope base, the family, the tab's
  // list, the folder fragments, then an empty executable and an empty `others`; profilesSeen keeps
  // its default of zero.
  FirefoxScan c{scope, family, TabList(scope.results, kBrowsersTab), ComputeUserFolderFragments(), {}, {}};
  // The order here is the order the sections run; the startup section comes first, so the later
  // sections can rely on its profile walk.
  const BrowserSection<FirefoxScan> sections[] = {
      {family.startHeader, ScanStartupSection},     {family.searchHeader, ScanSearchSection},
      {family.extensionHeader, ScanExtensionSection}, {family.shortcutHeader, ScanShortcutSection},
      {family.resetHeader, ScanResetSection},
  };
  // Discovery is hooked in only for the family with `others` set; Firefox has no discovery step.
  RunBrowserPhase(c, {.status = family.status,
                      .title = family.title,
                      .sections = sections,
                      .firstSectionAlways = true,
                      .discover = family.others ? DiscoverOthers : nullptr,
                      .found = Found,
                      .none = family.noProfiles});
}

}  // namespace

// Both entry points share one scan and differ only in the family descriptor they pass.
void ScanFirefox(const BrowserScope& scope) { ScanFirefoxFamily(scope, kFirefoxFamily); }
void ScanOtherFirefox(const BrowserScope& scope) { ScanFirefoxFamily(scope, kOtherFirefoxFamily); }

}  // namespace tavrin
