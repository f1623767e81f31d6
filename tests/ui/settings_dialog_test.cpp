/*
 * Each test runs RunSettingsDialog modally on this thread while a driver thread waits for the
 * dialog in this process, reads and clicks its controls, and answers any message boxes it raises.
 * The driver ends by posting IDCANCEL so the modal loop returns and the thread can be joined.
 */
#include "ui/settings_dialog.h"

#include <windows.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <thread>

#include "platform/shell_folders.h"
#include "schedule/schedule.h"
#include "support/scratch.h"
#include "ui/schedule_page.h"
#include "ui/ui_ids.h"
#include "ui/window_driver.h"

namespace tavrin {
namespace {

bool Enabled(HWND page, int id) { return IsWindowEnabled(GetDlgItem(page, id)) != FALSE; }

TEST(SchedulePage, FirstStartFormatFollowsTheLanguage) {
  // The two arguments give different formats: one ends with a 12-hour clock and an AM/PM marker
  // (hh, tt), the other with a 24-hour clock (HH).
  EXPECT_STREQ(FirstStartFormat(9), L"' 'yyyy'/'MM'/'dd'  'hh':'mm':'ss' 'tt");
  EXPECT_STREQ(FirstStartFormat(0x0409), L"' 'yyyy'/'MM'/'dd'  'HH':'mm':'ss");
}

// The removal options follow "remove"; "Delete schedule" follows the task
// file, asks first and goes grey once the task is gone; a creation the
// scheduler refuses says so.
TEST(SchedulePage, ControlsFollowTheirRulesAndTheTaskFile) {
  const std::wstring taskFile = ShellFolder(CSIDL_SYSTEM) + L"\\Tasks\\" + kScheduleTaskName;
  // The task file is written as UTF-16 XML before the dialog opens, so the page starts with an
  // existing schedule and "Delete schedule" enabled.
  ASSERT_TRUE(test::WriteBytes(taskFile, test::Utf16Bytes(
      L"<?xml version=\"1.0\" encoding=\"UTF-16\"?>\r\n<Task xmlns=\"http://schemas.microsoft.com/windows/2004/02/"
      L"mit/task\"><Actions><Exec><Command>C:\\t.exe</Command></Exec></Actions></Task>\r\n")));
  const DWORD pid = GetCurrentProcessId();
  std::thread driver([&] {
    HWND dialog = test::WaitForShownWindow(kSettingsDialogClass, pid);
    ASSERT_NE(dialog, nullptr);
    HWND page = FindWindowExW(dialog, nullptr, L"TVN_SchedulePage", nullptr);
    EXPECT_NE(page, nullptr);
    if (page) {
      // Before any click, the removal options and the repeat-days box are disabled, and the days
      // box already shows 3.
      for (int id : {kIdScheduleQuiet, kIdScheduleNoRestorePoint, kIdScheduleAutoReboot, kIdScheduleRepeatDays})
        EXPECT_FALSE(Enabled(page, id)) << id;
      EXPECT_EQ(test::ControlText(page, kIdScheduleRepeatDays), L"3");
      // Clicking "remove" enables the three removal options and clicking "repeat" enables the days
      // box; all four are checked after both clicks.
      SendMessageW(GetDlgItem(page, kIdScheduleRemove), BM_CLICK, 0, 0);
      SendMessageW(GetDlgItem(page, kIdScheduleRepeat), BM_CLICK, 0, 0);
      for (int id : {kIdScheduleQuiet, kIdScheduleNoRestorePoint, kIdScheduleAutoReboot, kIdScheduleRepeatDays})
        EXPECT_TRUE(Enabled(page, id)) << id;

      EXPECT_TRUE(Enabled(page, kIdScheduleDelete));
      // Posted rather than sent: the confirmation box is modal and would block this thread until
      // someone answers it. Answering IDNO must leave the task file in place.
      PostMessageW(page, WM_COMMAND, kIdScheduleDelete, 0);
      EXPECT_EQ(test::AnswerShownMessageBox(pid, IDNO).value_or(L""),
                L"Are you sure you want to delete the current schedule?");
      EXPECT_TRUE(test::FileExists(taskFile));
      PostMessageW(page, WM_COMMAND, kIdScheduleDelete, 0);
      EXPECT_TRUE(test::AnswerShownMessageBox(pid, IDYES).has_value());
      // The deletion can finish after the box closes, so the test waits for the button to go grey
      // before checking the file.
      EXPECT_TRUE(test::WaitUntil([&] { return !Enabled(page, kIdScheduleDelete); }));
      EXPECT_FALSE(test::FileExists(taskFile));

      // Wine's scheduler refuses the task's logon type and run level.
      PostMessageW(page, WM_COMMAND, kIdScheduleCreate, 0);
      std::wstring answer = test::AnswerShownMessageBox(pid, IDNO).value_or(L"");
      // When a box whose text contains "Copy it to" comes first, it is answered IDNO, and the next
      // box is answered IDOK and its text is checked.
      if (answer.find(L"Copy it to") != std::wstring::npos) answer = test::AnswerShownMessageBox(pid, IDOK).value_or(L"");
      EXPECT_EQ(answer, L"Sorry, the selected schedule could not be created.");
      EXPECT_FALSE(Enabled(page, kIdScheduleDelete));
    }
    // This is posted even when the page was not found, so the dialog still closes and join
    // returns.
    PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
  });
  RunSettingsDialog(nullptr, test::TavrinExePath(), MachinePolicy{});
  driver.join();
  // Removes the task file in case the test failed before deleting it.
  DeleteFileW(taskFile.c_str());
}

// FindWindowExW with a parent walks only its direct children. A STATIC control is counted only
// when both its ID and its text match the administrator note.
int NotesIn(HWND parent) {
  int notes = 0;
  for (HWND child = FindWindowExW(parent, nullptr, L"STATIC", nullptr); child;
       child = FindWindowExW(parent, child, L"STATIC", nullptr))
    if (GetDlgCtrlID(child) == kIdSetByAdministrator && test::WindowText(child) == kSetByAdministrator) ++notes;
  return notes;
}

// What the machine policy sets is shown as set and cannot be changed; what
// it leaves alone stays the user's.
TEST(SettingsDialog, PolicyValuesAreShownDisabledAndSetByTheAdministrator) {
  MachinePolicy policy;
  // The page shows two of these values (all users, malware) with a note each, and the dialog
  // itself shows the upload value with one note.
  policy.values = {{kPolicyVirusTotalUpload, L"1"}, {kPolicyScanAllUsers, L"0"}, {kPolicyScanMalware, L"1"}};
  const DWORD pid = GetCurrentProcessId();
  std::thread driver([&] {
    HWND dialog = test::WaitForShownWindow(kSettingsDialogClass, pid);
    ASSERT_NE(dialog, nullptr);
    HWND page = FindWindowExW(dialog, nullptr, L"TVN_SchedulePage", nullptr);
    EXPECT_NE(page, nullptr);
    if (page) {
      EXPECT_FALSE(Enabled(page, kIdScheduleCurrentUserOnly));
      // The policy value "0" for all users appears as "current user only" checked.
      EXPECT_EQ(IsDlgButtonChecked(page, kIdScheduleCurrentUserOnly), BST_CHECKED);  // all users: no
      EXPECT_FALSE(Enabled(page, kIdScheduleNoMalware));
      EXPECT_EQ(IsDlgButtonChecked(page, kIdScheduleNoMalware), BST_UNCHECKED);  // malware: yes
      // "remove" is not among the policy values, so it stays the user's to change.
      EXPECT_TRUE(Enabled(page, kIdScheduleRemove));
      EXPECT_EQ(NotesIn(page), 2);
    }
    EXPECT_FALSE(Enabled(dialog, kIdSettingsUpload));
    EXPECT_EQ(IsDlgButtonChecked(dialog, kIdSettingsUpload), BST_CHECKED);
    EXPECT_EQ(NotesIn(dialog), 1);
    PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
  });
  RunSettingsDialog(nullptr, test::TavrinExePath(), policy);
  driver.join();
}

}  // namespace
}  // namespace tavrin
