#include "scan/scan_phases.h"

#include "browsers/chromium_scan.h"
#include "browsers/edge_uwp_scan.h"
#include "browsers/firefox_scan.h"
#include "browsers/ie_scan.h"
#include "scan/anti_malware_phase.h"
#include "scan/autostart_scan.h"
#include "scan/programs_phase.h"
#include "scan/scan_session.h"

namespace tavrin {

namespace {

bool EdgeUwpPhaseApplies(const ScanEnvironment& scan) { return scan.session && EdgeUwpApplies(*scan.session); }

}  // namespace

BrowserScope BrowserScopeOf(ScanEnvironment& scan) {
  return {*scan.session, scan.session->definitionsKey, *scan.results, scan.session->report,
          scan.whitelist, scan.cancel, scan.progress};
}

std::span<const ScanPhase> ScanPhases() {
  // Programs, autostart, the browsers (Edge (UWP) on Windows 10.0 only),
  // then anti-malware; the Malware section that closes every scan is
  // written by the session itself.
  static constexpr ScanPhase kPhases[] = {
      {6, nullptr, ScanPrograms},
      {35, nullptr, ScanAutostart},
      {38, EdgeUwpPhaseApplies, BrowserPhase<ScanEdgeUwp>},
      {38, nullptr, BrowserPhase<ScanEdge>},
      {40, nullptr, BrowserPhase<ScanInternetExplorer>},
      {45, nullptr, BrowserPhase<ScanChrome>},
      {47, nullptr, BrowserPhase<ScanFirefox>},
      {50, nullptr, BrowserPhase<ScanOtherChromium>},
      {52, nullptr, BrowserPhase<ScanOtherFirefox>},
      {55, AntiMalwareApplies, ScanAntiMalware},
  };
  return kPhases;
}

}  // namespace tavrin
