/*
 * Finds ".lnk" files under desktop and Start menu folders whose target starts a given browser with
 * arguments of its own, and files each one as a row. ShortcutContextOf copies the phase scope's
 * whitelist, report and cancel flags into a context, and the caller then fills in the executable,
 * browser name and user. ScanUserBrowserShortcuts and ScanCommonBrowserShortcuts choose the
 * folders, ScanBrowserShortcuts starts the recursive Walk, and ScanShortcut reads, filters, adds
 * and reports each link. Each level returns the number of rows it added, and these numbers are
 * summed on the way up.
 */
#include "browsers/browser_shortcuts.h"

#include "browsers/browser_row.h"
#include "browsers/browser_verdicts.h"
#include "filetrust/shortcut.h"
#include "inventory/autostart_entries.h"
#include "platform/file_system.h"
#include "platform/find_files.h"
#include "platform/message_pump.h"
#include "platform/strings.h"
#include "reports/scan_report.h"
#include "results/details_files.h"
#include "results/whitelist.h"

namespace tavrin {

namespace {

// The Start menu nests two or three levels; anything far deeper is not a
// place Windows shows shortcuts from.
constexpr int kMaxDepth = 8;

// A context without cancel flags never cancels.
bool Cancelled(const BrowserShortcutContext& context) { return context.cancel && context.cancel->Cancelled(); }

// A quoted target such as "C:\Program Files\...\chrome.exe" loses its quotes, so the prefix and
// file-name tests compare the bare path.
std::wstring WithoutQuotes(std::wstring text) {
  std::erase(text, L'"');
  return text;
}

// A backslash among the second to fourth characters ("C:\", "\\server")
// makes the executable a full path.
bool IsFullPath(const std::wstring& executable) {
  // Only indexes 1 to 3 are looked at. In "C:\x" index 2 is a backslash and in "\\server" index 1
  // is, so both are full paths; "chrome.exe" is not.
  for (size_t i = 1; i < 4 && i < executable.size(); ++i)
    if (executable[i] == L'\\') return true;
  return false;
}

bool StartsBrowser(const BrowserShortcutContext& context, const std::wstring& target) {
  // A full path must begin the target, in any case. Otherwise only the target's file name counts:
  // it must start with the executable or equal it plus ".exe", so executable "chrome" matches
  // "...\chrome.exe".
  if (IsFullPath(context.executable)) return StartsWithNoCase(target, context.executable);
  const size_t slash = target.find_last_of(L"\\/");
  const std::wstring name = slash == std::wstring::npos ? target : target.substr(slash + 1);
  return StartsWithNoCase(name, context.executable) || EqualsNoCase(name, context.executable + L".exe");
}

bool ScanShortcut(const BrowserShortcutContext& context, const std::wstring& path, const std::wstring& fileName) {
  Shortcut link;
  // A link that cannot be read gives no row and is not counted.
  if (!ReadShortcut(path, link)) return false;
  const std::wstring target = WithoutQuotes(link.target);
  // A target shorter than four characters is dropped before the browser test.
  if (target.size() < 4 || !StartsBrowser(context, target)) return false;
  const std::wstring arguments = Trim(link.arguments);
  // After trimming, arguments shorter than six characters give no row.
  if (arguments.size() < 6) return false;
  // The whole trimmed argument text is what the whitelist is checked against, in the context's
  // section.
  if (context.whitelist && IsWhitelisted(*context.whitelist, arguments, context.whitelistSection, false)) return false;

  // Arguments that do not look hijacked are still listed, but unchecked.
  const bool checked = ShortcutArgumentsLookHijacked(arguments);
  BrowserRow row;
  row.group = context.group;
  row.name = fileName;
  row.user = context.userName;
  row.column2 = arguments;
  row.checked = checked;
  row.iconFile = context.executable;
  row.path = path;
  row.browser = context.browserName;
  // A row that the list refused is neither reported nor counted.
  if (!AddBrowserRow(context.list, row, context.iconIndex)) return false;
  // The report entry follows the row only when the context has a report. The row's user, browser
  // and arguments are repeated there.
  if (context.report)
    context.report->Write(L"\r\n\t\tShortcut path: " + ReportField(path) + L"\r\n\t\tUser name: " + context.userName +
                          L"\r\n\t\tBrowser: " + context.browserName + L"\r\n\t\tArguments: " + ReportField(arguments) +
                          L"\r\n\t\tItem state: " + (checked ? L"Checked" : L"Un-checked") + L"\r\n");
  return true;
}

int Walk(const BrowserShortcutContext& context, const std::wstring& folder, int depth) {
  int added = 0;
  FindFiles find(folder + L"\\*");
  // Cancel is tested before each entry. A cancel ends this folder, and the parents' loops test it
  // again, so the whole walk stops.
  while (!Cancelled(context) && find.Next()) {
    // Pending messages are dispatched once per entry found.
    DispatchPendingMessages();
    if (find.IsReparsePoint()) continue;
    const std::wstring name = find.Name();
    const std::wstring path = folder + L"\\" + name;
    if (find.IsFolder()) {
      // The top folder is depth 0. Sub-folders are entered up to depth kMaxDepth, so at most nine
      // levels are read; folders below that are never opened.
      if (depth < kMaxDepth) added += Walk(context, path, depth + 1);
    } else if (EndsWithNoCase(name, L".lnk") && ScanShortcut(context, path, name)) {
      ++added;
    }
  }
  return added;
}

}  // namespace

// Only the scope's shared parts are set here. The executable stays empty, and ScanBrowserShortcuts
// returns 0 until the caller sets it. The report pointer refers into the scope, so the context
// must not outlive it.
BrowserShortcutContext ShortcutContextOf(const BrowserScope& scope, ResultList list, int group,
                                         const wchar_t* whitelistSection, int iconIndex) {
  BrowserShortcutContext context;
  context.group = group;
  context.whitelistSection = whitelistSection;
  context.list = list;
  context.whitelist = scope.whitelist;
  context.report = &scope.report;
  context.cancel = scope.cancel;
  context.iconIndex = iconIndex;
  return context;
}

int ScanBrowserShortcuts(const BrowserShortcutContext& context, const std::wstring& folder) {
  if (folder.empty() || context.executable.empty()) return 0;
  return Walk(context, folder, 0);
}

namespace {

// The desktop, then the Start menu that holds the "Programs" folder.
int ScanDesktopAndStartMenu(const BrowserShortcutContext& context, const std::wstring& desktop,
                            const std::wstring& programs) {
  int added = 0;
  if (FolderExists(desktop)) added += ScanBrowserShortcuts(context, desktop);
  // The Start menu is the parent of Programs: "...\Start Menu\Programs" is cut at its last
  // backslash to "...\Start Menu", and the walk then covers Programs too. A Programs path that
  // does not exist, or one with no backslash, skips the Start menu.
  const size_t slash = programs.find_last_of(L'\\');
  // Cancel is tested again between the desktop and the Start menu.
  if (!Cancelled(context) && slash != std::wstring::npos && FolderExists(programs))
    added += ScanBrowserShortcuts(context, programs.substr(0, slash));
  return added;
}

}  // namespace

int ScanUserBrowserShortcuts(const BrowserShortcutContext& context, const std::wstring& profileFolder,
                             const UserFolderFragments& fragments) {
  // The account's folders are the profile folder with each fragment appended as it stands.
  return ScanDesktopAndStartMenu(context, profileFolder + fragments.desktop, profileFolder + fragments.programs);
}

int ScanCommonBrowserShortcuts(const BrowserShortcutContext& context, const UserFolderFragments& fragments) {
  // The common folders are used as whole paths, with no profile folder before them.
  return ScanDesktopAndStartMenu(context, fragments.commonDesktop, fragments.commonPrograms);
}

}  // namespace tavrin
