/*
 * Replays a repair round against a folder that holds copies of browser settings files. The round
 * makes seven edits, one after another, to Preferences, prefs.js, extensions.json, the compressed
 * Firefox search settings and WhiteList.ini. CrashDocuments names the five files those edits
 * touch, in the order each is first written. RepairCrashRound stops at the first edit that reports
 * failure. After each edit that succeeds, it calls the caller's hook, so the files can be examined
 * between steps.
 */
#include "browsers/crash/crash_round.h"

#include "browsers/firefox_search_engines.h"
#include "browsers/firefox_search_file.h"
#include "browsers/preference_elements.h"
#include "browsers/preference_file.h"
#include "platform/ini_document.h"
#include "platform/strings.h"

namespace tavrin::test {

namespace {

constexpr wchar_t kPlantedExtension[] = L"mbjblcjnbcejffjjakcgcokenaddfdaf";
constexpr wchar_t kPlantedAddon[] = L"searchhelperplus@example-hijack.test";
constexpr wchar_t kPlantedEngine[] = L"searchhelperplus@example-hijack.testdefault";

// Returns true only when at least one element of the addons list was removed and the file was then
// saved; when nothing matches, the && stops before any save. The predicate matches only object
// elements whose id member is a string equal to the planted add-on's id, ignoring case.
bool CutAddon(const std::wstring& file) {
  JsonDocument document;
  document.Load(file);
  const int cut = DeleteMatchingElements(document, L"addons", [](const JsonDocument& d, const JsonNode& e) {
    std::wstring id;
    return e.kind == JsonKind::Object && d.GetMemberString(&e, L"id", id) == JsonKind::String &&
           EqualsNoCase(id, kPlantedAddon);
  });
  return cut > 0 && SavePreferenceFile(document);
}

// Succeeds only when the search file loads, at least one engine or a choice of it is removed, and
// the save returns a non-empty path. The search tests show that this path is the backup written
// beside the file, and that an empty path means nothing was written.
bool CutEngine(const std::wstring& file) {
  JsonDocument document;
  return LoadFirefoxSearchFile(file, document) &&
         RemoveFirefoxSearchEngine(document, kPlantedEngine, L"Search Helper Plus") > 0 &&
         !SaveFirefoxSearchFile(file, document).empty();
}

// Sets the folder under the Folders section to 1 and reports whether the INI file could be saved.
bool WhitelistFolder(const std::wstring& file) {
  IniDocument whitelist(file);
  whitelist.SetString(L"Folders", L"C:\\Users\\Me\\Tools", L"1");
  return whitelist.Save();
}

}  // namespace

// Built once, on the first call; the order matches the order in which RepairCrashRound first
// touches each file.
const std::vector<std::wstring>& CrashDocuments() {
  static const std::vector<std::wstring> names{L"Preferences", L"prefs.js", L"extensions.json",
                                               L"search.json.mozlz4", L"WhiteList.ini"};
  return names;
}

bool RepairCrashRound(const std::wstring& folder, const std::function<void()>& afterWrite) {
  const std::wstring preferences = folder + L"\\Preferences";
  // The lambdas capture folder and preferences by reference; both outlive the vector because the
  // loop finishes before the function returns.
  const std::vector<std::function<bool()>> writes{
      [&] { return RemovePreferenceNode(preferences, L"homepage"); },
      [&] { return RemovePreferenceNode(preferences, L"session->startup_urls"); },
      [&] {
        return RemovePreferenceNodeKeepTimes(preferences, std::wstring(L"extensions->settings->") + kPlantedExtension);
      },
      [&] { return RemoveFirefoxPref(folder + L"\\prefs.js", L"browser.startup.homepage"); },
      [&] { return CutAddon(folder + L"\\extensions.json"); },
      [&] { return CutEngine(folder + L"\\search.json.mozlz4"); },
      [&] { return WhitelistFolder(folder + L"\\WhiteList.ini"); },
  };
  // Writes run in listing order; a failed write returns false at once, so later files stay
  // unwritten and the hook is not called for that write.
  for (const auto& write : writes) {
    if (!write()) return false;
    if (afterWrite) afterWrite();
  }
  return true;
}

}  // namespace tavrin::test
