#include "platform/file_key.h"

#include <windows.h>

#include "platform/unique_handle.h"

namespace tavrin {

namespace {

unsigned long long Number(const FILETIME& time) {
  return (static_cast<unsigned long long>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

}  // namespace

bool ReadFileKey(const std::wstring& path, FileKey& key) {
  key = FileKey{};
  UniqueFile file(CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!file) return false;
  BY_HANDLE_FILE_INFORMATION info{};
  FILE_BASIC_INFO basic{};
  if (!GetFileInformationByHandle(file.get(), &info) ||
      !GetFileInformationByHandleEx(file.get(), FileBasicInfo, &basic, sizeof(basic)))
    return false;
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
  return true;
}

}  // namespace tavrin
