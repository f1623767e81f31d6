#include "browsers/preference_elements.h"

#include <string>

namespace tavrin {

int DeleteMatchingElements(JsonDocument& document, std::wstring_view arrayPath, const ElementTest& test) {
  int cut = 0;
  for (;;) {
    JsonNode list;
    if (!document.FindNode(arrayPath, list) || list.kind != JsonKind::Array) return cut;
    ElementCursor cursor{};
    bool picked = false;
    while (document.NextElement(cursor, list)) {
      const JsonNode element = document.NodeOf(cursor);
      if (!test(document, element)) continue;
      if (!document.DeleteElement(element)) return cut;
      ++cut;
      picked = true;
      break;
    }
    if (!picked) return cut;
  }
}

bool ElementIsString(const JsonDocument& document, const JsonNode& element, std::wstring_view text) {
  std::wstring value;
  return element.kind == JsonKind::String && document.ValueText(element, value) == JsonKind::String &&
         value == text;
}

}  // namespace tavrin
