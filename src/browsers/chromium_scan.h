#pragma once
// The Chromium-family phases: start and home pages, search providers,
// extensions, shortcuts, group policies and the reset options of Microsoft
// Edge, Google Chrome and every other Chromium browser found in the users'
// application data, for every scanned user and profile, as rows of the
// "Internet browsers" tab and a block of the scan report each.
namespace tavrin {

struct BrowserScope;

void ScanEdge(const BrowserScope& scope);
void ScanChrome(const BrowserScope& scope);
void ScanOtherChromium(const BrowserScope& scope);

}  // namespace tavrin
