// The file-facts cache: an unchanged file is answered from its record; a
// file changed in place, replaced, moved or reached through a new hard link
// is read again; a file without a readable key is never stored; the stored
// text survives a save and load and refuses what it did not write.
#include "filetrust/file_facts_cache.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/file_system.h"
#include "support/scratch.h"

namespace tavrin {
namespace {

using test::WriteBytes;

// MD5 and SHA-256 of "abc" and of "xyz".
constexpr wchar_t kAbcMd5[] = L"900150983CD24FB0D6963F7D28E17F72";
constexpr wchar_t kAbcSha256[] = L"ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
constexpr wchar_t kXyzMd5[] = L"D16FB36F0911F878998C136191AF705E";

// Every query asks for all three fact kinds, so each record the tests make holds MD5, SHA-256 and
// trust together.
constexpr unsigned kAll = FactMd5 | FactSha256 | FactTrust;

// Opens with FILE_WRITE_ATTRIBUTES only, so the contents are left as they are while the last-write
// time is set; returns false when the file cannot be opened or the time cannot be set.
bool SetWriteTime(const std::wstring& path, const FILETIME& time) {
  HANDLE file = CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  const bool done = SetFileTime(file, nullptr, nullptr, &time) != FALSE;
  CloseHandle(file);
  return done;
}

// If the attributes cannot be read, the zero-initialised data gives a zero time rather than a
// failure, so callers see no error.
FILETIME WriteTime(const std::wstring& path) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data);
  return data.ftLastWriteTime;
}

class FileFactsCacheTest : public ::testing::Test {
 protected:
  // Each test starts from exactly one record: the freshly written file must be read once, counted
  // as one miss, and give the digests of "abc".
  void SetUp() override {
    ASSERT_TRUE(WriteBytes(file, "abc"));
    first = cache.Facts(file, kAll);
    ASSERT_EQ(first.md5, kAbcMd5);
    ASSERT_EQ(first.sha256, kAbcSha256);
    ASSERT_EQ(cache.misses, 1u);
  }
  // Asks again and tells whether the record answered.
  bool Answered(const std::wstring& path, CachedFacts& facts) {
    // Compares the hit counter before and after the call, so the answer is whether the record
    // served it, whatever facts come back; facts is overwritten either way.
    const size_t hits = cache.hits;
    facts = cache.Facts(path, kAll);
    return cache.hits > hits;
  }

  test::ScratchFolder scratch;
  // Built from scratch, which is declared first and so is constructed first; swapping the two
  // members would build the path from an unconstructed folder.
  const std::wstring file = scratch / L"tool.exe";
  FileFactsCache cache;
  CachedFacts first;
};

TEST_F(FileFactsCacheTest, AnUnchangedFileIsAnsweredFromItsRecord) {
  CachedFacts again;
  EXPECT_TRUE(Answered(file, again));
  EXPECT_EQ(again.md5, first.md5);
  EXPECT_EQ(again.sha256, first.sha256);
  EXPECT_EQ(again.trust, first.trust);
  // A record asked for fewer facts answers them too.
  EXPECT_TRUE(Answered(file, again));
  EXPECT_EQ(cache.Facts(file, FactMd5).md5, kAbcMd5);
}

