/*
 * Shows the detection-level dialog modally and stores the choice. RunDetectionSettingsDialog
 * creates a popup and passes it a DialogState from its own stack, adds the heading, the text,
 * three radio buttons and OK, then runs RunModalLoop until the window procedure sets `ended`. On
 * OK, DetectionDialogProc records which radio button is checked before it ends the loop. After the
 * window is destroyed, the caller's level and the "ScanSoftness" entry change only when OK ended
 * the loop and the level is not managed. DetectionOptionOf and DetectionLevelOf map levels to
 * button ids and back.
 */
#include "ui/detection_dialog.h"

#include "ui/modal_loop.h"
#include "ui/ui_fonts.h"
#include "ui/ui_ids.h"
#include "ui/window_kit.h"

namespace tavrin {

namespace {

constexpr int kWidth = 580;
constexpr int kHeight = 270;

// Lives on RunDetectionSettingsDialog's stack for the whole modal loop. `option` is overwritten
// with the caller's level before the window is created, and `accepted` is set only by OK.
struct DialogState {
  int option = kIdMedium;
  bool ended = false;
  bool accepted = false;
};

LRESULT CALLBACK DetectionDialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // The pointer can be null, so WM_COMMAND and WM_CLOSE check it before use; the other cases never
  // touch it.
  auto* state = static_cast<DialogState*>(WindowData(window, message, lParam));
  switch (message) {
    case WM_COMMAND:
      if (!state) break;
      switch (LOWORD(wParam)) {
        case IDOK:
          // All three ids are tested. When none is checked, `option` keeps the level the dialog
          // opened with.
          for (int id : {kIdSoft, kIdMedium, kIdAggressive}) {
            if (IsDlgButtonChecked(window, id) == BST_CHECKED) state->option = id;
          }
          state->accepted = true;
          state->ended = true;
          return 0;
        // Ends the loop without `accepted`, so the caller leaves the level and the settings as
        // they were.
        case IDCANCEL:
          state->ended = true;
          return 0;
      }
      break;
    // Returning 0 keeps DefWindowProc from destroying the window. The caller destroys it after the
    // modal loop returns.
    case WM_CLOSE:
      if (state) state->ended = true;
      return 0;
    case WM_DPICHANGED:
      FollowDpiChange(window, wParam, lParam);
      return 0;
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
      // Static texts and radio buttons are drawn on the window colour, so they show no grey boxes.
      return TransparentBackground(HDC(wParam), COLOR_WINDOW);
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace

// Any level other than Soft or Aggressive selects the Medium button.
int DetectionOptionOf(DetectionLevel level) {
  if (level == DetectionLevel::Soft) return kIdSoft;
  if (level == DetectionLevel::Aggressive) return kIdAggressive;
  return kIdMedium;
}

DetectionLevel DetectionLevelOf(int option) {
  if (option == kIdSoft) return DetectionLevel::Soft;
  if (option == kIdAggressive) return DetectionLevel::Aggressive;
  return DetectionLevel::Medium;
}

bool RunDetectionSettingsDialog(HWND owner, DetectionLevel& level, IniDocument& settings, bool managed) {
  RegisterWindowClass(kDetectionDialogClass, DetectionDialogProc, COLOR_WINDOW);

  DialogState state;
  // Preselects the button of the caller's current level.
  state.option = DetectionOptionOf(level);
  HWND shownOwner = ShownOwner(owner);
  const POINT at = CentredOn(shownOwner, kWidth, kHeight);
  HWND dialog = CreateWindowExW(WS_EX_DLGMODALFRAME, kDetectionDialogClass, L"Malware scan behavior settings",
                                WS_POPUP | WS_CAPTION | WS_SYSMENU, at.x, at.y, kWidth, kHeight, shownOwner, nullptr,
                                GetModuleHandleW(nullptr), &state);
  // The window could not be created: level and settings stay untouched.
  if (!dialog) return false;
  PlaceScaled(dialog, shownOwner, kWidth, kHeight);

  const RECT client = DesignClientRect(dialog);
  const int width = client.right - 40;
  HWND heading = AddControl(dialog, L"STATIC", L"   Malware detection settings", SS_NOPREFIX, 10, 10, width, 30, 0);
  AddControl(dialog, L"STATIC",
             L"Please select below the desired malware scan detection behavior.\r\n"
             L"You can bring up this dialog box anytime from Menu >> Malware detection settings.",
             SS_NOPREFIX, 20, 48, width, 40, 0);
  AddControl(dialog, L"BUTTON", L"Soft - Lower detection rate, but very few false positives",
             BS_AUTORADIOBUTTON | WS_GROUP | WS_TABSTOP, 30, 98, width - 10, 24, kIdSoft);
  AddControl(dialog, L"BUTTON",
             L"Medium - A combination of good detection rate and few false positives (default)", BS_AUTORADIOBUTTON,
             30, 124, width - 10, 24, kIdMedium);
  AddControl(dialog, L"BUTTON", L"Aggressive - Very good detection rate but there may be more false positives",
             BS_AUTORADIOBUTTON, 30, 150, width - 10, 24, kIdAggressive);
  HWND ok = AddControl(dialog, L"BUTTON", L"OK", BS_DEFPUSHBUTTON | WS_TABSTOP | WS_GROUP, client.right - 110,
                       client.bottom - 42, 90, 30, IDOK);
  if (managed) {
    AddControl(dialog, L"STATIC", kSetByAdministrator, SS_NOPREFIX, 30, 178, 300, 22, kIdSetByAdministrator);
    // A managed level stays visible but cannot be changed. OK still closes the dialog, but the
    // return below discards the choice.
    for (int id : {kIdSoft, kIdMedium, kIdAggressive}) EnableWindow(GetDlgItem(dialog, id), FALSE);
  }
  ApplyWindowFont(dialog);
  SendMessageW(heading, WM_SETFONT, WPARAM(HeadingFont(WindowDpi(dialog))), TRUE);
  CheckRadioButton(dialog, kIdSoft, kIdAggressive, state.option);

  ShowWindow(dialog, SW_SHOW);
  SetFocus(ok);
  // The predicate is re-read by the loop. Both OK and Cancel set `ended`, and so does the close
  // button.
  RunModalLoop(dialog, shownOwner, [&] { return state.ended; });
  DestroyWindow(dialog);
  // The level the policy sets is the one in force; settings.ini keeps the
  // user's for when the policy is withdrawn.
  if (!state.accepted || managed) return false;

  // The level is stored as the number Threshold gives for it, not as the button id.
  level = DetectionLevelOf(state.option);
  settings.SetInt(L"SCAN", L"ScanSoftness", Threshold(level));
  return true;
}

}  // namespace tavrin
