/*
 * Builds the fixed texts of the reports: durations, the title and header, the footer and the
 * self-counting suffix of closing lines. Every text uses CRLF line ends and is meant to be written
 * as UTF-16, which the size arithmetic relies on.
 */
#include "reports/report_text.h"

#include <cwchar>

namespace tavrin {

namespace {

// The count of decimal digits; for example, 100 gives 3.
size_t Digits(uint64_t n) { return std::to_wstring(n).size(); }

}  // namespace

std::wstring DurationText(uint64_t hundredNanoseconds) {
  // Any part below one second is dropped, so 19,999,999 units gives 1 second.
  uint64_t seconds = hundredNanoseconds / 10000000ULL;
  if (seconds == 0) return L"0 seconds";
  static const std::pair<uint64_t, const wchar_t*> units[] = {
      {604800, L"week"}, {86400, L"day"}, {3600, L"hour"}, {60, L"minute"}, {1, L"second"}};
  std::vector<std::wstring> parts;
  // Splits greedily from weeks down, skipping units whose count is zero. For example, 90061
  // seconds gives 1 day, 1 hour, 1 minute and 1 second.
  for (const auto& [size, name] : units) {
    uint64_t count = seconds / size;
    seconds %= size;
    if (count == 0) continue;
    parts.push_back(std::to_wstring(count) + L" " + name + (count == 1 ? L"" : L"s"));
  }
  std::wstring text;
  for (size_t i = 0; i < parts.size(); ++i) {
    // Puts commas between parts and " and " before the last one; a single part gets no separator.
    if (i > 0) text += (i + 1 == parts.size()) ? L" and " : L", ";
    text += parts[i];
  }
  return text;
}

std::wstring ReportTitleText(const ReportHeader& h) {
  const std::wstring& p = h.productName;
  // A product name that already contains "threat" (matched case-sensitively) gets "<name>'s scan
  // report", which avoids writing the word twice.
  const bool saysThreat = p.find(L"threat") != std::wstring::npos;
  std::wstring t = L"\r\n###### " + p + L"'s " + (saysThreat ? L"" : L"threat ") + L"scan report ######\r\n\r\n";
  t += L"\t" + p + L" version: " + kProductVersion + L" (" + (h.is32BitProcessOn64 ? L"32" : L"64") + L"bits).\r\n";
  t += L"\t" + p + L" definitions database number: " + h.databaseNumber + L".\r\n";
  return t;
}

std::wstring ReportHeaderText(const ReportHeader& h) {
  std::wstring t = ReportTitleText(h);
  t += L"\tWindows version: " + h.windowsProductName + L" " + h.csdVersion + L" " + L"64-bit";
  // The build part is added only when the build number is known.
  if (!h.buildNumber.empty()) t += L" build " + h.buildNumber;
  t += L"\r\n";
  for (const auto& [label, version] : h.browserVersions) t += L"\t" + label + L" version: " + version + L"\r\n";
  t += L"\r\n\tScan started by user: " + h.scanUser + L".\r\n";
  t += std::wstring(L"\tOption \"Scan all users\": ") + (h.scanAllUsers ? L"Checked" : L"Unchecked") + L".\r\n";
  t += L"\tScan start time: " + ReportTimeText(h.startTime) + L".\r\n\r\n";
  t += L"Note: Registry paths may contain prefixes for easier identification of the corresponding registry key:"
       L"\r\n\r\n\tHKLM32: The 32 bit portion of the HKEY_LOCAL_MACHINE key, in 64 bit Windows versions."
       L"\r\n\tHKLM64: The 64 bit portion of the HKEY_LOCAL_MACHINE key, in 64 bit Windows versions."
       L"\r\n\t@<User name>: A user's registry key (HKEY_USERS\\<User sid>).\r\n";
  return t;
}

std::wstring ReportFooterText(uint64_t endTime, uint64_t duration, bool cancelled, std::wstring_view heading) {
  return L"\r\n\r\n->" + std::wstring(heading) + L"\r\n\r\n\tScan end time:   " + ReportTimeText(endTime) + L".\r\n" +
         L"\tScan duration:   " + DurationText(duration) + L".\r\n\r\n\t" +
         (cancelled ? L"The scan was cancelled by the user" : L"The scan completed successfully") + L".\r\n\r\n";
}

std::wstring ReportEndSuffix(uint64_t currentSize) { return SizeLineSuffix(currentSize, L" bytes ############"); }

std::wstring SizeLineSuffix(uint64_t currentSize, std::wstring_view tail) {
  // Each UTF-16 character takes 2 bytes, for the tail and for the count's own digits. For example,
  // if fixed is 9,996, it has 4 digits, but 9,996 + 8 = 10,004 has 5. With 5 digits, 9,996 + 10 =
  // 10,006, which still has 5, so the loop stops and "10006" is written.
  const uint64_t fixed = currentSize + 2 * tail.size();
  // The count includes its own digits; a count that gains a digit by adding
  // them (99,998 + 10 bytes) must be written with that extra digit.
  size_t digits = Digits(fixed);
  while (Digits(fixed + 2 * digits) != digits) digits = Digits(fixed + 2 * digits);
  return std::to_wstring(fixed + 2 * digits) + std::wstring(tail);
}

}  // namespace tavrin
