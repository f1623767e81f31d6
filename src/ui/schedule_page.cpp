/*
 * Builds the schedule page inside a dialog, with controls for the first start, the repeat
 * interval, the scan options and the removal options, some of which machine policy can fix.
 * CreateSchedulePage allocates a PageState and passes it as the creation parameter; the window
 * procedure reads it back through WindowData, and WM_NCDESTROY removes the tray icon and frees it.
 * Create asks ProgramToSchedule which program the task will start, then passes it with RequestOf's
 * options to CreateSchedule. Scan now starts a separate scanning instance and announces it with a
 * tray balloon. ApplyEnableRules runs after creation and after each change that affects which
 * controls are usable.
 */
#include "ui/schedule_page.h"

#include <commctrl.h>
#include <shellapi.h>

#include <iterator>

#include "platform/file_system.h"
#include "platform/processes.h"
#include "platform/product.h"
#include "schedule/schedule.h"
#include "schedule/scheduled_program.h"
#include "ui/message_box.h"
#include "ui/tool_tips.h"
#include "ui/ui_fonts.h"
#include "ui/ui_ids.h"
#include "ui/window_kit.h"

namespace tavrin {

namespace {

constexpr wchar_t kPageClass[] = L"TVN_SchedulePage";
// This is the only tray icon id the page uses; NIM_MODIFY and NIM_DELETE find the icon by window
// and this id.
constexpr UINT kTrayId = 1;

// The page window owns this state from creation until WM_NCDESTROY. trayShown records whether
// NIM_ADD succeeded, so later scans modify the icon and destruction removes it; tray keeps the
// data the delete needs.
struct PageState {
  std::wstring executablePath;
  bool trayShown = false;
  NOTIFYICONDATAW tray{};
};

// Messages belong to the dialog the page sits in.
HWND Dialog(HWND page) { return GetAncestor(page, GA_ROOT); }

bool Checked(HWND page, int id) { return IsDlgButtonChecked(page, id) == BST_CHECKED; }

// Removal's three sub-options are usable only while removal is checked, the day count only while
// repeating is checked, and Delete only while a schedule exists.
void ApplyEnableRules(HWND page) {
  const bool remove = Checked(page, kIdScheduleRemove);
  for (int id : {kIdScheduleQuiet, kIdScheduleNoRestorePoint, kIdScheduleAutoReboot})
    EnableWindow(GetDlgItem(page, id), remove);
  EnableWindow(GetDlgItem(page, kIdScheduleRepeatDays), Checked(page, kIdScheduleRepeat));
  EnableWindow(GetDlgItem(page, kIdScheduleDelete), ScheduleExists());
}

ScheduleRequest RequestOf(HWND page) {
  ScheduleRequest r;
  // The current local time is set first, so the request has a time even if the picker writes none.
  GetLocalTime(&r.firstStart);
  SendDlgItemMessageW(page, kIdScheduleFirstStart, DTM_GETSYSTEMTIME, 0, LPARAM(&r.firstStart));
  if (Checked(page, kIdScheduleRepeat)) {
    BOOL read = FALSE;
    const UINT days = GetDlgItemInt(page, kIdScheduleRepeatDays, &read, FALSE);
    // A blank, unreadable or zero day count becomes 1, so "0" and "" both give 1 while "7" gives
    // 7. Without repeat, repeatDays keeps ScheduleRequest's default.
    r.repeatDays = read && days > 0 ? days : 1;
  }
  r.currentUserOnly = Checked(page, kIdScheduleCurrentUserOnly);
  r.noMalware = Checked(page, kIdScheduleNoMalware);
  r.remove = Checked(page, kIdScheduleRemove);
  // A disabled box keeps its check, so each removal sub-option counts only when removal itself is
  // checked.
  r.quiet = r.remove && Checked(page, kIdScheduleQuiet);
  r.noRestorePoint = r.remove && Checked(page, kIdScheduleNoRestorePoint);
  r.autoReboot = r.remove && Checked(page, kIdScheduleAutoReboot);
  return r;
}

// The program the task is to start: a copy in a protected folder when
// users could replace the program itself. Empty when there is none to
// schedule (the copy was declined or failed).
std::wstring ProgramToSchedule(HWND page, const std::wstring& executablePath) {
  const std::wstring program = ScheduledProgramPath(executablePath);
  // A program that standard users cannot change is scheduled where it is.
  if (!IsWritableByStandardUsers(program)) return program;
  // The package keeps its copy protected and up to date: the schedule
  // names it, with the whitelist of the program the user runs.
  const std::wstring installed = InstalledProgramPath();
  if (!installed.empty()) {
    // The whitelist goes into the installed program's folder; if the path has no backslash, substr
    // keeps the whole path. A failed copy schedules nothing.
    const size_t slash = installed.find_last_of(L'\\');
    return CopyBesideWhitelist(program, installed.substr(0, slash)) ? installed : std::wstring();
  }
  const std::wstring target = ProtectedProgramPath(program);
  // No protected target means there is nothing to schedule. Otherwise the user must agree to the
  // copy, and a declined or failed copy returns empty.
  if (target.empty()) return {};
  if (ShowMessage(Dialog(page),
                  L"The program lies in a folder that users without administrator rights can change, and a "
                  L"scheduled scan runs it with full rights.\r\n\r\nCopy it to \"" + target +
                      L"\" and schedule the copy?",
                  MB_YESNO | MB_ICONQUESTION) != IDYES)
    return {};
  return CopyProgramTo(program, target) ? target : std::wstring();
}

void OnCreate(HWND page, PageState& state) {
  // An empty program, from a declined or failed copy, is reported as a failed creation. The enable
  // rules then run again so that Delete follows the new schedule.
  const std::wstring program = ProgramToSchedule(page, state.executablePath);
  if (!program.empty() && CreateSchedule(RequestOf(page), program)) {
    ShowMessage(Dialog(page), L"The selected schedule was successfully created.", MB_OK | MB_ICONINFORMATION);
  } else {
    ShowMessage(Dialog(page), L"Sorry, the selected schedule could not be created.", MB_OK | MB_ICONERROR);
  }
  ApplyEnableRules(page);
}

void OnDelete(HWND page) {
  if (ShowMessage(Dialog(page), L"Are you sure you want to delete the current schedule?", MB_YESNO | MB_ICONQUESTION) !=
      IDYES)
    return;
  if (!DeleteSchedule()) ShowMessage(Dialog(page), L"Sorry, the schedule could not be deleted.", MB_OK | MB_ICONERROR);
  ApplyEnableRules(page);
  // A schedule the scheduler refused to delete keeps the button.
  if (!ScheduleExists()) EnableWindow(GetDlgItem(page, kIdScheduleDelete), FALSE);
}

void OnScanNow(HWND page, PageState& state) {
  ShowMessage(Dialog(page),
              std::wstring(L"This will launch a new instance of ") + kProductName +
                  L" which will automatically start scanning your system. \r\n\r\nOnce the scan is complete, "
                  L"whitelist all the checked items you don't want to remove and close the application to come "
                  L"back here.",
              MB_OK | MB_ICONINFORMATION);
  // The new instance scans at once, without updating definitions and alongside this one. The same
  // two scan boxes as the schedule limit it.
  std::wstring arguments = L" /Scan /NoUpdate /NewInstance";
  if (Checked(page, kIdScheduleCurrentUserOnly)) arguments += L" /CUOnly";
  if (Checked(page, kIdScheduleNoMalware)) arguments += L" /NoMalware";

  NOTIFYICONDATAW& tray = state.tray;
  // The notify data is rebuilt from zero on each click. The icon comes from the executable's
  // resources at 16 pixels for the page's DPI, or else the stock shield icon, and lstrcpynW cuts
  // each text to its field's size.
  tray = NOTIFYICONDATAW{};
  tray.cbSize = sizeof tray;
  tray.hWnd = page;
  tray.uID = kTrayId;
  tray.uFlags = NIF_ICON | NIF_TIP | NIF_INFO;
  const UINT dpi = WindowDpi(page);
  tray.hIcon = LoadScaledIcon(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(1), 16, dpi);
  if (!tray.hIcon) tray.hIcon = LoadScaledIcon(nullptr, IDI_SHIELD, 16, dpi);
  lstrcpynW(tray.szTip, kProductName, int(std::size(tray.szTip)));
  lstrcpynW(tray.szInfoTitle, kProductName, int(std::size(tray.szInfoTitle)));
  lstrcpynW(tray.szInfo,
            (std::wstring(kProductName) +
             L" is scanning your system. Once the scan completes, whitelist all the checked items you don't want "
             L"to remove and then close the application.")
                .c_str(),
            int(std::size(tray.szInfo)));
  tray.dwInfoFlags = NIIF_INFO;
  // The first successful NIM_ADD shows the icon and its balloon, and later clicks modify it, which
  // shows the balloon again. A failed add leaves trayShown false, so the next click tries adding
  // again.
  if (!state.trayShown) {
    state.trayShown = Shell_NotifyIconW(NIM_ADD, &tray) != FALSE;
  } else {
    Shell_NotifyIconW(NIM_MODIFY, &tray);
  }
  // The program starts without waiting, so the page stays usable while the other instance scans.
  RunProgram(L"\"" + PlainPath(state.executablePath) + L"\"", arguments, SW_SHOWNORMAL, false);
}

LRESULT CALLBACK SchedulePageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
  // The state is null until WindowData attaches it and after WM_NCDESTROY clears it; commands that
  // arrive then go to DefWindowProcW.
  auto* state = static_cast<PageState*>(WindowData(page, message, lParam));
  switch (message) {
    case WM_COMMAND:
      if (!state) break;
      switch (LOWORD(wParam)) {
        case kIdScheduleRemove:
        case kIdScheduleRepeat:
          ApplyEnableRules(page);
          return 0;
        case kIdScheduleCreate:
          OnCreate(page, *state);
          return 0;
        case kIdScheduleDelete:
          OnDelete(page);
          return 0;
        case kIdScheduleScanNow:
          OnScanNow(page, *state);
          return 0;
      }
      break;
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
      // Static texts and buttons draw on the window color, matching the page's class background.
      return TransparentBackground(HDC(wParam), COLOR_WINDOW);
    case WM_NCDESTROY:
      if (state) {
        // The tray icon goes with the page. User data is cleared before the delete so that no
        // later message reaches the freed state.
        if (state->trayShown) Shell_NotifyIconW(NIM_DELETE, &state->tray);
        SetWindowLongPtrW(page, GWLP_USERDATA, 0);
        delete state;
      }
      return 0;
  }
  return DefWindowProcW(page, message, wParam, lParam);
}

}  // namespace

