/*
 * Leads from a row's group back to its Chromium family.
 */
#include "browsers/chromium_family.h"

namespace tavrin {

const ChromiumFamily* ChromiumFamilyOfGroup(int group) {
  // The families are tried as Chrome, Edge, then the others. A family matches any group from its
  // startGroup to its policyGroup.
  for (const ChromiumFamily* family : {&kChromeFamily, &kEdgeFamily, &kOtherChromiumFamily})
    if (group >= family->startGroup && group <= family->policyGroup) return family;
  return nullptr;
}

}  // namespace tavrin
