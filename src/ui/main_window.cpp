/*
 * Hosts the scanner's main window. Create makes the window with `this` as its creation parameter;
 * Proc keeps that pointer in the window's user data and routes every message to Handle. Start
 * builds the controls, applies the start options and the stored size, then may begin a scan, a
 * custom scan or a definitions update. Scans and removals run on worker threads whose bodies come
 * from the host's callbacks. The workers report through PostedProgress sinks and the result views,
 * which post private messages that Handle drains. Run waits on the worker handles beside the
 * message queue, so OnScanEnded and OnRemovalEnded run on the window's thread, and phase_ decides
 * through ApplyControlStates what is enabled.
 */
#include "ui/main_window.h"

#include <commctrl.h>
#include <shellapi.h>

#include <algorithm>
#include <memory>
#include <utility>

#include "app/command_line_scan.h"
#include "app/program_keys.h"
#include "app/settings.h"
#include "platform/message_pump.h"
#include "platform/product.h"
#include "platform/restart.h"
#include "results/details_files.h"
#include "results/result_tabs.h"
#include "scan/custom_scan_target.h"
#include "scan/scan_summary.h"
#include "ui/header_band.h"
#include "ui/main_menu.h"
#include "ui/main_window_class.h"
#include "ui/custom_scan_dialog.h"
#include "ui/message_box.h"
#include "ui/tool_tips.h"
#include "ui/ui_fonts.h"
#include "ui/ui_ids.h"
#include "ui/window_kit.h"

