#pragma once
// The browser phases' judgements on text they have read: whether a value
// is the browser's own, and what argument a command adds after the
// browser's program. The phases read first, ask these, then add rows.
// Nothing here touches the machine or includes a Windows header, so each
// is tried with any text, natively too.
#include <string>
#include <string_view>

namespace tavrin {

// Firefox's "browser.startup.homepage": it may list several pages
// separated by "|" and is the browser's own choice only when every one of
// them opens a known engine (and there is one).
bool IsKnownGoodFirefoxStartup(std::wstring_view value);

// Firefox's "browser.search.defaultenginename" naming one of the engines
// it ships with.
bool IsKnownGoodFirefoxEngine(std::wstring_view name);

// A search plug-in file Firefox installs itself ("google.xml" ...).
bool IsBuiltInFirefoxPlugin(std::wstring_view fileName);

// Whether a shortcut's arguments make its row recommended: a web address
// or an extension forced on the browser, rather than, say, a profile choice.
bool ShortcutArgumentsLookHijacked(std::wstring_view arguments);

// The argument a Start Menu Internet command adds after the program whose
// path ends with `programTail` ("\chrome.exe"): what follows it, the quote
// that closes a quoted program path skipped, trimmed (quotes inside kept).
// False when the command does not start that program.
bool ArgumentAfterProgramTail(std::wstring_view command, std::wstring_view programTail, std::wstring& argument);

// The same for a program named by its whole path, as the Chromium
// browsers found on the fly and Internet Explorer's command are read: what
// follows `program`, every quote removed, trimmed.
bool ArgumentAfterProgram(std::wstring_view command, std::wstring_view program, std::wstring& argument);

// Firefox's reading: the text after `program` and the one character that
// closes it, every quote removed, trimmed. False for an empty `program` or
// a command without it.
bool FirefoxArgumentAfterProgram(std::wstring_view command, std::wstring_view program, std::wstring& argument);

// The command with its first "%UserProfile%" (any case) replaced by the
// profile folder of the user whose browser it starts.
std::wstring WithProfileFolder(std::wstring command, std::wstring_view profileFolder);

// Windows' own shell, judged on the whole Winlogon "Shell" value:
// "explorer.exe" alone (or the Windows folder's), with the commas Winlogon
// ignores removed. A value that starts another program beside it is not
// the default shell.
bool IsDefaultShell(std::wstring_view shell, std::wstring_view windowsFolder);

}  // namespace tavrin