const wchar_t* FirstStartFormat(LANGID language) {
  // Quoted parts are literal text. A language value of 9 gets a 12-hour clock with the AM/PM
  // marker, and any other value gets a 24-hour clock.
  return language == 9 ? L"' 'yyyy'/'MM'/'dd'  'hh':'mm':'ss' 'tt" : L"' 'yyyy'/'MM'/'dd'  'HH':'mm':'ss";
}

HWND CreateSchedulePage(HWND parent, const RECT& area, const std::wstring& executablePath,
                        const MachinePolicy& policy) {
  // The class is registered before each page is created.
  RegisterWindowClass(kPageClass, SchedulePageProc, COLOR_WINDOW);
  auto* state = new PageState;
  state->executablePath = executablePath;
  HWND page = CreateWindowExW(WS_EX_CONTROLPARENT, kPageClass, L"", WS_CHILD | WS_VISIBLE, area.left, area.top,
                              area.right - area.left, area.bottom - area.top, parent, nullptr,
                              GetModuleHandleW(nullptr), state);
  // If the window is not created, the state is freed here. Once the window exists, the page owns
  // the state and frees it at WM_NCDESTROY.
  if (!page) {
    delete state;
    return nullptr;
  }
  // Layout works in units before DPI scaling: the width is the page's width converted back by
  // Unscaled, less 30 for the 15-unit margin on each side. y grows row by row from 8.
  const int width = Unscaled(area.right - area.left, WindowDpi(page)) - 30;
  HWND tips = CreateToolTips(page);
  int y = 8;
  AddControl(page, L"STATIC",
             L"Important! In oder to avoid removing items you want to preserve, you should perform a scan and "
             L"whitelist any currently detected items, prior to creating the automated scan schedule.",
             SS_NOPREFIX, 15, y, width - 170, 52, 0);
  // The Scan now button sits against the right edge, beside the warning, which takes the width
  // less 170.
  HWND scanNow = AddControl(page, L"BUTTON", L"Scan && whitelist now", BS_PUSHBUTTON | WS_TABSTOP, width - 140, y + 8,
                            155, 32, kIdScheduleScanNow);
  SetToolTip(tips, scanNow, L"Start a separate scan now, so you can whitelist the items you want to preserve.");
  y += 62;
  AddControl(page, L"STATIC", L"Start the first automated scan at ", SS_NOPREFIX, 15, y + 4, 220, 22, 0);
  HWND picker = AddControl(page, DATETIMEPICK_CLASSW, L"", WS_TABSTOP | DTS_UPDOWN, 240, y, 250, 26,
                           kIdScheduleFirstStart);
  // The display format depends on the thread's UI language through FirstStartFormat.
  SendMessageW(picker, DTM_SETFORMATW, 0, LPARAM(FirstStartFormat(GetThreadUILanguage())));
  // The picker comes with a font of its own, not made for the DPI.
  SendMessageW(picker, WM_SETFONT, WPARAM(WindowFont(WindowDpi(page))), TRUE);
  y += 36;
  AddControl(page, L"BUTTON", L"Repeat the automated scan every", BS_AUTOCHECKBOX | WS_TABSTOP, 15, y, 225, 24,
             kIdScheduleRepeat);
  AddControl(page, L"EDIT", L"3", WS_BORDER | WS_TABSTOP | ES_NUMBER, 244, y, 44, 24, kIdScheduleRepeatDays);
  AddControl(page, L"STATIC", L"days.", SS_NOPREFIX, 294, y + 3, 60, 22, 0);
  y += 32;
  const struct {
    int id;
    const wchar_t* text;
    int indent;
  } boxes[] = {
      {kIdScheduleCurrentUserOnly, L"Do not scan all users. Scan only the current user.", 0},
      {kIdScheduleNoMalware, L"Do not scan malware. Scan only adware.", 0},
      {kIdScheduleRemove, L"Automatically remove all detected (checked) threats", 0},
      {kIdScheduleQuiet, L"Run silently (do not display any user interface)", 20},
      {kIdScheduleNoRestorePoint, L"Do not create a restore point before removing of the threats found.", 20},
      {kIdScheduleAutoReboot, L"Automatically reboot the computer after the removal, if needed.", 20},
  };
  for (const auto& box : boxes) {
    // The two scan options the policy may set: "do not" boxes, so a policy
    // value of 0 checks them.
    const wchar_t* policyName = box.id == kIdScheduleCurrentUserOnly ? kPolicyScanAllUsers
                                : box.id == kIdScheduleNoMalware     ? kPolicyScanMalware
                                                                     : nullptr;
    // Only the two scan boxes can be managed. A managed box is checked for a policy value of "0"
    // and unchecked for any other, then disabled and narrowed by 190 to fit the administrator
    // label; with a width of 500 and no indent, the box is 310 wide and the label starts at 335.
    const std::optional<std::wstring> managed =
        policyName ? PolicyValue(policy, policyName) : std::optional<std::wstring>();
    const int boxWidth = managed ? width - box.indent - 190 : width - box.indent;
    HWND control = AddControl(page, L"BUTTON", box.text, BS_AUTOCHECKBOX | WS_TABSTOP, 15 + box.indent, y, boxWidth,
                              24, box.id);
    if (managed) {
      CheckDlgButton(page, box.id, *managed == L"0" ? BST_CHECKED : BST_UNCHECKED);
      EnableWindow(control, FALSE);
      AddControl(page, L"STATIC", kSetByAdministrator, SS_NOPREFIX, 25 + boxWidth, y + 3, 175, 22,
                 kIdSetByAdministrator);
    }
    y += 28;
  }
  HWND notice = AddControl(page, L"STATIC",
                           L"The program lies in a folder that users without administrator rights can change. "
                           L"Creating the schedule copies it into a protected folder first.",
                           SS_NOPREFIX, 15, y, width, 36, kIdScheduleWritableNotice);
  // With an installed copy, the notice names the copy that the schedule runs rather than a copy to
  // a protected folder. The notice is shown only when the scheduled program is writable by
  // standard users, the same test ProgramToSchedule makes.
  if (!InstalledProgramPath().empty())
    SetWindowTextW(notice, (L"The program lies in a folder that users without administrator rights can change. "
                            L"The schedule runs the installed copy, \"" + InstalledProgramPath() + L"\".")
                               .c_str());
  ShowWindow(notice, IsWritableByStandardUsers(ScheduledProgramPath(executablePath)) ? SW_SHOW : SW_HIDE);
  y += 42;
  HWND create = AddControl(page, L"BUTTON", L"Create schedule now", BS_PUSHBUTTON | WS_TABSTOP, 15, y, 170, 32,
                           kIdScheduleCreate);
  SetToolTip(tips, create, L"Create a schedule with the selected options.");
  HWND remove = AddControl(page, L"BUTTON", L"Delete schedule", BS_PUSHBUTTON | WS_TABSTOP, 195, y, 150, 32,
                           kIdScheduleDelete);
  SetToolTip(tips, remove, L"Delete the existing schedule, so it never runs again.");
  // The font reaches all controls before the enable rules set the first states. Removal's
  // sub-options and the day count start disabled, and Delete follows whether a schedule exists.
  ApplyWindowFont(page);
  ApplyEnableRules(page);
  return page;
}

}  // namespace tavrin