namespace tavrin {

namespace {

// Private messages: a worker's events are waiting to be taken.
constexpr UINT kResultsPending = WM_APP + 1;
// Each sink posts its own message. The two removal messages share one handler, which reads both
// sinks.
constexpr UINT kScanProgressPending = WM_APP + 2;
constexpr UINT kRemovalStatusPending = WM_APP + 3;
constexpr UINT kRemovalDetailPending = WM_APP + 4;

// Design units; WM_GETMINMAXINFO scales them for the window's DPI.
constexpr int kMinimumWidth = 640;
constexpr int kMinimumHeight = 480;

std::wstring ScanningText() {
  return std::wstring(kProductName) + L" is scanning your system.\r\n" + L"The scan's progress is shown here.";
}

// Used by Run to hide a visible tip or scanning bubble on any mouse press.
bool IsButtonDown(UINT message) {
  switch (message) {
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
    case WM_NCLBUTTONDOWN:
    case WM_NCRBUTTONDOWN:
      return true;
  }
  return false;
}

}  // namespace

// The sinks start with no window; Create attaches them once window_ exists.
MainWindow::MainWindow(MainWindowHost& host)
    : host_(host),
      scanProgress_(nullptr, kScanProgressPending),
      removalStatus_(nullptr, kRemovalStatusPending),
      removalDetail_(nullptr, kRemovalDetailPending) {}

// Also covers a window that never went through FinishAndDestroy, where the views are detached too.
MainWindow::~MainWindow() {
  views_.Detach();
  if (accelerators_) DestroyAcceleratorTable(accelerators_);
  if (headerBrush_) DeleteObject(headerBrush_);
}

// False when the class cannot be registered or the window cannot be created; RunMainWindow then
// returns 0 without running the loop. Icon resource 1 is used, or the stock shield icon when it is
// missing.
bool MainWindow::Create() {
  HINSTANCE instance = GetModuleHandleW(nullptr);
  HICON icon = LoadIconW(instance, MAKEINTRESOURCEW(1));
  if (!icon) icon = LoadIconW(nullptr, IDI_SHIELD);
  if (!RegisterWindowClass(kMainWindowClass, Proc, COLOR_WINDOW, icon)) return false;

  // `this` travels as the creation parameter; Proc picks it up at WM_NCCREATE and stores it before
  // any other message is routed to Handle.
  window_ = CreateWindowExW(WS_EX_CONTROLPARENT, kMainWindowClass, kProductName,
                            WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX |
                                WS_MAXIMIZEBOX | WS_CLIPCHILDREN,
                            CW_USEDEFAULT, CW_USEDEFAULT, kDesignedWidth, kDesignedHeight, nullptr, nullptr, instance,
                            this);
  if (!window_) return false;
  // Brush and icons for the monitor the window was created on, before any control exists.
  ApplyDpi(WindowDpi(window_));
  accelerators_ = CreateMainAccelerators();
  DragAcceptFiles(window_, TRUE);
  // Workers can only post once their sinks know the window, so this happens after creation
  // succeeds.
  for (PostedProgress* sink : {&scanProgress_, &removalStatus_, &removalDetail_}) sink->Attach(window_);
  return true;
}

// Controls are created at a placeholder 0,0 10x10; Layout gives them their real places. A null
// `tip` adds no tool tip.
HWND MainWindow::AddControl(const wchar_t* className, const wchar_t* text, DWORD style, int id, const wchar_t* tip) {
  HWND control = tavrin::AddControl(window_, className, text, style, 0, 0, 10, 10, id);
  // Links lose their background when the tip window watches them: the event
  // loop hands their mouse messages over instead.
  if (tip) SetToolTip(toolTips_, control, tip, lstrcmpW(className, WC_LINK) == 0);
  return control;
}

// What the window draws itself for its DPI: the header's brush and the
// icons of its caption and task-bar button.
void MainWindow::ApplyDpi(UINT dpi) {
  // Replaces any earlier brush, because this runs again on each WM_DPICHANGED.
  if (headerBrush_) DeleteObject(headerBrush_);
  headerBrush_ = MakeHeaderBrush(dpi);
  HINSTANCE instance = GetModuleHandleW(nullptr);
  // The 32 and 16 are design sizes that LoadScaledIcon gets together with the DPI. An icon that
  // cannot be loaded leaves the current one in place.
  for (const auto& [which, size] : {std::pair{ICON_BIG, 32}, std::pair{ICON_SMALL, 16}}) {
    HICON icon = LoadScaledIcon(instance, MAKEINTRESOURCEW(1), size, dpi);
    if (!icon) icon = LoadScaledIcon(nullptr, IDI_SHIELD, size, dpi);
    if (icon) SendMessageW(window_, WM_SETICON, which, LPARAM(icon));
  }
}

void MainWindow::CreateControls() {
  // Created first because AddControl registers every tip with toolTips_.
  toolTips_ = CreateToolTips(window_);
  AddControl(L"STATIC", kProductName, SS_NOPREFIX, kIdTitle);
  AddControl(L"STATIC", (std::wstring(L"Version ") + kProductVersion).c_str(), SS_NOPREFIX, kIdVersion);
  AddControl(WC_LINK, (std::wstring(L"Powered by <a>") + kMakerSiteName + L"</a>").c_str(), 0, kIdMakerLink);
  AddControl(WC_LINK, L"<a>Online help (F1)</a>", 0, kIdHelpLink, L"View the Help page (online)");
  AddControl(WC_LINK, L"<a>About this app</a>", 0, kIdAboutLink,
             L"View useful information about this application");

  AddControl(L"BUTTON", L"Scan", BS_PUSHBUTTON | WS_TABSTOP, kIdScan, L"Start searching for adware and malware");
  AddControl(L"BUTTON", L"Clean", BS_PUSHBUTTON | WS_TABSTOP, kIdClean, L"Start removing the selected items");
  AddControl(L"BUTTON", L" Scan all users", BS_AUTOCHECKBOX | WS_TABSTOP, kIdScanAllUsers,
             L"Whether to scan all user accounts or just the current user");
  AddControl(L"BUTTON", L" Don't scan malware", BS_AUTOCHECKBOX | WS_TABSTOP, kIdNoMalware,
             L"Check this option if you want to skip searching for malware\r\n"
             L"This will cause the application to search for adware only.");
  AddControl(L"BUTTON", L" Create restore point", BS_AUTOCHECKBOX | WS_TABSTOP, kIdRestorePoint,
             L"Whether to create a restore point before removing the selected items");
  AddControl(L"BUTTON", L" Auto reboot if needed", BS_AUTOCHECKBOX | WS_TABSTOP, kIdAutoReboot,
             L"Whether to automatically reboot the computer after the removal\r\n"
             L"process, if some files are scheduled for removal on reboot");
  AddControl(L"BUTTON", L"Menu", BS_PUSHBUTTON | WS_TABSTOP, kIdMenu,
             L"New scan, Custom scan, logs, list menu, whitelist, settings");
  AddControl(PROGRESS_CLASSW, nullptr, 0, kIdScanProgress, L"Current scan progress");
  AddControl(PROGRESS_CLASSW, nullptr, 0, kIdCleanProgress, L"Cleanup operation progress");
  AddControl(L"STATIC", kReadyStatus, SS_NOPREFIX | SS_LEFT, kIdStatus);

  tabs_ = AddControl(WC_TABCONTROLW, nullptr, WS_TABSTOP | WS_CLIPSIBLINGS, kIdTabs);
  // The title is copied because TCITEMW wants a non-const text pointer.
  for (int tab = 0; tab < kTabCount; ++tab) {
    std::wstring title(FindTab(tab)->title);
    TCITEMW item{};
    item.mask = TCIF_TEXT;
    item.pszText = title.data();
    SendMessageW(tabs_, TCM_INSERTITEMW, tab, reinterpret_cast<LPARAM>(&item));
  }
  // Both bars take values from 0 to 100; OnRemovalEnded sets the cleanup bar to 100 to show it
  // full.
  for (int id : {kIdScanProgress, kIdCleanProgress}) SendDlgItemMessageW(window_, id, PBM_SETRANGE32, 0, 100);

  ApplyWindowFont(window_);
  const UINT dpi = WindowDpi(window_);
  SendDlgItemMessageW(window_, kIdTitle, WM_SETFONT, WPARAM(HeadingFont(dpi)), TRUE);
  SendDlgItemMessageW(window_, kIdScan, WM_SETFONT, WPARAM(BoldFont(dpi)), TRUE);
  SendDlgItemMessageW(window_, kIdClean, WM_SETFONT, WPARAM(BoldFont(dpi)), TRUE);

  // The views draw from the host's results and post kResultsPending when a worker adds rows.
  views_.Create(window_, kIdFirstList, *host_.results, kResultsPending);
  // The lists sit above the tab control.
  for (int tab = 0; tab < kTabCount; ++tab)
    SetWindowPos(views_.List(tab), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  views_.ShowTab(0);
}

// In design units, scaled for the window's DPI.
void MainWindow::Layout() {
  // Client size is turned into design units, every place is computed there, and `place` scales it
  // back. The std::max terms keep right-aligned links clear of the left part: at width 500 the
  // help link sits at 300, not 250.
  const UINT dpi = WindowDpi(window_);
  RECT client;
  GetClientRect(window_, &client);
  const int width = Unscaled(client.right, dpi);
  const int height = Unscaled(client.bottom, dpi);
  auto place = [&](int id, int x, int y, int w, int h) {
    MoveWindow(GetDlgItem(window_, id), Scaled(x, dpi), Scaled(y, dpi), Scaled(w, dpi), Scaled(h, dpi), TRUE);
  };
  place(kIdTitle, 80, 8, 200, 36);
  place(kIdVersion, 82, 46, 140, 20);
  place(kIdMakerLink, std::max(300, width - 250), 46, 230, 20);
  place(kIdHelpLink, std::max(300, width - 250), 12, 118, 20);
  place(kIdAboutLink, std::max(420, width - 122), 12, 106, 20);

  // The button row starts 12 units below the painted header band.
  const int row = kHeaderHeight + 12;
  place(kIdScan, 20, row, 110, 44);
  place(kIdClean, 140, row, 110, 44);
  place(kIdScanAllUsers, 272, row, 180, 22);
  place(kIdNoMalware, 272, row + 23, 180, 22);
  place(kIdRestorePoint, 460, row, 180, 22);
  place(kIdAutoReboot, 460, row + 23, 180, 22);
  place(kIdMenu, std::max(650, width - 100), row + 4, 80, 36);

  const int bars = row + 56;
  // The two bars share the width with a 10-unit gap. Width 850 gives half 400: scan bar 20 to 420,
  // cleanup bar 430 to 830, 20 units of margin on each side.
  const int half = (width - 50) / 2;
  place(kIdScanProgress, 20, bars, half, 14);
  place(kIdCleanProgress, 30 + half, bars, half, 14);
  place(kIdStatus, 20, bars + 20, width - 40, 36);

  // The tab area keeps at least 80 units of height, even when the window is shorter.
  const int tabTop = bars + 60;
  RECT tabArea{Scaled(10, dpi), Scaled(tabTop, dpi), Scaled(width - 10, dpi),
               Scaled(std::max(tabTop + 80, height - 10), dpi)};
  MoveWindow(tabs_, tabArea.left, tabArea.top, tabArea.right - tabArea.left, tabArea.bottom - tabArea.top, TRUE);
  RECT display{0, 0, tabArea.right - tabArea.left, tabArea.bottom - tabArea.top};
  // TCM_ADJUSTRECT with FALSE shrinks a window rectangle to the display area. It is computed at
  // the origin and then offset to where the tab control sits.
  SendMessageW(tabs_, TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&display));
  OffsetRect(&display, tabArea.left, tabArea.top);
  views_.Move(display);
}

void MainWindow::SetStatus(const std::wstring& text) { SetDlgItemTextW(window_, kIdStatus, text.c_str()); }

// TCM_GETCURSEL gives -1 when no tab is selected; that case is read as tab 0.
int MainWindow::CurrentTab() const { return std::max(0, int(SendMessageW(tabs_, TCM_GETCURSEL, 0, 0))); }

bool MainWindow::HasRows() const {
  for (int tab = 0; tab < kTabCount; ++tab) {
    if (RowCount(TabList(*host_.results, tab)) > 0) return true;
  }
  return false;
}

// A snapshot for command handling. The row is -1 when nothing is highlighted, and rowHighlighted
// then is false.
CommandContext MainWindow::CommandState() const {
  CommandContext context;
  context.phase = phase_;
  context.tab = CurrentTab();
  const int row = views_.HighlightedRow(context.tab);
  context.rowHighlighted = row >= 0;
  context.highlightedGroup = GetGroup(TabList(*host_.results, context.tab), row);
  return context;
}

// Called again after each phase change, each batch of new rows and each tutorial step, so buttons,
// options, menu and tabs follow the current state.
void MainWindow::ApplyControlStates() {
  const ControlStates states = ControlsFor(phase_, HasRows());
  HWND scan = GetDlgItem(window_, kIdScan);
  SetWindowTextW(scan, states.scanIsStop ? L"Stop" : L"Scan");
  SetToolTip(toolTips_, scan, states.scanToolTip);
  EnableWindow(scan, states.scanEnabled);
  EnableWindow(GetDlgItem(window_, kIdClean), states.cleanEnabled);
  // An option the machine policy sets stays as it set it.
  EnableWindow(GetDlgItem(window_, kIdScanAllUsers),
               states.scanOptionsEnabled && !IsManaged(host_.policy, kPolicyScanAllUsers));
  EnableWindow(GetDlgItem(window_, kIdNoMalware),
               states.scanOptionsEnabled && !IsManaged(host_.policy, kPolicyScanMalware));
  for (int id : {kIdRestorePoint, kIdAutoReboot})
    EnableWindow(GetDlgItem(window_, id), states.removalOptionsEnabled);
  // The tutorial keeps the menu and the tabs to itself.
  EnableWindow(GetDlgItem(window_, kIdMenu), tip_ < 0);
  EnableWindow(tabs_, tip_ < 0);
}

// Registers DispatchThreadMessages with SetMessageDispatcher; RunMainWindow clears it after Run
// returns.
void MainWindow::Start() {
  SetMessageDispatcher(DispatchThreadMessages);
  CreateControls();
  MoveLegacyKeys();

  const StartOptions& options = host_.options;
  // Two options are stored inverted: currentUserOnly unchecks "Scan all users" and noRestorePoint
  // unchecks "Create restore point".
  CheckDlgButton(window_, kIdScanAllUsers, options.currentUserOnly ? BST_UNCHECKED : BST_CHECKED);
  CheckDlgButton(window_, kIdNoMalware, options.noMalware ? BST_CHECKED : BST_UNCHECKED);
  CheckDlgButton(window_, kIdRestorePoint, options.noRestorePoint ? BST_UNCHECKED : BST_CHECKED);
  CheckDlgButton(window_, kIdAutoReboot, options.autoReboot ? BST_CHECKED : BST_UNCHECKED);

  const WindowSettings stored = ReadWindowSettings(*host_.settings);
  const UINT dpi = WindowDpi(window_);
  // The size comes from the designed size at this DPI, the stored settings and the screen size.
  const WindowSize size = InitialWindowSize({Scaled(kDesignedWidth, dpi), Scaled(kDesignedHeight, dpi)}, stored,
                                            {GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)});
  // A null owner centres the window on the screen.
  const POINT at = CentredOn(nullptr, size.width, size.height);
  SetWindowPos(window_, nullptr, at.x, at.y, size.width, size.height, SWP_NOZORDER | SWP_NOACTIVATE);
  Layout();
  ShowWindow(window_, InitialShowCommand(options.showCommand, stored.maximized));
  // The show command may leave the window hidden; only a visible window is painted at once.
  if (IsWindowVisible(window_)) UpdateWindow(window_);

