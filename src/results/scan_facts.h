#pragma once
// What a finished scan knows of the machine it read, and what everything
// that works on its rows afterwards needs to read the machine the same way:
// the users walked, the folders resolved for them, the folders command
// lines were resolved against, the Windows version and the scan's stamp.
// The scan fills it; the removal and the windows only read it.
#include <cstdint>
#include <string>
#include <vector>

#include "filetrust/system_folders.h"
#include "platform/known_folders.h"
#include "platform/users.h"

namespace tavrin {

// The local time as a 64-bit FILETIME, written in decimal where it names
// the scan's mounted definitions, work folder and report.
using DbStamp = uint64_t;

struct ScanFacts {
  UserList users;
  // Account name of each user, then "(All users)" twice for the two
  // machine-wide locations of a phase.
  std::vector<std::wstring> userDisplayNames;
  DbStamp startTime = 0;    // also the scan's stamp
  std::wstring reportPath;  // empty when no report could be written
  double windowsVersion = 0;
  KnownFolders folders;
  SystemFolders systemFolders;  // what command lines are resolved against
};

// The user a row's "User name" names: "(All users)" (any case) gives the
// number of users, meaning every one; otherwise the first user of that
// account name (any case); -1 for none.
int UserIndexOf(const UserList& users, const std::wstring& accountName);

}  // namespace tavrin
