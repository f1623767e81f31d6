/*
 * Reads the engine list and default choices of a parsed Firefox search settings document, and
 * removes every reference to one engine from such a document. Lookups take the last member with a
 * given key, so duplicate keys resolve as they do in a JSON.parse reader.
 * ReadFirefoxSearchSettings fills a FirefoxSearchSettings that DefaultFirefoxSearchEngine and
 * ListsFirefoxSearchEngine then query. RemoveFirefoxSearchEngine first marks which "metaData"
 * choices name the engine, then keeps finding and deleting the next reference until none remains.
 * HoldsFirefoxSearchEngine runs the same search without hashes.
 */
#include "browsers/firefox_search_engines.h"

#include <array>
#include <string_view>

namespace tavrin {

namespace {

// The last member of `parent` (the root for null) whose key is exactly
// `key`, as JSON.parse keeps it.
bool LastMember(const JsonDocument& document, const JsonNode* parent, std::wstring_view key,
                JsonNode& out) {
  // The loop does not stop at a match, so a later duplicate overwrites `out`. For example,
  // {"a":1,"a":2} yields the node for 2; `out` is left untouched when nothing matches.
  MemberCursor cursor{};
  std::wstring name;
  bool found = false;
  while (document.NextMember(cursor, parent)) {
    if (!document.KeyOf(cursor, name) || name != key) continue;
    out = document.NodeOf(cursor);
    found = true;
  }
  return found;
}

bool LastString(const JsonDocument& document, const JsonNode& parent, std::wstring_view key,
                std::wstring& out) {
  JsonNode node;
  // Cleared first, so a missing or non-string member leaves an empty string.
  out.clear();
  return LastMember(document, &parent, key, node) && node.kind == JsonKind::String &&
         document.ValueText(node, out) == JsonKind::String;
}

bool LastIsTrue(const JsonDocument& document, const JsonNode& parent, std::wstring_view key) {
  JsonNode node;
  std::wstring text;
  // Only a JSON boolean true counts; the string "true" does not.
  return LastMember(document, &parent, key, node) && node.kind == JsonKind::Boolean &&
         document.ValueText(node, text) == JsonKind::Boolean && text == L"true";
}

// The address Firefox searches with: the first "_urls" entry for result
// pages (a missing "type" is one), its "params" appended as a query.
std::wstring SearchUrl(const JsonDocument& document, const JsonNode& engine) {
  JsonNode urls;
  if (!LastMember(document, &engine, L"_urls", urls) || urls.kind != JsonKind::Array) return {};
  ElementCursor cursor{};
  while (document.NextElement(cursor, urls)) {
    const JsonNode url = document.NodeOf(cursor);
    if (url.kind != JsonKind::Object) continue;
    std::wstring type, address;
    LastString(document, url, L"type", type);
    // A "type" other than "text/html" skips the entry, as does a missing "template".
    if ((!type.empty() && type != L"text/html") || !LastString(document, url, L"template", address)) continue;
    JsonNode params;
    if (LastMember(document, &url, L"params", params) && params.kind == JsonKind::Array) {
      ElementCursor at{};
      while (document.NextElement(at, params)) {
        const JsonNode param = document.NodeOf(at);
        std::wstring name, value;
        if (param.kind != JsonKind::Object || !LastString(document, param, L"name", name) ||
            !LastString(document, param, L"value", value))
          continue;
        // The first parameter is joined with '?' unless the address already holds one, the rest
        // with '&'. For example, template "a/b" with q=x and s=y gives "a/b?q=x&s=y".
        address += (address.find(L'?') == std::wstring::npos ? L"?" : L"&") + name + L"=" + value;
      }
    }
    // Only the first qualifying entry is used; later "_urls" entries are never read.
    return address;
  }
  return {};
}

// The default choices of "metaData": the member naming the engine and the
// hash Firefox keeps beside it. `byId` members name an engine's "id", the
// others its "_name".
struct Choice {
  std::wstring_view key, hash;
  bool byId;
};
// The position of each choice is the index used in the `marked` arrays, so reordering must keep
// both in step.
constexpr std::array<Choice, 4> kChoices = {{
    {L"defaultEngineId", L"defaultEngineIdHash", true},
    {L"privateDefaultEngineId", L"privateDefaultEngineIdHash", true},
    {L"current", L"hash", false},
    {L"private", L"privateHash", false},
}};

struct Target {
  // Both members are references, so a Target must not outlive the strings it was built from.
  const std::wstring& id;
  const std::wstring& name;
  bool Is(const JsonDocument& document, const JsonNode& engine) const {
    if (engine.kind != JsonKind::Object) return false;
    std::wstring value;
    // When an id is given it alone decides; the "_name" is compared only when the id is empty, and
    // a Target with both empty matches nothing.
    if (!id.empty()) return LastString(document, engine, L"id", value) && value == id;
    return !name.empty() && LastString(document, engine, L"_name", value) && value == name;
  }
  bool Chosen(const Choice& choice, const std::wstring& value) const {
    // An empty wanted value never matches, so a choice holding an empty string is not taken as
    // naming the engine.
    const std::wstring& wanted = choice.byId ? id : name;
    return !wanted.empty() && value == wanted;
  }
};

// The first stretch that still refers to the engine: an element of any
// "engines" list, a choice naming it in any "metaData" object, or (with
// `hashes`) the hash beside a choice in `marked`.
bool NextReference(const JsonDocument& document, const Target& target, const std::array<bool, 4>& marked,
                   bool hashes, JsonNode& out) {
  MemberCursor top{};
  std::wstring key, value;
  // The search restarts from the document's first member on every call, so after a deletion the
  // caller can call again without holding stale cursors.
  while (document.NextMember(top, nullptr)) {
    if (!document.KeyOf(top, key)) continue;
    const JsonNode node = document.NodeOf(top);
    if (key == L"engines" && node.kind == JsonKind::Array) {
      ElementCursor cursor{};
      while (document.NextElement(cursor, node)) {
        // `out` is overwritten for every element, but true is returned only when the element
        // matches.
        out = document.NodeOf(cursor);
        if (target.Is(document, out)) return true;
      }
    } else if (key == L"metaData" && node.kind == JsonKind::Object) {
      MemberCursor cursor{};
      while (document.NextMember(cursor, &node)) {
        if (!document.KeyOf(cursor, key)) continue;
        out = document.NodeOf(cursor);
        for (size_t i = 0; i < kChoices.size(); ++i) {
          const Choice& choice = kChoices[i];
          if (key == choice.key && out.kind == JsonKind::String &&
              document.ValueText(out, value) == JsonKind::String && target.Chosen(choice, value))
            return true;
          // `marked` is computed before anything is deleted, so the hash beside a choice is still
          // found after the choice itself is gone.
          if (hashes && marked[i] && (key == choice.key || key == choice.hash)) return true;
        }
      }
    }
  }
  return false;
}

// Which choices name the engine in any copy of "metaData".
std::array<bool, 4> ChoicesNaming(const JsonDocument& document, const Target& target) {
  std::array<bool, 4> marked{};
  MemberCursor top{};
  std::wstring key, value;
  // Every top-level "metaData" member is checked, including duplicates, not only the last one.
  while (document.NextMember(top, nullptr)) {
    const JsonNode meta = document.NodeOf(top);
    if (!document.KeyOf(top, key) || key != L"metaData" || meta.kind != JsonKind::Object) continue;
    MemberCursor cursor{};
    while (document.NextMember(cursor, &meta)) {
      const JsonNode member = document.NodeOf(cursor);
      if (!document.KeyOf(cursor, key) || member.kind != JsonKind::String ||
          document.ValueText(member, value) != JsonKind::String)
        continue;
      for (size_t i = 0; i < kChoices.size(); ++i)
        if (key == kChoices[i].key && target.Chosen(kChoices[i], value)) marked[i] = true;
    }
  }
  return marked;
}

}  // namespace

bool ReadFirefoxSearchSettings(const JsonDocument& document, FirefoxSearchSettings& out) {
  // Reset first, so a failed read leaves no engines from an earlier call.
  out = {};
  JsonNode list;
  // False only when there is no "engines" array; a missing "metaData" still returns true.
  if (!LastMember(document, nullptr, L"engines", list) || list.kind != JsonKind::Array) return false;
  ElementCursor cursor{};
  size_t seen = 0;
  // `seen` counts every element examined, objects or not, so at most kMaxFirefoxSearchEngines
  // elements are read.
  while (seen++ < kMaxFirefoxSearchEngines && document.NextElement(cursor, list)) {
    const JsonNode element = document.NodeOf(cursor);
    if (element.kind != JsonKind::Object) continue;
    FirefoxSearchEngine engine;
    LastString(document, element, L"id", engine.id);
    LastString(document, element, L"_name", engine.name);
    // An engine with neither an id nor a name could not be matched later, so it is dropped.
    if (engine.id.empty() && engine.name.empty()) continue;
    LastString(document, element, L"_loadPath", engine.loadPath);
    // Either flag marks the engine as the browser's own, and the scan never judges those.
    engine.appProvided = LastIsTrue(document, element, L"_isAppProvided") ||
                         LastIsTrue(document, element, L"_isConfigEngine");
    engine.searchUrl = SearchUrl(document, element);
    out.engines.push_back(std::move(engine));
  }
  JsonNode meta;
  if (LastMember(document, nullptr, L"metaData", meta) && meta.kind == JsonKind::Object) {
    LastString(document, meta, L"defaultEngineId", out.defaultEngineId);
    LastString(document, meta, L"current", out.currentName);
  }
  return true;
}

const FirefoxSearchEngine* DefaultFirefoxSearchEngine(const FirefoxSearchSettings& settings) {
  // A non-empty defaultEngineId decides alone: if no engine has that id, the result is null, with
  // no fallback to the "current" name.
  if (!settings.defaultEngineId.empty()) {
    for (const FirefoxSearchEngine& engine : settings.engines)
      if (engine.id == settings.defaultEngineId) return &engine;
    return nullptr;
  }
  if (settings.currentName.empty()) return nullptr;
  for (const FirefoxSearchEngine& engine : settings.engines)
    if (engine.name == settings.currentName) return &engine;
  return nullptr;
}

bool ListsFirefoxSearchEngine(const FirefoxSearchSettings& settings, const std::wstring& id, const std::wstring& name) {
  for (const FirefoxSearchEngine& engine : settings.engines)
    if (id.empty() ? !name.empty() && engine.name == name : engine.id == id) return true;
  return false;
}

// Returns the number of nodes deleted, 0 when nothing refers to the engine, and -1 on the first
// failed deletion, with earlier deletions left in the document.
int RemoveFirefoxSearchEngine(JsonDocument& document, const std::wstring& id, const std::wstring& name) {
  const Target target{id, name};
  const std::array<bool, 4> marked = ChoicesNaming(document, target);
  int cut = 0;
  JsonNode node;
  while (NextReference(document, target, marked, true, node)) {
    if (!(node.isMember ? document.DeleteMember(node) : document.DeleteElement(node))) return -1;
    ++cut;
  }
  return cut;
}

bool HoldsFirefoxSearchEngine(const JsonDocument& document, const std::wstring& id, const std::wstring& name) {
  JsonNode node;
  // No choices are marked and hashes are off, so a leftover hash alone does not count as holding
  // the engine.
  return NextReference(document, Target{id, name}, {}, false, node);
}

}  // namespace tavrin