  // A level given at start overrides the one stored in the settings.
  detectionLevel_ = options.detectionLevel ? *options.detectionLevel : StoredDetectionLevel(*host_.settings);
  ApplyControlStates();
  // When the custom scan cannot start, the program ends at once with kCommandLineNotRun.
  // EndProgram destroys the window, so Run soon reads the WM_QUIT and returns that code.
  if (options.customScanAtStart) {
    commandLineScan_ = true;
    StartCustomScan({options.customScanTarget, options.customScanRecursive});
    if (!scanThread_.Handle()) {
      exitCode_ = kCommandLineNotRun;
      EndProgram();
    }
  } else if (options.scanAtStart) {
    StartScan();
  } else if (host_.runDefinitionsUpdate) {
    definitionsThread_.Start([this] {
      host_.runDefinitionsUpdate();
      return DWORD(0);
    });
  }
}

// ---- Scan ----

void MainWindow::StartScan() {
  // Only one worker runs at a time, and without a prepareScan callback nothing happens.
  if (scanThread_.Handle() || removalThread_.Handle() || !host_.prepareScan) return;
  // Clears any cancel flags left by the previous worker before a new one starts.
  host_.cancel->Reset();
  ScanChoices choices;
  choices.scanAllUsers = IsDlgButtonChecked(window_, kIdScanAllUsers) == BST_CHECKED;
  choices.noMalware = IsDlgButtonChecked(window_, kIdNoMalware) == BST_CHECKED;
  choices.detectionLevel = detectionLevel_;
  SendDlgItemMessageW(window_, kIdScanProgress, PBM_SETPOS, 0, 0);
  // An empty body or a thread that fails to start returns here with the phase and the controls
  // unchanged.
  std::function<int()> body = host_.prepareScan(choices, scanProgress_);
  if (!body || !scanThread_.Start([body] { return DWORD(body()); })) return;
  customScan_ = false;
  phase_ = WindowPhase::Scanning;
  ApplyControlStates();
  // The bubble is shown only on a visible window and never while a tutorial tip is up.
  if (IsWindowVisible(window_) && tip_ < 0) {
    RECT bar;
    GetWindowRect(GetDlgItem(window_, kIdScanProgress), &bar);
    // Screen coordinates: 60 design units in from the bar's left edge, at its bottom.
    balloon_.Show(window_, {bar.left + Scaled(60, WindowDpi(window_)), bar.bottom}, ScanningText(), L"");
    scanBubble_ = true;
  }
}

