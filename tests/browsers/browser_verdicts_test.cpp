// The judgements the browser phases make on text they read, tried on the
// text alone: the cases a hijacker writes beside the browser's own values.
#include "browsers/browser_verdicts.h"

#include <gtest/gtest.h>

#include <string>

namespace tavrin {
namespace {

// Same ASCII narrowing as the other tests use, so failure messages stay readable.
std::string Narrow(std::wstring_view text) {
  std::string out;
  for (wchar_t c : text) out += c < 128 ? char(c) : '?';
  return out;
}

TEST(BrowserVerdicts, AFirefoxStartupValueIsItsOwnOnlyWhenEveryPageIs) {
  const struct {
    const wchar_t* value;
    bool own;
  } cases[] = {
      {L"https://www.google.com/", true},
      {L"https://www.google.com/|https://duckduckgo.com/", true},
      {L" https://www.bing.com/ | ", true},
      // One planted page among the engines is enough.
      {L"https://www.google.com/|http://start.evil.test/", false},
      {L"http://start.evil.test/|https://www.google.com/", false},
      {L"https://evil.test/?q=google.com", false},
      // Nothing but separators opens nothing, which is no choice of the browser's.
      {L"|", false},
      {L"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsKnownGoodFirefoxStartup(c.value), c.own) << Narrow(c.value);
}

// Engines must match a known name whole, in any letter case, so "Googl" and "Google Search Plus"
// fail. Plugins must match a known file name whole, so a prefix, a suffix or the bare extension
// fails.
TEST(BrowserVerdicts, FirefoxEnginesAndPluginsAreKnownByTheirWholeName) {
  const struct {
    const wchar_t* engine;
    bool own;
  } engines[] = {{L"Google", true}, {L"bing", true}, {L"DUCKDUCKGO", true}, {L"Yahoo", true},
                 {L"Google Search Plus", false}, {L"Googl", false}, {L"", false}};
  for (const auto& c : engines) EXPECT_EQ(IsKnownGoodFirefoxEngine(c.engine), c.own) << Narrow(c.engine);

  const struct {
    const wchar_t* file;
    bool builtIn;
  } plugins[] = {{L"google.xml", true}, {L"EBAY.xml", true}, {L"duckduckgo.xml", true},
                 {L"google.xml.bak", false}, {L"xml", false}, {L"evil-google.xml", false}, {L"", false}};
  for (const auto& c : plugins) EXPECT_EQ(IsBuiltInFirefoxPlugin(c.file), c.builtIn) << Narrow(c.file);
}

// The program part must end with the given tail in any letter case; "\chromium.exe" fails because
// it does not end in "\chrome.exe". The argument is the rest after one blank, with inner quotes
// kept, and it is empty for a quoted program alone.
TEST(BrowserVerdicts, TheArgumentAfterTheProgramNeverIncludesTheProgram) {
  std::wstring argument;
  const struct {
    const wchar_t* command;
    bool starts;
    const wchar_t* argument;
  } tails[] = {
      {LR"("C:\Program Files\Google\Chrome\Application\chrome.exe" http://evil.test/)", true, L"http://evil.test/"},
      {LR"(C:\Apps\CHROME.EXE --load-extension="C:\x")", true, LR"(--load-extension="C:\x")"},
      {LR"("C:\Program Files\Google\Chrome\Application\chrome.exe")", true, L""},
      {LR"("C:\Apps\chromium.exe" http://evil.test/)", false, L""},
  };
  for (const auto& c : tails) {
    // Seeding a value shows whether a matching call really overwrites the argument, as the empty
    // expectations require.
    argument = L"unchanged";
    EXPECT_EQ(ArgumentAfterProgramTail(c.command, L"\\chrome.exe", argument), c.starts) << Narrow(c.command);
    if (c.starts) {
      EXPECT_EQ(argument, c.argument) << Narrow(c.command);
    }
  }

  const struct {
    const wchar_t* command;
    const wchar_t* program;
    bool starts;
    const wchar_t* argument;
    const wchar_t* firefoxArgument;
  } programs[] = {
      {LR"("C:\B\vivaldi.exe" "http://evil.test/")", LR"(C:\B\vivaldi.exe)", true, L"http://evil.test/", L"http://evil.test/"},
      // Firefox's reading drops the one character after the program, a
      // quote or the blank before the argument.
      {LR"(C:\B\firefox.exe -url x)", LR"(c:\b\firefox.exe)", true, L"-url x", L"-url x"},
      {LR"(C:\B\firefox.exe)", LR"(C:\B\firefox.exe)", true, L"", L""},
      {LR"(C:\Other\firefox.exe -url x)", LR"(C:\B\firefox.exe)", false, L"", L""},
  };
  for (const auto& c : programs) {
    EXPECT_EQ(ArgumentAfterProgram(c.command, c.program, argument), c.starts) << Narrow(c.command);
    if (c.starts) {
      EXPECT_EQ(argument, c.argument) << Narrow(c.command);
    }
    EXPECT_EQ(FirefoxArgumentAfterProgram(c.command, c.program, argument), c.starts) << Narrow(c.command);
    if (c.starts) {
      EXPECT_EQ(argument, c.firefoxArgument) << Narrow(c.command);
    }
  }
  // An empty program name matches no command.
  EXPECT_FALSE(FirefoxArgumentAfterProgram(L"firefox.exe -url x", L"", argument));

  // The first "%userprofile%" is replaced whatever its letter case, while the later
  // "%UserProfile%" stays as written. Text without the variable comes back unchanged.
  EXPECT_EQ(WithProfileFolder(LR"("%userprofile%\B\vivaldi.exe" %UserProfile%)", LR"(C:\Users\bob)"),
            LR"("C:\Users\bob\B\vivaldi.exe" %UserProfile%)");
  EXPECT_EQ(WithProfileFolder(L"C:\\B\\vivaldi.exe", L"C:\\Users\\bob"), L"C:\\B\\vivaldi.exe");
}

// Surrounding blanks, quotes and a trailing comma are ignored, and a full path counts only inside
// the given Windows folder. A second program after a comma or a blank makes the value foreign.
TEST(BrowserVerdicts, OnlyExplorerAloneIsTheDefaultShell) {
  const struct {
    const wchar_t* shell;
    bool standard;
  } cases[] = {
      {L"explorer.exe", true},
      {L"Explorer.exe,", true},
      {L" \"explorer.exe\" ", true},
      {LR"(C:\Windows\explorer.exe)", true},
      {LR"(C:\Evil\explorer.exe)", false},
      {L"explorer.exe, C:\\evil\\run.exe", false},
      {L"explorer.exe evil.exe", false},
      {L"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsDefaultShell(c.shell, LR"(C:\Windows)"), c.standard) << Narrow(c.shell);
  // With no Windows folder given, even the usual full path is not accepted.
  EXPECT_FALSE(IsDefaultShell(LR"(C:\Windows\explorer.exe)", L""));
}

}  // namespace
}  // namespace tavrin
