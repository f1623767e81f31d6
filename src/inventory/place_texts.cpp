/*
 * Pulls the program, DLL or command out of the text of each autostart place by string work on
 * wide-character views alone, with no call into the system. A few helpers in the unnamed namespace
 * do the shared work: they trim blanks, compare without case through towlower, strip one pair of
 * surrounding quotes, take the last path component and take the first word of a command line.
 * Every exported parser is built on these helpers and none keeps state between calls.
 * ParseWmiObjectText fills a WmiObjectText that WmiStartOf then reads by property name, so they
 * are used in that order.
 */
#include "inventory/place_texts.h"

#include <cwctype>

namespace tavrin {

namespace {

// Kept free of the platform's helpers so that the parsing builds and is
// fuzzed on any system.
std::wstring Trimmed(std::wstring_view text) {
  // Blanks are only space, tab, CR and LF; empty or all-blank text gives an empty string.
  const size_t first = text.find_first_not_of(L" \t\r\n");
  if (first == std::wstring_view::npos) return {};
  const size_t last = text.find_last_not_of(L" \t\r\n");
  // When first is found, last is found too and is never before it, so the length is at least one:
  // for two blanks, "ab" and a blank, first is 2, last is 3 and the result is "ab".
  return std::wstring(text.substr(first, last - first + 1));
}

bool SameNoCase(std::wstring_view a, std::wstring_view b) {
  // Views of different length never match, and this also keeps the loop's index inside both views.
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::towlower(a[i]) != std::towlower(b[i])) return false;
  return true;
}

bool StartsNoCase(std::wstring_view text, std::wstring_view prefix) {
  // A prefix longer than the text fails before any character is compared.
  return text.size() >= prefix.size() && SameNoCase(text.substr(0, prefix.size()), prefix);
}

std::wstring Unquoted(std::wstring_view text) {
  std::wstring t = Trimmed(text);
  // Only one enclosing pair of quotes is taken off, and the inside is trimmed again; a lone quote
  // character is shorter than 2 and is kept as it is.
  if (t.size() >= 2 && t.front() == L'"' && t.back() == L'"') t = Trimmed(std::wstring_view(t).substr(1, t.size() - 2));
  return t;
}

// The last path component, without quotes.
std::wstring FileNameOf(std::wstring_view path) {
  std::wstring plain = Unquoted(path);
  const size_t slash = plain.find_last_of(L"\\/");
  // Backslash and slash both separate; with neither, the whole unquoted text is the name, and a
  // trailing separator gives an empty name.
  return slash == std::wstring::npos ? plain : plain.substr(slash + 1);
}

// The first word of a command line: a quoted run, else up to a blank.
std::wstring FirstWord(std::wstring_view text) {
  std::wstring t = Trimmed(text);
  if (t.empty()) return {};
  if (t.front() == L'"') {
    const size_t end = t.find(L'"', 1);
    // The length end-1 counts from just after the opening quote, so a quoted a b followed by c
    // gives a b; an unclosed quote takes everything after it.
    return t.substr(1, end == std::wstring::npos ? std::wstring::npos : end - 1);
  }
  // Without a blank, find_first_of gives npos and the whole trimmed text is the word.
  return t.substr(0, t.find_first_of(L" \t"));
}

}  // namespace

std::wstring NativeProgramOf(std::wstring_view line) {
  std::wstring rest = Trimmed(line);
  // A bare autocheck names no program.
  if (SameNoCase(rest, L"autocheck")) return {};
  // 10 is the length of the keyword with its one blank; the remainder is trimmed again before its
  // first word is taken.
  if (StartsNoCase(rest, L"autocheck ")) rest = Trimmed(std::wstring_view(rest).substr(10));
  std::wstring program = FirstWord(rest);
  // A first word of * stands for no program.
  if (program.empty() || program == L"*") return {};
  const size_t slash = program.find_last_of(L"\\/");
  // The dot is looked for only after the last separator, so a dot in a directory name is no
  // extension: autochk gives autochk.exe, and C:\a.b\x gives C:\a.b\x.exe.
  if (program.find(L'.', slash == std::wstring::npos ? 0 : slash + 1) == std::wstring::npos) program += L".exe";
  return program;
}

