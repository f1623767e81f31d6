#include "browsers/chromium_scan.h"

#include <windows.h>

#include <string>
#include <vector>

#include "browsers/browser_folder_guard.h"
#include "browsers/browser_phase.h"
#include "browsers/browser_row.h"
#include "browsers/browser_shortcuts.h"
#include "browsers/browser_verdicts.h"
#include "browsers/chromium_family.h"
#include "browsers/chromium_extension_state.h"
#include "browsers/chromium_policy_extensions.h"
#include "browsers/chromium_profiles.h"
#include "browsers/hijack_values.h"
#include "browsers/known_good.h"
#include "browsers/other_browsers.h"
#include "browsers/user_folder_fragments.h"
#include "inventory/autostart_entries.h"
#include "platform/file_system.h"
#include "platform/json_document.h"
#include "platform/message_pump.h"
#include "platform/registry.h"
#include "platform/strings.h"
#include "results/result_tabs.h"

namespace tavrin {

namespace {

constexpr wchar_t kAllUsers[] = L"(All users)";
constexpr const wchar_t* kHomePagePath = chromium_prefs::kHomePage;
constexpr const wchar_t* kStartupUrlsPath = chromium_prefs::kStartupUrls;
constexpr const wchar_t* kSearchProviderPath = chromium_prefs::kSearchProviderData;
constexpr const wchar_t* kExtensionsPath = chromium_prefs::kExtensionSettings;
// Chromium keeps the protected settings in "Secure Preferences" on Windows
// and in "Preferences" (with their MACs beside them) elsewhere and in older
// versions; a hijacker writes wherever the browser reads, so both count.
constexpr const wchar_t* kPreferenceFiles[] = {L"Secure Preferences", L"Preferences"};

// Where a profile or a finding belongs: the user whose column it fills and,
// for the browsers found on the fly, which of them.
struct Where {
  std::wstring userName;
  const OtherChromiumBrowser* other = nullptr;
};

struct ChromiumScan : BrowserScope {
  const ChromiumFamily& browser;
  ResultList list;
  UserFolderFragments fragments;
  std::wstring executable;  // Chrome and Edge: located while section 1 walks the users
  std::vector<OtherChromiumBrowser> others;
  int profilesSeen = 0;  // by section 1
};

// The user line, and for the browsers found on the fly the browser line
// after it.
std::wstring UserLines(const Where& where) {
  std::wstring lines = L"\r\n\t\tUser name: " + where.userName;
  if (where.other) lines += L"\r\n\t\tBrowser: " + ReportField(where.other->displayName);
  return lines;
}

// "Home page", or "Home page (Vivaldi)" for a browser found on the fly.
std::wstring RowName(const wchar_t* name, const Where& where) {
  return where.other ? std::wstring(name) + L" (" + where.other->displayName + L")" : std::wstring(name);
}

bool AddBrowserRow(ChromiumScan& c, int group, const std::wstring& name, const Where& where,
                   const std::wstring& column2, bool checked, BrowserRow row) {
  row.group = group;
  row.name = name;
  row.user = where.userName;
  row.column2 = column2;
  row.checked = checked;
  row.iconFile = where.other ? where.other->executablePath : c.executable;
  if (where.other) row.browser = where.other->displayName;
  return AddBrowserRow(c.list, row, c.browser.iconIndex);
}

// One row for a URL of a preference file. The JSON path and the URL
// itself are filed, so that a repair removes exactly this entry even from
// a list that holds others.
void AddPreferenceUrl(ChromiumScan& c, int group, const wchar_t* name, const wchar_t* label, const wchar_t* jsonPath,
                      const std::wstring& url, const Where& where, const std::wstring& file) {
  BrowserRow details;
  details.key = jsonPath;
  details.jsonPath = jsonPath;
  details.path = file;
  details.url = url;
  if (!AddBrowserRow(c, group, RowName(name, where), where, url, true, details)) return;
  c.Report(label + ReportField(url) + UserLines(where) + L"\r\n\t\tInfo: " + ReportField(file) + ItemStateLine(true));
}

bool SkippedStartPage(const ChromiumScan& c, const std::wstring& url, UrlTest test) {
  return IsKnownGoodUrl(url, test) || c.Whitelisted(url, c.browser.startSection);
}

// Chrome and Edge: the profiles of each user in account order, `locate`
// looking for the executable while none is known yet. The others: the
// profiles of each discovered browser in discovery order. Returns how many
// profiles were seen.
template <typename Visit>
int ForEachProfile(ChromiumScan& c, bool locate, Visit visit) {
  int seen = 0;
  auto walk = [&](const std::wstring& userDataFolder, bool opera, const Where& where) {
    for (const std::wstring& profile : ChromiumProfileFolders(userDataFolder, opera)) {
      if (c.Cancelled()) break;
      DispatchPendingMessages();
      ++seen;
      visit(where, profile);
    }
  };
  if (c.browser.others) {
    for (const OtherChromiumBrowser& other : c.others) {
      if (c.Cancelled()) break;
      walk(other.userDataFolder, other.displayName == kOperaDisplayName,
           Where{c.UserName(static_cast<size_t>(other.userIndex)), &other});
    }
    return seen;
  }
  for (size_t i = 0; i < c.Users().size() && !c.Cancelled(); ++i) {
    const UserProfile& user = c.Users()[i];
    if (user.profileFolder.empty()) continue;
    if (locate && c.executable.empty())
      LocateChromiumExecutable(user.profileFolder, c.fragments.localAppData, c.browser.isEdge, c.executable);
    walk(user.profileFolder + c.fragments.localAppData + c.browser.userDataTail, false, Where{c.UserName(i), nullptr});
  }
  return seen;
}

template <typename Visit>
void ForEachPreferenceFile(ChromiumScan& c, const std::wstring& profile, Visit visit) {
  for (const wchar_t* name : kPreferenceFiles) {
    if (c.Cancelled()) return;
    const std::wstring file = profile + L"\\" + name;
    if (!FileExists(file)) continue;
    JsonDocument document;
    document.Load(file, JsonReadMode::Utf8);
    visit(document, file);
  }
}

// 1. Home and startup pages.
void ScanStartPages(ChromiumScan& c, const JsonDocument& document, const std::wstring& file, const Where& where) {
  std::wstring url;
  if (ReadChromiumUrl(document, kHomePagePath, url) && !SkippedStartPage(c, url, UrlTest::StartPage))
    AddPreferenceUrl(c, c.browser.startGroup, L"Home page", c.browser.homeLabel, kHomePagePath, url, where, file);

  for (const std::wstring& startupUrl : ReadChromiumStartupUrls(document)) {
    if (c.Cancelled()) return;
    if (SkippedStartPage(c, startupUrl, c.browser.startupTest)) continue;
    AddPreferenceUrl(c, c.browser.startGroup, L"Startup page", c.browser.startupLabel, kStartupUrlsPath, startupUrl,
                     where, file);
  }
}

// 2. Search providers.
void ScanSearchProvider(ChromiumScan& c, const JsonDocument& document, const std::wstring& file,
                        const Where& where) {
  std::wstring url;
  if (!ReadChromiumUrl(document, chromium_prefs::kSearchUrl, url)) return;
  if (IsKnownGoodUrl(url, UrlTest::Search) || c.Whitelisted(url, c.browser.searchSection)) return;
  AddPreferenceUrl(c, c.browser.searchGroup, L"Default search provider", c.browser.searchLabel, kSearchProviderPath,
                   url, where, file);
}

// Roots of the registry locations: each user's hive, then both machine views.
std::vector<std::wstring> RegistryRoots(const ChromiumScan& c) {
  std::vector<std::wstring> roots;
  for (const UserProfile& user : c.Users()) roots.push_back(user.RegistryRoot());
  roots.push_back(L"HKLM64");
  roots.push_back(L"HKLM32");
  return roots;
}

// The browser's policy key below a registry root: the family's own, or the
// one a browser found on the fly names.
std::wstring PolicyKeyOf(const ChromiumScan& c, const std::wstring& root, const OtherChromiumBrowser* other) {
  return root + L"\\" + kBrowserPoliciesKey + L"\\" + (other ? other->policyKeyName : std::wstring(c.browser.policyKey));
}

// The browser's policy keys (below every root) that force the extension,
// joined by "|" (a character no key name of theirs holds); empty when none.
std::wstring ForcingPolicyKeys(const ChromiumScan& c, const Where& where, const std::wstring& id) {
  if (where.other && where.other->policyKeyName.empty()) return {};
  std::wstring keys;
  for (const std::wstring& root : RegistryRoots(c)) {
    const std::wstring key = PolicyKeyOf(c, root, where.other);
    if (!PolicyKeyForcesExtension(key, id)) continue;
    if (!keys.empty()) keys += L"|";
    keys += key;
  }
  return keys;
}

// The name an extension shows: from the copy of its manifest the
// preferences keep, or, for an unpacked extension (the browser keeps no
// copy of those), from the manifest in its own folder.
bool ExtensionName(const JsonDocument& document, const JsonNode& extension, const std::wstring& folder,
                   std::wstring& name) {
  JsonNode manifest;
  if (document.GetMember(&extension, L"manifest", manifest))
    return manifest.kind == JsonKind::Object &&
           document.GetMemberString(&manifest, L"name", name) == JsonKind::String && !name.empty();
  JsonDocument own;
  return own.Load(folder + L"\\manifest.json", JsonReadMode::Utf8) &&
         own.GetString(L"name", name) == JsonKind::String && !name.empty();
}

// 3. Extensions. Each member is walked as a node of its own: an id is text
// of the file and is never spliced into a path.
void ScanExtensions(ChromiumScan& c, const JsonDocument& document, const std::wstring& file,
                    const std::wstring& profile, const Where& where) {
  JsonNode settings;
  if (!document.FindNode(kExtensionsPath, settings) || settings.kind != JsonKind::Object) return;
  const std::wstring& definitions = c.definitionsKey;
  MemberCursor member{};
  std::wstring id, name, folder;
  while (!c.Cancelled() && document.NextMember(member, &settings)) {
    if (member.kind != JsonKind::Object || !document.KeyOf(member, id) || id.empty()) continue;
    if (IsKnownGoodExtension(definitions, c.browser.knownGoodKey, id)) continue;
    const JsonNode extension = document.NodeOf(member);
    if (document.GetMemberString(&extension, L"path", folder) != JsonKind::String || folder.empty()) continue;
    if (folder.find(L":\\") == std::wstring::npos) folder = profile + L"\\Extensions\\" + folder;
    // Shown and judged where it really is: ".." steps in a planted path
    // would otherwise hide where the folder lies.
    folder = CanonicalFilePath(folder);
    if (folder.empty() || !FolderExists(folder)) continue;
    if (!ExtensionName(document, extension, folder, name)) continue;
    if (IsKnownGoodExtension(definitions, c.browser.knownGoodKey, name) || c.Whitelisted(name, c.browser.extensionSection))
      continue;

    const std::wstring jsonPath = std::wstring(kExtensionsPath) + L"->" + id;
    BrowserRow details;
    details.key = jsonPath;
    details.jsonPath = jsonPath;
    details.path = file;
    // Whether the browser runs it and how it came: a disabled extension is
    // still offered (it can be turned on again), and one a policy forces is
    // the policy's hijack; its removal releases the policy entries filed
    // here first and fails while anything still forces it.
    const ChromiumExtensionState state = ReadChromiumExtensionState(document, extension);
    const std::wstring policyKeys = ForcingPolicyKeys(c, where, id);
    const std::wstring location =
        policyKeys.empty() ? InstallLocationText(state.location) : InstallLocationText(int(ChromiumInstallLocation::ExternalPolicy));
    details.extensionState = ExtensionStateText(state);
    details.installLocation = location;
    details.policyKeys = policyKeys;
    // The removal deletes the folder it is given. Only the browser's own
    // copy of an extension is its to delete: an unpacked extension loaded
    // from anywhere else (a developer's folder, the browser's resources,
    // "..\..\Windows" in a planted file) is removed from the settings alone.
    if (IsSafeBrowserFolder(folder, profile + L"\\Extensions", {})) details.extensionPath = folder;
    if (!AddBrowserRow(c, c.browser.extensionGroup, name, where, folder, true, details)) continue;
    c.Report(c.browser.extensionLabel + ReportField(name) + L" (" + ReportField(id) + L")" + UserLines(where) +
             L"\r\n\t\tPath: " + ReportField(folder) + ItemStateLine(true));
  }
}

void AddStartMenuInternetRow(ChromiumScan& c, const std::wstring& key, const std::wstring& argument, const Where& where) {
  if (argument.empty() || c.Whitelisted(argument, c.browser.shortcutSection)) return;
  BrowserRow details;
  details.key = key;
  if (!AddBrowserRow(c, c.browser.shortcutGroup, L"Start Menu Internet shortcut", where, argument, true, details))
    return;
  c.Report(L"\r\n\t\tStart Menu Internet shortcut argument: " + ReportField(argument) + UserLines(where) +
           ItemStateLine(true));
}

// 4b. The command Windows' default-programs settings start the browser
// with. Only what follows the program is an argument: the program path
// itself is never matched or removed.
void ScanStartMenuInternet(ChromiumScan& c) {
  const std::vector<std::wstring> roots = RegistryRoots(c);
  for (size_t i = 0; i < roots.size() && !c.Cancelled(); ++i) {
    if (!c.browser.others) {
      const std::wstring key = roots[i] + c.browser.startMenuKey;
      std::wstring command;
      if (!ReadStringAt(key, L"", command)) continue;
      std::wstring argument;
      if (!ArgumentAfterProgramTail(command, c.browser.executableTail, argument)) continue;
      AddStartMenuInternetRow(c, key, argument, Where{c.UserName(i), nullptr});
      continue;
    }
    RegKey clients = OpenKey(roots[i] + c.browser.startMenuKey, kRegRead);
    if (!clients) continue;
    for (const std::wstring& client : SubKeyNames(clients)) {
      if (c.Cancelled()) break;
      const std::wstring key = roots[i] + c.browser.startMenuKey + L"\\" + client + L"\\shell\\open\\command";
      std::wstring stored;
      if (!ReadStringAt(key, L"", stored)) continue;
      for (const OtherChromiumBrowser& other : c.others) {
        if (other.executablePath.size() < 5) continue;
        const size_t owner = static_cast<size_t>(other.userIndex);
        const std::wstring command =
            owner < c.Users().size() ? WithProfileFolder(stored, c.Users()[owner].profileFolder) : stored;
        std::wstring argument;
        if (!ArgumentAfterProgram(command, other.executablePath, argument)) continue;
        AddStartMenuInternetRow(c, key, argument, Where{c.UserName(i), &other});
      }
    }
  }
}

BrowserShortcutContext ShortcutContext(ChromiumScan& c, const std::wstring& executable, const std::wstring& browserName,
                                       const std::wstring& userName) {
  BrowserShortcutContext context = ShortcutContextOf(c, c.list, c.browser.shortcutGroup, c.browser.shortcutSection,
                                                    c.browser.iconIndex);
  context.executable = executable;
  context.browserName = browserName;
  context.userName = userName;
  return context;
}

std::wstring ParentFolder(const std::wstring& folder) {
  const size_t slash = folder.find_last_of(L'\\');
  return slash == std::wstring::npos ? std::wstring() : folder.substr(0, slash);
}

void ScanUserShortcuts(ChromiumScan& c, const UserProfile& user, const BrowserShortcutContext& context) {
  const std::wstring desktop = user.profileFolder + c.fragments.desktop;
  if (FolderExists(desktop)) ScanBrowserShortcuts(context, desktop);
  const std::wstring programs = user.profileFolder + c.fragments.programs;
  if (!c.Cancelled() && FolderExists(programs)) ScanBrowserShortcuts(context, ParentFolder(programs));
}

void ScanCommonShortcuts(ChromiumScan& c, const BrowserShortcutContext& context) {
  if (FolderExists(c.fragments.commonDesktop)) ScanBrowserShortcuts(context, c.fragments.commonDesktop);
  if (!c.Cancelled() && FolderExists(c.fragments.commonPrograms))
    ScanBrowserShortcuts(context, ParentFolder(c.fragments.commonPrograms));
}

// 4a. Shortcut files on the desktops and in the Start menus.
void ScanShortcutFiles(ChromiumScan& c) {
  if (c.browser.others) {
    std::vector<std::wstring> commonDone;
    for (const OtherChromiumBrowser& other : c.others) {
      if (c.Cancelled()) return;
      const size_t owner = static_cast<size_t>(other.userIndex);
      if (other.executablePath.size() < 5 || owner >= c.Users().size()) continue;
      ScanUserShortcuts(c, c.Users()[owner],
                        ShortcutContext(c, other.executablePath, other.displayName, c.UserName(owner)));
      bool done = false;
      for (const std::wstring& path : commonDone) done = done || EqualsNoCase(path, other.executablePath);
      if (done || c.Cancelled()) continue;
      commonDone.push_back(other.executablePath);
      ScanCommonShortcuts(c, ShortcutContext(c, other.executablePath, other.displayName, kAllUsers));
    }
    return;
  }
  for (size_t i = 0; i < c.Users().size() && !c.Cancelled(); ++i) {
    const UserProfile& user = c.Users()[i];
    if (user.profileFolder.size() < 3) continue;
    std::wstring executable;
    if (!LocateChromiumExecutable(user.profileFolder, c.fragments.localAppData, c.browser.isEdge, executable)) continue;
    ScanUserShortcuts(c, user, ShortcutContext(c, executable, c.browser.browserName, c.UserName(i)));
  }
  if (c.executable.empty() || c.Cancelled()) return;
  ScanCommonShortcuts(c, ShortcutContext(c, c.executable, c.browser.browserName, kAllUsers));
}

void AddPolicyRow(ChromiumScan& c, const std::wstring& name, const wchar_t* label, const std::wstring& key,
                  const std::wstring& valueName, const std::wstring& url, const Where& where) {
  BrowserRow details;
  details.key = key;
  details.valueName = valueName;
  details.valueData = url;
  if (!AddBrowserRow(c, c.browser.policyGroup, name, where, url, true, details)) return;
  c.Report(label + ReportField(url) + UserLines(where) + ItemStateLine(true));
}

void ScanPolicyKey(ChromiumScan& c, const std::wstring& key, const Where& where) {
  RegKey policies = OpenKey(key, kRegRead);
  if (!policies) return;
  std::wstring url;
  DWORD number = 0;
  const bool newTabPage = ReadDword(policies, L"HomepageIsNewTabPage", number) && number != 0;
  if (!newTabPage && ReadString(policies, L"HomepageLocation", url) && !Trim(url).empty() &&
      !IsKnownGoodUrl(url, UrlTest::Policy) && !c.Whitelisted(url, c.browser.policySection))
    AddPolicyRow(c, L"HomepageLocation", c.browser.homepagePolicyLabel, key, L"HomepageLocation", url, where);

  std::wstring provider;
  const bool searchDisabled = ReadDword(policies, L"DefaultSearchProviderEnabled", number) && number == 0;
  if (!searchDisabled && ReadString(policies, L"DefaultSearchProviderSearchURL", url) && !Trim(url).empty() &&
      !IsKnownGoodUrl(url, UrlTest::Policy) && !c.Whitelisted(url, c.browser.policySection) &&
      ReadString(policies, L"DefaultSearchProviderName", provider) && !provider.empty())
    AddPolicyRow(c, provider + L" (search provider)", c.browser.searchPolicyLabel, key,
                 L"DefaultSearchProviderSearchURL", url, where);

  if (!ReadDword(policies, L"RestoreOnStartup", number) || number != 4) return;
  RegKey urls = OpenSubKey(policies, L"RestoreOnStartupURLs", kRegRead);
  if (!urls) return;
  std::wstring valueName;
  DWORD type = 0, length = 0;
  for (DWORD index = 0; !c.Cancelled() && EnumValue(urls, index, valueName, type, length); ++index) {
    if (type != REG_SZ && type != REG_EXPAND_SZ) continue;
    if (!ReadString(urls, valueName.c_str(), url) || url.empty()) continue;
    if (c.browser.others && c.Whitelisted(url, c.browser.policySection)) continue;
    // The repair finds the value in the "\RestoreOnStartupURLs" subkey of
    // the policy key it is given.
    AddPolicyRow(c, L"RestoreOnStartupURLs", c.browser.startupPolicyLabel, key, valueName, url, where);
  }
}

// The policy keys of one root: the browser's own, or one per discovered
// browser (a key shared by two of them examined once). `visit` gets the
// key and the browser it was taken for.
template <typename Visit>
void ForEachPolicyKey(ChromiumScan& c, const std::wstring& root, Visit visit) {
  if (!c.browser.others) {
    visit(PolicyKeyOf(c, root, nullptr), nullptr);
    return;
  }
  std::vector<std::wstring> examined;
  for (const OtherChromiumBrowser& other : c.others) {
    if (c.Cancelled() || other.policyKeyName.empty()) continue;
    const std::wstring key = PolicyKeyOf(c, root, &other);
    bool seen = false;
    for (const std::wstring& done : examined) seen = seen || EqualsNoCase(done, key);
    if (seen) continue;
    examined.push_back(key);
    visit(key, &other);
  }
}

// 5. Group policies.
void ScanPolicies(ChromiumScan& c) {
  const std::vector<std::wstring> roots = RegistryRoots(c);
  for (size_t i = 0; i < roots.size() && !c.Cancelled(); ++i)
    ForEachPolicyKey(c, roots[i], [&](const std::wstring& key, const OtherChromiumBrowser* other) {
      ScanPolicyKey(c, key, Where{c.UserName(i), other});
    });
}

void AddResetRow(ChromiumScan& c, const std::wstring& option, const Where& where, const std::wstring& target,
                 bool isKey, bool checked) {
  if (c.Whitelisted(option, c.browser.resetSection)) return;
  BrowserRow details;
  (isKey ? details.key : details.path) = target;
  if (!AddBrowserRow(c, c.browser.resetGroup, option, where, target, checked, details)) return;
  c.Report(L"\r\n\t\tOption name: " + option + UserLines(where) + L"\r\n\t\tInfo: " + ReportField(target) +
           ItemStateLine(checked));
}

// "Reset Preferences", or "Reset Vivaldi Preferences" for a browser found
// on the fly.
std::wstring ResetName(const wchar_t* what, const OtherChromiumBrowser* other) {
  if (!other) return std::wstring(L"Reset ") + what;
  return L"Reset " + other->displayName + L" " + what;
}

// A "master_preferences" beside the executable seeds every new profile;
// it is only worth resetting when it sets one of the hijacked settings.
bool DefaultPreferencesSetPages(const std::wstring& file) {
  JsonDocument document;
  document.Load(file, JsonReadMode::Ansi);
  JsonNode node;
  for (const wchar_t* path : {kHomePagePath, kStartupUrlsPath, L"default_search_provider_data", kExtensionsPath})
    if (document.FindNode(path, node)) return true;
  return false;
}

// 6. Reset options.
void ScanResetOptions(ChromiumScan& c) {
  ForEachProfile(c, false, [&](const Where& where, const std::wstring& profile) {
    const std::wstring secure = profile + L"\\Secure Preferences";
    if (FileExists(secure)) AddResetRow(c, ResetName(L"Secure Preferences", where.other), where, secure, false, false);
    const std::wstring preferences = profile + L"\\Preferences";
    if (FileExists(preferences)) AddResetRow(c, ResetName(L"Preferences", where.other), where, preferences, false, false);
  });
  if (c.Cancelled()) return;

  auto defaultPreferences = [&](const std::wstring& executable, const OtherChromiumBrowser* other) {
    const std::wstring master = ParentFolder(executable) + L"\\master_preferences";
    if (FileExists(master) && DefaultPreferencesSetPages(master))
      AddResetRow(c, ResetName(L"Default Preferences", other), Where{kAllUsers, other}, master, false, true);
  };
  if (!c.browser.others) {
    if (!c.executable.empty()) defaultPreferences(c.executable, nullptr);
  } else {
    std::vector<std::wstring> folders;
    for (const OtherChromiumBrowser& other : c.others) {
      if (other.executablePath.size() < 5) continue;
      const std::wstring folder = ParentFolder(other.executablePath);
      bool done = false;
      for (const std::wstring& seen : folders) done = done || EqualsNoCase(seen, folder);
      if (done) continue;
      folders.push_back(folder);
      defaultPreferences(other.executablePath, &other);
    }
  }

  const std::vector<std::wstring> roots = RegistryRoots(c);
  for (size_t i = 0; i < roots.size() && !c.Cancelled(); ++i)
    ForEachPolicyKey(c, roots[i], [&](const std::wstring& key, const OtherChromiumBrowser* other) {
      if (!KeyExists(key)) return;
      const std::wstring name = other ? ResetName(L"Policies", other) : std::wstring(c.browser.policyResetName);
      AddResetRow(c, name, Where{c.UserName(i), other}, key, true, false);
    });
}

// 1, the first section: the profiles are counted while it walks them.
void ScanStartPageSection(ChromiumScan& c) {
  c.profilesSeen = ForEachProfile(c, true, [&](const Where& where, const std::wstring& profile) {
    ForEachPreferenceFile(c, profile, [&](const JsonDocument& document, const std::wstring& file) {
      ScanStartPages(c, document, file, where);
    });
  });
}

void ScanSearchSection(ChromiumScan& c) {
  ForEachProfile(c, true, [&](const Where& where, const std::wstring& profile) {
    ForEachPreferenceFile(c, profile, [&](const JsonDocument& document, const std::wstring& file) {
      ScanSearchProvider(c, document, file, where);
    });
  });
}

void ScanExtensionSection(ChromiumScan& c) {
  ForEachProfile(c, true, [&](const Where& where, const std::wstring& profile) {
    ForEachPreferenceFile(c, profile, [&](const JsonDocument& document, const std::wstring& file) {
      ScanExtensions(c, document, file, profile, where);
    });
  });
}

void ScanShortcutSection(ChromiumScan& c) {
  ScanShortcutFiles(c);
  if (!c.Cancelled()) ScanStartMenuInternet(c);
}

bool DiscoverOthers(ChromiumScan& c) {
  DiscoverOtherChromiumBrowsers(c.Users(), c.fragments, c.others);
  return !c.others.empty();
}

// Chrome and Edge count as not installed without a profile or executable.
bool Found(const ChromiumScan& c) { return c.browser.others || c.profilesSeen > 0 || !c.executable.empty(); }

void ScanChromiumFamily(const BrowserScope& scope, const ChromiumFamily& family) {
  ChromiumScan c{scope, family, TabList(scope.results, kBrowsersTab), ComputeUserFolderFragments(), {}, {}};
  const BrowserSection<ChromiumScan> sections[] = {
      {family.startHeader, ScanStartPageSection}, {family.searchHeader, ScanSearchSection},
      {family.extensionHeader, ScanExtensionSection}, {family.shortcutHeader, ScanShortcutSection},
      {family.policyHeader, ScanPolicies}, {family.resetHeader, ScanResetOptions},
  };
  RunBrowserPhase(c, {.status = family.status,
                      .title = family.title,
                      .sections = sections,
                      .firstSectionAlways = true,
                      .discover = family.others ? DiscoverOthers : nullptr,
                      .found = Found,
                      .none = family.noProfiles});
}

}  // namespace

void ScanEdge(const BrowserScope& scope) { ScanChromiumFamily(scope, kEdgeFamily); }
void ScanChrome(const BrowserScope& scope) { ScanChromiumFamily(scope, kChromeFamily); }
void ScanOtherChromium(const BrowserScope& scope) { ScanChromiumFamily(scope, kOtherChromiumFamily); }

}  // namespace tavrin
