/*
 * Judges text already read: Firefox's startup pages, engine and plug-in names, shortcut arguments
 * and Winlogon's shell. It also extracts the argument a browser command passes after its program.
 * Every comparison ignores case. The three argument readers differ in where they start after the
 * program and in whether they remove quotes inside the argument.
 */
#include "browsers/browser_verdicts.h"

#include "browsers/known_good.h"
#include "platform/strings.h"

namespace tavrin {

namespace {

// Each name is framed by "|" on both sides, so a search for "|name|" matches a whole entry only:
// "bing.xml" matches, "ing.xml" does not.
constexpr wchar_t kBuiltInPlugins[] =
    L"|amazondotcom.xml|bing.xml|eBay.xml|google.xml|twitter.xml|wikipedia.xml|yahoo.xml|duckduckgo.xml|";

std::wstring WithoutQuotes(std::wstring_view text) {
  std::wstring out(text);
  std::erase(out, L'"');
  return out;
}

}  // namespace

bool IsKnownGoodFirefoxStartup(std::wstring_view value) {
  bool any = false;
  // Blank pieces are skipped. An empty value or a lone "|" leaves `any` false and is not known
  // good, and a single unknown page rejects the whole value.
  for (const std::wstring& page : Split(value, L"|")) {
    if (Trim(page).empty()) continue;
    if (!IsKnownGoodUrl(Trim(page), UrlTest::Policy)) return false;
    any = true;
  }
  return any;
}

bool IsKnownGoodFirefoxEngine(std::wstring_view name) {
  for (const wchar_t* engine : {L"Google", L"Bing", L"Yahoo", L"DuckDuckGo"})
    if (EqualsNoCase(name, engine)) return true;
  return false;
}

bool IsBuiltInFirefoxPlugin(std::wstring_view fileName) {
  return FindNoCase(kBuiltInPlugins, L"|" + std::wstring(fileName) + L"|") != std::wstring::npos;
}

bool ShortcutArgumentsLookHijacked(std::wstring_view arguments) {
  const std::wstring_view head = arguments.substr(0, 5);
  return FindNoCase(head, L"http") != std::wstring::npos || FindNoCase(head, L"www.") != std::wstring::npos ||
         FindNoCase(arguments, L"extension") != std::wstring::npos;
}

bool ArgumentAfterProgramTail(std::wstring_view command, std::wstring_view programTail, std::wstring& argument) {
  const size_t tail = FindNoCase(command, programTail);
  if (tail == std::wstring::npos) return false;
  size_t after = tail + programTail.size();
  // A quoted program such as "\"C:\App\chrome.exe\" --x" has its tail found just before the
  // closing quote. That quote is stepped over, leaving "--x".
  if (after < command.size() && command[after] == L'"') ++after;
  argument = Trim(command.substr(after));
  return true;
}

bool ArgumentAfterProgram(std::wstring_view command, std::wstring_view program, std::wstring& argument) {
  const size_t at = FindNoCase(command, program);
  if (at == std::wstring::npos) return false;
  // Everything after the program is kept, but every quote in it is removed before trimming.
  argument = Trim(WithoutQuotes(command.substr(at + program.size())));
  return true;
}

bool FirefoxArgumentAfterProgram(std::wstring_view command, std::wstring_view program, std::wstring& argument) {
  const size_t at = FindNoCase(command, program);
  if (program.empty() || at == std::wstring::npos) return false;
  // One character after the program is always dropped, whether a quote or a space. If the command
  // ends there, the argument is empty and the result is still true.
  const size_t after = at + program.size() + 1;
  argument = Trim(WithoutQuotes(after < command.size() ? command.substr(after) : std::wstring_view()));
  return true;
}

std::wstring WithProfileFolder(std::wstring command, std::wstring_view profileFolder) {
  const size_t variable = FindNoCase(command, L"%UserProfile%");
  // 13 is the length of "%UserProfile%". Only the first occurrence is replaced.
  if (variable != std::wstring::npos) command.replace(variable, 13, profileFolder);
  return command;
}

bool IsDefaultShell(std::wstring_view shell, std::wstring_view windowsFolder) {
  std::wstring text(shell);
  // "explorer.exe," becomes "explorer.exe" and is the default shell. "explorer.exe,other.exe"
  // becomes "explorer.exeother.exe" and is not. One pair of enclosing quotes is removed after
  // trimming.
  std::erase(text, L',');
  text = Trim(text);
  if (text.size() >= 2 && text.front() == L'"' && text.back() == L'"') text = text.substr(1, text.size() - 2);
  return EqualsNoCase(text, L"explorer.exe") ||
         (!windowsFolder.empty() && EqualsNoCase(text, std::wstring(windowsFolder) + L"\\explorer.exe"));
}

}  // namespace tavrin