RunOnceExItem RunOnceExTarget(std::wstring_view text) {
  RunOnceExItem item;
  const size_t bar = text.find(L'|');
  // Without a bar the whole trimmed text is the command, and isLibrary stays false.
  if (bar == std::wstring_view::npos) {
    item.file = Trimmed(text);
    return item;
  }
  std::wstring library = Unquoted(text.substr(0, bar));
  // Any nonempty text before the first bar is the DLL; the function and arguments after it are not
  // looked at.
  if (!library.empty()) {
    item.file = std::move(library);
    item.isLibrary = true;
    return item;
  }
  // With an empty DLL part the command follows the second bar, so "||cmd /c x" gives "cmd /c x";
  // with only one bar, file stays empty.
  const size_t second = text.find(L'|', bar + 1);
  if (second != std::wstring_view::npos) item.file = Trimmed(text.substr(second + 1));
  return item;
}

std::vector<std::wstring> ForeignSubsystemParts(std::wstring_view commandLine) {
  // These are base names, compared without case after the path and a trailing .dll are taken off.
  static constexpr std::wstring_view kOwnServers[] = {L"basesrv", L"winsrv", L"sxssrv", L"consrv", L"csrsrv"};
  std::vector<std::wstring> parts;
  std::wstring_view rest = commandLine;
  bool first = true;
  // At most 64 parts are collected; skipped words use no slot.
  while (!rest.empty() && parts.size() < 64) {
    const size_t start = rest.find_first_not_of(L" \t\r\n");
    if (start == std::wstring_view::npos) break;
    rest = rest.substr(start);
    size_t end = rest.find_first_of(L" \t\r\n");
    // Only the first word, the image path, may be quoted. It then ends after its closing quote,
    // even past blanks, and an unclosed quote runs to the end.
    if (first && rest.front() == L'"') {
      const size_t close = rest.find(L'"', 1);
      end = close == std::wstring_view::npos ? std::wstring_view::npos : close + 1;
    }
    const std::wstring_view word = rest.substr(0, end);
    // rest now starts at the blank after the word, and the next turn skips that blank.
    rest = end == std::wstring_view::npos ? std::wstring_view() : rest.substr(end);
    if (first) {
      first = false;
      // The first word is consumed whether or not it is csrss.exe, so it is never read as a
      // ServerDll entry.
      if (!SameNoCase(FileNameOf(word), L"csrss.exe")) parts.push_back(Unquoted(word));
      continue;
    }
    // Later words are kept only when they start with ServerDll= in any case.
    if (!StartsNoCase(word, L"ServerDll=")) continue;
    // "ServerDll=winsrv:UserServerDllInitialization,3": the DLL before ':' or ','.
    std::wstring_view dll = word.substr(10);
    // The colon of a drive ("C:\\x.dll") is no separator.
    const size_t from = dll.size() >= 2 && dll[1] == L':' ? 2 : 0;
    // C:\x.dll:Init,3 gives C:\x.dll, and winsrv:UserServerDllInitialization gives winsrv.
    dll = dll.substr(0, dll.find_first_of(L":,", from));
    std::wstring name = FileNameOf(dll);
    // Only the name loses its path and .dll, so C:\Windows\system32\basesrv.dll still counts as an
    // own server.
    if (name.size() > 4 && SameNoCase(std::wstring_view(name).substr(name.size() - 4), L".dll"))
      name.resize(name.size() - 4);
    bool own = false;
    for (std::wstring_view server : kOwnServers) own = own || SameNoCase(name, server);
    // A kept entry is the DLL text as written, not the shortened name; an empty one, as from
    // ServerDll=:x, is dropped.
    if (!own && !dll.empty()) parts.emplace_back(dll);
  }
  return parts;
}

std::wstring AppPathRedirect(std::wstring_view keyName, std::wstring_view defaultValue) {
  const std::wstring program = Trimmed(defaultValue);
  if (program.empty()) return {};
  // A default may carry arguments after a quoted path; the file name is
  // that of the first word when quoted, else of the whole value.
  const std::wstring file = program.front() == L'"' ? FileNameOf(FirstWord(program)) : FileNameOf(program);
  // For key notepad.exe, a quoted C:\Windows\notepad.exe followed by /p gives empty, while
  // C:\x\other.exe is returned as the trimmed value.
  return SameNoCase(file, Trimmed(keyName)) ? std::wstring() : program;
}

