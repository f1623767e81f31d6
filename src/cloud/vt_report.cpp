/*
 * Reads report JSON in either of two shapes, the older one with response_code and the cached one
 * with found and hash, into a VtReport or into a list of reports to store. ReadWholeRoot accepts a
 * document only when nothing but blanks follows its root value. ParseReport reads one stored
 * report and dates it against a day number from DaysSince1601, while ReadAnswer splits a service
 * answer into per-hash JSON texts.
 */
#include "cloud/vt_report.h"

#include <cwctype>

#include "platform/json_document.h"

namespace tavrin {

namespace {

bool Blank(wchar_t c) { return c == L' ' || c == L'\t' || c == L'\r' || c == L'\n'; }

bool Member(const JsonDocument& document, const JsonNode* node, std::wstring_view key,
            std::wstring& out) {
  out.clear();
  return document.GetMemberString(node, key, out) != JsonKind::None;
}

// Reads an optional sign and the leading digits, stopping at the first other character; digits
// stop being added once the value passes 10^14, so the result cannot overflow.
long long Number(const std::wstring& text) {
  long long value = 0;
  size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == L'-' || text[i] == L'+')) negative = text[i++] == L'-';
  for (; i < text.size() && text[i] >= L'0' && text[i] <= L'9'; ++i) {
    if (value > 100000000000000LL) break;  // far beyond any engine count
    value = value * 10 + (text[i] - L'0');
  }
  return negative ? -value : value;
}

// The first of md5, url and resource that is present names the report.
std::wstring HashOf(const JsonDocument& document, const JsonNode* node) {
  std::wstring hash;
  for (const wchar_t* key : {L"md5", L"url", L"resource"}) {
    if (Member(document, node, key, hash)) return hash;
  }
  return {};
}

// Digits at [from, from + count) of the text, or -1.
int Digits(const std::wstring& text, size_t from, size_t count) {
  // Example: in "YYYY-MM-DD" the year is Digits(text, 0, 4), the month starts at 5 and the day at
  // 8; a short text or a non-digit gives -1.
  if (text.size() < from + count) return -1;
  int value = 0;
  for (size_t i = from; i < from + count; ++i) {
    if (text[i] < L'0' || text[i] > L'9') return -1;
    value = value * 10 + (text[i] - L'0');
  }
  return value;
}

// Returns 1 or more for a found report, 0 for found false, -2 for a found report with a permalink
// but no engines and no scan date, and -5 when neither shape is there or a found hash is 30
// characters or shorter.
int FillReport(const JsonDocument& document, const JsonNode* node, long long today, VtReport& report) {
  int code = -5;
  std::wstring text;
  if (Member(document, node, L"total", text)) report.totalEngines = Number(text);
  if (Member(document, node, L"response_code", text)) {
    code = int(Number(text));
    Member(document, node, L"verbose_msg", report.verboseMessage);
    report.hash = HashOf(document, node);
    if (code >= 1 && Member(document, node, L"scan_date", report.scanDate)) {
      const int year = Digits(report.scanDate, 0, 4);
      const int month = Digits(report.scanDate, 5, 2);
      const int day = Digits(report.scanDate, 8, 2);
      // The age is set only for a plausible date; day 31 is accepted for any month.
      if (year > 1600 && month >= 1 && month <= 12 && day >= 1 && day <= 31)
        report.ageDays = today - DaysSince1601(year, month, day);
    }
  } else {
    std::wstring found;
    if (Member(document, node, L"found", found)) {
      Member(document, node, L"hash", report.hash);
      bool isTrue = found.size() == 4;
      // "true" is matched without case, so "True" also counts as found.
      for (size_t i = 0; isTrue && i < 4; ++i) isTrue = std::towlower(found[i]) == L"true"[i];
      code = isTrue ? (report.hash.size() > 30 ? 1 : -5) : 0;
      Member(document, node, L"scan_date", report.scanDate);
    }
  }
  if (code >= 1) {
    Member(document, node, L"permalink", report.permalink);
    if (Member(document, node, L"positives", text)) report.positives = Number(text);
    if (report.totalEngines != 0) {
      // Example: 3 positives of 64 engines score 4.6875.
      report.score = double(report.positives) * 100.0 / double(report.totalEngines);
    } else {
      report.score = 0;
      if (report.permalink.size() > 10 && report.scanDate.empty()) code = -2;
    }
  }
  report.responseCode = code;
  return code;
}

}  // namespace

bool ReadWholeRoot(const JsonDocument& document, JsonNode& root) {
  if (!document.FindNode(L"", root)) return false;
  const std::wstring& text = document.Text();
  // valueEnd is the root's last character, so the scan begins just after it; any non-blank text
  // there rejects the document.
  for (size_t i = root.valueEnd + 1; i < text.size(); ++i) {
    if (!Blank(text[i])) return false;
  }
  return true;
}

long long DaysSince1601(int year, int month, int day) {
  // Days from the civil calendar's epoch, shifted so that March starts the year.
  const int y = year - (month <= 2 ? 1 : 0);
  const long long era = y / 400;
  const long long yoe = y - era * 400;
  const long long doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const long long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  const long long sinceYear0 = era * 146097 + doe;
  // 1 January 1601 in the same count.
  constexpr long long kEpoch1601 = 1600LL / 400 * 146097 + 0 * 365 + 306;
  return sinceYear0 - kEpoch1601;
}

int ParseReport(std::wstring_view text, long long today, VtReport& report) {
  report = VtReport{};
  if (text.size() < 10) return report.responseCode;
  JsonDocument document{std::wstring(text)};
  JsonNode root;
  if (!ReadWholeRoot(document, root) || root.kind != JsonKind::Object) return report.responseCode;
  return FillReport(document, &root, today, report);
}

AnswerShape ReadAnswer(std::wstring_view text, std::vector<AnsweredReport>& reports) {
  reports.clear();
  JsonDocument document{std::wstring(text)};
  JsonNode root;
  if (!ReadWholeRoot(document, root)) return AnswerShape::Invalid;

  auto keep = [&](const JsonNode& node) {
    if (node.kind != JsonKind::Object) return;
    std::wstring code;
    std::wstring hash;
    if (Member(document, &node, L"response_code", code)) {
      if (code != L"1") return;  // "-1" rejected, and nothing else is a found report
      hash = HashOf(document, &node);
    } else {
      std::wstring found;
      if (!Member(document, &node, L"found", found) || !Member(document, &node, L"hash", hash)) return;
    }
    // Hashes shorter than ten characters are dropped, matching the cache's key-name rule; each
    // kept report is the node's raw text.
    if (hash.size() < 10) return;
    const std::wstring& all = document.Text();
    reports.push_back({hash, all.substr(node.valueStart, node.valueEnd - node.valueStart + 1)});
  };
  auto keepElements = [&](const JsonNode& array) {
    ElementCursor cursor;
    while (document.NextElement(cursor, array)) keep(document.NodeOf(cursor));
  };

  JsonNode data;
  // The answer may be an array of reports, an object whose data is an array, or one report object;
  // any valid document returns Reports even if nothing was kept.
  if (root.kind == JsonKind::Array) {
    keepElements(root);
  } else if (document.GetMember(&root, L"data", data) && data.kind == JsonKind::Array) {
    keepElements(data);
  } else {
    keep(root);
  }
  return AnswerShape::Reports;
}

}  // namespace tavrin
