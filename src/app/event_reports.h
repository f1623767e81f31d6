#pragma once
// What the program tells the Windows Event Log, and when: a scan that
// completed, a removal that completed and each of its actions that failed,
// and a definitions update that failed. Administrators of many machines
// collect these through event forwarding instead of reading reports.
#include <windows.h>

#include <string>
#include <vector>

#include "definitions/definitions_db.h"

namespace tavrin {

struct RemovalSession;
struct ResultSet;
struct ScanSession;

inline constexpr wchar_t kEventSource[] = L"Tavrin";

// One event of the message table with the number of insertion strings its
// text takes; the message table test reads every event of this table back
// from the program.
struct EventKind {
  DWORD id;
  WORD type;
  int insertions;
};
extern const EventKind kScanCompletedEvent;
extern const EventKind kRemovalCompletedEvent;
extern const EventKind kActionFailedEvent;
extern const EventKind kDefinitionsFailedEvent;
extern const EventKind* const kEventKinds[4];

// The insertion strings of each event, in the order of its text.
std::vector<std::wstring> ScanCompletedInsertions(const ScanSession& scan, ResultSet& results);
std::vector<std::wstring> RemovalCompletedInsertions(const RemovalSession& removal);
// One for each action whose outcome is "failed".
std::vector<std::vector<std::wstring>> ActionFailedInsertions(const RemovalSession& removal);

// The source is registered for the zip's copy at its first elevated start
// (the package registers it for the installed copy): when it is missing or
// names a message file that no longer exists. True when it is registered
// afterwards.
bool EnsureEventSource(const std::wstring& executablePath);

// After a scan thread has ended with `exitCode`: a completed scan, or a
// scan that found no definitions.
void ReportScanEnd(const ScanSession& scan, ResultSet& results, int exitCode, const std::wstring& definitionsServer);
// After a removal: its summary, then each failed action.
void ReportRemovalEnd(const RemovalSession& removal);
// After the update at start-up, when it did not leave definitions ready.
void ReportDefinitionsFailure(const std::wstring& definitionsServer);

}  // namespace tavrin
