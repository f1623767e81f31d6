/*
 * Finds which Firefox family a result group belongs to, by each family's inclusive start-to-reset
 * group range.
 */
#include "browsers/firefox_family.h"

namespace tavrin {

const FirefoxFamily* FirefoxFamilyOfGroup(int group) {
  // Firefox is checked first, so a group inside both ranges counts as Firefox's.
  for (const FirefoxFamily* family : {&kFirefoxFamily, &kOtherFirefoxFamily})
    if (group >= family->startGroup && group <= family->resetGroup) return family;
  return nullptr;
}

}  // namespace tavrin
