#include "doc/xml_document.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <climits>
#include <cstring>
#include <random>
#include <thread>

#include "text/files.h"
#include "text/gbk.h"

namespace kestrune {
namespace {

constexpr std::string_view kDeclaration = "<?xml version=\"1.0\" encoding=\"gb2312\"?>";
constexpr std::string_view kCdataStart = "<![CDATA[";
constexpr std::string_view kCdataEnd = "]]>";

bool IsBlankByte(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

bool IsBlank(std::string_view text) { return std::all_of(text.begin(), text.end(), IsBlankByte); }

char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Byte position of needle in haystack, ASCII letters compared without case; npos when absent.
std::size_t FindIgnoringCase(std::string_view haystack, std::string_view needle) {
  if (needle.size() > haystack.size()) return std::string_view::npos;
  for (std::size_t i = 0; i + needle.size() <= haystack.size(); ++i) {
    std::size_t k = 0;
    while (k < needle.size() && LowerAscii(haystack[i + k]) == LowerAscii(needle[k])) ++k;
    if (k == needle.size()) return i;
  }
  return std::string_view::npos;
}

// The number a step or placeholder carries: leading decimal digits after optional blanks and a
// sign; 0 without digits. Clamped to the 32-bit range so a long digit run cannot overflow.
int64_t LeadingNumber(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && IsBlankByte(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  int64_t value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value * 10 + (text[i] - '0');
    if (value > INT32_MAX) value = int64_t{INT32_MAX} + 1;
  }
  return negative ? -value : value;
}

// Blanks directly before and after every "=" go, inside quoted values too. Each of the eight
// replacements is one pass; repeating a pair replacement until the pair is gone removes the
// whole run of that byte next to the "=".
std::string NormaliseEquals(std::string_view tag) {
  std::string text(tag);
  static constexpr char kBlanks[] = {' ', '\t', '\r', '\n'};
  for (char blank : kBlanks) {  // runs before "="
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
      if (c == '=') {
        while (!out.empty() && out.back() == blank) out.pop_back();
      }
      out.push_back(c);
    }
    text.swap(out);
  }
  for (char blank : kBlanks) {  // runs after "="
    std::string out;
    out.reserve(text.size());
    bool afterEquals = false;
    for (char c : text) {
      if (afterEquals && c == blank) continue;
      afterEquals = c == '=';
      out.push_back(c);
    }
    text.swap(out);
  }
  return text;
}

// Pieces of text split at spaces outside double quotes; a trailing "/" becomes its own piece.
std::vector<std::string_view> SplitTagPieces(std::string_view text) {
  std::vector<std::string_view> pieces;
  bool inQuotes = false;
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '"') {
      inQuotes = !inQuotes;
    } else if (text[i] == ' ' && !inQuotes) {
      pieces.push_back(text.substr(start, i - start));
      start = i + 1;
    }
  }
  std::string_view last = text.substr(start);
  bool slash = !text.empty() && text.back() == '/';
  if (slash && !last.empty()) last.remove_suffix(1);
  pieces.push_back(last);
  if (slash) pieces.push_back("/");
  return pieces;
}

std::string WithoutQuotes(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text)
    if (c != '"') out.push_back(c);
  return out;
}

// name="value" pairs of a tag-like text, blanks around "=" removed first. A piece without "="
// gives a pair with that name and hasEquals false.
struct TextPair {
  XmlAttribute attribute;
  bool hasEquals = false;
};
std::vector<TextPair> ReadPairs(std::string_view text) {
  std::vector<TextPair> pairs;
  std::string normalised = NormaliseEquals(text);
  for (std::string_view piece : SplitTagPieces(normalised)) {
    if (IsBlank(piece) || piece == "/") continue;
    TextPair pair;
    std::size_t eq = piece.find('=');
    pair.hasEquals = eq != std::string_view::npos;
    pair.attribute.name = std::string(piece.substr(0, eq));
    if (pair.hasEquals) pair.attribute.value = WithoutQuotes(piece.substr(eq + 1));
    pairs.push_back(std::move(pair));
  }
  return pairs;
}

