/*
 * Builds a FileKey for a path from one handle opened for attributes only, and can also give that
 * handle's final path without the "\\?\" prefix. The key is zeroed first, so an early failure
 * leaves it empty.
 */
#include "platform/file_key.h"

#include <windows.h>

#include <iterator>

#include "platform/unique_handle.h"

namespace tavrin {

namespace {

// Joins the two 32-bit halves of a FILETIME into one 64-bit count, with the high half on top.
unsigned long long Number(const FILETIME& time) {
  return (static_cast<unsigned long long>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

}  // namespace

bool ReadFileKey(const std::wstring& path, FileKey& key, std::wstring* finalPath) {
  key = FileKey{};
  UniqueFile file(CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!file) return false;
  BY_HANDLE_FILE_INFORMATION info{};
  FILE_BASIC_INFO basic{};
  if (!GetFileInformationByHandle(file.get(), &info) ||
      !GetFileInformationByHandleEx(file.get(), FileBasicInfo, &basic, sizeof(basic)))
    return false;
  // The handle was opened on the reparse point itself, so a link is seen here instead of being
  // followed to its target.
  if (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) return false;
  // A file system that numbers no files gives no identity to key on.
  if (info.nFileIndexHigh == 0 && info.nFileIndexLow == 0) return false;
  key.volumeSerial = info.dwVolumeSerialNumber;
  key.fileIdHigh = info.nFileIndexHigh;
  key.fileIdLow = info.nFileIndexLow;
  key.size = (static_cast<unsigned long long>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
  key.lastWrite = Number(info.ftLastWriteTime);
  key.changeTime = static_cast<unsigned long long>(basic.ChangeTime.QuadPart);
  key.links = info.nNumberOfLinks;
  if (!finalPath) return true;
  wchar_t buffer[MAX_PATH * 4];
  const DWORD length = GetFinalPathNameByHandleW(file.get(), buffer, DWORD(std::size(buffer)), FILE_NAME_NORMALIZED);
  // Zero means failure. A result at least as large as the buffer is the size that would have been
  // needed, so the path did not fit. The key is already filled when this returns false.
  if (length == 0 || length >= std::size(buffer)) return false;
  std::wstring name(buffer, length);
  // "\\?\UNC\server\share" drops seven characters, leaving "\server\share", and one backslash is
  // put back to give "\\server\share". "\\?\C:\x" becomes "C:\x".
  if (name.rfind(L"\\\\?\\UNC\\", 0) == 0) name = L"\\" + name.substr(7);
  else if (name.rfind(L"\\\\?\\", 0) == 0) name = name.substr(4);
  *finalPath = std::move(name);
  return true;
}

}  // namespace tavrin
