/*
 * Writes the removal report as a UTF-16LE text file. RemovalReportPath names a new file per run,
 * Open creates it, and Write appends each phase's lines. Finish adds the end line and a size line,
 * then closes the file. If Open fails, the path is cleared and both Write and Finish do nothing.
 */
#include "reports/removal_report.h"

#include "platform/product.h"
#include "platform/time_text.h"
#include "reports/report_text.h"

namespace tavrin {

std::wstring RemovalReportPath(const std::wstring& dataFolder, uint64_t localFileTime) {
  // For example, data folder "D:\d" and time 133 give "D:\d\TVNrem133.txt".
  return dataFolder + L"\\TVNrem" + std::to_wstring(localFileTime) + L".txt";
}

std::wstring RemovalReportHeaderText(bool is32BitProcessOn64, uint64_t startTime) {
  const std::wstring product = kProductName;
  return L"\r\n###### " + product + L" threat removal report ######\r\n\r\n" + L"\t" + product + L" version: " +
         kProductVersion + L" (" + (is32BitProcessOn64 ? L"32" : L"64") + L"bits).\r\n" +
         L"\tRemoval start time: " + ReportTimeText(startTime) + L".\r\n\r\n" +
         L"->Begin removal of the selected programs...\r\n\r\n";
}

std::wstring RemovalEndText(uint64_t endTime) {
  return L"\r\n->End of the removal process. Time: " + ReportTimeText(endTime);
}

bool RemovalReport::Open(const std::wstring& path) {
  path_ = path;
  if (file_.Open(path, TextReplace | TextCreateFolders, TextEncoding::Utf16Le)) return true;
  // An empty path after a failed open is what makes WriteRemovalTwin skip the twin.
  path_.clear();
  return false;
}

void RemovalReport::Write(std::wstring_view text) {
  if (file_.IsOpen() && !text.empty()) file_.Write(text);
}

void RemovalReport::Finish(uint64_t endTime) {
  if (!file_.IsOpen()) return;
  file_.Write(RemovalEndText(endTime));
  file_.Write(L"\r\n\r\n###### End of the removal report ");
  // SizeLineSuffix adds the suffix's own bytes to the size written so far, so the number printed
  // equals the size of the closed file.
  file_.Write(SizeLineSuffix(uint64_t(file_.Size()), L" bytes ######"));
  file_.Close();
}

}  // namespace tavrin
