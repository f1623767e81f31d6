#pragma once
// What the scans learn about a file's content (MD5, SHA-256, the signature
// verdict and signer), kept between scans in the data folder so that an
// unchanged file is not read again. A record is keyed by the file's
// canonical path and its FileKey (volume, file identifier, size, times and
// links): a file changed in place, replaced, moved or given another name
// through a hard link no longer matches its record and is judged anew; a
// file whose key cannot be read is never looked up nor stored.
#include <cstddef>
#include <map>
#include <mutex>
#include <string>

#include "filetrust/file_trust.h"
#include "platform/file_key.h"

namespace tavrin {

// Which facts a caller needs.
enum FileFactKinds : unsigned {
  FactMd5 = 1,
  FactSha256 = 2,
  FactTrust = 4,  // VerifySignerTrust: code, signer and fingerprint
};

struct CachedFacts {
  unsigned known = 0;    // FileFactKinds held
  std::wstring md5;      // 32 uppercase hex digits; empty when the file could not be hashed
  std::wstring sha256;   // 64 lowercase hex digits; empty likewise
  TrustCode trust = TrustNoSignature;
  std::wstring publisher;
  std::wstring fingerprint;
};

// More records than this are dropped on saving, the longest unused first.
inline constexpr size_t kMaxCachedFiles = 20000;
// A cache file above this size is not read (and is replaced on saving).
inline constexpr unsigned long long kLargestCacheFile = 32ull * 1024 * 1024;
// Signature verdicts older than this are judged anew: a certificate may
// have been revoked or a root removed since.
inline constexpr unsigned long long kTrustLifetime = 7ull * 24 * 3600 * 10000000;  // FILETIME units

class FileFactsCache {
 public:
  // Reads the records of the file (none when it is missing, too large or
  // not a cache file); the file is remembered for Save.
  void Load(const std::wstring& file);
  // Writes the records through a temporary file and one replace.
  bool Save();

  // The facts of the file at `path` (an absolute path; the record is kept
  // under the final path of the opened file), `kinds` at least: those the record of an unchanged file holds, the rest read now.
  // The file's key is read before and after reading; the facts are stored
  // only when both keys agree. Thread-safe.
  CachedFacts Facts(const std::wstring& path, unsigned kinds);

  // How many facts came from records and how many were read (for the
  // benchmark and the tests).
  size_t hits = 0;
  size_t misses = 0;

  // The records as text and back (kept apart from the file for the tests).
  std::wstring ToText() const;
  void FromText(const std::wstring& text);
  size_t Size() const;

 private:
  struct Record {
    FileKey key;
    CachedFacts facts;
    unsigned long long trustTime = 0;  // when the verdict was read
    unsigned long long used = 0;       // when the record last answered
  };
  mutable std::mutex mutex_;
  std::map<std::wstring, Record> records_;  // by lower-case canonical path
  std::wstring file_;
};

// Where a data folder keeps the cache.
std::wstring FileFactsCachePath(const std::wstring& dataFolder);

// The facts without a cache (`cache` null) or through it.
CachedFacts FileFactsOf(FileFactsCache* cache, const std::wstring& path, unsigned kinds);

}  // namespace tavrin
