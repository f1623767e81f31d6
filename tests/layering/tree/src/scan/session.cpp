#include "scan/session.h"
#include "platform/files.h"

// RegSetValueExW(key) in a comment is no call,
/* nor DeleteFileW(path) in a block comment, */
void Save(HKEY key, File& file) {
  const wchar_t* text = L"DeleteFileW(x)";
  RegSetValueExW(key, nullptr, 0, REG_SZ, nullptr, 0);
  ::RegSetValueExW(key, nullptr, 0, REG_SZ, nullptr, 0);
  DeleteFile(text);
  file.ReadFile(text);
  RegKeyValue(key);
}