std::vector<PolicyScript> PolicyScriptsOf(std::wstring_view iniText, size_t limit) {
  static constexpr std::wstring_view kSections[] = {L"Logon", L"Logoff", L"Startup", L"Shutdown"};
  // Collects the command and parameters of one section and number, since either key may come first
  // in the file.
  struct Pending {
    std::wstring section, number, command, parameters;
  };
  std::vector<Pending> found;
  std::wstring section;
  // A leading byte-order mark U+FEFF is skipped.
  size_t at = !iniText.empty() && iniText.front() == 0xFEFF ? 1 : 0;
  // found is capped at limit, so at most limit scripts come back, and fewer when some have no
  // command.
  while (at < iniText.size() && found.size() < limit) {
    size_t end = iniText.find_first_of(L"\r\n", at);
    if (end == std::wstring_view::npos) end = iniText.size();
    const std::wstring line = Trimmed(iniText.substr(at, end - at));
    // This steps past one line-end character; the LF of a CRLF pair then gives an empty line,
    // which is skipped.
    at = end + 1;
    if (line.empty()) continue;
    if (line.front() == L'[') {
      // The name runs up to the first ]; with no ], the length npos-1 takes the rest of the line.
      // Any header clears section, so keys under an unknown section are ignored until a known one
      // starts.
      const std::wstring name = Trimmed(std::wstring_view(line).substr(1, line.find(L']') - 1));
      section.clear();
      for (std::wstring_view known : kSections)
        if (SameNoCase(name, known)) section = std::wstring(known);
      continue;
    }
    const size_t equals = line.find(L'=');
    if (section.empty() || equals == std::wstring::npos) continue;
    const std::wstring key = Trimmed(std::wstring_view(line).substr(0, equals));
    const std::wstring value = Trimmed(std::wstring_view(line).substr(equals + 1));
    size_t digits = 0;
    while (digits < key.size() && std::iswdigit(key[digits])) ++digits;
    // Keys must start with digits. The digits stay as text, so 1 and 01 are different scripts.
    if (digits == 0) continue;
    const std::wstring number = key.substr(0, digits);
    const std::wstring_view what = std::wstring_view(key).substr(digits);
    const bool isCommand = SameNoCase(what, L"CmdLine");
    if (!isCommand && !SameNoCase(what, L"Parameters")) continue;
    Pending* item = nullptr;
    // This is a linear search over found. A repeated key overwrites the earlier value.
    for (Pending& p : found)
      if (p.section == section && p.number == number) item = &p;
    if (!item) {
      found.push_back({section, number, {}, {}});
      item = &found.back();
    }
    (isCommand ? item->command : item->parameters) = value;
  }
  std::vector<PolicyScript> scripts;
  for (Pending& p : found) {
    // Parameters without a command give no script.
    if (p.command.empty()) continue;
    std::wstring command = p.command;
    // An unquoted command holding a blank is quoted whole, and the parameters then follow after
    // one space: C:\My Scripts\a.cmd with /q gives the quoted path followed by /q.
    if (command.find_first_of(L" \t") != std::wstring::npos && command.front() != L'"') command = L"\"" + command + L"\"";
    if (!p.parameters.empty()) command += L" " + p.parameters;
    scripts.push_back({std::move(p.section), std::move(command)});
  }
  return scripts;
}

std::wstring ExcelOpenFile(std::wstring_view value) {
  std::wstring rest = Trimmed(value);
  // Switches are one letter after a slash, each followed by a blank.
  while (rest.size() >= 2 && rest[0] == L'/' && std::iswalpha(rest[1]) && (rest.size() == 2 || rest[2] == L' '))
    rest = Trimmed(std::wstring_view(rest).substr(2));
  // /R followed by a quoted C:\x y\b.xlsx gives C:\x y\b.xlsx; a longer word such as /Rx is not
  // taken as a switch and stays.
  return Unquoted(rest);
}

std::wstring WmiObjectText::Get(std::wstring_view name) const {
  // When a name repeats, the first match wins.
  for (const auto& [key, value] : properties)
    if (SameNoCase(key, name)) return value;
  return {};
}

