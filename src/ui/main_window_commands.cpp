// The main window's commands: its buttons and links, the entries of the
// "Menu" button (also sent by the accelerators and by other programs), and
// the row locations, reports and uninstall they lead to.
#include "ui/main_window_class.h"

#include <commctrl.h>
#include <shlobj.h>

#include "app/self_removal.h"
#include "platform/file_system.h"
#include "platform/message_pump.h"
#include "platform/processes.h"
#include "platform/product.h"
#include "platform/shell_folders.h"
#include "results/result_tabs.h"
#include "results/row_records.h"
#include "ui/custom_scan_dialog.h"
#include "ui/detection_dialog.h"
#include "ui/false_positive_command.h"
#include "ui/main_menu.h"
#include "ui/message_box.h"
#include "ui/settings_dialog.h"
#include "ui/ui_ids.h"
#include "ui/window_kit.h"
#include "ui/whitelist_manager_window.h"

namespace tavrin {

// Ids from kCmdNewScan to kCmdOnlineHelp are menu commands and go to OnMenuCommand, so that range
// must stay contiguous and hold no button id. The buttons are handled below, and each one first
// ends the tutorial.
void MainWindow::OnCommand(int id) {
  if (id >= kCmdNewScan && id <= kCmdOnlineHelp) {
    OnMenuCommand(id);
    return;
  }
  switch (id) {
    case kIdScan:
      EndTutorial();
      // While a scan or removal runs, the Scan button acts as Cancel: it only raises the shared
      // cancel flag's user field and starts nothing. Otherwise it scans only when ControlsFor
      // allows it for the current phase and rows.
      if (phase_ == WindowPhase::Scanning || phase_ == WindowPhase::Removing) {
        host_.cancel->user = true;
      } else if (ControlsFor(phase_, HasRows()).scanEnabled) {
        StartScan();
      }
      break;
    case kIdClean:
      EndTutorial();
      // Clean starts an attended removal only when ControlsFor enables it, so a click that arrives
      // while the button should be off does nothing.
      if (ControlsFor(phase_, HasRows()).cleanEnabled) StartRemoval(false);
      break;
    case kIdMenu:
      EndTutorial();
      ShowMenu();
      break;
  }
}

// The menu is built from the current command state, so its entries are enabled exactly as
// OnMenuCommand will accept them. GetWindowRect gives screen coordinates, which TrackPopupMenu
// expects, and the menu's top-right corner sits at the button's bottom-right corner. Without
// TPM_RETURNCMD a chosen entry arrives as WM_COMMAND to the window, and the menu is destroyed once
// the modal call returns.
void MainWindow::ShowMenu() {
  HMENU menu = CreateMainMenu(CommandState());
  RECT button;
  GetWindowRect(GetDlgItem(window_, kIdMenu), &button);
  TrackPopupMenu(menu, TPM_RIGHTALIGN | TPM_TOPALIGN | TPM_LEFTBUTTON, button.right, button.bottom, 0, window_,
                 nullptr);
  DestroyMenu(menu);
}

void MainWindow::OnMenuCommand(int command) {
  EndTutorial();
  // Accelerators and other programs can send a command that the menu would show disabled, so the
  // command is checked again here and dropped if it is not enabled.
  if (!IsCommandEnabled(command, CommandState())) return;
  // The selected tab's list is used by the check, whitelist and false positive entries.
  const int tab = CurrentTab();
  const ResultList list = TabList(*host_.results, tab);
  switch (command) {
    case kCmdNewScan:
      // New scan empties every tab's list, not only the selected one, resets the progress bar to 0
      // and returns to the Ready phase.
      for (int t = 0; t < kTabCount; ++t) ClearList(TabList(*host_.results, t));
      views_.ApplyPending();
      SendDlgItemMessageW(window_, kIdScanProgress, PBM_SETPOS, 0, 0);
      SetStatus(kReadyStatus);
      phase_ = WindowPhase::Ready;
      break;
    case kCmdCustomScan:
      OpenCustomScan(L"");
      break;
    case kCmdSettings:
      RunSettingsDialog(window_, host_.executablePath, host_.policy);
      break;
    case kCmdDetectionSettings:
      RunDetectionSettingsDialog(window_, detectionLevel_, *host_.settings, IsManaged(host_.policy, kPolicyScanSoftness));
      break;
    case kCmdViewScanLog:
      if (host_.scanReportPath) ViewReport(host_.scanReportPath(), false);
      break;
    case kCmdViewCleanupLog:
      if (host_.removalReportPath) ViewReport(host_.removalReportPath(), false);
      break;
    case kCmdOpenLogsFolder:
      OpenDocument(PlainPath(host_.dataFolder));
      break;
    case kCmdUninstall:
      Uninstall();
      break;
    case kCmdOpenRegistryLocation:
      OpenRowLocation(LocationCommand::Registry);
      break;
    case kCmdOpenFileLocation:
      OpenRowLocation(LocationCommand::File);
      break;
    case kCmdCheckAll:
    case kCmdCheckNone:
      // Every row of the current tab, from row 0 to kToEnd, is checked or unchecked.
      SetChecked(list, 0, kToEnd, command == kCmdCheckAll);
      views_.ApplyPending();
      break;
    case kCmdWhitelistHighlighted:
      WhitelistRow(*host_.whitelist, list, views_.HighlightedRow(tab));
      break;
    case kCmdWhitelistParentFolder: {
      const int row = views_.HighlightedRow(tab);
      // Only rows in the infected files group have a parent folder to whitelist, so the question
      // is asked only for them.
      if (GetGroup(list, row) != kGroupInfectedFiles) break;
      if (ShowMessage(window_,
                      L"Are you sure you want to whitelist the parent directory of the hilighted item?\r\n\r\nThis "
                      L"action can be undone from Menu -> Whitelist Manager.",
                      MB_YESNO | MB_ICONQUESTION) == IDYES)
        WhitelistParentFolder(*host_.whitelist, list, row);
      break;
    }
    case kCmdWhitelistChecked:
      WhitelistChecked(*host_.whitelist, *host_.results, tab);
      break;
    case kCmdWhitelistCheckedAllTabs:
      WhitelistChecked(*host_.whitelist, *host_.results, kAllTabs);
      break;
    case kCmdWhitelistManager:
      RunWhitelistManager(window_, *host_.whitelist);
      break;
    case kCmdOnlineHelp:
      OpenDocument(kOnlineHelpUrl);
      break;
    case kCmdReportFalsePositive: {
      RECT area;
      GetWindowRect(tabs_, &area);
      const UINT dpi = WindowDpi(window_);
      // The balloon appears 60 by 40 units, scaled for the window's DPI, inside the tab control's
      // top-left corner. It shows the text that ReportFalsePositive returns for the highlighted
      // row.
      balloon_.Show(window_, {area.left + Scaled(60, dpi), area.top + Scaled(40, dpi)},
                    ReportFalsePositive(host_.reportFalsePositive, list, views_.HighlightedRow(tab)), L"");
      break;
    }
  }
  // Model changes made by any entry reach the list views here. Control states are then refreshed
  // only in Results or Ready, so a running scan or removal keeps its own.
  views_.ApplyPending();
  // Whitelisting may have emptied the lists.
  if (phase_ == WindowPhase::Results || phase_ == WindowPhase::Ready) ApplyControlStates();
}

void MainWindow::OpenCustomScan(const std::wstring& initial) {
  // This method is also reached from outside the menu, so it repeats the enabled check. The scan
  // starts only when the dialog returns a request.
  if (!IsCommandEnabled(kCmdCustomScan, CommandState())) return;
  if (const auto request = RunCustomScanDialog(window_, initial)) StartCustomScan(*request);
}

void MainWindow::OpenRowLocation(LocationCommand command, int row) {
  const int tab = CurrentTab();
  const ResultList list = TabList(*host_.results, tab);
  // A row of -1 means the highlighted row of the selected tab. A row that GetRow does not find
  // does nothing.
  if (row < 0) row = views_.HighlightedRow(tab);
  const auto item = GetRow(list, row);
  if (!item) return;
  RowPlaces places;
  places.tab = tab;
  places.group = item->group;
  places.column0 = item->columns[0];
  // Malware tab rows carry only the tab, group and first column. Other tabs read the registry key,
  // value name, path and extension path filed under the row's key. extensionFolderExists is true
  // only for a non-empty extension path whose folder exists.
  if (tab != kMalwareTab) {
    const RowPlaceDetails filed = ReadRowPlaces(list, item->key);
    places.registryKey = filed.registryKey;
    places.valueName = filed.valueName;
    places.path = filed.path;
    places.extensionPath = filed.extensionPath;
    places.extensionFolderExists = !places.extensionPath.empty() && FolderExists(places.extensionPath);
  }
  OpenLocation(ChooseRowLocation(places, command));
}

void MainWindow::ViewReport(const std::wstring& path, bool wait) {
  // An empty path or a missing file opens nothing. Otherwise the report opens in the notepad from
  // the system folder, with both paths quoted, and wait is passed through to RunProgram.
  if (path.empty() || !FileExists(path)) return;
  const std::wstring notepad = ShellFolder(CSIDL_SYSTEM) + L"\\notepad.exe";
  RunProgram(L"\"" + notepad + L"\"", L" \"" + PlainPath(path) + L"\"", SW_SHOWNORMAL, wait);
}

void MainWindow::Uninstall() {
  if (ShowMessage(window_, std::wstring(L"Are you sure you want to completely remove ") + kProductName + L"?",
                  MB_YESNO | MB_ICONQUESTION) != IDYES)
    return;
  // A definitions update still writing into the data folder would keep it
  // from going: it is stopped first.
  if (definitionsThread_.Handle()) {
    // The exit flag is raised, then messages are pumped every 20 ms until the thread ends, so the
    // window keeps answering while it waits. Finish runs only after Wait reports the end.
    host_.cancel->exit = true;
    while (!definitionsThread_.Wait(0)) {
      DispatchThreadMessages();
      Sleep(20);
    }
    definitionsThread_.Finish();
  }
  // The views are detached before UninstallAndExit takes the data folder and the program away.
  views_.Detach();
  UninstallAndExit(host_.dataFolder, host_.executablePath);
}

LRESULT MainWindow::OnNotify(const NMHDR& header, LPARAM lParam) {
  const int id = int(header.idFrom);
  if (id == kIdTabs && header.code == TCN_SELCHANGE) {
    // Changing the tab only shows that tab's view and leaves the results untouched.
    views_.ShowTab(CurrentTab());
    return 0;
  }
  // A link answers both a click and Enter. The help and maker links open their addresses, and the
  // About link shows the product name, version and maker.
  if ((id == kIdHelpLink || id == kIdAboutLink || id == kIdMakerLink) &&
      (header.code == NM_CLICK || header.code == NM_RETURN)) {
    EndTutorial();
    if (id == kIdHelpLink) {
      OpenDocument(kOnlineHelpUrl);
    } else if (id == kIdMakerLink) {
      OpenDocument(kMakerSiteUrl);
    } else {
      ShowMessage(window_,
                  std::wstring(kProductName) + L"\r\nVersion " + kProductVersion +
                      L"\r\n\r\nFinds and removes adware, potentially unwanted programs, browser hijackers and "
                      L"malware.\r\n\r\nPowered by " + kMakerSiteName,
                  MB_OK | MB_ICONINFORMATION);
    }
    return 0;
  }
  // List ids follow kIdFirstList, one per tab, so kIdFirstList + 2 is tab 2.
  if (id >= kIdFirstList && id < kIdFirstList + kTabCount) {
    const int tab = id - kIdFirstList;
    if (header.code == NM_CUSTOMDRAW)
      return views_.OnCustomDraw(tab, *reinterpret_cast<NMLVCUSTOMDRAW*>(lParam));
    if (header.code == LVN_ITEMCHANGED) {
      views_.OnItemChanged(tab, *reinterpret_cast<const NMLISTVIEW*>(lParam));
    } else if (header.code == NM_DBLCLK) {
      const auto& activate = *reinterpret_cast<const NMITEMACTIVATE*>(lParam);
      // iItem is a row of the view, which is mapped to the model's row; a negative row opens
      // nothing.
      const int row = views_.ModelRow(tab, activate.iItem);
      if (row >= 0) OpenRowLocation(LocationCommand::DoubleClick, row);
    }
  }
  return 0;
}

}  // namespace tavrin
