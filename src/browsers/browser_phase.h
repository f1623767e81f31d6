#pragma once
// The one driver of the browser phases. A phase announces itself, writes
// its block's title, may first discover what it walks (the browsers found
// on the fly), runs its sections in their order, each under its header,
// and saves its rows' details at the end. What differs between the
// families is their policy: the texts, the sections, what is discovered
// and when a family counts as not installed.
#include <span>

#include "browsers/browser_scope.h"
#include "results/details_files.h"
#include "results/result_tabs.h"

namespace tavrin {

template <typename Phase>
struct BrowserSection {
  const wchar_t* header;
  void (*run)(Phase& phase);
};

template <typename Phase>
struct BrowserPhasePolicy {
  const wchar_t* status;
  const wchar_t* title;
  std::span<const BrowserSection<Phase>> sections;
  // Whether a cancelled scan still writes the first section's header (its
  // walk tests for cancellation itself).
  bool firstSectionAlways = false;
  // Finds what the phase walks before its first section; false when there
  // is nothing, and the phase ends with `none` and saves nothing. Null:
  // nothing to find.
  bool (*discover)(Phase& phase) = nullptr;
  // Asked after the first section: false when the family is not there at
  // all, and the phase ends with `none`. Null: always there.
  bool (*found)(const Phase& phase) = nullptr;
  const wchar_t* none = nullptr;
};

// `phase` is the phase's own state; it derives from the BrowserScope it
// runs in.
template <typename Phase>
void RunBrowserPhase(Phase& phase, const BrowserPhasePolicy<Phase>& policy) {
  const BrowserScope& scope = phase;
  scope.SetStatus(policy.status);
  LoadDetails(scope.results, kBrowsersTab);
  scope.Report(policy.title);
  if (policy.discover && !policy.discover(phase)) {
    scope.Report(policy.none);
    return;
  }
  for (size_t i = 0; i < policy.sections.size(); ++i) {
    if ((i > 0 || !policy.firstSectionAlways) && scope.Cancelled()) break;
    scope.Report(policy.sections[i].header);
    policy.sections[i].run(phase);
    if (i == 0 && policy.found && !policy.found(phase)) {
      scope.Report(policy.none);
      break;
    }
  }
  SaveDetails(scope.results);
}

}  // namespace tavrin
