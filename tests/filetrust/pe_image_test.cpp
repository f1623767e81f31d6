/*
 * Checks the PE header parser and the range helpers built on it against small images assembled in
 * memory. Layout holds the fields a case varies, Build writes them at fixed offsets into a buffer,
 * and Parse hands that whole buffer over as both the bytes and the file size. Cases cover refusal
 * of malformed headers, the cap on data directories, mapping addresses through the single section,
 * the code range from base and size of code, and the Authenticode ranges that skip the checksum,
 * the certificate entry and the certificate table.
 */
#include "filetrust/pe_image.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace tavrin {
namespace {

// A synthetic PE32+ image: headers at 0, NT headers at 0x80, one section
// ".text" at RVA 0x1000 whose raw data is at 0x200 (0x200 bytes), then
// whatever the case appends.
struct Layout {
  std::uint16_t magic = PeMagic64;
  std::uint32_t directoryCount = 16;
  std::uint16_t optionalHeaderSize = 240;
  std::uint32_t sizeOfCode = 0x200;
  std::uint32_t baseOfCode = 0x1000;
  std::uint32_t certificateOffset = 0;
  std::uint32_t certificateSize = 0;
  std::uint32_t rawPointer = 0x200;
  std::uint32_t rawSize = 0x200;
  // Virtual size 0x180 is smaller than the 0x200 bytes of raw data, so addresses from 0x1180 on
  // fall outside the section although file bytes exist there.
  std::uint32_t virtualSize = 0x180;
  std::size_t fileSize = 0x400;
};

// Both writers store little-endian and check no bounds: at plus the width must fit in bytes.
void Put16(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint16_t value) {
  bytes[at] = std::uint8_t(value);
  bytes[at + 1] = std::uint8_t(value >> 8);
}
void Put32(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = std::uint8_t(value >> (8 * i));
}

constexpr std::size_t Nt = 0x80;
// The optional header follows the 4-byte signature and the 20-byte file header.
constexpr std::size_t Optional = Nt + 24;

std::vector<std::uint8_t> Build(const Layout& layout) {
  // The whole file starts as 0xCC and only the first 0x200 bytes, the declared header size, are
  // zeroed, so section data and anything appended read as 0xCC; min keeps files shorter than 0x200
  // in bounds.
  std::vector<std::uint8_t> bytes(layout.fileSize, 0xCC);
  std::fill(bytes.begin(), bytes.begin() + std::min<std::size_t>(0x200, bytes.size()), 0);
  Put16(bytes, 0, 0x5A4D);
  Put32(bytes, 0x3C, Nt);
  Put32(bytes, Nt, 0x00004550);
  Put16(bytes, Nt + 4, 0x8664);
  Put16(bytes, Nt + 6, 1);
  Put16(bytes, Nt + 20, layout.optionalHeaderSize);
  Put16(bytes, Optional, layout.magic);
  Put32(bytes, Optional + 4, layout.sizeOfCode);
  Put32(bytes, Optional + 20, layout.baseOfCode);
  Put32(bytes, Optional + 60, 0x200);  // SizeOfHeaders
  Put32(bytes, Optional + 64, 0x12345678);
  // The directory count sits at 108 in PE32+ and at 92 in PE32; the certificate entry is directory
  // 4, after the count and four 8-byte entries, e.g. PE32+ puts it at Optional + 144.
  const std::size_t count = layout.magic == PeMagic64 ? 108 : 92;
  Put32(bytes, Optional + count, layout.directoryCount);
  const std::size_t certificateEntry = Optional + count + 4 + 4 * 8;
  // The entry is written only when the declared optional header size reaches it, so a shrunken
  // header never gets it written over its own section table.
  if (certificateEntry + 8 <= Optional + layout.optionalHeaderSize) {
    Put32(bytes, certificateEntry, layout.certificateOffset);
    Put32(bytes, certificateEntry + 4, layout.certificateSize);
  }
  // The section table starts where the declared optional header size ends; the section's address
  // is fixed at 0x1000.
  const std::size_t section = Optional + layout.optionalHeaderSize;
  std::memcpy(bytes.data() + section, ".text", 5);
  Put32(bytes, section + 8, layout.virtualSize);
  Put32(bytes, section + 12, 0x1000);
  Put32(bytes, section + 16, layout.rawSize);
  Put32(bytes, section + 20, layout.rawPointer);
  return bytes;
}

std::optional<PeImage> Parse(const std::vector<std::uint8_t>& bytes) {
  return ParsePeImage(std::span<const std::uint8_t>(bytes.data(), bytes.size()), bytes.size());
}

TEST(PeImage, HeadersOfBothOptionalHeaderForms) {
  for (std::uint16_t magic : {PeMagic32, PeMagic64}) {
    Layout layout;
    layout.magic = magic;
    layout.optionalHeaderSize = magic == PeMagic64 ? 240 : 224;
    const auto image = Parse(Build(layout));
    ASSERT_TRUE(image) << magic;
    EXPECT_EQ(image->machine, 0x8664);
    EXPECT_EQ(image->checkSum, 0x12345678u);
    EXPECT_EQ(image->checkSumOffset, Optional + 64);
    EXPECT_EQ(image->directoriesOffset, Optional + (magic == PeMagic64 ? 112u : 96u));
    EXPECT_EQ(image->directories.size(), 16u);
    ASSERT_EQ(image->sections.size(), 1u);
    EXPECT_EQ(std::string(image->sections[0].name, 5), ".text");
    EXPECT_EQ(image->sections[0].rawPointer, 0x200u);
  }
}

TEST(PeImage, RefusesWhatIsNotAnImageOrLeavesTheBytes) {
  const auto valid = Build(Layout{});
  struct Case {
    const char* what;
    std::size_t at;
    std::uint32_t value;
    int width;
  } cases[] = {
      {"no MZ", 0, 0x5A4E, 16},
      {"NT headers past the end", 0x3C, 0x3FE, 32},
      {"NT headers offset near 4 GiB", 0x3C, 0xFFFFFFFC, 32},
      {"no PE signature", Nt, 0x00004551, 32},
      {"unknown optional header magic", Optional, 0x107, 16},
      {"optional header larger than the file", Nt + 20, 0xFFFF, 16},
      {"optional header too small for its fields", Nt + 20, 100, 16},
      {"section table past the end", Nt + 6, 0xFFFF, 16},
  };
  // Each case patches one field of a valid image at 16 or 32 bits and must be refused; 0x3FE
  // leaves 2 bytes of a 0x400 file for the NT headers, and 0xFFFFFFFC checks that offset sums do
  // not wrap.
  for (const Case& c : cases) {
    auto bytes = valid;
    if (c.width == 16) {
      Put16(bytes, c.at, std::uint16_t(c.value));
    } else {
      Put32(bytes, c.at, c.value);
    }
    EXPECT_FALSE(Parse(bytes)) << c.what;
  }
  // A 0x100-byte prefix ends before the section table, which starts at Optional + 240, that is
  // 0x188.
  EXPECT_FALSE(ParsePeImage(std::span<const std::uint8_t>(valid.data(), 0x100), valid.size()))
      << "headers cut short";
  // A prefix that claims more bytes than the file has is cut to the file.
  EXPECT_FALSE(ParsePeImage(std::span<const std::uint8_t>(valid.data(), valid.size()), 0x100));
}

TEST(PeImage, DirectoriesAreLimitedByTheCountAndTheHeaderSize) {
  Layout layout;
  layout.directoryCount = 3;
  EXPECT_EQ(Parse(Build(layout))->directories.size(), 3u);
  // 0xFFFFFFFF is capped at the 16 directories the header holds.
  layout.directoryCount = 0xFFFFFFFF;
  EXPECT_EQ(Parse(Build(layout))->directories.size(), 16u);
  layout.optionalHeaderSize = 112 + 5 * 8;  // room for five entries only
  EXPECT_EQ(Parse(Build(layout))->directories.size(), 5u);
}

TEST(PeImage, AddressesMapThroughTheSectionTable) {
  const auto image = Parse(Build(Layout{}));
  ASSERT_TRUE(image);
  const struct {
    std::uint32_t rva;
    std::optional<std::uint64_t> offset;
  } cases[] = {
      {0x10, 0x10},                // in the headers
      {0x1000, 0x200},             // first byte of the section
      {0x117F, 0x37F},             // last byte of its virtual size
      {0x1180, std::nullopt},      // past the virtual size
      {0x0FFF, std::nullopt},      // between the headers and the section
      {0xFFFFFFFF, std::nullopt},  // no overflow into a section
  };
  for (const auto& c : cases) EXPECT_EQ(RvaToFileOffset(*image, c.rva), c.offset) << std::hex << c.rva;

  // With 0x10 raw bytes left before the 0x400 end, RVA 0x100F maps to 0x3F0 + 0xF = 0x3FF, the
  // last file byte, and 0x1010 maps to nothing.
  Layout truncated;
  truncated.rawPointer = 0x3F0;  // raw data runs past the end of the file
  const auto cut = Parse(Build(truncated));
  EXPECT_EQ(RvaToFileOffset(*cut, 0x100F), 0x3FFu);
  EXPECT_EQ(RvaToFileOffset(*cut, 0x1010), std::nullopt);

  Layout virtualOnly;
  virtualOnly.rawSize = 0x10;  // the rest of the section is zero-filled memory
  // 0x1010 is inside the 0x180 virtual size but past the 0x10 raw bytes, so it has no file offset.
  EXPECT_EQ(RvaToFileOffset(*Parse(Build(virtualOnly)), 0x1010), std::nullopt);
}

TEST(PeImage, CodeRangeStartsAtTheFileOffsetOfBaseOfCode) {
  const struct {
    const char* what;
    std::uint32_t baseOfCode;
    std::uint32_t sizeOfCode;
    std::optional<std::uint64_t> offset;
    std::uint64_t length;
  } cases[] = {
      {"whole section", 0x1000, 0x200, 0x200, 0x200},
      {"inside the section", 0x1010, 0x20, 0x210, 0x20},
      {"clipped at the end of the file", 0x1000, 0x10000, 0x200, 0x200},
      {"no code", 0x1000, 0, std::nullopt, 0},
      {"address in no section", 0x5000, 0x200, std::nullopt, 0},
  };
  // Example "inside the section": base 0x1010 maps to 0x200 + 0x10 = 0x210 with length 0x20; a
  // zero size or an unmapped base gives no range.
  for (const auto& c : cases) {
    Layout layout;
    layout.baseOfCode = c.baseOfCode;
    layout.sizeOfCode = c.sizeOfCode;
    const auto range = CodeSectionRange(*Parse(Build(layout)));
    ASSERT_EQ(range.has_value(), c.offset.has_value()) << c.what;
    if (!range) continue;
    EXPECT_EQ(range->offset, *c.offset) << c.what;
    EXPECT_EQ(range->length, c.length) << c.what;
  }
}

TEST(PeImage, AuthenticodeRangesLeaveOutChecksumEntryAndTable) {
  // The checksum (4 bytes at Optional + 64) and the certificate entry (8 bytes at Optional + 144)
  // are cut out; the expected lists are these gaps plus, when a valid table has data after it,
  // that data.
  const std::uint64_t checkSum = Optional + 64;
  const std::uint64_t entry = Optional + 112 + 4 * 8;
  struct Case {
    const char* what;
    std::uint32_t tableOffset;
    std::uint32_t tableSize;
    std::size_t fileSize;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> ranges;  // empty: refused
  };
  const Case cases[] = {
      {"unsigned", 0, 0, 0x400, {{0, checkSum}, {checkSum + 4, entry - checkSum - 4}, {entry + 8, 0x400 - entry - 8}}},
      {"table at the end",
       0x400,
       0x80,
       0x480,
       {{0, checkSum}, {checkSum + 4, entry - checkSum - 4}, {entry + 8, 0x400 - entry - 8}}},
      {"data after the table",
       0x400,
       0x80,
       0x500,
       {{0, checkSum}, {checkSum + 4, entry - checkSum - 4}, {entry + 8, 0x400 - entry - 8}, {0x480, 0x80}}},
      {"table past the end", 0x400, 0x100, 0x480, {}},
      {"table size wraps", 0x400, 0xFFFFFF00, 0x480, {}},
      {"table over the headers", 0x10, 0x80, 0x480, {}},
  };
  // Refusals: 0x400 + 0x100 passes the 0x480 end, 0x400 + 0xFFFFFF00 wraps in 32 bits to 0x300,
  // and offset 0x10 lies inside the headers.
  for (const Case& c : cases) {
    Layout layout;
    layout.certificateOffset = c.tableOffset;
    layout.certificateSize = c.tableSize;
    layout.fileSize = c.fileSize;
    const auto ranges = AuthenticodeRanges(*Parse(Build(layout)));
    ASSERT_EQ(ranges.has_value(), !c.ranges.empty()) << c.what;
    if (!ranges) continue;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> got;
    for (const ByteRange& r : *ranges) got.emplace_back(r.offset, r.length);
    EXPECT_EQ(got, c.ranges) << c.what;
  }

  Layout fewDirectories;
  // Build still writes the entry bytes, but a count of 4 stops before directory 4, and the absent
  // entry is refused rather than taken as unsigned.
  fewDirectories.directoryCount = 4;  // no certificate-table entry at all
  EXPECT_FALSE(AuthenticodeRanges(*Parse(Build(fewDirectories))));
}

}  // namespace
}  // namespace tavrin