bool ParseWmiObjectText(std::wstring_view text, WmiObjectText& object, size_t limit) {
  constexpr size_t kMaxProperties = 256;
  // object is reset first; after a false return it holds whatever was read before the parse
  // stopped.
  object = WmiObjectText{};
  if (text.size() > limit) text = text.substr(0, limit);
  size_t at = 0;
  const auto skipBlanks = [&] {
    while (at < text.size() && std::iswspace(text[at])) ++at;
  };
  const auto identifier = [&] {
    skipBlanks();
    const size_t start = at;
    while (at < text.size() && (std::iswalnum(text[at]) || text[at] == L'_')) ++at;
    return std::wstring(text.substr(start, at - start));
  };
  // instance and of must be written in lower case, unlike the class name, which WmiStartOf
  // compares without case.
  if (identifier() != L"instance" || identifier() != L"of") return false;
  object.className = identifier();
  skipBlanks();
  if (object.className.empty() || at >= text.size() || text[at] != L'{') return false;
  ++at;
  for (;;) {
    skipBlanks();
    if (at >= text.size()) return false;
    // The closing brace ends the object; nothing after it, such as the final semicolon, is read.
    if (text[at] == L'}') return true;
    // A qualifier list ("[key]") before a property name.
    if (text[at] == L'[') {
      // Qualifier lists are skipped unread, up to the first ].
      const size_t close = text.find(L']', at);
      if (close == std::wstring_view::npos) return false;
      at = close + 1;
      continue;
    }
    const std::wstring name = identifier();
    skipBlanks();
    if (name.empty() || at >= text.size() || text[at] != L'=') return false;
    ++at;
    // The value up to the ';' outside strings and braces; its strings
    // unescaped and joined (managed-object text may split a long string).
    std::wstring value;
    bool isString = false;
    int depth = 0;
    // depth counts braces, so a semicolon inside an array does not end the value.
    while (at < text.size() && !(depth == 0 && text[at] == L';')) {
      const wchar_t c = text[at++];
      if (c == L'"') {
        // The blanks before a value's first string are no part of it.
        if (!isString) value.clear();
        isString = true;
        while (at < text.size() && text[at] != L'"') {
          wchar_t d = text[at++];
          // After a backslash, n, t and r become control characters; any other character, such as
          // a quote or a backslash, stands for itself.
          if (d == L'\\' && at < text.size()) {
            d = text[at++];
            if (d == L'n') d = L'\n';
            else if (d == L't') d = L'\t';
            else if (d == L'r') d = L'\r';
          }
          value += d;
        }
        // A string without its closing quote fails the parse.
        if (at >= text.size()) return false;
        ++at;
      } else if (c == L'{') {
        ++depth;
      } else if (c == L'}') {
        // A closing brace without an opening one fails the parse.
        if (--depth < 0) return false;
      } else if (!isString && depth == 0) {
        // Inside braces, or once a string has been seen, only string text is kept, so an array of
        // "a" and "b" gives ab; for Flags = 3 the text " 3 " is trimmed to 3.
        value += c;
      }
    }
    // A value without a closing semicolon fails the parse.
    if (at >= text.size()) return false;
    ++at;
    // Properties past 256 are still parsed but not stored.
    if (object.properties.size() < kMaxProperties)
      object.properties.emplace_back(name, isString ? std::move(value) : Trimmed(value));
  }
}

WmiStart WmiStartOf(const WmiObjectText& object) {
  WmiStart start;
  start.name = object.Get(L"Name");
  if (SameNoCase(object.className, L"CommandLineEventConsumer")) {
    start.file = object.Get(L"ExecutablePath");
    start.command = object.Get(L"CommandLineTemplate");
    // Without a template, the executable path serves as the command.
    if (start.command.empty()) start.command = start.file;
  } else if (SameNoCase(object.className, L"ActiveScriptEventConsumer")) {
    start.file = object.Get(L"ScriptFileName");
    // The script file is preferred over the inline text: engine VBScript with text x gives
    // "VBScript: x", and with no engine the command is the script alone.
    const std::wstring script = start.file.empty() ? object.Get(L"ScriptText") : start.file;
    start.command = object.Get(L"ScriptingEngine");
    if (!script.empty()) start.command += (start.command.empty() ? L"" : L": ") + script;
  } else if (SameNoCase(object.className, L"__EventFilter")) {
    start.command = object.Get(L"Query");
  } else if (SameNoCase(object.className, L"__FilterToConsumerBinding")) {
    // For a binding, Name is replaced by the consumer reference.
    start.name = object.Get(L"Consumer");
    start.command = object.Get(L"Filter");
  }
  // Other classes keep only Name, and command and file stay empty.
  return start;
}

const wchar_t* DefaultClassOfExtension(std::wstring_view extension) {
  static constexpr std::wstring_view kDefaults[][2] = {
      {L".exe", L"exefile"}, {L".com", L"comfile"}, {L".bat", L"batfile"}, {L".cmd", L"cmdfile"},
      {L".hta", L"htafile"}, {L".scr", L"scrfile"}, {L".lnk", L"lnkfile"}, {L".pif", L"piffile"},
      {L".reg", L"regfile"},
  };
  for (const auto& pair : kDefaults)
    if (SameNoCase(pair[0], extension)) return pair[1].data();
  return nullptr;
}

}  // namespace tavrin
