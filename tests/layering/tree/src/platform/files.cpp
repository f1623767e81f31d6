#include "platform/files.h"
#include "results/rows.h"

void Remove() { DeleteFileW(L"x"); }
