#pragma once
// The first phase of a scan: the installed programs of every scanned user
// and of the machine, judged by their display names and uninstallers, then
// the folders named like a definition although no such program is
// installed ("file objects"). Fills the Programs tab and its details file.
#include <string>
#include <vector>

#include "definitions/program_folder.h"

namespace tavrin {

struct ScanEnvironment;

// The phase itself, as the session runs it.
void ScanPrograms(ScanEnvironment& scan);

}  // namespace tavrin
