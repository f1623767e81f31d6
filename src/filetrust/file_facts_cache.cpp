/*
 * Caches each file's MD5, SHA-256 and signer trust, keyed by its lower-cased final path and
 * checked against a FileKey read before and after hashing. Facts serves a record only when the key
 * still matches and every requested kind is known; it reads the missing kinds outside the lock and
 * stores the merged result. Load resets the cache, remembers the file for Save and parses it
 * through FromText, while Save writes the ToText form back. One mutex guards the records and the
 * hit and miss counters.
 */
#include "filetrust/file_facts_cache.h"

#include <windows.h>
#include <wincrypt.h>

#include <algorithm>
#include <cwchar>
#include <vector>

#include "filetrust/file_hash.h"
#include "platform/file_system.h"
#include "platform/strings.h"
#include "platform/text_file.h"

namespace tavrin {

namespace {

// The header must be the first nonempty line exactly. The 16 fields are the path, eight numbers,
// two digests, trust, trust time, last use, publisher and fingerprint.
constexpr wchar_t kHeader[] = L"TavrinFileFacts\t1";
constexpr size_t kFields = 16;

unsigned long long Now() {
  FILETIME time{};
  GetSystemTimeAsFileTime(&time);
  return (static_cast<unsigned long long>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

// Trust is marked known whatever VerifySignerTrust answers, so a failing verdict is cached like a
// passing one.
CachedFacts ReadNow(const std::wstring& path, unsigned kinds) {
  CachedFacts facts;
  // A digest whose reading failed is not known: the next scan tries again.
  if ((kinds & FactMd5) && Md5OfFile(path, facts.md5)) facts.known |= FactMd5;
  if ((kinds & FactSha256) && DigestOfFile(path, CALG_SHA_256, facts.sha256, HexLowercase)) facts.known |= FactSha256;
  if (kinds & FactTrust) {
    facts.trust = VerifySignerTrust(path, facts.publisher, &facts.fingerprint);
    facts.known |= FactTrust;
  }
  return facts;
}

// Only the kinds `read` knows overwrite `into`; the others keep their cached values.
void Merge(CachedFacts& into, const CachedFacts& read) {
  if (read.known & FactMd5) into.md5 = read.md5;
  if (read.known & FactSha256) into.sha256 = read.sha256;
  if (read.known & FactTrust) {
    into.trust = read.trust;
    into.publisher = read.publisher;
    into.fingerprint = read.fingerprint;
  }
  into.known |= read.known;
}

// A field as one tab-free, line-free piece of text.
std::wstring Field(std::wstring_view text) {
  std::wstring field(text);
  for (wchar_t& c : field)
    if (c < 0x20) c = L' ';
  return field;
}

bool Number(const std::wstring& text, unsigned long long& number) {
  if (text.empty() || text.size() > 20 || !std::all_of(text.begin(), text.end(), [](wchar_t c) { return c >= L'0' && c <= L'9'; }))
    return false;
  number = std::wcstoull(text.c_str(), nullptr, 10);
  return true;
}

bool IsHex(const std::wstring& text, size_t length) {
  return text.empty() || (text.size() == length && std::all_of(text.begin(), text.end(), [](wchar_t c) {
                            return (c >= L'0' && c <= L'9') || (c >= L'a' && c <= L'f') || (c >= L'A' && c <= L'F');
                          }));
}

// Splitting stops after kFields + 1 pieces, so a line with too many tabs gives 17 fields and is
// refused without splitting the rest.
std::vector<std::wstring> SplitTabs(std::wstring_view line) {
  std::vector<std::wstring> fields;
  size_t at = 0;
  while (fields.size() <= kFields) {
    const size_t tab = line.find(L'\t', at);
    fields.emplace_back(line.substr(at, tab == std::wstring_view::npos ? std::wstring_view::npos : tab - at));
    if (tab == std::wstring_view::npos) break;
    at = tab + 1;
  }
  return fields;
}

}  // namespace

std::wstring FileFactsCachePath(const std::wstring& dataFolder) { return dataFolder + L"\\FileFacts.dat"; }

// A missing, oversized or unreadable file leaves the cache empty. `file_` is still set, so Save
// writes there later.
void FileFactsCache::Load(const std::wstring& file) {
  file_ = file;
  {
    std::lock_guard lock(mutex_);
    records_.clear();
    hits = misses = 0;
  }
  std::wstring text;
  if (file.empty() || !FileExists(file) || FileSize(file) > kLargestCacheFile || !ReadTextFile(file, text)) return;
  FromText(text);
}

bool FileFactsCache::Save() {
  if (file_.empty()) return false;
  return WriteTextFile(file_, ToText(), TextEncoding::Utf16Le);
}

size_t FileFactsCache::Size() const {
  std::lock_guard lock(mutex_);
  return records_.size();
}

std::wstring FileFactsCache::ToText() const {
  std::lock_guard lock(mutex_);
  // The most recently used records, when there are more than are kept.
  std::vector<const std::pair<const std::wstring, Record>*> kept;
  for (const auto& record : records_) kept.push_back(&record);
  // nth_element with `used` descending puts the kMaxCachedFiles most recently used records first,
  // unsorted, before the rest is cut.
  if (kept.size() > kMaxCachedFiles) {
    std::nth_element(kept.begin(), kept.begin() + kMaxCachedFiles, kept.end(),
                     [](auto* a, auto* b) { return a->second.used > b->second.used; });
    kept.resize(kMaxCachedFiles);
  }
  std::wstring text = std::wstring(kHeader) + L"\r\n";
  for (const auto* entry : kept) {
    const Record& r = entry->second;
    const unsigned long long numbers[] = {r.key.volumeSerial, r.key.fileIdHigh, r.key.fileIdLow, r.key.size,
                                          r.key.lastWrite,    r.key.changeTime, r.key.links,     r.facts.known};
    text += Field(entry->first);
    for (unsigned long long n : numbers) text += L"\t" + std::to_wstring(n);
    text += L"\t" + r.facts.md5 + L"\t" + r.facts.sha256 + L"\t" + std::to_wstring(r.facts.trust) + L"\t" +
            std::to_wstring(r.trustTime) + L"\t" + std::to_wstring(r.used) + L"\t" + Field(r.facts.publisher) +
            L"\t" + Field(r.facts.fingerprint) + L"\r\n";
  }
  return text;
}

void FileFactsCache::FromText(const std::wstring& text) {
  std::lock_guard lock(mutex_);
  records_.clear();
  size_t at = 0;
  bool first = true;
  // Lines end at CR or LF, so the empty piece between "\r\n" is skipped. Reading stops once
  // kMaxCachedFiles records are held.
  while (at < text.size() && records_.size() < kMaxCachedFiles) {
    size_t end = text.find_first_of(L"\r\n", at);
    if (end == std::wstring::npos) end = text.size();
    const std::wstring_view line(text.data() + at, end - at);
    at = end + 1;
    if (line.empty()) continue;
    if (first) {
      // Records of another layout are never taken for this one's.
      if (line != kHeader) return;
      first = false;
      continue;
    }
    const std::vector<std::wstring> f = SplitTabs(line);
    if (f.size() != kFields || f[0].empty() || !IsAbsolutePath(f[0])) continue;
    unsigned long long n[8] = {}, trust = 0, trustTime = 0, used = 0;
    bool ok = true;
    for (int k = 0; k < 8; ++k) ok = ok && Number(f[1 + k], n[k]);
    // Trust, the volume serial and the link count must fit 32 bits for the casts below. Digests
    // must be empty or hex of 32 or 64 characters, and `known` may carry only the three fact bits.
    ok = ok && Number(f[11], trust) && Number(f[12], trustTime) && Number(f[13], used) && trust <= 0xFFFFFFFFull &&
         n[0] <= 0xFFFFFFFFull && n[6] <= 0xFFFFFFFFull && IsHex(f[9], 32) && IsHex(f[10], 64) &&
         (n[7] & ~unsigned(FactMd5 | FactSha256 | FactTrust)) == 0;
    if (!ok) continue;
    Record r;
    r.key = FileKey{static_cast<unsigned long>(n[0]), n[1], n[2], n[3], n[4], n[5], static_cast<unsigned long>(n[6])};
    r.facts.known = unsigned(n[7]);
    r.facts.md5 = f[9];
    r.facts.sha256 = f[10];
    r.facts.trust = TrustCode(trust);
    r.trustTime = trustTime;
    r.used = used;
    r.facts.publisher = f[14];
    r.facts.fingerprint = f[15];
    // A later line for the same path replaces an earlier one.
    records_[ToLower(f[0])] = std::move(r);
  }
}

CachedFacts FileFactsCache::Facts(const std::wstring& path, unsigned kinds) {
  // The record's name is the final path of the opened file: the file
  // itself names it, short names spelled out and case as stored.
  FileKey before;
  std::wstring canonical;
  // A file whose key cannot be read is counted as a miss and read directly, without being cached.
  if (!IsAbsolutePath(path) || !ReadFileKey(path, before, &canonical)) {
    {
      std::lock_guard lock(mutex_);
      ++misses;
    }
    return ReadNow(path, kinds);
  }
  const std::wstring name = ToLower(canonical);
  const unsigned long long now = Now();
  CachedFacts facts;
  unsigned long long trustTime = 0;
  {
    std::lock_guard lock(mutex_);
    auto found = records_.find(name);
    if (found != records_.end() && found->second.key == before) {
      facts = found->second.facts;
      trustTime = found->second.trustTime;
      // Trust read longer ago than kTrustLifetime, or stamped in the future, counts as unknown and
      // is read again. The digests stay valid.
      if ((facts.known & FactTrust) && (now < trustTime || now - trustTime > kTrustLifetime)) facts.known &= ~FactTrust;
      found->second.used = now;
    }
    // When no record matched, `known` is 0, so any nonempty request is a miss.
    if ((kinds & ~facts.known) == 0) {
      ++hits;
      return facts;
    }
    ++misses;
  }
  // Only the missing kinds are read, from the canonical path. Two threads may read the same file
  // at once, and the last to store wins.
  const CachedFacts read = ReadNow(canonical, kinds & ~facts.known);
  Merge(facts, read);
  if (read.known & FactTrust) trustTime = now;
  FileKey after;
  // A file that changed while it was read keeps no record: its facts may
  // mix two versions.
  if (ReadFileKey(canonical, after) && after == before) {
    std::lock_guard lock(mutex_);
    records_[name] = Record{before, facts, trustTime, now};
  }
  return facts;
}

// Without a cache, every call reads the file.
CachedFacts FileFactsOf(FileFactsCache* cache, const std::wstring& path, unsigned kinds) {
  return cache ? cache->Facts(path, kinds) : ReadNow(path, kinds);
}

}  // namespace tavrin