// Tokens one by one: the text between "<" bytes (or only those outside double quotes).
class TokenCutter {
 public:
  TokenCutter(std::string_view bytes, bool quoteAware)
      : p_(bytes.data()), end_(bytes.data() + bytes.size()), quoteAware_(quoteAware) {}
  bool Next(std::string_view& token) {
    if (done_) return false;
    const char* lt = nullptr;
    if (!quoteAware_) {
      lt = static_cast<const char*>(std::memchr(p_, '<', end_ - p_));
    } else {
      for (const char* q = p_; q < end_; ++q) {
        if (*q == '"') {
          inQuotes_ = !inQuotes_;
        } else if (*q == '<' && !inQuotes_) {
          lt = q;
          break;
        }
      }
    }
    if (lt == nullptr) {
      token = std::string_view(p_, end_ - p_);
      done_ = true;
    } else {
      token = std::string_view(p_, lt - p_);
      p_ = lt + 1;
    }
    return true;
  }

 private:
  const char* p_;
  const char* end_;
  bool quoteAware_;
  bool inQuotes_ = false;
  bool done_ = false;
};

// Position of needle in haystack at or after from; npos when absent. Scans with memchr for a
// byte of the needle that is rare in markup ("!", "]", "@"), not for a "<" that starts every tag.
std::size_t Find(std::string_view haystack, std::string_view needle, std::size_t from) {
  if (needle.empty()) return from <= haystack.size() ? from : std::string_view::npos;
  if (from > haystack.size() || needle.size() > haystack.size() - from)
    return std::string_view::npos;
  std::size_t anchor = 0;
  for (std::size_t i = 0; i < needle.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(needle[i]);
    if (!std::isalnum(c) && std::strchr("<>/ \"=", c) == nullptr) {
      anchor = i;
      break;
    }
  }
  const char* const data = haystack.data();
  const char* const last = data + haystack.size() - needle.size();  // last possible start
  const char* p = data + from + anchor;
  const char* const end = last + anchor + 1;
  while (p < end) {
    const void* hit = std::memchr(p, needle[anchor], end - p);
    if (hit == nullptr) break;
    const char* start = static_cast<const char*>(hit) - anchor;
    if (std::memcmp(start, needle.data(), needle.size()) == 0) return start - data;
    p = static_cast<const char*>(hit) + 1;
  }
  return std::string_view::npos;
}

// Whether CloseTagName(token) equals name, without building the name.
bool CloseTagNameIs(std::string_view token, std::string_view name) {
  std::size_t k = 0;
  for (char c : UpToNul(token)) {
    if (IsBlankByte(c) || c == '/' || c == '>') continue;
    if (k == name.size() || name[k] != c) return false;
    ++k;
  }
  return k == name.size();
}

// Position of the last ">" in token; npos when there is none.
std::size_t LastGreaterThan(std::string_view token) { return token.rfind('>'); }

// True when a blank sits next to some "=" (the only case in which normalising changes a tag).
bool NeedsNormalising(std::string_view tag) {
  for (std::size_t i = tag.find('='); i != std::string_view::npos; i = tag.find('=', i + 1)) {
    if (i > 0 && IsBlankByte(tag[i - 1])) return true;
    if (i + 1 < tag.size() && IsBlankByte(tag[i + 1])) return true;
  }
  return false;
}

// Whether the declared encoding asks for a UTF-8 to GBK conversion: the name between
// "encoding" (any case) and the next "?>", with "=" and double quotes removed, trimmed and
// lower-cased. "utf-8" converts, "gb2312" never does, anything else only when forced.
bool DeclaresConversion(std::string_view text, bool force) {
  std::string declared;
  std::size_t at = FindIgnoringCase(text, "encoding");
  if (at != std::string_view::npos) {
    std::size_t s = at + 8;
    std::size_t e = text.find("?>", s);
    if (e != std::string_view::npos) {
      for (char c : text.substr(s, e - s))
        if (c != '=' && c != '"') declared.push_back(LowerAscii(c));
      std::size_t b = 0;
      while (b < declared.size() && IsBlankByte(declared[b])) ++b;
      std::size_t n = declared.size();
      while (n > b && IsBlankByte(declared[n - 1])) --n;
      declared = declared.substr(b, n - b);
    }
  }
  return declared != "gb2312" && (declared == "utf-8" || force);
}