// Scan-all-users and no-malware are not passed for a custom scan. The current phase is kept, so
// that a scan which found no target can go back to it.
void MainWindow::StartCustomScan(const CustomScanRequest& request) {
  if (scanThread_.Handle() || removalThread_.Handle() || !host_.prepareCustomScan) return;
  host_.cancel->Reset();
  ScanChoices choices;
  choices.detectionLevel = detectionLevel_;
  SendDlgItemMessageW(window_, kIdScanProgress, PBM_SETPOS, 0, 0);
  std::function<int()> body = host_.prepareCustomScan(request, choices, scanProgress_);
  if (!body || !scanThread_.Start([body] { return DWORD(body()); })) return;
  customScan_ = true;
  phaseBeforeCustomScan_ = phase_;
  phase_ = WindowPhase::Scanning;
  ApplyControlStates();
}

void MainWindow::TakeScanProgress() {
  // Take returns only the fields posted since the last take; missing ones leave the bar and the
  // status text alone.
  const auto update = scanProgress_.Take();
  if (update.progress) SendDlgItemMessageW(window_, kIdScanProgress, PBM_SETPOS, *update.progress, 0);
  if (update.status) SetStatus(*update.status);
}

void MainWindow::OnScanEnded() {
  // Takes the worker's exit code. The views and sinks are drained right after, so nothing the
  // worker posted is lost.
  const int exitCode = int(scanThread_.Finish());
  // What the worker posted before it ended comes first.
  views_.ApplyPending();
  TakeScanProgress();
  if (scanBubble_) {
    balloon_.Hide();
    scanBubble_ = false;
  }

  const ResultCounters counters = GetCounters(*host_.results);
  ScanOutcome outcome;
  outcome.exitCode = exitCode;
  outcome.cancelled = host_.cancel->Cancelled();
  // Negative counters become 0 before the unsigned conversion.
  outcome.itemsFound = unsigned(std::max(0, counters.rowsAdded));
  outcome.itemsChecked = unsigned(std::max(0, counters.rowsAddedChecked));
  outcome.customScan = customScan_;
  // A custom scan that found no target leaves the window in the phase it had before.
  if (customScan_ && exitCode == kCustomScanNoTarget) {
    phase_ = phaseBeforeCustomScan_;
  } else {
    // Results only after a scan with exit code 0 that left rows; any other end is Ready.
    phase_ = (exitCode == 0 && HasRows()) ? WindowPhase::Results : WindowPhase::Ready;
  }
  ApplyControlStates();

  // A custom scan from the command line ends here, with no summary and no question.
  if (customScan_ && commandLineScan_) {
    EndCommandLineScan(exitCode, outcome.cancelled);
    return;
  }

  // The run modes follow full scans only.
  switch (AfterScan(outcome, host_.options.removeAfterScan && !customScan_, exiting_)) {
    case ScanEndStep::Nothing:
      return;
    case ScanEndStep::EndProgram:
      EndProgram();
      return;
    case ScanEndStep::StartRemoval:
      StartRemoval(true);
      return;
    case ScanEndStep::ShowSummary:
      break;
  }
  // Custom and full scans are summarized differently. An empty status keeps the text the worker
  // left.
  const ScanSummary summary = customScan_ ? SummarizeCustomScan(outcome) : SummarizeScan(outcome);
  if (!summary.status.empty()) SetStatus(summary.status);
  // Answering Yes starts the tutorial, but only when it has not been shown yet.
  if (summary.asksForTips) {
    if (ShowMessage(window_, summary.message, MB_YESNO | MB_ICONQUESTION) == IDYES && !tutorialShown_)
      StartTutorial();
  } else {
    ShowMessage(window_, summary.message, MB_OK | (exitCode == 0 ? MB_ICONINFORMATION : MB_ICONERROR));
  }
}