// Every change keeps the path, and the first three keep the three-byte size, yet each must cost a
// fresh read; the hard link leaves the contents alone, so its expected MD5 stays that of "abc".
TEST_F(FileFactsCacheTest, EveryChangeOfTheFilesKeyIsJudgedAnew) {
  struct Change {
    const char* what;
    void (*apply)(const std::wstring& file, const std::wstring& folder);
    const wchar_t* expectedMd5;
  };
  static const Change kChanges[] = {
      {"changed in place, same size, new time",
       [](const std::wstring& f, const std::wstring&) {
         // FILETIME counts 100-nanosecond steps, so adding 10000000 moves the time one second past
         // the old one; the time is set after the write, so whatever time the write leaves is
         // replaced.
         FILETIME later = WriteTime(f);
         ULARGE_INTEGER number{{later.dwLowDateTime, later.dwHighDateTime}};
         number.QuadPart += 10000000;  // one second on
         later = {number.LowPart, number.HighPart};
         ASSERT_TRUE(WriteBytes(f, "xyz"));
         ASSERT_TRUE(SetWriteTime(f, later));
       },
       kXyzMd5},
      {"replaced by another file of the same name, size and time",
       [](const std::wstring& f, const std::wstring&) {
         // The old time is kept and put on the new file, so name, size and write time all match
         // the record while the contents differ.
         const FILETIME time = WriteTime(f);
         ASSERT_TRUE(DeleteFileW(f.c_str()));
         ASSERT_TRUE(WriteBytes(f, "xyz"));
         ASSERT_TRUE(SetWriteTime(f, time));
       },
       kXyzMd5},
      {"another file moved onto its name with its time",
       [](const std::wstring& f, const std::wstring& folder) {
         const FILETIME time = WriteTime(f);
         const std::wstring other = folder + L"\\other.exe";
         ASSERT_TRUE(WriteBytes(other, "xyz"));
         ASSERT_TRUE(SetWriteTime(other, time));
         ASSERT_TRUE(MoveFileExW(other.c_str(), f.c_str(), MOVEFILE_REPLACE_EXISTING));
       },
       kXyzMd5},
      {"given a second name through a hard link",
       [](const std::wstring& f, const std::wstring& folder) {
         ASSERT_TRUE(CreateHardLinkW((folder + L"\\link.exe").c_str(), f.c_str(), nullptr));
       },
       kAbcMd5},
  };
  for (const Change& change : kChanges) {
    SCOPED_TRACE(change.what);
    // Each round restores "abc", removes the link a previous round may have left (the result is
    // ignored, as the link is usually absent) and confirms a hit, so every change is judged
    // against a fresh record.
    ASSERT_TRUE(WriteBytes(file, "abc"));
    DeleteFileW((scratch / L"link.exe").c_str());
    cache.Facts(file, kAll);
    CachedFacts facts;
    ASSERT_TRUE(Answered(file, facts));
    // The folder is the path cut at its last backslash, e.g. "...\scratch\tool.exe" gives
    // "...\scratch".
    change.apply(file, file.substr(0, file.rfind(L'\\')));
    EXPECT_FALSE(Answered(file, facts));
    EXPECT_EQ(facts.md5, change.expectedMd5);
    EXPECT_TRUE(Answered(file, facts)) << "the new version is kept";
  }
  // The link's own name has no record of the file's, nor does a moved file
  // keep the record of its old name.
  CachedFacts facts;
  // The last round's link still exists here, so this asks for a real file under a name that has no
  // record.
  EXPECT_FALSE(Answered(scratch / L"link.exe", facts));
  ASSERT_TRUE(MoveFileW(file.c_str(), (scratch / L"moved.exe").c_str()));
  EXPECT_FALSE(Answered(scratch / L"moved.exe", facts));
}

// Each path is asked twice and both asks must miss, so the first ask stored nothing: a missing
// file, a name with nothing after the folder, and a relative path.
TEST_F(FileFactsCacheTest, NothingIsStoredWithoutAKey) {
  const size_t size = cache.Size();
  CachedFacts facts;
  for (const std::wstring& path : {scratch / L"missing.exe", scratch / L"", std::wstring(L"relative.exe")}) {
    EXPECT_FALSE(Answered(path, facts)) << path.c_str();
    EXPECT_FALSE(Answered(path, facts)) << path.c_str();
    EXPECT_TRUE(facts.md5.empty());
  }
  EXPECT_EQ(cache.Size(), size);
}