std::mt19937& MarkerGenerator() {
  // Per thread, seeded from the clock: a marker only has to be unique within one input.
  thread_local std::mt19937 generator(static_cast<std::mt19937::result_type>(
      std::chrono::steady_clock::now().time_since_epoch().count() ^
      std::hash<std::thread::id>()(std::this_thread::get_id())));
  return generator;
}

}  // namespace

// ---- writer

std::string XmlTree::ToText() const {
  std::string out;
  WriteNode(0, out);
  return out;
}

void XmlTree::WriteNode(int32_t index, std::string& out) const {
  if (index == 0) {
    const XmlNode* root = Live(0);
    if (root == nullptr || root->name.empty()) return;
    out.assign(kDeclaration);
    index = root_;
  }
  const XmlNode* first = Live(index);
  if (first == nullptr) return;
  // Iterative, so a deeply nested document cannot exhaust the stack.
  struct Frame {
    const XmlNode* node;
    std::size_t nextChild;
  };
  std::vector<Frame> stack;
  auto open = [&](const XmlNode* node) {
    out += '<';
    out += node->name;
    for (const XmlAttribute& attribute : node->attributes) {
      out += ' ';
      out += attribute.name;
      out += "=\"";
      out += attribute.value;
      out += '"';
    }
    out += '>';
    if (node->text.find('<') == std::string::npos) {
      out += node->text;
    } else {
      out += kCdataStart;
      out += node->text;
      out += kCdataEnd;
    }
    stack.push_back({node, 0});
  };
  open(first);
  while (!stack.empty()) {
    Frame& top = stack.back();
    if (top.nextChild < top.node->children.size()) {
      const XmlNode* child = Live(top.node->children[top.nextChild++]);
      if (child != nullptr) open(child);
      continue;
    }
    out += "</";
    out += top.node->name;
    out += '>';
    stack.pop_back();
  }
}

// ---- loading

bool XmlTree::Load(std::string_view bytes, bool forceUtf8, bool quoteAware) {
  Clear();
  // Copies are made only where a step changes the text. Bytes after a NUL stay unless the
  // text is converted; every name, value and text taken from them ends at its first NUL.
  std::string_view input = bytes;
  std::string converted;
  if (DeclaresConversion(UpToNul(input), forceUtf8)) {
    converted = Utf8ToGbk(UpToNul(input));
    input = converted;
  }
  std::string extracted;
  int sections = ExtractCdataInto(input, extracted);
  if (sections < 0) {
    Clear();
    return false;
  }
  if (sections > 0) input = extracted;
  return Parse(input, quoteAware);
}

void XmlTree::Clear() {
  nodes_.clear();
  cdata_.clear();
  marker_.clear();
  root_ = 0;
  free_.clear();
  released_.clear();
}

bool XmlTree::ConvertEncoding(std::string& bytes, bool force) {
  std::string_view text = UpToNul(bytes);
  if (!DeclaresConversion(text, force)) return false;
  bytes = Utf8ToGbk(text);
  return true;
}

int XmlTree::ExtractCdata(std::string& bytes) {
  std::string out;
  int sections = ExtractCdataInto(bytes, out);
  if (sections > 0) bytes.swap(out);
  return sections;
}

int XmlTree::ExtractCdataInto(std::string_view bytes, std::string& out) {
  marker_ = MakeMarker(bytes);
  std::size_t a = Find(bytes, kCdataStart, 0);
  if (a == std::string_view::npos) return 0;
  // Built in one pass: copying the rest of the input per section would make loading quadratic.
  out.clear();
  out.reserve(bytes.size());
  std::size_t copied = 0;
  int n = 1;
  while (a != std::string_view::npos) {
    std::size_t contentStart = a + kCdataStart.size();
    std::size_t e = Find(bytes, kCdataEnd, contentStart);
    if (e == std::string_view::npos) return -1;  // an unterminated section has no sound end
    cdata_.emplace_back(bytes.substr(contentStart, e - contentStart));
    out.append(bytes.substr(copied, a - copied));
    out += marker_;
    out += ',';
    out += std::to_string(n);
    out += '.';
    copied = e + kCdataEnd.size();
    a = Find(bytes, kCdataStart, copied);
    ++n;
  }
  out.append(bytes.substr(copied));
  return n - 1;
}