// A custom scan asked for on the command line ends the program with an exit
// code for its script, after removing what it found when "/Remove" asked
// for it; nothing is shown or asked.
void MainWindow::EndCommandLineScan(int scanExitCode, bool cancelled) {
  // Only rows of the malware tab count as threats for the exit code.
  const int threats = RowCount(TabList(*host_.results, kMalwareTab));
  exitCode_ = CommandLineScanExitCode(scanExitCode, cancelled, threats);
  if (host_.announceCommandLineScan) host_.announceCommandLineScan();
  // While the removal runs the program stays open; when removal was not asked for or could not
  // start, it ends now.
  if (exitCode_ == kCommandLineThreats && host_.options.removeAfterCustomScan) {
    StartRemoval(true);
    if (removalThread_.Handle()) return;
  }
  EndProgram();
}

// ---- Removal ----

void MainWindow::StartRemoval(bool unattended) {
  // The same single-worker guard as the scans. An unattended removal skips the confirmation.
  if (scanThread_.Handle() || removalThread_.Handle() || !host_.prepareRemoval) return;
  if (!unattended &&
      ShowMessage(window_,
                  L"Are you sure you want to remove the selected items?\r\n\r\nOpen internet browsers will be closed. "
                  L"Continue?",
                  MB_YESNO | MB_ICONQUESTION) != IDYES)
    return;
  host_.cancel->Reset();
  RemovalChoices choices;
  choices.createRestorePoint = IsDlgButtonChecked(window_, kIdRestorePoint) == BST_CHECKED;
  choices.autoReboot = IsDlgButtonChecked(window_, kIdAutoReboot) == BST_CHECKED;
  choices.unattended = unattended;
  // Remembered for AfterRemoval when this removal ends.
  removalUnattended_ = unattended;
  SendDlgItemMessageW(window_, kIdCleanProgress, PBM_SETPOS, 0, 0);
  // Opened before prepareRemoval with the shared cancel object, and closed again when no worker
  // starts.
  progressWindow_.Open(window_, L"Preparing to fix the selected items", *host_.cancel);
  std::function<unsigned()> body = host_.prepareRemoval(choices, removalStatus_, removalDetail_);
  if (!body || !removalThread_.Start([body] { return DWORD(body()); })) {
    progressWindow_.Close();
    return;
  }
  phase_ = WindowPhase::Removing;
  ApplyControlStates();
}

