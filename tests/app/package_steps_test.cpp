/*
 * Tests ParsePackageStep, which reads the installer's switch and its Name=value properties, and
 * PackageSchedule, which turns a step's schedule kind and time into a daily ScheduleRequest
 * relative to a given now. The switch counts only as the first argument and is matched in either
 * case, with "-" or "/".
 */
#include "app/package_steps.h"

#include <gtest/gtest.h>

namespace tavrin {
namespace {

TEST(PackageSteps, SwitchesAndTheirPropertiesAsTheInstallerPassesThem) {
  EXPECT_FALSE(ParsePackageStep({}).has_value());
  // Without the switch as the first argument, no step is produced.
  EXPECT_FALSE(ParsePackageStep({L"/Scan", L"/PackageSetup"}).has_value());  // only as the first argument
  const auto setup = ParsePackageStep(
      {L"-packagesetup", L"Server= https://updates.example.org ", L"Schedule=remove", L"Time=02:30", L"Other=1", L"x"});
  ASSERT_TRUE(setup.has_value());
  EXPECT_EQ(setup->kind, PackageStep::Setup);
  EXPECT_EQ(setup->definitionsServer, L"https://updates.example.org");
  EXPECT_EQ(setup->scheduleKind, L"remove");
  EXPECT_EQ(setup->scheduleTime, L"02:30");
  // Properties the administrator left out arrive empty.
  const auto remove = ParsePackageStep({L"/PackageRemove", L"RemoveData="});
  ASSERT_TRUE(remove.has_value());
  EXPECT_EQ(remove->kind, PackageStep::Remove);
  EXPECT_FALSE(remove->removeData);
  EXPECT_TRUE(ParsePackageStep({L"/PackageRemove", L"RemoveData=1"})->removeData);
}

SYSTEMTIME At(WORD year, WORD month, WORD day, WORD hour, WORD minute) {
  SYSTEMTIME t{};
  t.wYear = year;
  t.wMonth = month;
  t.wDay = day;
  t.wHour = hour;
  t.wMinute = minute;
  return t;
}

TEST(PackageSteps, DailyScheduleStartsAtTheNextTimeOfDay) {
  struct Case {
    const wchar_t* kind;
    const wchar_t* time;
    SYSTEMTIME now;
    bool made;
    SYSTEMTIME first;
    bool remove;
  } cases[] = {
      {L"remove", L"04:30", At(2026, 12, 11, 3, 0), true, At(2026, 12, 11, 4, 30), true},
      {L"Scan", L"04:30", At(2026, 12, 11, 4, 30), true, At(2026, 12, 12, 4, 30), false},
      {L"scan", L"", At(2026, 12, 31, 22, 0), true, At(2027, 1, 1, 3, 0), false},
      {L"scan", L"00:00", At(2028, 2, 28, 23, 59), true, At(2028, 2, 29, 0, 0), false},
      {L"scan", L"24:00", At(2026, 12, 11, 3, 0), false, {}, false},
      {L"scan", L"4:30", At(2026, 12, 11, 3, 0), false, {}, false},
      {L"weekly", L"04:30", At(2026, 12, 11, 3, 0), false, {}, false},
      {L"", L"04:30", At(2026, 12, 11, 3, 0), false, {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.kind, c.kind + wcslen(c.kind)) + " " + std::string(c.time, c.time + wcslen(c.time)));
    PackageStep step;
    step.scheduleKind = c.kind;
    step.scheduleTime = c.time;
    // A time not yet reached today starts today; a time equal to now moves to tomorrow. An empty
    // time means 03:00, so 22:00 on 31 December starts at 03:00 on 1 January, and 23:59 on 28
    // February 2028 rolls over to the leap day. The kind is matched ignoring case. "24:00", a
    // single-digit hour, an unknown kind and an empty kind give no request.
    const auto request = PackageSchedule(step, c.now);
    ASSERT_EQ(request.has_value(), c.made);
    if (!request) continue;
    EXPECT_EQ(request->firstStart.wYear, c.first.wYear);
    EXPECT_EQ(request->firstStart.wMonth, c.first.wMonth);
    EXPECT_EQ(request->firstStart.wDay, c.first.wDay);
    EXPECT_EQ(request->firstStart.wHour, c.first.wHour);
    EXPECT_EQ(request->firstStart.wMinute, c.first.wMinute);
    EXPECT_EQ(request->firstStart.wSecond, 0);
    EXPECT_EQ(request->repeatDays, 1u);
    EXPECT_EQ(ScheduleArguments(*request), c.remove ? L" /ScanRemove /Quiet" : L" /Scan");
  }
}

}  // namespace
}  // namespace tavrin
