/*
 * Reads JSON without building a tree. A Walker scans the text only when asked, to find where
 * values, members and elements end. JsonDocument hands out nodes and cursors that are only offsets
 * into the text, stamped with the document's identity. Every query checks that stamp, so a node
 * made before an edit, or taken from another document, is refused. Reads start from a cached root
 * and move one sibling at a time. A delete finds the node again from its parent, erases one
 * stretch of text with one comma, and renews the identity. Line comments, nesting block comments
 * and a leading plus sign are accepted.
 */
#include "platform/json_document.h"

#include <atomic>
#include <cwctype>
#include <vector>

namespace tavrin {

namespace {

// Identities are unique across every document of the process, so a node
// of one document is refused by another as well as after an edit.
std::atomic<std::uint64_t> nextIdentity{1};

bool IsBlank(wchar_t c) { return c == L' ' || c == L'\t' || c == L'\r' || c == L'\n'; }
bool IsDigit(wchar_t c) { return c >= L'0' && c <= L'9'; }

int HexValue(wchar_t c) {
  if (c >= L'0' && c <= L'9') return c - L'0';
  if (c >= L'a' && c <= L'f') return c - L'a' + 10;
  if (c >= L'A' && c <= L'F') return c - L'A' + 10;
  return -1;
}

// ASCII letters are folded directly and other units below 0x80 stay as they are. Every other unit
// goes through towlower, one UTF-16 unit at a time.
wchar_t FoldCase(wchar_t c) {
  if (c >= L'A' && c <= L'Z') return wchar_t(c - L'A' + L'a');
  if (c < 0x80) return c;
  return wchar_t(std::towlower(static_cast<std::wint_t>(c)));
}

bool EqualsFolded(std::wstring_view a, std::wstring_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (FoldCase(a[i]) != FoldCase(b[i])) return false;
  return true;
}

// The walker over one text. Every position it returns lies inside the
// text; every loop is bounded by the end of the text.
class Walker {
 public:
  // The walker holds only a view, so the text must outlive it and must not change while its
  // positions are in use.
  explicit Walker(std::wstring_view text) : t_(text) {}

  // First position at or after `p` that is neither white space nor inside
  // a comment; the text's size when there is none. False for a block
  // comment that never closes.
  bool SkipBlank(size_t& p) const {
    // A line comment stops at its newline, and the next pass of the loop skips that newline as
    // blank.
    while (p < t_.size()) {
      wchar_t c = t_[p];
      if (IsBlank(c)) {
        ++p;
      } else if (c == L'/' && p + 1 < t_.size() && t_[p + 1] == L'/') {
        while (p < t_.size() && t_[p] != L'\n') ++p;
      } else if (c == L'/' && p + 1 < t_.size() && t_[p + 1] == L'*') {
        size_t depth = 1;
        p += 2;
        while (depth > 0) {
          if (p + 1 >= t_.size()) return false;
          if (t_[p] == L'/' && t_[p + 1] == L'*') {
            ++depth;
            p += 2;
          } else if (t_[p] == L'*' && t_[p + 1] == L'/') {
            --depth;
            p += 2;
          } else {
            ++p;
          }
        }
      } else {
        break;
      }
    }
    return true;
  }

  // Chooses the kind from the first characters only. The literals still need WordEnds afterwards,
  // which refuses a word such as "trueish".
  static JsonKind KindAt(std::wstring_view t, size_t p) {
    if (p >= t.size()) return JsonKind::None;
    wchar_t c = t[p];
    if (c == L'{') return JsonKind::Object;
    if (c == L'[') return JsonKind::Array;
    if (c == L'"') return JsonKind::String;
    if (c == L'+' || c == L'-' || IsDigit(c)) return JsonKind::Integer;  // refined by ValueEnd
    if (t.substr(p, 4) == L"true" || t.substr(p, 5) == L"false") return JsonKind::Boolean;
    if (t.substr(p, 4) == L"null") return JsonKind::Null;
    return JsonKind::None;
  }

