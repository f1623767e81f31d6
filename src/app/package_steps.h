#pragma once
// The steps the Windows Installer package has the installed program carry
// out, run by the installer as the system account before the window-less
// program ends: "/PackageSetup" after the files are in place, and
// "/PackageRemove" before they go. They take "Name=value" arguments from
// the package's public properties:
//   Server=URL         the definitions server, written to settings.ini
//   Schedule=KIND      "scan" (" /Scan") or "remove" (" /ScanRemove /Quiet"):
//                      a daily scheduled scan of the installed copy
//   Time=HH:MM         its time of day (03:00 when not given)
//   RemoveData=1       with /PackageRemove: the data folder goes too
#include <optional>
#include <string>
#include <vector>

#include "schedule/schedule_request.h"

namespace tavrin {

struct PackageStep {
  enum Kind { Setup, Remove } kind = Setup;
  std::wstring definitionsServer;
  std::wstring scheduleKind;
  std::wstring scheduleTime;
  bool removeData = false;
};

// The step the arguments ask for; none when the first argument is neither
// switch (with "/" or "-", any case). Unknown "Name=value" pairs are ignored.
std::optional<PackageStep> ParsePackageStep(const std::vector<std::wstring>& arguments);

// The daily scan a step asks for, first run at its time today (tomorrow
// when the time has passed), relative to `now`; none without a kind, or
// for a kind or time that means nothing.
std::optional<ScheduleRequest> PackageSchedule(const PackageStep& step, const SYSTEMTIME& now);

// Carries out the step for the program at `executablePath`: the exit code
// the installer checks, 0 when every part of it succeeded.
int RunPackageStep(const PackageStep& step, const std::wstring& executablePath);

}  // namespace tavrin
