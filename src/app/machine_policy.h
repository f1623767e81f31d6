#pragma once
// The settings an administrator manages for the whole machine, through
// Group Policy or a device-management service: values under the policy key
// that win over settings.ini and over the command line. The ADMX file of
// the package describes the same values; its test reads this table.
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/ini_document.h"
#include "app/start_options.h"

namespace tavrin {

inline constexpr wchar_t kPolicyKey[] = L"HKLM64\\SOFTWARE\\Policies\\Halvoret\\Tavrin";

enum class PolicyType { Text, Number };

struct ManagedSetting {
  const wchar_t* valueName;  // under kPolicyKey
  PolicyType type;           // REG_SZ or REG_DWORD
  // The entry of settings.ini that the value stands in for; null for the
  // scan options, which the command line and the window's boxes set.
  const wchar_t* section;
  const wchar_t* key;
};

inline constexpr wchar_t kPolicyDefinitionsServer[] = L"DefinitionsServer";
inline constexpr wchar_t kPolicyVirusTotalKeyType[] = L"VirusTotalKeyType";
inline constexpr wchar_t kPolicyVirusTotalUpload[] = L"VirusTotalUpload";
inline constexpr wchar_t kPolicyScanSoftness[] = L"ScanSoftness";
inline constexpr wchar_t kPolicyScanAllUsers[] = L"ScanAllUsers";
inline constexpr wchar_t kPolicyScanMalware[] = L"ScanMalware";

inline constexpr ManagedSetting kManagedSettings[] = {
    {kPolicyDefinitionsServer, PolicyType::Text, L"Settings", L"DefinitionsServer"},
    {kPolicyVirusTotalKeyType, PolicyType::Text, L"Settings", L"VirusTotalKeyType"},
    {kPolicyVirusTotalUpload, PolicyType::Number, L"Settings", L"VirusTotalUpload"},
    {kPolicyScanSoftness, PolicyType::Number, L"SCAN", L"ScanSoftness"},
    {kPolicyScanAllUsers, PolicyType::Number, nullptr, nullptr},
    {kPolicyScanMalware, PolicyType::Number, nullptr, nullptr},
};

// The values of the table found under the key, as text (a number in
// decimal). A value of the wrong type counts as not set: a policy the
// program cannot read must not half-apply.
struct MachinePolicy {
  std::vector<std::pair<std::wstring, std::wstring>> values;
};
MachinePolicy ReadMachinePolicy(const std::wstring& key = kPolicyKey);

std::optional<std::wstring> PolicyValue(const MachinePolicy& policy, std::wstring_view valueName);
inline bool IsManaged(const MachinePolicy& policy, std::wstring_view valueName) {
  return PolicyValue(policy, valueName).has_value();
}

// The settings as the program uses them: every entry of `file`, then each
// value the policy sets written over its entry. `view` is never saved, so
// a policy that is withdrawn leaves settings.ini as the user had it.
void EffectiveSettings(const IniDocument& file, const MachinePolicy& policy, IniDocument& view);

// The detection level and the scan options the policy sets, over what the
// command line asked for.
void ApplyMachinePolicy(const MachinePolicy& policy, StartOptions& start);

}  // namespace tavrin
