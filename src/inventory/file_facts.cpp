/*
 * Finds, for the files autostart entries name, whether each exists, who validly signed it and its
 * SHA-256, reading each distinct file only once. ReadFileFacts checks one path and asks the facts
 * cache for trust and, under the size limit, a hash. FillFileFacts gathers the distinct paths,
 * hands their indexes to worker threads through one atomic counter, and then copies each file's
 * facts to every entry that names it.
 */
#include "inventory/file_facts.h"

#include <windows.h>
#include <wincrypt.h>

#include <algorithm>
#include <atomic>
#include <future>
#include <map>

#include "filetrust/file_hash.h"
#include "filetrust/file_trust.h"
#include "platform/file_system.h"
#include "platform/strings.h"

namespace tavrin {

namespace {

// Hashing and signature checks are disk and CPU bound; two workers keep
// one busy while the other waits for the disk without crowding the
// machine the scan runs on.
constexpr unsigned kWorkers = 2;

// Folders and reparse points count as not regular, so a link is never verified or hashed through
// this path. The size joins the two 32-bit halves of the attribute data.
bool IsRegularFile(const std::wstring& file, unsigned long long& size) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!GetFileAttributesExW(file.c_str(), GetFileExInfoStandard, &data)) return false;
  if (data.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) return false;
  size = (static_cast<unsigned long long>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
  return true;
}

}  // namespace

FileFacts ReadFileFacts(const std::wstring& file, FileFactsCache* cache) {
  FileFacts facts;
  unsigned long long size = 0;
  if (file.empty() || !IsAbsolutePath(file) || !IsRegularFile(file, size)) return facts;
  facts.exists = true;
  // Trust is always asked for, the hash only up to kLargestHashedFile: a 200 MB file gets a signer
  // but keeps an empty sha256.
  const CachedFacts read = FileFactsOf(cache, file, FactTrust | (size <= kLargestHashedFile ? FactSha256 : 0u));
  if (read.trust == TrustValid) facts.signer = read.publisher;
  if (size <= kLargestHashedFile) facts.sha256 = read.sha256;
  return facts;
}

size_t FillFileFacts(std::vector<InventoryEntry>& entries, const CancelFlags* cancel, FileFactsCache* cache) {
  // The distinct files, by their lower-case path, in the order first seen.
  std::map<std::wstring, size_t> index;
  std::vector<std::wstring> files;
  for (const InventoryEntry& entry : entries) {
    if (entry.file.empty()) continue;
    // An entry whose path differs only in case maps to the first spelling's index and adds no
    // file.
    if (index.emplace(ToLower(entry.file), files.size()).second) files.push_back(entry.file);
  }

  std::vector<FileFacts> facts(files.size());
  std::vector<char> read(files.size(), 0);
  std::atomic<size_t> next{0};
  const auto work = [&] {
    // The post-increment on the atomic gives each index to exactly one thread. A cancel stops each
    // thread before its next file.
    for (size_t k; (k = next++) < files.size();) {
      if (cancel && cancel->Cancelled()) return;
      facts[k] = ReadFileFacts(files[k], cache);
      read[k] = 1;
    }
  };
  std::vector<std::future<void>> workers;
  // Starts kWorkers minus one extra threads, and none for zero or one file, because the calling
  // thread is itself the last worker.
  for (unsigned w = 1; w < std::min<size_t>(kWorkers, files.size()); ++w)
    workers.push_back(std::async(std::launch::async, work));
  work();
  // get waits for every thread before facts and read are used, and rethrows anything a worker
  // threw.
  for (auto& worker : workers) worker.get();

  for (InventoryEntry& entry : entries) {
    if (entry.file.empty()) continue;
    const size_t k = index[ToLower(entry.file)];
    // After a cancel, entries whose file was never read keep the fields they had.
    if (!read[k]) continue;
    entry.fileExists = facts[k].exists;
    entry.signer = facts[k].signer;
    entry.sha256 = facts[k].sha256;
  }
  return size_t(std::count(read.begin(), read.end(), 1));
}

}  // namespace tavrin
