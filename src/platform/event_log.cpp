/*
 * Keeps an application event source: it registers the source's key with its message file, writes
 * entries under that source, and builds an entry's message text from a message module.
 * WriteEventLogEntry opens the source for each call, and the handle holder closes it again.
 * EventMessageText loads the module as data and resources only, so none of its code is run.
 */
#include "platform/event_log.h"

#include "platform/registry.h"

namespace tavrin {

namespace {

struct EventSourceHandle {
  HANDLE handle = nullptr;
  // A failed registration leaves handle null, which WriteEventLogEntry checks.
  explicit EventSourceHandle(const std::wstring& source) : handle(RegisterEventSourceW(nullptr, source.c_str())) {}
  ~EventSourceHandle() {
    if (handle) DeregisterEventSource(handle);
  }
  EventSourceHandle(const EventSourceHandle&) = delete;
  EventSourceHandle& operator=(const EventSourceHandle&) = delete;
};

// These pointers borrow from insertions and hold only while that vector stays unchanged.
std::vector<const wchar_t*> Pointers(const std::vector<std::wstring>& insertions) {
  std::vector<const wchar_t*> pointers;
  for (const std::wstring& text : insertions) pointers.push_back(text.c_str());
  return pointers;
}

}  // namespace

std::wstring EventSourceKey(const std::wstring& source) {
  return L"HKLM64\\SYSTEM\\CurrentControlSet\\Services\\EventLog\\Application\\" + source;
}

std::wstring EventSourceMessageFile(const std::wstring& source) {
  // A missing key or value gives an empty string.
  return ReadStringAt(EventSourceKey(source), L"EventMessageFile").value_or(std::wstring());
}

bool RegisterEventLogSource(const std::wstring& source, const std::wstring& messageFile) {
  RegKey key;
  // The key is written only when it was created, and the message file is stored as REG_EXPAND_SZ
  // so it may hold environment variables.
  return CreateKey(key, EventSourceKey(source)) && WriteString(key, L"EventMessageFile", messageFile, REG_EXPAND_SZ) &&
         WriteDword(key, L"TypesSupported", EVENTLOG_ERROR_TYPE | EVENTLOG_WARNING_TYPE | EVENTLOG_INFORMATION_TYPE);
}

bool WriteEventLogEntry(const std::wstring& source, WORD type, DWORD eventId,
                        const std::vector<std::wstring>& insertions) {
  EventSourceHandle log(source);
  if (!log.handle) return false;
  std::vector<const wchar_t*> strings = Pointers(insertions);
  // The count is cut to a WORD, and an empty list is passed as null.
  return ReportEventW(log.handle, type, 0, eventId, nullptr, WORD(strings.size()), 0,
                      strings.empty() ? nullptr : strings.data(), nullptr) != FALSE;
}

std::wstring EventMessageText(const std::wstring& module, DWORD eventId, const std::vector<std::wstring>& insertions) {
  HMODULE image = LoadLibraryExW(module.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  if (!image) return {};
  // FormatMessage takes the array as DWORD_PTR values.
  std::vector<DWORD_PTR> strings;
  for (const std::wstring& insertion : insertions) strings.push_back(reinterpret_cast<DWORD_PTR>(insertion.c_str()));
  wchar_t* text = nullptr;
  // The event viewer passes the insertions as an array, as here.
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_FROM_HMODULE | FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_ARGUMENT_ARRAY, image, eventId,
      0, reinterpret_cast<wchar_t*>(&text), 0,
      strings.empty() ? nullptr : reinterpret_cast<va_list*>(strings.data()));
  // A zero length gives an empty string; the buffer came from FormatMessage's own allocation and
  // goes back through LocalFree.
  std::wstring result = length && text ? std::wstring(text, length) : std::wstring();
  if (text) LocalFree(text);
  FreeLibrary(image);
  return result;
}

}  // namespace tavrin