TEST_F(FileFactsCacheTest, RecordsSurviveSavingAndRefuseForeignText) {
  const std::wstring store = scratch / L"FileFacts.dat";
  // Save takes no path, so Load must come first to name the store it writes to.
  cache.Load(store);
  cache.Facts(file, kAll);
  ASSERT_TRUE(cache.Save());

  FileFactsCache loaded;
  loaded.Load(store);
  ASSERT_EQ(loaded.Size(), 1u);
  EXPECT_EQ(loaded.Facts(file, kAll).sha256, kAbcSha256);
  // One hit: the loaded record answered for the unchanged file.
  EXPECT_EQ(loaded.hits, 1u);

  // Splits the saved text at its first two CRLFs: for "H\r\nR\r\n" lineStart is 3, header is
  // "H\r\n" and line is "R", the first record.
  const std::wstring text = loaded.ToText();
  const size_t lineStart = text.find(L"\r\n") + 2;
  const std::wstring header = text.substr(0, lineStart);
  const std::wstring line = text.substr(lineStart, text.find(L"\r\n", lineStart) - lineStart);
  // The record with field `k` replaced.
  const auto with = [&](size_t k, const std::wstring& value) {
    std::vector<std::wstring> fields;
    for (size_t at = 0;;) {
      const size_t tab = line.find(L'\t', at);
      fields.push_back(line.substr(at, tab == std::wstring::npos ? std::wstring::npos : tab - at));
      if (tab == std::wstring::npos) break;
      at = tab + 1;
    }
    fields[k] = value;
    std::wstring joined;
    for (size_t i = 0; i < fields.size(); ++i) joined += (i ? L"\t" : L"") + fields[i];
    return header + joined + L"\r\n";
  };
  struct Foreign {
    const char* what;
    std::wstring text;
  };
  const Foreign kForeign[] = {
      {"another layout's header", L"TavrinFileFacts\t2\r\n" + line + L"\r\n"},
      {"a field missing", header + line.substr(0, line.rfind(L'\t')) + L"\r\n"},
      {"a field too many", header + line + L"\tmore\r\n"},
      {"a relative path", with(0, L"x.exe")},
      {"a number that is no number", with(1, L"-7")},
      {"facts of unknown kinds", with(8, L"8")},
      {"a digest that is no hex", with(10, std::wstring(64, L'g'))},
      {"a digest of another length", with(9, L"ABC")},
  };
  // FromText drops what was loaded even when it refuses: loaded held one record before, and each
  // foreign text must leave none.
  for (const Foreign& foreign : kForeign) {
    SCOPED_TRACE(foreign.what);
    loaded.FromText(foreign.text);
    EXPECT_EQ(loaded.Size(), 0u);
  }
  // The untouched header and record are accepted, so each refusal above came from its single
  // change.
  loaded.FromText(header + line + L"\r\n");
  EXPECT_EQ(loaded.Size(), 1u);
}

// Builds kMaxCachedFiles + 10 records that differ in path and in two numbers taken from i; loading
// keeps exactly the limit, and writing and reading the result back keeps it too.
TEST(FileFactsCacheBounds, LoadingReadsNoMoreThanTheLimit) {
  FileFactsCache cache;
  std::wstring text = L"TavrinFileFacts\t1\r\n";
  // Records of files that need not exist: the text alone is bounded.
  for (size_t i = 0; i < kMaxCachedFiles + 10; ++i)
    text += L"C:\\f" + std::to_wstring(i) + L".exe\t1\t0\t" + std::to_wstring(i + 1) + L"\t3\t4\t5\t1\t1\t" +
            kAbcMd5 + L"\t\t0\t0\t" + std::to_wstring(i) + L"\t\t\r\n";
  cache.FromText(text);
  EXPECT_EQ(cache.Size(), kMaxCachedFiles);
  cache.FromText(cache.ToText());
  EXPECT_EQ(cache.Size(), kMaxCachedFiles);
}

}  // namespace
}  // namespace tavrin
