/*
 * Starts the application context, hands parts of it to scans and later releases it. BeginStartup
 * runs first and leaves a plain executable path. FinishStartup then prefixes that path and fills
 * the context in order: the settings and the machine policy come before the start options and the
 * cloud clients, which depend on both. MakeScanEnvironment gives a scan thread pointers into the
 * same context. EndApplication releases only what start-up recorded as taken, through the GDI+
 * token and the COM flag.
 */
#include "app/app_context.h"

#include <windows.h>
#include <objbase.h>
#include <gdiplus.h>

#include "app/event_reports.h"
#include "app/machine_policy.h"
#include "app/settings.h"
#include "app/startup.h"
#include "platform/file_system.h"
#include "results/details_files.h"
#include "results/generalize.h"
#include "schedule/scheduled_program.h"

namespace tavrin {

bool BeginStartup(AppContext& app, const std::wstring& commandLine, int showCommand) {
  // Only a successful call, S_FALSE included, has to be balanced, so the result is kept for
  // EndApplication's CoUninitialize.
  app.comInitialized = SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));

  app.executablePath = OwnExecutablePath();
  app.start = ParseStartOptions(SplitCommandLine(commandLine), showCommand);

  if (app.start.deleteOldExecutable) {
    DeleteOldExecutable(app.executablePath);
    return false;
  }
  return !app.start.newInstance;
}

void FinishStartup(AppContext& app) {
  Gdiplus::GdiplusStartupInput gdiplusInput;
  // A failed start leaves the token at 0, which tells EndApplication to skip GdiplusShutdown.
  if (Gdiplus::GdiplusStartup(&app.gdiplusToken, &gdiplusInput, nullptr) != Gdiplus::Ok) app.gdiplusToken = 0;

  app.dataFolder = PrepareDataFolder();
  app.settingsPath = SettingsFilePath(app.dataFolder);
  EnsureSettingsFile(app.settingsPath);
  app.settings.Load(app.settingsPath);
  app.settings.MarkAutoSave();
  app.policy = ReadMachinePolicy();
  // Until this point the path is the plain one that BeginStartup used; every step below gets the
  // prefixed form.
  app.executablePath = WithLongPathPrefix(app.executablePath);
  RunFirewallStep(app.settings, app.executablePath);
  EnsureEventSource(app.executablePath);
  SetProcessModes();
  app.privileges = EnablePrivileges();

  GeneralizeFolders folders = MachineGeneralizeFolders();
  folders.appData = app.interactiveUser.AppData();
  folders.localAppData = app.interactiveUser.LocalAppData();
  folders.userProfile = app.interactiveUser.ProfileFolder();
  SetGeneralizeFolders(app.whitelist, folders);
  OpenWhiteList(app.whitelist, app.dataFolder);
  // A schedule made earlier runs a copy with the whitelist it was given
  // then; what the user whitelists from now on must reach it too.
  const std::wstring scheduled = ScheduledProgramPath(app.executablePath);
  ShareWhitelistWithCopy(app.whitelist, scheduled, ProtectedProgramPath(scheduled));
  // This runs after ReadMachinePolicy, since ApplyStartOptions lays the policy over the start
  // options.
  ApplyStartOptions(app);

  MigrateReportCache();
  IniDocument managed;
  EffectiveSettings(app.settings, app.policy, managed);
  app.cloud.virusTotal.Configure(ReadVirusTotalSettings(managed));
  app.cloud.virusTotal.AttachCancel(&app.cancel);
  app.cloud.maker.Configure(DefinitionsServer(managed));
}

std::wstring ManagedDefinitionsServer(const AppContext& app) {
  IniDocument managed;
  EffectiveSettings(app.settings, app.policy, managed);
  return DefinitionsServer(managed);
}

void ApplyStartOptions(AppContext& app) {
  // The policy changes app.start in place before the copy, so values it forces reach the scan
  // options.
  ApplyMachinePolicy(app.policy, app.start);
  const StartOptions& s = app.start;
  ScanOptions& o = app.scanOptions;
  o.scanAllUsers = !s.currentUserOnly;
  o.noMalware = s.noMalware;
  o.autoReboot = s.autoReboot;
  o.createRestorePoint = !s.noRestorePoint;
  o.removeAfterScan = s.removeAfterScan;
  o.scanAtStart = s.scanAtStart;
  o.detectionLevel = s.detectionLevel ? *s.detectionLevel : StoredDetectionLevel(app.settings);
}

// The environment holds pointers into app, so the context must outlive the scan thread; the
// options and folder are copied at this call.
ScanEnvironment MakeScanEnvironment(AppContext& app, ProgressSink& progress) {
  ScanEnvironment scan;
  scan.options = app.scanOptions;
  scan.session = &app.scan;
  scan.results = &app.results;
  scan.whitelist = &app.whitelist;
  scan.interactiveUser = &app.interactiveUser;
  scan.definitions = &app.definitions;
  scan.cancel = &app.cancel;
  scan.progress = &progress;
  scan.dataFolder = app.dataFolder;
  scan.definitionsServer = ManagedDefinitionsServer(app);
  scan.hashList = &app.hashList;
  scan.cloud = &app.cloud;
  app.cloud.virusTotal.ResetForScan();
  // The look-ups of the scan tell their progress in the scan's status.
  app.cloud.virusTotal.AttachStatus(&progress);
  return scan;
}

void StartCloudSubmissions(AppContext& app) { app.cloud.StartAfterScan(app.hashList); }

void EndApplication(AppContext& app) {
  DiscardResults(app.results);
  app.scan.users.clear();
  // An empty path means FinishStartup never set one, so there is nothing to save.
  if (!app.settingsPath.empty()) app.settings.Save();
  RestorePrivileges(app.privileges);
  if (app.gdiplusToken) Gdiplus::GdiplusShutdown(app.gdiplusToken);
  // Both flags are cleared after release, so a second call releases nothing twice.
  app.gdiplusToken = 0;
  if (app.comInitialized) CoUninitialize();
  app.comInitialized = false;
}

}  // namespace tavrin
