#pragma once
// The settings dialog of the main menu: its pages in a tab control; the
// scheduled scans are its page.
#include <windows.h>

#include <string>

#include "app/machine_policy.h"

namespace tavrin {

// Modal; returns when the dialog is closed. What `policy` sets is shown
// disabled, with "Set by your administrator".
void RunSettingsDialog(HWND owner, const std::wstring& executablePath, const MachinePolicy& policy);

}  // namespace tavrin
