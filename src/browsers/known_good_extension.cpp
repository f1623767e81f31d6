// The definitions' half of the known-good tests, apart from the URL tests
// so that those build without the registry.
#include "browsers/known_good.h"

#include "platform/registry.h"

namespace tavrin {

bool IsKnownGoodExtension(const std::wstring& definitionsRoot, std::wstring_view knownGoodKey, const std::wstring& text) {
  if (definitionsRoot.empty() || text.empty()) return false;
  return KeyExists(definitionsRoot + std::wstring(knownGoodKey), text.c_str());
}

}  // namespace tavrin
