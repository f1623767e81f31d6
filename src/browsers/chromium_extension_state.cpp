/*
 * Turns one extension's settings object from a Chromium preference file into a
 * ChromiumExtensionState, and renders that state and the install location as row details. Members
 * are read through MemberNumber, so an odd or oversized number becomes -1 instead of a wrong
 * value. ReadChromiumExtensionState combines "location", "disable_reasons" and "state" into
 * whether the browser runs the extension. The two text functions read only that result.
 */
#include "browsers/chromium_extension_state.h"

namespace tavrin {

namespace {

// A non-negative integer of at most nine digits; -1 for anything else
// (a sign, a fraction, an exponent, a number too large to be a reason).
int SmallNumber(const std::wstring& text) {
  // Nine digits give at most 999999999, below the int maximum, so the accumulation below cannot
  // overflow.
  if (text.empty() || text.size() > 9) return -1;
  int value = 0;
  for (wchar_t c : text) {
    if (c < L'0' || c > L'9') return -1;
    value = value * 10 + (c - L'0');
  }
  return value;
}

int MemberNumber(const JsonDocument& document, const JsonNode& object, const wchar_t* key) {
  JsonNode node;
  std::wstring text;
  // A missing member, or a member whose text is not an integer, gives -1.
  if (!document.GetMember(&object, key, node) || document.ValueText(node, text) != JsonKind::Integer) return -1;
  return SmallNumber(text);
}

void AddReason(std::wstring& reasons, const std::wstring& reason) {
  if (!reasons.empty()) reasons += L", ";
  reasons += reason;
}

}  // namespace

ChromiumExtensionState ReadChromiumExtensionState(const JsonDocument& document, const JsonNode& extension) {
  ChromiumExtensionState state;
  if (extension.kind != JsonKind::Object) return state;
  const int location = MemberNumber(document, extension, L"location");
  // Only positive numbers are kept. Both -1 and 0 leave location at 0, which InstallLocationText
  // shows as empty.
  if (location > 0) state.location = location;

  JsonNode reasons;
  std::wstring text;
  if (document.GetMember(&extension, L"disable_reasons", reasons)) {
    if (reasons.kind == JsonKind::Integer) {
      // The bit mask of older versions; 0 is "none".
      if (document.ValueText(reasons, text) == JsonKind::Integer && text != L"0") state.disableReasons = text;
    } else if (reasons.kind == JsonKind::Array) {
      ElementCursor element{};
      while (document.NextElement(element, reasons))
        if (document.ValueText(element, text) != JsonKind::None) AddReason(state.disableReasons, text);
    }
  }
  const int stored = MemberNumber(document, extension, L"state");
  // A missing or odd "state" is -1, which is neither uninstalled nor disabled. Being active needs
  // no reasons and a state other than 0 or 2; state 1 with reasons "64" is not active.
  state.uninstalled = stored == 2;
  state.active = state.disableReasons.empty() && stored != 0 && !state.uninstalled;
  return state;
}

bool IsPolicyLocation(int location) {
  return location == int(ChromiumInstallLocation::ExternalPolicyDownload) ||
         location == int(ChromiumInstallLocation::ExternalPolicy);
}

std::wstring ExtensionStateText(const ChromiumExtensionState& state) {
  // Uninstalled takes precedence over the other states. An inactive extension with no reasons,
  // such as state 0, reads plain "Disabled".
  if (state.uninstalled) return L"Uninstalled";
  if (state.active) return L"Enabled";
  if (state.disableReasons.empty()) return L"Disabled";
  return L"Disabled (reasons " + state.disableReasons + L")";
}

std::wstring InstallLocationText(int location) {
  // Any value outside the enum falls through to the text after the switch: 12 gives "Unknown
  // (12)", and -1 gives "Unknown (-1)".
  switch (static_cast<ChromiumInstallLocation>(location)) {
    case ChromiumInstallLocation::Unknown: return {};
    case ChromiumInstallLocation::Internal: return L"Installed by the user";
    case ChromiumInstallLocation::ExternalPref: return L"Installed by another program (preferences file)";
    case ChromiumInstallLocation::ExternalRegistry: return L"Installed by another program (registry)";
    case ChromiumInstallLocation::Unpacked: return L"Loaded unpacked";
    case ChromiumInstallLocation::Component:
    case ChromiumInstallLocation::ExternalComponent: return L"Part of the browser";
    case ChromiumInstallLocation::ExternalPrefDownload: return L"Installed by another program (download)";
    case ChromiumInstallLocation::ExternalPolicyDownload:
    case ChromiumInstallLocation::ExternalPolicy: return L"Forced by policy";
    case ChromiumInstallLocation::CommandLine: return L"Loaded from the command line";
  }
  return L"Unknown (" + std::to_wstring(location) + L")";
}

}  // namespace tavrin