  // Last character of the value that starts at `p`, and its kind. A
  // container must close with brackets that pair up, outside strings and
  // comments; anything truncated or mismatched fails.
  bool ValueEnd(size_t p, size_t& end, JsonKind& kind) const {
    kind = KindAt(t_, p);
    switch (kind) {
      case JsonKind::None:
        return false;
      case JsonKind::String:
        return StringEnd(p, end);
      case JsonKind::Integer:
        return NumberEnd(p, end, kind);
      case JsonKind::Boolean:
        // "true" has four characters and "false" five, so the last character is 3 or 4 past the
        // start.
        end = p + (t_[p] == L't' ? 3 : 4);
        return WordEnds(end + 1);
      case JsonKind::Null:
        end = p + 3;
        return WordEnds(end + 1);
      default:
        return ContainerEnd(p, end);
    }
  }

  // Starts at the opening quote and looks for the closing one. A raw line break fails, as does a
  // line break right after a backslash, and so does running out of text.
  bool StringEnd(size_t p, size_t& end) const {
    for (size_t i = p + 1; i < t_.size(); ++i) {
      wchar_t c = t_[i];
      if (c == L'\r' || c == L'\n') return false;
      if (c == L'\\') {
        ++i;  // the escaped character, whatever it is
        if (i < t_.size() && (t_[i] == L'\r' || t_[i] == L'\n')) return false;
        continue;
      }
      if (c == L'"') {
        end = i;
        return true;
      }
    }
    return false;
  }

  // Sign, digits and points, then an exponent with its own sign: one value,
  // so that "1e+5" is never taken for a value followed by garbage.
  bool NumberEnd(size_t p, size_t& end, JsonKind& kind) const {
    // For "-1.5e+3" the first loop takes "1.5" (two digits and a point) and the exponent takes
    // "+3". The end is the final "3" and the kind is Decimal. "1e" and a lone "-" fail.
    size_t i = p;
    if (t_[i] == L'+' || t_[i] == L'-') ++i;
    size_t digits = 0;
    bool point = false;
    while (i < t_.size() && (IsDigit(t_[i]) || t_[i] == L'.')) {
      if (t_[i] == L'.') point = true; else ++digits;
      ++i;
    }
    // Points are counted apart from digits, so "." or "-." alone is not a number.
    if (digits == 0) return false;
    bool exponent = false;
    if (i < t_.size() && (t_[i] == L'e' || t_[i] == L'E')) {
      size_t j = i + 1;
      if (j < t_.size() && (t_[j] == L'+' || t_[j] == L'-')) ++j;
      size_t expDigits = 0;
      while (j < t_.size() && IsDigit(t_[j])) ++j, ++expDigits;
      if (expDigits == 0) return false;
      exponent = true;
      i = j;
    }
    end = i - 1;
    kind = (point || exponent) ? JsonKind::Decimal : JsonKind::Integer;
    return WordEnds(i);
  }