std::string XmlTree::MakeMarker(std::string_view bytes, int letters) {
  std::mt19937& generator = MarkerGenerator();
  std::uniform_int_distribution<int> letter(0, 25);
  // A candidate longer than the input cannot occur in it, so growing the length always ends.
  for (int length = std::max(letters, 1);; ++length) {
    for (int attempt = 0; attempt < 100; ++attempt) {
      std::string candidate = "@";
      for (int i = 0; i < length; ++i)
        candidate.push_back(static_cast<char>('A' + letter(generator)));
      if (Find(bytes, candidate, 0) == std::string_view::npos) return candidate;
    }
  }
}

std::vector<std::string> XmlTree::SplitOutsideQuotes(std::string_view bytes, char separator) {
  std::vector<std::string> pieces;
  bool inQuotes = false;
  std::size_t start = 0;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '"') {
      inQuotes = !inQuotes;
    } else if (bytes[i] == separator && !inQuotes) {
      pieces.emplace_back(bytes.substr(start, i - start));
      start = i + 1;
    }
  }
  pieces.emplace_back(bytes.substr(start));
  return pieces;
}

bool XmlTree::Parse(std::string_view bytes, bool quoteAware) {
  nodes_.clear();
  free_.clear();
  released_.clear();
  root_ = 0;
  auto fail = [this] {
    Clear();
    return false;
  };
  // Open elements. The bottom entry is the sentinel that collects the top-level elements; no
  // end tag can match it. Children of all open elements share one list, each element owning
  // the part from its start mark, so a finished element gets its list in one exact allocation.
  std::vector<XmlNode> stack(1);
  std::vector<std::size_t> childMark(1, 0);
  std::vector<int32_t> openChildren;
  int32_t last = 0;
  TokenCutter tokens(bytes, quoteAware);
  std::string_view token;
  while (tokens.Next(token)) {
    if (IsBlank(token)) continue;
    if (token[0] == '?' || token[0] == '!') continue;
    std::size_t lastGt = LastGreaterThan(token);
    if (lastGt == std::string_view::npos) return fail();
    bool endTag = token[0] == '/';
    bool selfClosing = lastGt > 0 && token[lastGt - 1] == '/';
    if (endTag && selfClosing) return fail();
    if (endTag) {
      if (stack.size() < 2 || !CloseTagNameIs(token, stack.back().name)) return fail();
      ++last;
      XmlNode& node = nodes_.emplace_back(std::move(stack.back()));
      stack.pop_back();
      node.index = last;
      node.children.assign(openChildren.begin() + childMark.back(), openChildren.end());
      openChildren.resize(childMark.back());
      childMark.pop_back();
      openChildren.push_back(last);
      for (int32_t child : node.children) nodes_[child - 1].parent = last;
      if (IsBlank(node.text)) node.text.clear();
    } else if (selfClosing) {
      XmlNode& node = nodes_.emplace_back();
      if (!ParseTag(token, lastGt, false, node)) return fail();
      ++last;
      openChildren.push_back(last);
      node.index = last;
    } else {
      if (!ParseTag(token, lastGt, true, stack.emplace_back())) return fail();
      childMark.push_back(openChildren.size());
    }
  }
  // Elements still open are dropped; the element completed last is the root.
  root_ = last;
  released_.assign(nodes_.size(), false);
  return true;
}

