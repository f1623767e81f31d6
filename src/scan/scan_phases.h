#pragma once
// The phases of a scan in their fixed order: programs and file objects,
// autostart, the browsers, anti-malware. Each phase adds its rows and
// writes its report section; the session tests for cancellation before
// each one and sets the progress it starts at.
#include <span>

#include "browsers/browser_scope.h"

namespace tavrin {

struct ScanEnvironment;

struct ScanPhase {
  int progress;  // where the progress bar stands when the phase starts
  bool (*applies)(const ScanEnvironment& scan);  // null: always
  void (*run)(ScanEnvironment& scan);
};

// The phases that exist in this build, in their order.
std::span<const ScanPhase> ScanPhases();

// What a browser phase runs with, taken from the scan's environment: the
// session's facts, definitions key and report, the rows, the whitelist,
// the cancel flags and the progress.
BrowserScope BrowserScopeOf(ScanEnvironment& scan);

// A browser phase as a phase of the scan.
template <void (*Phase)(const BrowserScope&)>
void BrowserPhase(ScanEnvironment& scan) {
  Phase(BrowserScopeOf(scan));
}

// RunScan with a given list of phases (tests pass their own).
int RunScanPhases(ScanEnvironment& scan, std::span<const ScanPhase> phases);

}  // namespace tavrin
