#pragma once
// The texts of the further autostart places taken apart: boot-time native
// commands, RunOnceEx items, the Windows subsystem's command line, App
// Paths redirections, group-policy script files, Office option paths and
// WMI consumers written as managed-object text. Nothing here touches the
// system, so hostile texts are tried without a machine.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tavrin {

// The program file a boot-time native command names ("autocheck autochk *"
// names "autochk.exe"): the first word after an optional "autocheck", with
// ".exe" appended when it has no extension. Empty when the line names none.
std::wstring NativeProgramOf(std::wstring_view line);

// What a RunOnceEx item starts: "DLL|Function|Arguments" names the DLL;
// "||command" (no DLL) names the command; text without a bar is a command.
struct RunOnceExItem {
  std::wstring file;  // the DLL, or the command line
  bool isLibrary = false;
};
RunOnceExItem RunOnceExTarget(std::wstring_view text);

// The parts of the Session Manager's "Windows" subsystem command line that
// load code Windows did not put there: the image when it is not csrss.exe,
// and each "ServerDll=" whose DLL is not one of Windows' own servers.
std::vector<std::wstring> ForeignSubsystemParts(std::wstring_view commandLine);

// The program an App Paths key's default value names, when its file name
// differs from the key's name (an "App Paths\notepad.exe" that starts
// something else). Empty for a default that names the key's own program.
std::wstring AppPathRedirect(std::wstring_view keyName, std::wstring_view defaultValue);

// One script of a group-policy "scripts.ini" or "psscripts.ini": the
// section (Logon, Logoff, Startup, Shutdown) and the command with its
// parameters.
struct PolicyScript {
  std::wstring section;
  std::wstring command;
};
// Every "<n>CmdLine" of the four script sections, joined with its
// "<n>Parameters"; at most `limit` scripts.
std::vector<PolicyScript> PolicyScriptsOf(std::wstring_view iniText, size_t limit);

// The file of an Excel "OPEN" option value: switches ("/R", "/A", ...)
// and quotes taken off.
std::wstring ExcelOpenFile(std::wstring_view value);

// A WMI object as its managed-object text gives it
// ("instance of CommandLineEventConsumer { Name = "x"; ... };"): its class
// and its properties, strings unescaped as that text writes them.
struct WmiObjectText {
  std::wstring className;
  std::vector<std::pair<std::wstring, std::wstring>> properties;
  // The property's value (any case of the name); empty when missing.
  std::wstring Get(std::wstring_view name) const;
};
// False when the text is no instance of a class or breaks off; at most
// `limit` characters and 256 properties are read.
bool ParseWmiObjectText(std::wstring_view text, WmiObjectText& object, size_t limit = 65536);

// What one permanent event subscription part starts, for the inventory:
// a command-line consumer's command and program, a script consumer's
// engine with its script file (else its text), a filter's query, a
// binding's consumer and filter. Other consumers give their name only.
struct WmiStart {
  std::wstring name;
  std::wstring command;
  std::wstring file;  // as written; empty when it names none
};
WmiStart WmiStartOf(const WmiObjectText& object);

// The class a well-known executable extension is registered to on a
// machine nobody changed (".exe" -> "exefile"); nullptr for another one.
const wchar_t* DefaultClassOfExtension(std::wstring_view extension);

}  // namespace tavrin