void MainWindow::TakeRemovalProgress() {
  // The status sink drives the cleanup bar and the status text; the detail sink drives the
  // progress window.
  const auto status = removalStatus_.Take();
  if (status.progress) SendDlgItemMessageW(window_, kIdCleanProgress, PBM_SETPOS, *status.progress, 0);
  if (status.status) SetStatus(*status.status);
  const auto detail = removalDetail_.Take();
  if (detail.progress) progressWindow_.SetProgress(*detail.progress);
  if (detail.status) progressWindow_.SetDetail(*detail.status);
}

void MainWindow::OnRemovalEnded() {
  // The removal body's result is taken as flags that AfterRemoval interprets.
  const unsigned flags = removalThread_.Finish();
  views_.ApplyPending();
  TakeRemovalProgress();
  progressWindow_.Close();
  // Shown full whatever the last posted value was.
  SendDlgItemMessageW(window_, kIdCleanProgress, PBM_SETPOS, 100, 0);
  SetStatus(L"Cleanup complete.");
  phase_ = HasRows() ? WindowPhase::Results : WindowPhase::Ready;
  ApplyControlStates();

  // Reads the auto-reboot box as it is now, not as it was when the removal started.
  const RemovalEndSteps steps =
      AfterRemoval(flags, removalUnattended_, IsDlgButtonChecked(window_, kIdAutoReboot) == BST_CHECKED);
  if (commandLineScan_ && host_.announceRemoval) host_.announceRemoval();
  if (steps.showReport && host_.removalReportPath) ViewReport(host_.removalReportPath(), true);
  // Yes restarts and ends at once; No falls through to the restartNow and endProgram steps.
  if (steps.askRestart &&
      ShowMessage(window_,
                  std::wstring(L"Some file system objects were scheduled for removal on reboot.\r\n\r\nYou should "
                               L"reboot your computer as soon as possible. After reboot, run ") +
                      kProductName +
                      L" again, and ensure all items are successfully removed.\r\n\r\nDo you want to reboot now?",
                  MB_YESNO | MB_ICONQUESTION) == IDYES) {
    RestartComputer();
    EndProgram();
    return;
  }
  if (steps.restartNow) RestartComputer();
  if (steps.endProgram) EndProgram();
}

