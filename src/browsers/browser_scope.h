#pragma once
// What a browser phase runs with: the facts of the scan it belongs to, the
// definitions it judges extensions by, where its rows and report lines go,
// the whitelist and the cancel test. The scan fills it from its own
// environment for each phase; the browsers know nothing of the scan's
// session.
#include <string>
#include <vector>

#include "platform/run_control.h"
#include "platform/users.h"
#include "reports/scan_report.h"
#include "results/result_set.h"
#include "results/scan_facts.h"
#include "results/whitelist.h"

namespace tavrin {

struct BrowserScope {
  const ScanFacts& facts;
  // The mounted definitions' key, below which the known-good extensions are.
  const std::wstring& definitionsKey;
  ResultSet& results;
  ScanReport& report;
  const WhiteList* whitelist = nullptr;  // none: nothing is whitelisted
  const CancelFlags* cancel = nullptr;
  ProgressSink* progress = nullptr;

  bool Cancelled() const { return cancel && cancel->Cancelled(); }
  void Report(const std::wstring& text) const { report.Write(text); }
  void SetStatus(const wchar_t* status) const {
    if (progress) progress->SetStatus(status);
  }
  bool Whitelisted(const std::wstring& item, const wchar_t* section) const {
    return whitelist && IsWhitelisted(*whitelist, item, section, false);
  }
  const UserList& Users() const { return facts.users; }
  // The scan's users first, then "(All users)" for the machine's places
  // that follow them.
  std::wstring UserName(size_t index) const {
    const std::vector<std::wstring>& names = facts.userDisplayNames;
    if (index < names.size()) return names[index];
    return index < Users().size() ? Users()[index].accountName : L"(All users)";
  }
};

// The line that ends a row's report entry.
inline const wchar_t* ItemStateLine(bool checked) {
  return checked ? L"\r\n\t\tItem state: Checked\r\n" : L"\r\n\t\tItem state: Unchecked\r\n";
}

}  // namespace tavrin