bool XmlTree::ParseTag(std::string_view token, std::size_t lastGt, bool withText,
                       XmlNode& record) const {
  record = XmlNode();
  XmlNode& parsed = record;
  std::string_view tag = token.substr(0, std::min(lastGt, token.size()));
  bool bare = tag.empty() || tag.back() != '/';
  for (std::size_t i = 0; bare && i < tag.size(); ++i)
    bare = tag[i] != ' ' && tag[i] != '"' && tag[i] != '=';
  if (bare) {
    parsed.name = std::string(UpToNul(tag));  // a bare name: the common case
  } else {
    std::string normalised;
    if (NeedsNormalising(tag)) {
      normalised = NormaliseEquals(tag);
      tag = normalised;
    }
    std::vector<std::string_view> pieces = SplitTagPieces(tag);
    parsed.name = std::string(UpToNul(pieces[0]));
    for (std::size_t i = 1; i < pieces.size(); ++i) {
      std::string_view piece = pieces[i];
      if (IsBlank(piece) || piece == "/") continue;
      std::size_t eq = piece.find('=');
      if (eq == std::string_view::npos) return false;
      parsed.attributes.push_back({std::string(UpToNul(piece.substr(0, eq))),
                                   WithoutQuotes(UpToNul(piece.substr(eq + 1)))});
    }
  }
  if (withText && lastGt < token.size()) {
    parsed.text = RestoreCdata(token.substr(lastGt + 1));
    std::size_t nul = parsed.text.find('\0');
    if (nul != std::string::npos) parsed.text.resize(nul);
  }
  return true;
}

std::string XmlTree::CloseTagName(std::string_view token) {
  std::string name;
  for (char c : UpToNul(token))
    if (!IsBlankByte(c) && c != '/' && c != '>') name.push_back(c);
  return name;
}

std::string XmlTree::RestoreCdata(std::string_view bytes) const {
  if (marker_.empty()) return std::string(bytes);
  std::size_t at = Find(bytes, marker_, 0);
  if (at == std::string_view::npos) return std::string(bytes);
  std::size_t comma = bytes.find(',', at + marker_.size());
  if (comma == std::string_view::npos) return std::string(bytes);
  std::size_t dot = bytes.find('.', comma + 1);
  if (dot == std::string_view::npos) return std::string(bytes);
  int64_t n = LeadingNumber(bytes.substr(comma + 1, dot - comma - 1));
  if (n < 1 || n > static_cast<int64_t>(cdata_.size())) return std::string(bytes);
  return cdata_[n - 1];
}

// ---- nodes

const XmlNode* XmlTree::Live(int32_t index) const {
  if (index == 0) index = root_;
  if (CheckIndex(index) < 0) return nullptr;
  return &nodes_[index - 1];
}

XmlNode* XmlTree::LiveMutable(int32_t index) {
  return const_cast<XmlNode*>(static_cast<const XmlTree*>(this)->Live(index));
}

int XmlTree::CheckIndex(int32_t index) const {
  if (index <= 0 || index > NodeCount()) return -1;
  if (released_[index - 1]) return -1;
  return index == root_ ? 0 : 1;
}

bool XmlTree::GetNode(int32_t index, XmlNode& node) const {
  const XmlNode* found = Live(index);
  if (found == nullptr) return false;
  node = *found;
  return true;
}

void XmlTree::RemoveNode(int32_t index) {
  if (CheckIndex(index) != 1) return;
  if (XmlNode* parent = LiveMutable(nodes_[index - 1].parent)) {
    auto& siblings = parent->children;
    auto at = std::find(siblings.begin(), siblings.end(), index);
    if (at != siblings.end()) siblings.erase(at);
  }
  ReleaseSubtree(index);
}

void XmlTree::ReleaseSubtree(int32_t index) {
  // Depth first without recursion: a parent's index comes before its descendants'.
  std::vector<int32_t> pending{index};
  while (!pending.empty()) {
    int32_t i = pending.back();
    pending.pop_back();
    if (i <= 0 || i > NodeCount() || released_[i - 1]) continue;
    free_.push_back(i);
    released_[i - 1] = true;
    const auto& children = nodes_[i - 1].children;
    for (auto child = children.rbegin(); child != children.rend(); ++child)
      pending.push_back(*child);
  }
}

