/*
 * Maps a row's user name to an index into the user list; the list's size stands for every user.
 */
#include "results/scan_facts.h"

#include "platform/strings.h"

namespace tavrin {

int UserIndexOf(const UserList& users, const std::wstring& accountName) {
  if (EqualsNoCase(accountName, L"(All users)")) return int(users.size());
  for (size_t i = 0; i < users.size(); ++i)
    if (EqualsNoCase(users[i].accountName, accountName)) return int(i);
  return -1;
}

}  // namespace tavrin
