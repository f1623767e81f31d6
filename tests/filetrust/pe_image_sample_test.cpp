#include "filetrust/pe_image.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "support/child_process.h"
#include "support/scratch.h"

// The parser on a real executable of the cross build; the synthetic layouts
// of pe_image_test.cpp also run natively, this one needs the build's samples.
namespace tavrin {
namespace {

TEST(PeImage, CrossBuiltExecutable) {
  const std::string file = test::ReadBytes(test::TestBuildPath(L"samples\\trust_sample_plain.exe"));
  ASSERT_GT(file.size(), 0x400u);
  const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(file.data()), file.size());
  // Only the first 4 KiB, as a caller that reads the headers alone hands over.
  const auto image = ParsePeImage(bytes.first(4096), file.size());
  ASSERT_TRUE(image);
  EXPECT_EQ(image->magic, PeMagic64);
  EXPECT_EQ(image->machine, 0x8664);
  const PeSection* text = nullptr;
  for (const PeSection& section : image->sections)
    if (std::string(section.name, strnlen(section.name, 8)) == ".text") text = &section;
  ASSERT_NE(text, nullptr);
  const auto code = CodeSectionRange(*image);
  ASSERT_TRUE(code);
  EXPECT_GE(code->offset, text->rawPointer);
  EXPECT_LE(code->offset + code->length, file.size());
  // Unsigned: everything after the certificate-table entry is covered.
  const auto ranges = AuthenticodeRanges(*image);
  ASSERT_TRUE(ranges);
  EXPECT_EQ(ranges->back().offset + ranges->back().length, file.size());
}

}  // namespace
}  // namespace tavrin