// ---- Closing ----

void MainWindow::OnClose() {
  // A modal window of ours is open (the window is disabled): it goes first.
  if (closing_ || !IsWindowEnabled(window_)) return;
  // A removal cannot be left half done. Only the user flag is set, and the window stays open.
  if (removalThread_.Handle()) {
    // The removal stops at its next check; the program stays open.
    host_.cancel->user = true;
    return;
  }
  // After a Yes, the scan is cancelled with the exit flag and the thread is polled every 10 ms
  // while pending messages are dispatched.
  if (scanThread_.Handle()) {
    if (ShowMessage(window_, L"There is an active scan in progress.\r\n\r\nAre you sure you want to exit?",
                    MB_YESNO | MB_ICONQUESTION) != IDYES)
      return;
    // The scan may have ended while the question was open.
    exiting_ = true;
    host_.cancel->exit = true;
    // Makes a second WM_CLOSE during the wait return at once.
    closing_ = true;
    while (!scanThread_.Wait(0)) {
      DispatchThreadMessages();
      Sleep(10);
    }
    scanThread_.Finish();
  }
  FinishAndDestroy();
}

// exiting_ is passed to AfterScan, so a scan that ends while the program is ending starts nothing
// more.
void MainWindow::EndProgram() {
  exiting_ = true;
  FinishAndDestroy();
}

// Order: tutorial and bubble are closed, the placement is saved, the definitions update is waited
// for, the views are detached, the results are discarded, and last the window is destroyed, whose
// WM_DESTROY posts exitCode_.
void MainWindow::FinishAndDestroy() {
  closing_ = true;
  EndTutorial();
  balloon_.Hide();

  // A minimized window keeps its size (and whether it was maximized) in its
  // placement; its own rectangle is the icon's.
  WindowSettings placement;
  RECT frame;
  GetWindowRect(window_, &frame);
  placement.maximized = IsZoomed(window_) != FALSE;
  // GetWindowPlacement requires the structure's length to be set first.
  WINDOWPLACEMENT stored{sizeof stored};
  if (IsIconic(window_) && GetWindowPlacement(window_, &stored)) {
    frame = stored.rcNormalPosition;
    placement.maximized = (stored.flags & WPF_RESTORETOMAXIMIZED) != 0;
  }
  // Stored normal rectangle 100,50 to 1000,750 gives a width of 900 and a height of 700.
  placement.width = frame.right - frame.left;
  placement.height = frame.bottom - frame.top;
  WriteWindowSettings(*host_.settings, placement);
  host_.settings->Save();

  while (host_.definitionsUpdating && host_.definitionsUpdating()) Sleep(20);
  if (definitionsThread_.Handle()) definitionsThread_.Finish();

  // The views are detached before DiscardResults empties the results they show.
  views_.Detach();
  DiscardResults(*host_.results);
  if (host_.releaseScanState) host_.releaseScanState();
  DestroyWindow(window_);
}

// ---- Messages ----

LRESULT CALLBACK MainWindow::Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // WM_NCCREATE carries the creation parameters. Messages before it find no pointer in the user
  // data and go to DefWindowProc.
  if (message == WM_NCCREATE) {
    auto* self = static_cast<MainWindow*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
    self->window_ = window;
    SetWindowLongPtrW(window, GWLP_USERDATA, LONG_PTR(self));
  }
  auto* self = reinterpret_cast<MainWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (!self) return DefWindowProcW(window, message, wParam, lParam);
  return self->Handle(message, wParam, lParam);
}

