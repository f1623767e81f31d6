#include "app/start_options.h"

#include <shellapi.h>

#include "platform/strings.h"

namespace tavrin {

std::vector<std::wstring> SplitCommandLine(const std::wstring& commandLine) {
  std::vector<std::wstring> arguments;
  // An empty command line would make the platform return the program path.
  if (Trim(commandLine).empty()) return arguments;
  int count = 0;
  LPWSTR* argv = CommandLineToArgvW((L"tavrin.exe " + commandLine).c_str(), &count);
  if (!argv) return arguments;
  for (int i = 1; i < count; ++i) arguments.emplace_back(argv[i]);
  LocalFree(argv);
  return arguments;
}

namespace {

constexpr const wchar_t* kSwitches[] = {
    L"Scan",        L"ScanRemove", L"NoMalware",  L"CUOnly",    L"NoRP",        L"AutoReboot",
    L"Quiet",       L"Soft",       L"Aggressive", L"NewInstance", L"DelTemp",   L"NoUpdate",
    L"Update",      L"CustomScan", L"Recursive",  L"NoRecursive", L"Remove",
};

bool IsSwitchForm(const std::wstring& argument) {
  return argument.size() >= 2 && (argument[0] == L'/' || argument[0] == L'-');
}

bool IsKnownSwitch(const std::wstring& argument) {
  if (!IsSwitchForm(argument)) return false;
  const std::wstring_view name = std::wstring_view(argument).substr(1);
  for (const wchar_t* known : kSwitches)
    if (EqualsNoCase(name, known)) return true;
  return false;
}

}  // namespace

StartOptions ParseStartOptions(const std::vector<std::wstring>& arguments, int showCommand) {
  StartOptions o;
  o.showCommand = showCommand;
  bool quiet = false;
  for (size_t i = 0; i < arguments.size(); ++i) {
    const std::wstring& argument = arguments[i];
    if (!IsSwitchForm(argument)) continue;
    const std::wstring_view name = std::wstring_view(argument).substr(1);
    auto is = [&](const wchar_t* s) { return EqualsNoCase(name, s); };
    if (is(L"Update")) break;
    if (is(L"CustomScan")) {
      o.customScanAtStart = true;
      // Its target is the next argument; a switch there means none was given,
      // and the run ends as one that could not scan.
      if (i + 1 < arguments.size() && !IsKnownSwitch(arguments[i + 1])) o.customScanTarget = arguments[++i];
    } else if (is(L"Recursive")) {
      o.customScanRecursive = true;
    } else if (is(L"NoRecursive")) {
      o.customScanRecursive = false;
    } else if (is(L"Remove")) {
      o.removeAfterCustomScan = true;
    } else if (is(L"Scan")) {
      o.scanAtStart = true;
    } else if (is(L"ScanRemove")) {
      o.scanAtStart = true;
      o.removeAfterScan = true;
    } else if (is(L"NoMalware")) {
      o.noMalware = true;
    } else if (is(L"CUOnly")) {
      o.currentUserOnly = true;
    } else if (is(L"NoRP")) {
      o.noRestorePoint = true;
    } else if (is(L"AutoReboot")) {
      o.autoReboot = true;
    } else if (is(L"Quiet")) {
      quiet = true;
    } else if (is(L"Soft")) {
      o.detectionLevel = DetectionLevel::Soft;
    } else if (is(L"Aggressive")) {
      o.detectionLevel = DetectionLevel::Aggressive;
    } else if (is(L"NewInstance")) {
      o.newInstance = true;
    } else if (is(L"DelTemp")) {
      o.deleteOldExecutable = true;
    }
    // "/NoUpdate" is accepted and has no effect, like any unknown argument.
  }
  if (o.customScanAtStart) {
    // A custom scan and a full scan never run together: the custom scan
    // asked for by name is the run.
    o.scanAtStart = false;
    o.removeAfterScan = false;
  } else {
    o.removeAfterCustomScan = false;
  }
  if ((o.scanAtStart || o.customScanAtStart) && !o.detectionLevel) o.detectionLevel = DetectionLevel::Medium;
  if (quiet) o.showCommand = SW_HIDE;
  if (!o.removeAfterScan && !o.customScanAtStart) o.showCommand = SW_SHOWNORMAL;
  return o;
}

}  // namespace tavrin
