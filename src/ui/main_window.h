#pragma once
// The main window: the options of the next scan and removal, the four
// result tabs, the progress of the running operation and the menu of
// commands. Its event loop runs on the thread that calls RunMainWindow until
// the program ends; scans and removals run on worker threads it starts.
#include <windows.h>

#include <string>

#include "app/window_host.h"

namespace tavrin {

// The main window's class is registered and the window created, started
// (the key moves, the options, the stored size, the detection level, the
// scan or the definitions update) and run until it is closed or a run
// mode ends the program. Returns the process exit code.
int RunMainWindow(MainWindowHost& host);

// Where the maker's site and the online help are.
inline constexpr wchar_t kMakerSiteName[] = L"halvoret.com";
inline constexpr wchar_t kMakerSiteUrl[] = L"https://www.halvoret.com/";
inline constexpr wchar_t kOnlineHelpUrl[] = L"https://www.halvoret.com/tavrin/help/";

}  // namespace tavrin