LRESULT MainWindow::Handle(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_COMMAND:
      OnCommand(LOWORD(wParam));
      return 0;
    case WM_NOTIFY:
      return OnNotify(*reinterpret_cast<const NMHDR*>(lParam), lParam);
    case WM_SIZE:
      // WM_SIZE can arrive during CreateWindowExW, before any control exists; a null tabs_ skips
      // Layout then.
      if (tabs_) Layout();
      return 0;
    case WM_GETMINMAXINFO: {
      auto* limits = reinterpret_cast<MINMAXINFO*>(lParam);
      const UINT dpi = WindowDpi(window_);
      limits->ptMinTrackSize = {Scaled(kMinimumWidth, dpi), Scaled(kMinimumHeight, dpi)};
      return 0;
    }
    case WM_PAINT: {
      PAINTSTRUCT paint;
      HDC dc = BeginPaint(window_, &paint);
      RECT client;
      GetClientRect(window_, &client);
      PaintHeader(dc, client.right, headerBrush_, WindowDpi(window_));
      EndPaint(window_, &paint);
      return 0;
    }
    case WM_DPICHANGED:
      // The high word is the new DPI. FollowDpiChange moves and resizes the window; Layout and a
      // full repaint then follow the new scale.
      ApplyDpi(HIWORD(wParam));
      views_.SetDpi(HIWORD(wParam));
      FollowDpiChange(window_, wParam, lParam);
      if (tabs_) Layout();
      InvalidateRect(window_, nullptr, TRUE);
      return 0;
    case WM_CTLCOLORSTATIC:
      // Static controls get their background from StaticControlBackground, with the header brush
      // for those over the header.
      return LRESULT(StaticControlBackground(window_, HWND(lParam), HDC(wParam), headerBrush_));
    case WM_TIMER:
      if (wParam == kTutorialTimer) OnTutorialTimer();
      return 0;
    case kResultsPending:
      views_.ApplyPending();
      // New rows change button states only in Results or Ready; while a worker runs, its phase
      // decides them.
      if (phase_ == WindowPhase::Results || phase_ == WindowPhase::Ready) ApplyControlStates();
      return 0;
    case kScanProgressPending:
      TakeScanProgress();
      return 0;
    case kRemovalStatusPending:
    case kRemovalDetailPending:
      TakeRemovalProgress();
      return 0;
    case WM_DROPFILES: {
      const std::vector<std::wstring> dropped = DroppedPaths(HDROP(wParam));
      // A disabled window means a modal window is open, so a drop is ignored then.
      if (IsWindowEnabled(window_)) OpenCustomScan(TargetOfItems(dropped));
      return 0;
    }
    case WM_CLOSE:
      OnClose();
      return 0;
    case WM_DESTROY:
      // exitCode_ becomes the WM_QUIT wParam, which Run returns.
      PostQuitMessage(exitCode_);
      return 0;
  }
  return DefWindowProcW(window_, message, wParam, lParam);
}

// Waits on up to two worker handles and the message queue at once. With only a scan running, count
// is 1: a result of 0 is the scan's end, 1 means input. MWMO_INPUTAVAILABLE also wakes for
// messages already queued.
int MainWindow::Run() {
  MSG msg;
  for (;;) {
    HANDLE handles[2];
    DWORD count = 0;
    if (HANDLE h = scanThread_.Handle()) handles[count++] = h;
    if (HANDLE h = removalThread_.Handle()) handles[count++] = h;
    const DWORD woke = MsgWaitForMultipleObjectsEx(count, handles, INFINITE, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    if (woke < WAIT_OBJECT_0 + count) {
      // The handle itself tells which worker ended, since the two share the low slots depending on
      // what runs.
      if (handles[woke - WAIT_OBJECT_0] == scanThread_.Handle()) {
        OnScanEnded();
      } else {
        OnRemovalEnded();
      }
    }
    // Every pending message is handled before waiting again. Run returns only when WM_QUIT is
    // read.
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (msg.message == WM_QUIT) return int(msg.wParam);
      // Any click closes a shown tip or the scanning bubble.
      if (IsButtonDown(msg.message) && balloon_.Visible()) {
        balloon_.Hide();
        tipClosed_ = true;
        scanBubble_ = false;
      }
      // Mouse messages of the help and about links are relayed to the tip window by hand, as
      // AddControl set up for links.
      if (msg.message >= WM_MOUSEFIRST && msg.message <= WM_MOUSELAST && msg.hwnd &&
          (GetDlgCtrlID(msg.hwnd) == kIdHelpLink || GetDlgCtrlID(msg.hwnd) == kIdAboutLink) &&
          GetParent(msg.hwnd) == window_)
        SendMessageW(toolTips_, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(&msg));
      // Accelerators first, then dialog keys such as Tab. The IsWindow checks cover the time after
      // DestroyWindow, before WM_QUIT is read.
      if (window_ && IsWindow(window_) && TranslateAcceleratorW(window_, accelerators_, &msg)) continue;
      if (window_ && IsWindow(window_) && IsDialogMessageW(window_, &msg)) continue;
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  }
}

int RunMainWindow(MainWindowHost& host) {
  // The common control classes must be registered before Create makes the links, tabs, bars and
  // lists.
  INITCOMMONCONTROLSEX controls{sizeof controls, ICC_WIN95_CLASSES | ICC_LINK_CLASS | ICC_TAB_CLASSES |
                                                     ICC_PROGRESS_CLASS | ICC_LISTVIEW_CLASSES | ICC_STANDARD_CLASSES};
  InitCommonControlsEx(&controls);
  auto window = std::make_unique<MainWindow>(host);
  if (!window->Create()) return 0;
  window->Start();
  const int code = window->Run();
  // The dispatcher set by Start is cleared before the window object is freed.
  SetMessageDispatcher(nullptr);
  return code;
}

}  // namespace tavrin
