#pragma once
// The Windows Event Log: an event source of the Application log, its
// registration, and the events it reports. Forwarding and collection are
// Windows' own; the program only writes.
#include <windows.h>

#include <string>
#include <vector>

namespace tavrin {

// "HKLM64\SYSTEM\CurrentControlSet\Services\EventLog\Application\" + source.
std::wstring EventSourceKey(const std::wstring& source);

// The message file named by the source's registration; empty when the
// source is not registered.
std::wstring EventSourceMessageFile(const std::wstring& source);

// Registers the source with `messageFile` (the module whose message table
// holds the events' texts) for errors, warnings and information.
[[nodiscard]] bool RegisterEventLogSource(const std::wstring& source, const std::wstring& messageFile);

// One event: EVENTLOG_ERROR_TYPE, EVENTLOG_WARNING_TYPE or
// EVENTLOG_INFORMATION_TYPE, its identifier in the message table and its
// insertion strings (%1, %2 ...). False when the log refused it.
bool WriteEventLogEntry(const std::wstring& source, WORD type, DWORD eventId,
                        const std::vector<std::wstring>& insertions);

// The text an event viewer shows: the message of `eventId` in the module's
// message table with the insertions put in; empty when the module or the
// message is missing.
std::wstring EventMessageText(const std::wstring& module, DWORD eventId, const std::vector<std::wstring>& insertions);

}  // namespace tavrin
