#pragma once
// What tells one version of a file from another without reading it: the
// volume and file identifiers of the opened file, its size, its last-write
// and change times and its link count. A cache of facts about a file's
// content may trust its facts only while every one of these is unchanged.
#include <string>

namespace tavrin {

struct FileKey {
  unsigned long volumeSerial = 0;
  unsigned long long fileIdHigh = 0;
  unsigned long long fileIdLow = 0;
  unsigned long long size = 0;
  unsigned long long lastWrite = 0;   // FILETIME as one number
  unsigned long long changeTime = 0;  // set by any write, rename, time or attribute change
  unsigned long links = 0;

  bool operator==(const FileKey&) const = default;
};

// The key of the regular file `path` names, from one handle opened for
// attributes only (sharing everything), and the final path of that handle
// (drive form, without "\\?\") into `finalPath` when given. False for a
// folder, a reparse point, a missing file, or when any part cannot be read.
[[nodiscard]] bool ReadFileKey(const std::wstring& path, FileKey& key, std::wstring* finalPath = nullptr);

}  // namespace tavrin
