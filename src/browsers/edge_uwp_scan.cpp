/*
 * Lists, for each scanned user with a SID, the Edge app's extensions and the reset options that
 * apply, as rows of the browsers tab with a matching block in the scan report. ScanEdgeUwp builds
 * an EdgeUwpScan around the scope and runs the two sections in order through RunBrowserPhase. Each
 * section adds rows through AddEdgeRow and reports only the rows that were added. Every row
 * carries the key, value name or file path that RepairEdgeUwpRow later acts on, so what is stored
 * here must match what the repair checks. Both sections stop once the scope reports cancellation.
 */
#include "browsers/edge_uwp_scan.h"

#include <windows.h>

#include <string>
#include <vector>

#include "browsers/browser_phase.h"
#include "browsers/browser_row.h"
#include "inventory/autostart_entries.h"
#include "platform/file_system.h"
#include "platform/message_pump.h"
#include "platform/pattern.h"
#include "platform/registry.h"
#include "platform/strings.h"
#include "results/result_tabs.h"

namespace tavrin {

namespace {

constexpr wchar_t kAllUsers[] = L"(All users)";
// Appended to a user's registry root, so it starts with a backslash, unlike the repair's constant.
constexpr wchar_t kEdgeStorage[] =
    L"\\Software\\Classes\\Local Settings\\Software\\Microsoft\\Windows\\CurrentVersion\\AppContainer\\Storage\\"
    L"microsoft.microsoftedge_8wekyb3d8bbwe";
// Edge names its policy-protected key with this sentence and a pointer to
// its policy web page after it; only the sentence is fixed.
constexpr wchar_t kProtectedPrefix[] = L"Protected - It is a violation of Windows Policy to modify. ";
constexpr wchar_t kResetSection[] = L"Microsoft Edge reset options";
constexpr int kIconIndex = 4;

// The scope, together with the list of the browsers tab that rows are added to.
struct EdgeUwpScan : BrowserScope {
  ResultList list;
};

bool AddEdgeRow(EdgeUwpScan& c, int group, const std::wstring& name, const std::wstring& user,
                const std::wstring& column2, BrowserRow row) {
  row.group = group;
  row.name = name;
  row.user = user;
  row.column2 = column2;
  // False when the row was not added; callers then skip its report block.
  return AddBrowserRow(c.list, row, kIconIndex);
}

// The part of an extension key's name between its first two underscores
// ("Publisher_Name_hash" gives "Name"); the whole name when it has no such
// part.
std::wstring ExtensionShortName(const std::wstring& keyName) {
  // Built once; the lazy groups take the shortest pieces, so "A_B_C_D" gives "B".
  static const Pattern pattern(L".+?_(.+?)_.+");
  return pattern.ReplaceAll(keyName, L"$1").value_or(keyName);
}

// 1. Extensions of each user.
void ScanExtensions(EdgeUwpScan& c) {
  for (size_t i = 0; i < c.Users().size() && !c.Cancelled(); ++i) {
    const UserProfile& user = c.Users()[i];
    if (user.sid.empty()) continue;
    const std::wstring extensions = user.RegistryRoot() + kEdgeStorage + L"\\MicrosoftEdge\\Extensions";
    RegKey key = OpenKey(extensions, kRegRead);
    if (!key) continue;
    for (const std::wstring& subkey : SubKeyNames(key)) {
      if (c.Cancelled()) return;
      // Pending window messages are handled between extensions while the enumeration runs.
      DispatchPendingMessages();
      const std::wstring name = ExtensionShortName(subkey);
      // The whitelist is checked against the short name, not the full key name.
      if (c.Whitelisted(name, L"Microsoft Edge extensions")) continue;
      BrowserRow details;
      details.key = extensions + L"\\" + subkey;
      // The key and the second column both hold the extension's full key, which the repair
      // requires to lie directly below Extensions.
      if (!AddEdgeRow(c, kGroupEdgeUwpExtensions, name, c.UserName(i), details.key, details)) continue;
      c.Report(L"\r\n\t\tExtension name: " + ReportField(name) + L"\r\n\t\tUser name: " + c.UserName(i) +
               L"\r\n\t\tFull extension name: " + ReportField(subkey) + L"\r\n\t\tItem state: Un-checked\r\n");
    }
  }
}

void AddResetOption(EdgeUwpScan& c, const wchar_t* option, const std::wstring& user, const wchar_t* explanation,
                    const BrowserRow& details) {
  if (c.Whitelisted(option, kResetSection)) return;
  if (!AddEdgeRow(c, kGroupEdgeUwpResetOptions, option, user, explanation, details)) return;
  c.Report(std::wstring(L"\r\n\t\tReset option: ") + option + L"\r\n\t\tUser name: " + user + L"\r\n\t\tInfo: " +
           explanation + L"\r\n\t\tItem state: Un-checked\r\n");
}

// The policy-protected key below MicrosoftEdge, found by its fixed first
// sentence; empty when the user has none.
std::wstring ProtectedKey(const std::wstring& edgeKey) {
  // An Edge key that cannot be opened means there is no protected key.
  RegKey key = OpenKey(edgeKey, kRegRead);
  if (!key) return {};
  for (const std::wstring& subkey : SubKeyNames(key))
    if (StartsWithNoCase(subkey, kProtectedPrefix)) return edgeKey + L"\\" + subkey;
  return {};
}

// Whether any child container keeps more than one DOM storage entry.
bool ChildrenKeepDomStorage(const std::wstring& childrenKey) {
  RegKey children = OpenKey(childrenKey, kRegRead);
  if (!children) return false;
  for (const std::wstring& child : SubKeyNames(children)) {
    RegKey storage = OpenKey(childrenKey + L"\\" + child + L"\\Internet Explorer\\DOMStorage", kRegRead);
    // For example, one child whose DOMStorage key holds subkeys a and b makes this true; a child
    // holding only a does not.
    if (storage && SubKeyCount(storage) >= 2) return true;
  }
  return false;
}

// 2. Reset options.
void ScanResetOptions(EdgeUwpScan& c) {
  struct UserKeys {
    std::wstring name, storage;
  };
  std::vector<UserKeys> users;
  // The users are gathered once, so each option is listed for every user before the next option
  // starts, and rows come grouped by option, not by user.
  for (size_t i = 0; i < c.Users().size(); ++i)
    if (!c.Users()[i].sid.empty()) users.push_back({c.UserName(i), c.Users()[i].RegistryRoot() + kEdgeStorage});

  for (const UserKeys& user : users) {
    if (c.Cancelled()) return;
    const std::wstring extensions = user.storage + L"\\MicrosoftEdge\\Extensions";
    RegKey key = OpenKey(extensions, kRegRead);
    // The extensions reset is offered only when at least one extension key exists.
    if (!key || SubKeyCount(key) == 0) continue;
    BrowserRow details;
    details.key = extensions;
    AddResetOption(c, L"Reset Edge extensions", user.name,
                   L"This option allows you to remove all MS Edge's extensions at once, for this user", details);
  }
  for (const UserKeys& user : users) {
    if (c.Cancelled()) return;
    const std::wstring main = user.storage + L"\\MicrosoftEdge\\Main";
    if (!KeyExists(main)) continue;
    BrowserRow details;
    details.key = main;
    AddResetOption(c, L"Reset Edge Main settings", user.name,
                   L"This option allows you to reset MS Edge's main settings, for this user", details);
  }
  for (const UserKeys& user : users) {
    if (c.Cancelled()) return;
    // Found by prefix, since only the first sentence of the key's name is fixed.
    const std::wstring protectedKey = ProtectedKey(user.storage + L"\\MicrosoftEdge");
    if (protectedKey.empty()) continue;
    const struct {
      const wchar_t* value;
      const wchar_t* option;
      const wchar_t* explanation;
    } values[] = {
        {L"ProtectedHomepages", L"Reset Edge Start Pages", L"Check this item if you want to reset Microsoft Edge's Start pages."},
        {L"ProtectedSearchScopes", L"Reset Edge Search Providers",
         L"Check this item if you want to reset Microsoft Edge's Search providers"},
    };
    for (const auto& v : values) {
      // Each value is offered only when it is present; the row keeps the protected key and the
      // value name that the repair deletes.
      if (!KeyExists(protectedKey, v.value)) continue;
      BrowserRow details;
      details.key = protectedKey;
      details.valueName = v.value;
      AddResetOption(c, v.option, user.name, v.explanation, details);
    }
  }
  // The settings files are shared by all users, so each is offered once, with the user shown as
  // "(All users)".
  const std::wstring systemApp =
      c.facts.systemFolders.windows + L"\\SystemApps\\Microsoft.MicrosoftEdge_8wekyb3d8bbwe\\";
  const struct {
    const wchar_t* file;
    const wchar_t* option;
    const wchar_t* explanation;
  } files[] = {
      {L"Settings.xbf", L"Reset Edge's Settings", L"Check this item if you want to reset Microsoft Edge's main settings"},
      {L"ExpertSettings.xbf", L"Reset Edge's Expert Settings",
       L"Check this item if you want to reset Microsoft Edge's expert settings"},
  };
  for (const auto& f : files) {
    if (c.Cancelled()) return;
    // Nothing is offered when the Windows folder is unknown or the file is missing.
    if (c.facts.systemFolders.windows.empty() || !FileExists(systemApp + f.file)) continue;
    BrowserRow details;
    details.path = systemApp + f.file;
    AddResetOption(c, f.option, kAllUsers, f.explanation, details);
  }
  for (const UserKeys& user : users) {
    if (c.Cancelled()) return;
    const std::wstring children = user.storage + L"\\Children";
    // Offered only when some child container holds at least two DOM storage subkeys; a single
    // entry is not enough.
    if (!ChildrenKeepDomStorage(children)) continue;
    BrowserRow details;
    details.key = children;
    AddResetOption(c, L"Reset Edge's DOM Storage", user.name,
                   L"Check this item if you want to reset Microsoft Edge's DOM Storage", details);
  }
}

}  // namespace

bool EdgeUwpApplies(const ScanFacts& facts) {
  // The version is major + minor / 10, so 10.0 is held exactly.
  return facts.windowsVersion == 10.0;
}

void ScanEdgeUwp(const BrowserScope& scope) {
  // The list is taken from the browsers tab of the scope's results.
  EdgeUwpScan c{scope, TabList(scope.results, kBrowsersTab)};
  // The sections run in this order, each under its report heading.
  static constexpr BrowserSection<EdgeUwpScan> kSections[] = {
      {L"\r\n\tMicrosoft Edge extensions:\r\n", ScanExtensions},
      {L"\r\n\tMicrosoft Edge (UWP) reset options:\r\n", ScanResetOptions},
  };
  RunBrowserPhase(c, {.status = L"Scanning Microsoft Edge...",
                      .title = L"\r\n\r\n->Microsoft Edge (UWP) scan:\r\n",
                      .sections = kSections,
                      .firstSectionAlways = true});
}

}  // namespace tavrin