bool XmlTree::UpdateNode(int32_t index, const std::optional<std::string>& name,
                         const std::optional<std::string>& text,
                         const std::optional<std::vector<XmlAttribute>>& attributes,
                         std::optional<int> moveBy) {
  XmlNode* node = LiveMutable(index);
  if (node == nullptr) return false;
  if (name) node->name = std::string(UpToNul(*name));
  if (text) node->text = std::string(UpToNul(*text));
  if (attributes) node->attributes = *attributes;
  if (moveBy) {
    if (XmlNode* parent = LiveMutable(node->parent)) {
      auto& siblings = parent->children;
      auto at = std::find(siblings.begin(), siblings.end(), node->index);
      if (at != siblings.end()) {
        int64_t target = (at - siblings.begin()) + int64_t{*moveBy};
        if (target >= 0 && target < static_cast<int64_t>(siblings.size()))
          std::swap(*at, siblings[target]);
      }
    }
  }
  return true;
}

int32_t XmlTree::AddNode(std::optional<int32_t> parent) {
  if (!parent) {
    Clear();
    XmlNode node;
    node.index = 1;
    nodes_.push_back(node);
    released_.push_back(false);
    root_ = 1;
    return 1;
  }
  int32_t parentIndex = *parent == 0 ? root_ : *parent;
  if (CheckIndex(parentIndex) < 0) return -1;
  int32_t index;
  if (free_.empty()) {
    if (NodeCount() == INT32_MAX) return -1;
    index = NodeCount() + 1;
    nodes_.emplace_back();
    released_.push_back(false);
  } else {
    index = free_.front();
    free_.pop_front();
    released_[index - 1] = false;
    nodes_[index - 1] = XmlNode();
  }
  nodes_[index - 1].index = index;
  nodes_[index - 1].parent = parentIndex;
  nodes_[parentIndex - 1].children.push_back(index);
  return index;
}

// ---- paths

int32_t XmlTree::ResolveStep(int32_t current, std::string_view step) const {
  const XmlNode* node = nullptr;
  if (current >= 0) {
    node = Live(current);
    if (node == nullptr) return -1;
  }
  if (step.empty()) return -1;
  if (step[0] == '@') {
    if (step.size() > 1 && step[1] == '#') {
      int64_t n = LeadingNumber(step.substr(2));
      if (n == 0) return step == "@#0" ? 0 : -1;
      if (n >= 1 && n <= INT32_MAX && CheckIndex(static_cast<int32_t>(n)) >= 0)
        return static_cast<int32_t>(n);
      return -1;
    }
    if (step == "@") return -1;
    int64_t n = LeadingNumber(step.substr(1));
    if (node == nullptr) return n == 1 ? 0 : -1;
    if (n < 1 || n > static_cast<int64_t>(node->children.size())) return -1;
    return node->children[n - 1];
  }
  if (node == nullptr) {
    if (root_ == 0) return -1;
    const XmlNode* root = Live(0);
    return (root != nullptr && root->name == step) ? 0 : -1;
  }
  for (int32_t child : node->children) {
    const XmlNode* candidate = Live(child);
    if (candidate != nullptr && candidate->name == step) return child;
  }
  return -1;
}

