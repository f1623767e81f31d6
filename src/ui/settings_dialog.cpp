/*
 * Builds and runs the modal settings window: a tab control with a single "Scheduled scans" tab
 * whose page comes from CreateSchedulePage, an upload row beneath it, and a Close button.
 * RunSettingsDialog passes &state as the creation parameter, and SettingsDialogProc reads it back
 * through WindowData. The procedure never destroys the window; on IDCANCEL or WM_CLOSE it only
 * sets state.ended, RunModalLoop returns once that flag is set, and only then is the window
 * destroyed.
 */
#include "ui/settings_dialog.h"

#include <commctrl.h>

#include "platform/product.h"
#include "ui/modal_loop.h"
#include "ui/schedule_page.h"
#include "ui/ui_fonts.h"
#include "ui/ui_ids.h"
#include "ui/window_kit.h"

namespace tavrin {

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 560;

// Shared by the procedure and RunSettingsDialog; page stays null if the schedule page could not be
// created, and the DPI handler then skips the move.
struct DialogState {
  bool ended = false;
  HWND page = nullptr;
};

// The page fills the tab control's display area.
RECT PageArea(HWND dialog) {
  HWND tabs = GetDlgItem(dialog, kIdSettingsTabs);
  RECT area{};
  GetWindowRect(tabs, &area);
  // GetWindowRect gives screen coordinates; mapping both corners as two POINTs turns them into the
  // dialog's client coordinates, which a child window's position needs.
  MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&area), 2);
  // With FALSE, TCM_ADJUSTRECT shrinks the window rectangle to the display area below the row of
  // tabs.
  SendMessageW(tabs, TCM_ADJUSTRECT, FALSE, LPARAM(&area));
  return area;
}

LRESULT CALLBACK SettingsDialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* state = static_cast<DialogState*>(WindowData(window, message, lParam));
  switch (message) {
    case WM_COMMAND:
      // The Close button carries IDCANCEL, so a click ends the modal loop; returning 0 leaves
      // destruction to RunSettingsDialog.
      if (state && LOWORD(wParam) == IDCANCEL) {
        state->ended = true;
        return 0;
      }
      break;
    case WM_CLOSE:
      // Not passed on to DefWindowProcW, which would destroy the window while RunModalLoop still
      // runs on it.
      if (state) state->ended = true;
      return 0;
    case WM_DPICHANGED:
      FollowDpiChange(window, wParam, lParam);
      if (state && state->page) {
        const RECT area = PageArea(window);
        MoveWindow(state->page, area.left, area.top, area.right - area.left, area.bottom - area.top, TRUE);
      }
      return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace

void RunSettingsDialog(HWND owner, const std::wstring& executablePath, const MachinePolicy& policy) {
  RegisterWindowClass(kSettingsDialogClass, SettingsDialogProc, COLOR_BTNFACE);
  DialogState state;
  HWND shownOwner = ShownOwner(owner);
  const POINT at = CentredOn(shownOwner, kWidth, kHeight);
  HWND dialog = CreateWindowExW(WS_EX_DLGMODALFRAME | WS_EX_CONTROLPARENT, kSettingsDialogClass,
                                (std::wstring(kProductName) + L" settings").c_str(), WS_POPUP | WS_CAPTION | WS_SYSMENU,
                                at.x, at.y, kWidth, kHeight, shownOwner, nullptr, GetModuleHandleW(nullptr), &state);
  if (!dialog) return;
  PlaceScaled(dialog, shownOwner, kWidth, kHeight);
  const RECT client = DesignClientRect(dialog);
  // The tabs keep a 10 px margin on each side and end 56 px above the bottom (10 + client.bottom -
  // 66). The band below holds the upload row at bottom-52 and bottom-26, and the Close button from
  // bottom-46 to bottom-14.
  HWND tabs = AddControl(dialog, WC_TABCONTROLW, nullptr, WS_CLIPSIBLINGS, 10, 10, client.right - 20,
                         client.bottom - 66, kIdSettingsTabs);
  TCITEMW item{};
  item.mask = TCIF_TEXT;
  // A writable array, because TCITEMW::pszText is a non-const pointer.
  wchar_t title[] = L"Scheduled scans";
  item.pszText = title;
  SendMessageW(tabs, TCM_INSERTITEMW, 0, LPARAM(&item));
  ApplyWindowFont(dialog);
  HWND page = CreateSchedulePage(dialog, PageArea(dialog), executablePath, policy);
  // Raises the page above the tab control; the tab control's WS_CLIPSIBLINGS keeps it from
  // painting over the page.
  if (page) SetWindowPos(page, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  state.page = page;
  // Uploads have no switch in the window on purpose: sending a user's file
  // away is set in the settings file, where it cannot be clicked by accident.
  // An administrator's choice is shown as what it is, a switch that is set.
  if (const auto upload = PolicyValue(policy, kPolicyVirusTotalUpload)) {
    HWND box = AddControl(dialog, L"BUTTON", L"Send files VirusTotal does not know to it", BS_AUTOCHECKBOX, 10,
                          client.bottom - 52, 300, 24, kIdSettingsUpload);
    // Checked only when the policy text is exactly "1"; any other value shows unchecked.
    CheckDlgButton(dialog, kIdSettingsUpload, *upload == L"1" ? BST_CHECKED : BST_UNCHECKED);
    EnableWindow(box, FALSE);
    HWND note = AddControl(dialog, L"STATIC", kSetByAdministrator, SS_NOPREFIX, 10, client.bottom - 26, 300, 22,
                           kIdSetByAdministrator);
    for (HWND control : {box, note}) SendMessageW(control, WM_SETFONT, WPARAM(WindowFont(WindowDpi(dialog))), TRUE);
  } else {
    HWND text = AddControl(dialog, L"STATIC",
                           L"Files are only looked up at VirusTotal by their hashes. A file VirusTotal does not "
                           L"know is sent to it only with \"VirusTotalUpload=1\" in section \"Settings\" of "
                           L"settings.ini.",
                           SS_LEFT, 10, client.bottom - 54, client.right - 140, 50, 0);
    SendMessageW(text, WM_SETFONT, WPARAM(WindowFont(WindowDpi(dialog))), TRUE);
  }
  HWND close = AddControl(dialog, L"BUTTON", L"Close", BS_DEFPUSHBUTTON | WS_TABSTOP, client.right - 110,
                          client.bottom - 46, 100, 32, IDCANCEL);
  SendMessageW(close, WM_SETFONT, WPARAM(WindowFont(WindowDpi(dialog))), TRUE);

  ShowWindow(dialog, SW_SHOW);
  SetFocus(close);
  // The lambda reads state.ended by reference. state lives in this frame, so the window is
  // destroyed before the function returns.
  RunModalLoop(dialog, shownOwner, [&] { return state.ended; });
  DestroyWindow(dialog);
}

}  // namespace tavrin
