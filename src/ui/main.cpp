#include <windows.h>

#include "app/app_context.h"
#include "app/command_line_scan.h"
#include "app/package_steps.h"
#include "app/start_options.h"
#include "app/window_host.h"
#include "platform/file_system.h"
#include "platform/system_library.h"
#include "ui/main_window.h"
#include "ui/running_instance.h"

// The start-up steps of app/, the single-instance test (it looks for the
// running instance's window), the main window wired by app/ and its event
// loop, then the end of the process.
int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR commandLine, int showCommand) {
  // Before anything loads a DLL: the program runs elevated, and its own
  // folder may be a Downloads folder that holds anything.
  tavrin::LimitDllSearchToSystemFolder();
  // The installer's steps: no window, none of a run's start-up.
  if (const auto step = tavrin::ParsePackageStep(tavrin::SplitCommandLine(commandLine ? commandLine : L"")))
    return tavrin::RunPackageStep(*step, tavrin::OwnExecutablePath());
  tavrin::AppContext app;
  int exitCode = 0;
  const bool singleInstanceTest = tavrin::BeginStartup(app, commandLine ? commandLine : L"", showCommand);
  // A hidden instance is only restored: this start goes on beside it. A
  // shown one takes over; a script's custom scan then did not run.
  if (singleInstanceTest && tavrin::ActivateRunningInstance()) {
    if (app.start.customScanAtStart) exitCode = tavrin::kCommandLineNotRun;
  } else {
    tavrin::FinishStartup(app);
    tavrin::MainWindowHost host = tavrin::MakeWindowHost(app);
    exitCode = tavrin::RunMainWindow(host);
  }
  tavrin::EndApplication(app);
  return exitCode;
}
