#include "app/event_reports.h"

#include <gtest/gtest.h>

#include "platform/event_log.h"
#include "platform/registry.h"
#include "removal/removal_session.h"
#include "support/child_process.h"

namespace tavrin {
namespace {

std::wstring BuiltProgram() { return test::TestBuildPath(L"..\\..\\src\\ui\\tavrin.exe"); }

std::vector<std::wstring> Markers(int count) {
  std::vector<std::wstring> insertions;
  for (int i = 1; i <= count; ++i) insertions.push_back(L"<insertion " + std::to_wstring(i) + L" %2 kept>");
  return insertions;
}

// What an event viewer shows for each event the program sends, read from
// the program's own message table: every insertion in its place, taken as
// it is (a path with a percent sign must not be expanded again).
TEST(EventMessages, EveryEventOfTheProgramResolvesWithAllItsInsertions) {
  for (const EventKind* kind : kEventKinds) {
    SCOPED_TRACE(kind->id);
    const std::vector<std::wstring> insertions = Markers(kind->insertions);
    const std::wstring text = EventMessageText(BuiltProgram(), kind->id, insertions);
    ASSERT_FALSE(text.empty());
    EXPECT_NE(text.find(L"Tavrin"), std::wstring::npos);
    std::wstring rest = text;
    for (const std::wstring& insertion : insertions) {
      const size_t at = rest.find(insertion);
      ASSERT_NE(at, std::wstring::npos);
      rest.erase(at, insertion.size());
    }
    // A placeholder the event is not sent with would stay unfilled.
    for (size_t at = rest.find(L'%'); at != std::wstring::npos; at = rest.find(L'%', at + 1))
      EXPECT_FALSE(at + 1 < rest.size() && iswdigit(rest[at + 1])) << std::string(rest.begin(), rest.end());
    // The severity in the identifier is the type the event is sent as.
    const DWORD severity = kind->id >> 30;
    EXPECT_EQ(severity, kind->type == EVENTLOG_ERROR_TYPE     ? 3u
                        : kind->type == EVENTLOG_WARNING_TYPE ? 2u
                                                              : 1u);
  }
  EXPECT_EQ(EventMessageText(BuiltProgram(), 0x40000000 | 999, {}), L"");
}

TEST(EventMessages, RemovalEventsCarryItsCountsAndOneEventPerFailedAction) {
  RemovalSession removal;
  removal.processedCount = 3;
  removal.succeededCount = 1;
  removal.resultFlags = kRemovalSomeFailed | kRemovalRestartNeeded;
  removal.twinPath = L"\\\\?\\C:\\ProgramData\\Tavrin\\TVNrem1.json";
  removal.actions = {{0, L"removed", L"Successfully removed the folder C:\\A"},
                     {1, L"failed", L"Failed to delete the value Run => B"},
                     {3, L"failed", L""}};
  const std::vector<std::wstring> summary = RemovalCompletedInsertions(removal);
  ASSERT_EQ(int(summary.size()), kRemovalCompletedEvent.insertions);
  EXPECT_EQ(summary[0], L"1");
  EXPECT_EQ(summary[1], L"3");
  EXPECT_EQ(summary[2], L"2");
  EXPECT_EQ(summary[3], L"yes");
  EXPECT_EQ(summary[4], L"(none)");  // the report could not be opened
  EXPECT_EQ(summary[5], L"C:\\ProgramData\\Tavrin\\TVNrem1.json");

  const auto failed = ActionFailedInsertions(removal);
  ASSERT_EQ(failed.size(), 2u);
  for (const auto& insertions : failed) EXPECT_EQ(int(insertions.size()), kActionFailedEvent.insertions);
  EXPECT_EQ(failed[0][0], L"Autostart");
  EXPECT_EQ(failed[0][1], L"Failed to delete the value Run => B");
  EXPECT_EQ(failed[1][0], L"Malware");
  EXPECT_EQ(failed[1][3], L"C:\\ProgramData\\Tavrin\\TVNrem1.json");
}

TEST(EventLog, SourceRegistrationNamesTheMessageFileForEveryType) {
  const std::wstring source = L"TavrinTest-" + std::to_wstring(GetCurrentProcessId());
  EXPECT_EQ(EventSourceMessageFile(source), L"");
  ASSERT_TRUE(RegisterEventLogSource(source, L"C:\\Program Files\\Tavrin\\tavrin.exe"));
  EXPECT_EQ(EventSourceMessageFile(source), L"C:\\Program Files\\Tavrin\\tavrin.exe");
  DWORD types = 0;
  EXPECT_TRUE(ReadDwordAt(EventSourceKey(source), L"TypesSupported", types));
  EXPECT_EQ(types, DWORD(EVENTLOG_ERROR_TYPE | EVENTLOG_WARNING_TYPE | EVENTLOG_INFORMATION_TYPE));
  // Wine keeps no events; the call is still made as on Windows.
  (void)WriteEventLogEntry(source, EVENTLOG_INFORMATION_TYPE, kScanCompletedEvent.id, Markers(6));
  EXPECT_TRUE(DeleteKeyTree(EventSourceKey(source)));
}

}  // namespace
}  // namespace tavrin