int32_t XmlTree::ResolvePath(std::string_view path) const {
  if (!path.empty() && path.back() == '/') path.remove_suffix(1);
  if (path.empty()) return -1;
  int32_t current = -1;
  std::size_t start = 0;
  while (true) {
    std::size_t slash = path.find('/', start);
    std::string_view step =
        path.substr(start, slash == std::string_view::npos ? slash : slash - start);
    current = ResolveStep(current, step);
    if (current < 0) return -1;
    if (current == 0) current = root_;
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  return current >= 1 ? current : -1;
}

bool XmlTree::GetNodeByPath(std::string_view path, XmlNode& node) const {
  node.attributes.clear();
  node.children.clear();
  int32_t index = ResolvePath(path);
  if (index < 1) return false;
  return GetNode(index, node);
}

std::string XmlTree::PathOf(int32_t index) const {
  if (index == 0 || (index == root_ && root_ != 0)) return "@1";
  if (CheckIndex(index) < 0) return "";
  std::vector<std::size_t> positions;
  int32_t current = index;
  // Bounded by the table size, so even a damaged tree cannot loop.
  for (int32_t guard = 0; current != root_; ++guard) {
    if (guard > NodeCount()) return "";
    int32_t parentIndex = nodes_[current - 1].parent;
    const XmlNode* parent = parentIndex == 0 ? nullptr : Live(parentIndex);
    if (parent == nullptr) return "";  // not below the root
    auto at = std::find(parent->children.begin(), parent->children.end(), current);
    if (at == parent->children.end()) return "";
    positions.push_back(static_cast<std::size_t>(at - parent->children.begin()) + 1);
    current = parentIndex;
  }
  std::string path = "@1";
  for (auto p = positions.rbegin(); p != positions.rend(); ++p) path += "/@" + std::to_string(*p);
  return path;
}

std::string XmlTree::NameOf(int32_t index) const {
  const XmlNode* node = Live(index);
  return node == nullptr ? std::string() : node->name;
}

void XmlTree::EditAttributeText(std::vector<XmlAttribute>& attributes, char operation,
                                std::string& text) {
  if (operation == '>') {
    text.clear();
    for (const XmlAttribute& attribute : attributes)
      text += " " + attribute.name + "=\"" + attribute.value + "\"";
    return;
  }
  std::vector<TextPair> pairs = ReadPairs(text);
  switch (operation) {
    case '+':
      for (const TextPair& pair : pairs)
        if (pair.hasEquals) attributes.push_back(pair.attribute);
      break;
    case '-':
      for (const TextPair& pair : pairs)
        std::erase_if(attributes,
                      [&](const XmlAttribute& a) { return a.name == pair.attribute.name; });
      break;
    case '%':
      for (const TextPair& pair : pairs)
        for (XmlAttribute& a : attributes)
          if (pair.hasEquals && a.name == pair.attribute.name) a.value = pair.attribute.value;
      break;
    case '<':
      attributes.clear();
      for (const TextPair& pair : pairs)
        if (pair.hasEquals) attributes.push_back(pair.attribute);
      break;
    default:
      break;
  }
}

// ---- document

bool XmlDocument::CreateRoot(std::string_view name) {
  name = UpToNul(name);
  if (name.empty()) return false;
  char first = name[0];
  if (first == '@' || first == '<' || IsBlankByte(first)) return false;
  tree_.AddNode();
  tree_.UpdateNode(1, std::string(name));
  return true;
}

bool XmlDocument::LoadText(std::string_view bytes, bool forceUtf8, bool quoteAware) {
  return tree_.Load(bytes, forceUtf8, quoteAware);
}

bool XmlDocument::SaveFile(std::string_view filePath) const {
  return WriteFileBytes(filePath, ToText());
}

void XmlDocument::Clear() { tree_.Clear(); }

bool XmlDocument::QueryRootName(std::string& name) const {
  if (tree_.Root() == 0) return false;
  name = tree_.NameOf(0);
  return true;
}

bool XmlDocument::QueryChildCount(std::string_view path, int& count) const {
  bool found = false;
  count = ChildCount(path, found);
  return found;
}

bool XmlDocument::GetChildNames(std::string_view path, std::vector<std::string>& names) const {
  names.clear();
  int32_t index = tree_.ResolvePath(path);
  if (index < 1) return false;
  for (int32_t child : tree_.Nodes()[index - 1].children) names.push_back(tree_.NameOf(child));
  return true;
}

std::string XmlDocument::GetText(std::string_view path) const {
  int32_t index = tree_.ResolvePath(path);
  return index < 1 ? std::string() : tree_.Nodes()[index - 1].text;
}

bool XmlDocument::GetAttributeNames(std::string_view path, std::vector<std::string>& names) const {
  names.clear();
  int32_t index = tree_.ResolvePath(path);
  if (index < 1) return false;
  for (const XmlAttribute& attribute : tree_.Nodes()[index - 1].attributes)
    names.push_back(attribute.name);
  return true;
}

bool XmlDocument::GetAttribute(std::string_view path, std::string_view name,
                               std::string& value) const {
  int32_t index = tree_.ResolvePath(path);
  if (index < 1) return false;
  for (const XmlAttribute& attribute : tree_.Nodes()[index - 1].attributes) {
    if (attribute.name == name) {
      value = attribute.value;
      return true;
    }
  }
  return false;
}

// Edits on a path that does not resolve change nothing (the system never relies on them).
bool XmlDocument::AddChild(std::string_view path, std::string_view name, std::string_view text) {
  int32_t index = tree_.ResolvePath(path);
  if (index < 1) return false;
  int32_t child = tree_.AddNode(index);
  if (child < 0) return false;
  tree_.UpdateNode(child, std::string(name), std::string(text));
  return true;
}

bool XmlDocument::AddAttribute(std::string_view path, std::string_view name,
                               std::string_view value) {
  int32_t index = tree_.ResolvePath(path);
  if (index < 1) return false;
  std::vector<XmlAttribute> attributes = tree_.Nodes()[index - 1].attributes;
  attributes.push_back({std::string(UpToNul(name)), std::string(UpToNul(value))});
  tree_.UpdateNode(index, std::nullopt, std::nullopt, attributes);
  return true;
}

bool XmlDocument::RemoveNode(std::string_view path) {
  int32_t index = tree_.ResolvePath(path);
  if (index < 1) return false;
  tree_.RemoveNode(index);
  return true;
}

bool XmlDocument::RemoveAttribute(std::string_view path, std::string_view name) {
  int32_t index = tree_.ResolvePath(path);
  if (index < 1) return false;
  std::vector<XmlAttribute> attributes = tree_.Nodes()[index - 1].attributes;
  auto at = std::find_if(attributes.begin(), attributes.end(),
                         [&](const XmlAttribute& a) { return a.name == name; });
  if (at == attributes.end()) return false;
  attributes.erase(at);
  tree_.UpdateNode(index, std::nullopt, std::nullopt, attributes);
  return true;
}

bool XmlDocument::SetName(std::string_view path, std::string_view name) {
  int32_t index = tree_.ResolvePath(path);
  return index >= 1 && tree_.UpdateNode(index, std::string(name));
}

bool XmlDocument::SetText(std::string_view path, std::string_view text) {
  int32_t index = tree_.ResolvePath(path);
  return index >= 1 && tree_.UpdateNode(index, std::nullopt, std::string(text));
}

bool XmlDocument::RenameAttribute(std::string_view path, std::string_view name,
                                  std::string_view newName) {
  int32_t index = tree_.ResolvePath(path);
  if (index < 1) return false;
  std::vector<XmlAttribute> attributes = tree_.Nodes()[index - 1].attributes;
  for (XmlAttribute& attribute : attributes) {
    if (attribute.name == name) {
      attribute.name = std::string(UpToNul(newName));
      return tree_.UpdateNode(index, std::nullopt, std::nullopt, attributes);
    }
  }
  return false;
}

bool XmlDocument::SetAttribute(std::string_view path, std::string_view name,
                               std::string_view value) {
  int32_t index = tree_.ResolvePath(path);
  if (index < 1) return false;
  std::vector<XmlAttribute> attributes = tree_.Nodes()[index - 1].attributes;
  for (XmlAttribute& attribute : attributes) {
    if (attribute.name == name) {
      attribute.value = std::string(UpToNul(value));
      return tree_.UpdateNode(index, std::nullopt, std::nullopt, attributes);
    }
  }
  return false;
}

std::string XmlDocument::RootName(bool& found) const {
  found = tree_.Root() != 0;
  return tree_.NameOf(0);
}

std::string XmlDocument::RootName() const { return tree_.NameOf(0); }

int XmlDocument::ChildCount(std::string_view path, bool& found) const {
  int32_t index = tree_.ResolvePath(path);
  found = index >= 1;
  return found ? static_cast<int>(tree_.Nodes()[index - 1].children.size()) : 0;
}

int XmlDocument::ChildCount(std::string_view path) const {
  bool found = false;
  return ChildCount(path, found);
}

int XmlDocument::AttributeCount(std::string_view path, bool& found) const {
  int32_t index = tree_.ResolvePath(path);
  found = index >= 1;
  return found ? static_cast<int>(tree_.Nodes()[index - 1].attributes.size()) : 0;
}

int XmlDocument::AttributeCount(std::string_view path) const {
  bool found = false;
  return AttributeCount(path, found);
}

}  // namespace kestrune