  // A literal or number must not run on into letters or digits.
  bool WordEnds(size_t next) const {
    // A `next` one past the end is allowed and ends the word; anything beyond that fails.
    if (next > t_.size()) return false;
    if (next == t_.size()) return true;
    wchar_t c = t_[next];
    return !(IsDigit(c) || (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || c == L'_' || c == L'.');
  }

  // Only brackets are matched, using a stack of the closers still expected. Strings and comments
  // are stepped over whole, so brackets inside them do not count. What lies between the brackets
  // is checked later, when the members or elements are walked.
  bool ContainerEnd(size_t p, size_t& end) const {
    std::vector<wchar_t> open;
    size_t i = p;
    while (i < t_.size()) {
      wchar_t c = t_[i];
      if (c == L'"') {
        size_t e;
        if (!StringEnd(i, e)) return false;
        i = e + 1;
        continue;
      }
      if (c == L'/' && i + 1 < t_.size() && (t_[i + 1] == L'/' || t_[i + 1] == L'*')) {
        if (!SkipBlank(i)) return false;
        continue;
      }
      if (c == L'{' || c == L'[') {
        open.push_back(c == L'{' ? L'}' : L']');
      } else if (c == L'}' || c == L']') {
        if (open.empty() || open.back() != c) return false;
        open.pop_back();
        if (open.empty()) {
          end = i;
          return true;
        }
      }
      ++i;
    }
    return false;
  }

  // The member that follows position `from` inside the object whose "{" is
  // at `objectStart`. `first` says whether `from` is right after the "{"
  // or the end of the previous value.
  bool MemberAt(size_t objectStart, size_t from, bool first, MemberCursor& m) const {
    // In {"a":1,"b":2} the first call starts at 1 and finds the key at 1 and the value at 5. The
    // next call starts at 6, requires the comma, and finds the key at 7 and the value at 11. At
    // the "}" neither a comma nor a quote follows, so iteration ends there. It ends the same way
    // for an empty object or a trailing comma.
    size_t p = from;
    if (!SkipBlank(p) || p >= t_.size()) return false;
    if (!first) {
      if (t_[p] != L',') return false;
      ++p;
      if (!SkipBlank(p) || p >= t_.size()) return false;
    }
    if (t_[p] != L'"') return false;
    size_t keyEnd;
    if (!StringEnd(p, keyEnd)) return false;
    size_t q = keyEnd + 1;
    if (!SkipBlank(q) || q >= t_.size() || t_[q] != L':') return false;
    ++q;
    if (!SkipBlank(q)) return false;
    size_t valueEnd;
    JsonKind kind;
    if (!ValueEnd(q, valueEnd, kind)) return false;
    m.kind = kind;
    m.keyStart = p;
    m.valueStart = q;
    m.valueEnd = valueEnd;
    m.parentStart = objectStart;
    return true;
  }

  // Works like MemberAt but without a key: a value right after "[" or after a comma.
  bool ElementAt(size_t arrayStart, size_t from, bool first, ElementCursor& e) const {
    size_t p = from;
    if (!SkipBlank(p) || p >= t_.size()) return false;
    if (!first) {
      if (t_[p] != L',') return false;
      ++p;
      if (!SkipBlank(p) || p >= t_.size()) return false;
    }
    size_t valueEnd;
    JsonKind kind;
    if (!ValueEnd(p, valueEnd, kind)) return false;
    e.kind = kind;
    e.valueStart = p;
    e.valueEnd = valueEnd;
    e.parentStart = arrayStart;
    return true;
  }

  bool Root(JsonNode& node) const {
    size_t p = 0;
    // Only an object or an array can be the root; a bare value, blank text or empty text is
    // refused.
    if (!SkipBlank(p) || p >= t_.size() || (t_[p] != L'{' && t_[p] != L'[')) return false;
    size_t end;
    JsonKind kind;
    if (!ValueEnd(p, end, kind)) return false;
    node.kind = kind;
    node.valueStart = p;
    node.valueEnd = end;
    node.keyStart = 0;
    node.parentStart = 0;
    node.isMember = false;
    node.isRoot = true;
    return true;
  }

  std::wstring_view text() const { return t_; }

 private:
  std::wstring_view t_;
};

}  // namespace

std::wstring UnescapeJsonString(std::wstring_view inner) {
  std::wstring out;
  out.reserve(inner.size());
  for (size_t i = 0; i < inner.size(); ++i) {
    wchar_t c = inner[i];
    if (c != L'\\' || i + 1 >= inner.size()) {
      out.push_back(c);
      continue;
    }
    wchar_t e = inner[++i];
    switch (e) {
      case L'b': out.push_back(L'\b'); break;
      case L'f': out.push_back(L'\f'); break;
      case L'n': out.push_back(L'\n'); break;
      case L'r': out.push_back(L'\r'); break;
      case L't': out.push_back(L'\t'); break;
      case L'u': {
        unsigned value = 0;
        // `i` is on the 'u', so four hex digits need positions i+1 to i+4 to exist. If they do
        // not, or one is not hex, only the 'u' is written and the backslash is dropped; the
        // characters after it are then copied as plain text.
        bool hex = i + 4 < inner.size();
        for (size_t k = 1; k <= 4 && hex; ++k) {
          int h = HexValue(inner[i + k]);
          if (h < 0) hex = false; else value = value * 16 + unsigned(h);
        }
        // A UTF-16 unit each; a high and a low surrogate written as two
        // escapes therefore come out as the pair they are.
        if (hex) {
          out.push_back(wchar_t(value));
          i += 4;
        } else {
          out.push_back(L'u');
        }
        break;
      }
      default: out.push_back(e); break;
    }
  }
  return out;
}

// An empty document is "{}", so the root walk and member queries work on it from the start.
JsonDocument::JsonDocument() : text_(L"{}") { Renew(); }

JsonDocument::JsonDocument(std::wstring text) : text_(std::move(text)) { Renew(); }

// The counter starts at 1 and only grows, so no document ever has identity 0. A zeroed cursor or
// an unfilled root cache therefore never passes as current.
void JsonDocument::Renew() { identity_ = nextIdentity.fetch_add(1); }

// The path is cleared and the document marked savable, so Save needs an explicit path and writes
// UTF-8.
void JsonDocument::SetText(std::wstring text) {
  text_ = std::move(text);
  path_.clear();
  encoding_ = JsonEncoding::Utf8;
  savable_ = true;
  read_ = false;
  Renew();
}

void JsonDocument::ReplaceText(std::wstring text) {
  text_ = std::move(text);
  Renew();
}

// rootIdentity_ starts at 0, which no identity equals, so the first call always walks. Later calls
// on the same text copy the cached result, including a failed one.
bool JsonDocument::Root(JsonNode& out) const {
  if (rootIdentity_ != identity_) {
    rootValid_ = Walker(text_).Root(root_);
    root_.document = identity_;
    rootIdentity_ = identity_;
  }
  out = root_;
  return rootValid_;
}

// The first member whose unescaped key folds equal to `key` wins, so with duplicate keys only the
// earliest is found. A key that cannot be read ends the search as a failure.
bool JsonDocument::GetMember(const JsonNode* parent, std::wstring_view key, JsonNode& out) const {
  MemberCursor cursor;
  std::wstring name;
  while (NextMember(cursor, parent)) {
    if (!KeyOf(cursor, name)) return false;
    if (EqualsFolded(name, key)) {
      out = NodeOf(cursor);
      return true;
    }
  }
  return false;
}

// For "a->b" the first pass takes the step "a" and moves `from` past the arrow. The second pass
// takes "b" up to the end and breaks. Each step must stand on an object before its member is
// looked up.
bool JsonDocument::FindNode(std::wstring_view path, JsonNode& out) const {
  JsonNode node;
  if (!Root(node)) return false;
  size_t from = 0;
  while (!path.empty()) {
    size_t arrow = path.find(L"->", from);
    std::wstring_view step =
        path.substr(from, arrow == std::wstring_view::npos ? std::wstring_view::npos : arrow - from);
    if (node.kind != JsonKind::Object) return false;
    JsonNode child;
    if (!GetMember(&node, step, child)) return false;
    node = child;
    if (arrow == std::wstring_view::npos) break;
    from = arrow + 2;
  }
  out = node;
  return true;
}

JsonKind JsonDocument::GetString(std::wstring_view path, std::wstring& out) const {
  JsonNode node;
  if (!FindNode(path, node)) return JsonKind::None;
  return ValueText(node, out);
}

JsonKind JsonDocument::GetMemberString(const JsonNode* parent, std::wstring_view key,
                                                   std::wstring& out) const {
  JsonNode node;
  if (!GetMember(parent, key, node)) return JsonKind::None;
  return ValueText(node, out);
}

// Keeps no state between calls: each call walks on from the cursor's end. The cursor must come
// from this document, belong to the same object and end before the object's closer. A zeroed
// cursor starts at the first member.
bool JsonDocument::NextMember(MemberCursor& cursor, const JsonNode* parent) const {
  Walker w(text_);
  JsonNode object;
  if (parent) {
    if (!Owns(parent->document)) return false;
    object = *parent;
  } else if (!Root(object)) {
    return false;
  }
  if (object.kind != JsonKind::Object || object.valueEnd >= text_.size()) return false;
  MemberCursor next;
  if (cursor.document == 0) {
    if (!w.MemberAt(object.valueStart, object.valueStart + 1, true, next)) return false;
  } else {
    if (!Owns(cursor.document) || cursor.parentStart != object.valueStart || cursor.valueEnd >= object.valueEnd)
      return false;
    if (!w.MemberAt(object.valueStart, cursor.valueEnd + 1, false, next)) return false;
  }
  // A member must end inside its object; a damaged text could otherwise
  // lead the walk into the next one.
  if (next.valueEnd >= object.valueEnd) return false;
  next.document = identity_;
  cursor = next;
  return true;
}

// The key is found again from its opening quote, so a cursor only needs to store where the key
// starts.
bool JsonDocument::KeyOf(const MemberCursor& cursor, std::wstring& out) const {
  out.clear();
  if (!Owns(cursor.document)) return false;
  Walker w(text_);
  size_t end;
  if (!w.StringEnd(cursor.keyStart, end)) return false;
  out = UnescapeJsonString(std::wstring_view(text_).substr(cursor.keyStart + 1, end - cursor.keyStart - 1));
  return true;
}

// The same walk as NextMember, over an array node that must be given; there is no root default.
bool JsonDocument::NextElement(ElementCursor& cursor, const JsonNode& parent) const {
  if (!Owns(parent.document) || parent.kind != JsonKind::Array || parent.valueEnd >= text_.size()) return false;
  Walker w(text_);
  ElementCursor next;
  if (cursor.document == 0) {
    if (!w.ElementAt(parent.valueStart, parent.valueStart + 1, true, next)) return false;
  } else {
    if (!Owns(cursor.document) || cursor.parentStart != parent.valueStart || cursor.valueEnd >= parent.valueEnd)
      return false;
    if (!w.ElementAt(parent.valueStart, cursor.valueEnd + 1, false, next)) return false;
  }
  if (next.valueEnd >= parent.valueEnd) return false;
  next.document = identity_;
  cursor = next;
  return true;
}

// Offsets are checked against the current text, so a node with the right stamp but bad bounds
// gives None. For "ab" at positions 5 to 8, the unescaped part is positions 6 and 7.
JsonKind JsonDocument::ValueText(const JsonNode& node, std::wstring& out) const {
  out.clear();
  if (!Owns(node.document) || node.kind == JsonKind::None || node.valueEnd >= text_.size() ||
      node.valueStart > node.valueEnd)
    return JsonKind::None;
  std::wstring_view t(text_);
  if (node.kind == JsonKind::String) {
    if (node.valueEnd == node.valueStart) return JsonKind::None;
    out = UnescapeJsonString(t.substr(node.valueStart + 1, node.valueEnd - node.valueStart - 1));
  } else {
    out = std::wstring(t.substr(node.valueStart, node.valueEnd - node.valueStart + 1));
  }
  return node.kind;
}

JsonKind JsonDocument::ValueText(const MemberCursor& cursor, std::wstring& out) const {
  return ValueText(NodeOf(cursor), out);
}

JsonKind JsonDocument::ValueText(const ElementCursor& cursor, std::wstring& out) const {
  return ValueText(NodeOf(cursor), out);
}

JsonNode JsonDocument::NodeOf(const MemberCursor& cursor) const {
  JsonNode node;
  node.document = cursor.document;
  node.kind = cursor.kind;
  node.keyStart = cursor.keyStart;
  node.valueStart = cursor.valueStart;
  node.valueEnd = cursor.valueEnd;
  node.parentStart = cursor.parentStart;
  node.isMember = true;
  return node;
}

// An element node keeps keyStart at 0 and isMember false, and DeleteElement uses isMember to tell
// it from a member.
JsonNode JsonDocument::NodeOf(const ElementCursor& cursor) const {
  JsonNode node;
  node.document = cursor.document;
  node.kind = cursor.kind;
  node.valueStart = cursor.valueStart;
  node.valueEnd = cursor.valueEnd;
  node.parentStart = cursor.parentStart;
  return node;
}

bool JsonDocument::DeleteMember(const JsonNode& node) { return node.isMember && Cut(node, true); }

bool JsonDocument::DeleteElement(const JsonNode& node) {
  return !node.isMember && !node.isRoot && Cut(node, false);
}

// FindNode gives the root for an empty path and a member node otherwise. So the empty path is
// refused and every other path goes to DeleteMember.
bool JsonDocument::DeletePath(std::wstring_view path) {
  JsonNode node;
  if (path.empty() || !FindNode(path, node)) return false;
  return DeleteMember(node);
}

// The node is first found again by walking its parent from the start: that
// proves it is a member or element of a well-formed run of siblings and
// gives the end of the previous sibling, so the comma to cut is found by a
// forward walk that knows about comments, never by guessing backwards.
bool JsonDocument::Cut(const JsonNode& node, bool member) {
  if (!Owns(node.document) || node.parentStart >= text_.size()) return false;
  Walker w(text_);
  JsonNode parent;
  parent.document = identity_;
  parent.valueStart = node.parentStart;
  JsonKind parentKind;
  // The parent's end is walked again rather than taken from the node. Its kind must match the
  // sibling walk that follows.
  if (!w.ValueEnd(node.parentStart, parent.valueEnd, parentKind)) return false;
  parent.kind = parentKind;
  if (parentKind != (member ? JsonKind::Object : JsonKind::Array)) return false;

  bool found = false;
  bool hasPrevious = false;
  size_t previousEnd = 0;
  size_t start = member ? node.keyStart : node.valueStart;
  if (member) {
    MemberCursor c;
    while (NextMember(c, &parent)) {
      // A member is matched by the position of its key and must then have the same value bounds.
      // Otherwise the node does not describe this text.
      if (c.keyStart == node.keyStart) {
        found = c.valueStart == node.valueStart && c.valueEnd == node.valueEnd;
        break;
      }
      hasPrevious = true;
      previousEnd = c.valueEnd;
    }
  } else {
    ElementCursor c;
    while (NextElement(c, parent)) {
      if (c.valueStart == node.valueStart) {
        found = c.valueEnd == node.valueEnd;
        break;
      }
      hasPrevious = true;
      previousEnd = c.valueEnd;
    }
  }
  if (!found) return false;

  // Deleting "b" from {"a":1, "b":2} cuts from the comma after 1 through the 2, giving {"a":1}.
  // Deleting "a" has no previous member, so the cut runs from its key through the comma after it,
  // and the space that follows is trimmed, giving {"b":2}. A lone member is cut only when the
  // closer follows it.
  size_t cutStart = start;
  size_t cutEnd = node.valueEnd;  // inclusive
  size_t after = node.valueEnd + 1;
  // Something must follow the value; text that ends right there fails.
  if (!w.SkipBlank(after) || after >= text_.size()) return false;
  if (hasPrevious) {
    size_t comma = previousEnd + 1;
    if (!w.SkipBlank(comma) || comma >= text_.size() || text_[comma] != L',') return false;
    cutStart = comma;
  } else if (text_[after] == L',') {
    cutEnd = after;
  } else if (text_[after] != (member ? L'}' : L']')) {
    return false;
  }
  // Only spaces after the cut are removed; tabs, newlines and comments stay.
  size_t tail = cutEnd + 1;
  while (tail < text_.size() && text_[tail] == L' ') ++tail;
  text_.erase(cutStart, tail - cutStart);
  // Renewing makes every earlier node and cursor stale, including the node just deleted.
  Renew();
  return true;
}

}  // namespace tavrin
