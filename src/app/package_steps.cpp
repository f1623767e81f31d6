#include "app/package_steps.h"

#include <windows.h>

#include "app/settings.h"
#include "platform/file_removal.h"
#include "platform/file_system.h"
#include "platform/ini_document.h"
#include "platform/scheduled_tasks.h"
#include "platform/strings.h"
#include "schedule/schedule.h"
#include "schedule/scheduled_program.h"

namespace tavrin {

namespace {

std::wstring FolderOf(const std::wstring& path) {
  const size_t slash = path.find_last_of(L'\\');
  return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash);
}

bool IsSwitch(const std::wstring& argument, const wchar_t* name) {
  return argument.size() > 1 && (argument[0] == L'/' || argument[0] == L'-') &&
         EqualsNoCase(argument.substr(1), name);
}

bool ParseTimeOfDay(const std::wstring& text, WORD& hour, WORD& minute) {
  if (text.size() != 5 || text[2] != L':') return false;
  for (size_t i : {0, 1, 3, 4})
    if (text[i] < L'0' || text[i] > L'9') return false;
  hour = WORD((text[0] - L'0') * 10 + (text[1] - L'0'));
  minute = WORD((text[3] - L'0') * 10 + (text[4] - L'0'));
  return hour < 24 && minute < 60;
}

// The day after `day`, through the file time so that months and leap
// years are the calendar's business.
SYSTEMTIME NextDay(SYSTEMTIME day) {
  FILETIME time{};
  SystemTimeToFileTime(&day, &time);
  ULARGE_INTEGER value{{time.dwLowDateTime, time.dwHighDateTime}};
  value.QuadPart += 24ull * 60 * 60 * 10000000;
  time = {value.LowPart, value.HighPart};
  FileTimeToSystemTime(&time, &day);
  return day;
}

bool WriteDefinitionsServer(const std::wstring& server) {
  const std::wstring dataFolder = PrepareDataFolder();
  if (dataFolder.empty()) return false;
  const std::wstring path = SettingsFilePath(dataFolder);
  if (!EnsureSettingsFile(path)) return false;
  IniDocument settings;
  if (!settings.Load(path)) return false;
  settings.SetString(L"Settings", L"DefinitionsServer", server);
  return settings.Save();
}

// Only a schedule of the installed copy is the package's to delete: a
// user's schedule of another copy stays. A task whose program cannot be
// read back (the scheduler keeps no action, or the file is not readable)
// has the product's name and runs nothing else, and goes too.
bool ScheduleRunsProgram(const std::wstring& program) {
  std::vector<TaskAction> actions;
  if (!ReadTaskFile(RootTaskFile(kScheduleTaskName), actions) || actions.empty()) return true;
  for (const TaskAction& action : actions)
    if (EqualsNoCase(PlainPath(action.path), program)) return true;
  return false;
}

// Stops at the first part that fails: the installer then rolls back the
// files, and a settings.ini changed for a program that is not installed
// would outlive it.
int RunSetup(const PackageStep& step, const std::wstring& program) {
  if (!ProtectProgramFolder(FolderOf(program))) return 1;
  if (!step.scheduleKind.empty()) {
    SYSTEMTIME now{};
    GetLocalTime(&now);
    const std::optional<ScheduleRequest> request = PackageSchedule(step, now);
    if (!request || !CreateSchedule(*request, program)) return 1;
  }
  if (!step.definitionsServer.empty() && !WriteDefinitionsServer(step.definitionsServer)) return 1;
  return 0;
}

int RunRemove(const PackageStep& step, const std::wstring& program) {
  int exitCode = 0;
  if (ScheduleExists() && ScheduleRunsProgram(program) && !DeleteSchedule()) exitCode = 1;
  if (step.removeData) {
    const std::wstring dataFolder = PrepareDataFolder();
    if (dataFolder.empty() || RemoveFileObject(dataFolder, 0) != RemovalResult::Removed) exitCode = 1;
  }
  return exitCode;
}

}  // namespace

std::optional<PackageStep> ParsePackageStep(const std::vector<std::wstring>& arguments) {
  if (arguments.empty()) return std::nullopt;
  PackageStep step;
  if (IsSwitch(arguments[0], L"PackageSetup")) {
    step.kind = PackageStep::Setup;
  } else if (IsSwitch(arguments[0], L"PackageRemove")) {
    step.kind = PackageStep::Remove;
  } else {
    return std::nullopt;
  }
  for (size_t i = 1; i < arguments.size(); ++i) {
    const size_t equals = arguments[i].find(L'=');
    if (equals == std::wstring::npos) continue;
    const std::wstring name = arguments[i].substr(0, equals);
    const std::wstring value = Trim(arguments[i].substr(equals + 1));
    if (EqualsNoCase(name, L"Server")) step.definitionsServer = value;
    else if (EqualsNoCase(name, L"Schedule")) step.scheduleKind = value;
    else if (EqualsNoCase(name, L"Time")) step.scheduleTime = value;
    else if (EqualsNoCase(name, L"RemoveData")) step.removeData = value == L"1";
  }
  return step;
}

std::optional<ScheduleRequest> PackageSchedule(const PackageStep& step, const SYSTEMTIME& now) {
  ScheduleRequest request;
  if (EqualsNoCase(step.scheduleKind, L"remove")) {
    request.remove = true;
    request.quiet = true;
  } else if (!EqualsNoCase(step.scheduleKind, L"scan")) {
    return std::nullopt;
  }
  WORD hour = 3, minute = 0;
  if (!step.scheduleTime.empty() && !ParseTimeOfDay(step.scheduleTime, hour, minute)) return std::nullopt;
  SYSTEMTIME first = now;
  first.wHour = hour;
  first.wMinute = minute;
  first.wSecond = 0;
  first.wMilliseconds = 0;
  if (hour * 60 + minute <= now.wHour * 60 + now.wMinute) first = NextDay(first);
  request.firstStart = first;
  request.repeatDays = 1;
  return request;
}

int RunPackageStep(const PackageStep& step, const std::wstring& executablePath) {
  const std::wstring program = PlainPath(executablePath);
  return step.kind == PackageStep::Setup ? RunSetup(step, program) : RunRemove(step, program);
}

}  // namespace tavrin
