/*
 * Reads the machine's policy values from the registry and lays them over settings.ini and the
 * command line. ReadMachinePolicy keeps each table value whose registry type matches, as text.
 * PolicyValue finds one by name, ignoring case. EffectiveSettings copies the file into a separate
 * view and writes the managed entries over it, and ApplyMachinePolicy writes the scan values into
 * the start options.
 */
#include "app/machine_policy.h"

#include <windows.h>

#include "platform/registry.h"
#include "platform/strings.h"

namespace tavrin {

MachinePolicy ReadMachinePolicy(const std::wstring& key) {
  MachinePolicy policy;
  RegKey open = OpenKey(key, KEY_QUERY_VALUE);
  // A missing key gives an empty policy, so nothing is managed.
  if (!open) return policy;
  RegValueBuffer buffer;
  for (const ManagedSetting& setting : kManagedSettings) {
    if (!ReadRaw(open, setting.valueName, buffer)) continue;
    if (setting.type == PolicyType::Text && (buffer.type == REG_SZ || buffer.type == REG_EXPAND_SZ)) {
      policy.values.emplace_back(setting.valueName, buffer.Text());
    } else if (setting.type == PolicyType::Number && buffer.type == REG_DWORD && buffer.length == sizeof(DWORD)) {
      DWORD number = 0;
      memcpy(&number, buffer.Data(), sizeof number);
      policy.values.emplace_back(setting.valueName, std::to_wstring(number));
    }
  }
  return policy;
}

std::optional<std::wstring> PolicyValue(const MachinePolicy& policy, std::wstring_view valueName) {
  for (const auto& [name, value] : policy.values)
    if (EqualsNoCase(name, valueName)) return value;
  return std::nullopt;
}

void EffectiveSettings(const IniDocument& file, const MachinePolicy& policy, IniDocument& view) {
  view.Clear();
  size_t header = 0, end = 0;
  std::wstring section;
  // Each pass copies one section; `from = end` resumes after it.
  for (size_t from = 0; file.NextSection(from, header, end, section); from = end) {
    std::vector<std::pair<std::wstring, std::wstring>> entries;
    std::wstring key, value;
    for (size_t line = header; file.NextEntry(line, end, key, value);) entries.emplace_back(key, value);
    view.SetStrings(section, entries);
  }
  for (const ManagedSetting& setting : kManagedSettings) {
    // The scan options have no entry to replace and reach the run only through ApplyMachinePolicy.
    if (!setting.section) continue;
    if (const auto value = PolicyValue(policy, setting.valueName)) view.SetString(setting.section, setting.key, *value);
  }
}

void ApplyMachinePolicy(const MachinePolicy& policy, StartOptions& start) {
  if (const auto level = PolicyValue(policy, kPolicyScanSoftness))
    start.detectionLevel = DetectionLevelFromNumber(_wtoi64(level->c_str()));
  // Only 0 restricts the scan to the current user, even over "/CUOnly"; 1 or any other number
  // scans all users.
  if (const auto allUsers = PolicyValue(policy, kPolicyScanAllUsers)) start.currentUserOnly = *allUsers == L"0";
  if (const auto malware = PolicyValue(policy, kPolicyScanMalware)) start.noMalware = *malware == L"0";
}

}  // namespace tavrin
