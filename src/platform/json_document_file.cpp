#include "platform/json_document.h"

#include <windows.h>

#include <algorithm>

#include "platform/document_file.h"
#include "platform/file_system.h"
#include "platform/mapped_file.h"
#include "platform/text_file.h"

// The file side of the JSON document: reading a file in the encoding it was
// written in, and writing it back only when its bytes can be made again.

namespace tavrin {

namespace {

JsonEncoding FromTextEncoding(TextEncoding e) {
  switch (e) {
    case TextEncoding::Utf8Bom: return JsonEncoding::Utf8Bom;
    case TextEncoding::Utf16Le: return JsonEncoding::Utf16Le;
    case TextEncoding::Utf16Be: return JsonEncoding::Utf16Be;
    case TextEncoding::Ansi: return JsonEncoding::Ansi;
    default: return JsonEncoding::Utf8;
  }
}

// The bytes the text layer writes for the text in that encoding, mark first.
std::string EncodedBytes(const std::wstring& text, JsonEncoding encoding) {
  std::string out;
  switch (encoding) {
    case JsonEncoding::Utf16Le:
    case JsonEncoding::Utf16Be: {
      bool little = encoding == JsonEncoding::Utf16Le;
      out.push_back(little ? '\xFF' : '\xFE');
      out.push_back(little ? '\xFE' : '\xFF');
      for (wchar_t c : text) {
        char lo = char(c & 0xFF), hi = char((c >> 8) & 0xFF);
        out.push_back(little ? lo : hi);
        out.push_back(little ? hi : lo);
      }
      return out;
    }
    default: {
      UINT codePage = encoding == JsonEncoding::Ansi ? CP_ACP : CP_UTF8;
      if (encoding == JsonEncoding::Utf8Bom) out.assign("\xEF\xBB\xBF", 3);
      if (text.empty()) return out;
      int n = WideCharToMultiByte(codePage, 0, text.data(), int(text.size()), nullptr, 0, nullptr, nullptr);
      if (n <= 0) return out + '\0';  // cannot match any file
      size_t at = out.size();
      out.resize(at + size_t(n));
      WideCharToMultiByte(codePage, 0, text.data(), int(text.size()), out.data() + at, n, nullptr, nullptr);
      return out;
    }
  }
}

}  // namespace

bool JsonDocument::Load(const std::wstring& path, JsonReadMode mode) {
  text_ = L"{}";
  path_ = path;
  encoding_ = JsonEncoding::Utf8;
  read_ = false;
  savable_ = true;
  Renew();
  if (!FileExists(path)) return true;
  // From here on a failure leaves a file we must not overwrite.
  savable_ = false;
  if (FileSize(path) > kMaxText) return true;
  TextFile file;
  if (!file.Open(path, TextRead, mode == JsonReadMode::Ansi ? TextEncoding::Ansi : TextEncoding::Utf8))
    return true;
  std::wstring text;
  file.ReadAll(text);
  JsonEncoding encoding = FromTextEncoding(file.Encoding());
  file.Close();
  MappedFile bytes(path);
  std::string expected = EncodedBytes(text, encoding);
  bool exact = bytes ? expected.size() == bytes.Bytes().size() &&
                           std::equal(expected.begin(), expected.end(), bytes.Bytes().begin(),
                                      [](char a, std::uint8_t b) { return std::uint8_t(a) == b; })
                     : expected.empty() || expected == "\xEF\xBB\xBF";
  text_ = std::move(text);
  encoding_ = encoding;
  read_ = true;
  savable_ = exact;
  Renew();
  return true;
}

bool JsonDocument::Save(const std::wstring& path, bool keepTimes) {
  const std::wstring& target = path.empty() ? path_ : path;
  if (target.empty() || !savable_) return false;
  // A rewrite in place kept the file's security, and refused a hidden or
  // read-only file; the hidden one is now written and stays hidden.
  unsigned options = DocumentKeepSecurity | DocumentKeepAttributes;
  if (keepTimes) options |= DocumentKeepTimes;
  return ReplaceDocument(target, EncodedBytes(text_, encoding_), options);
}

}  // namespace tavrin
