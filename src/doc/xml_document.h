// The program's own small XML reader and writer.
//
// Not a conforming XML processor: the input is cut at every "<" byte, each piece is one tag
// followed by its character data, character data is kept byte for byte (entity references stay
// undecoded), CDATA sections are lifted out before cutting, and UTF-8 input is converted to GBK
// when its declaration asks for it. Callers name elements by paths ("item_get_response/item/title",
// "@1/msg", "@#3") and every query resolves its path afresh; a path that does not resolve yields
// "", 0 or false, never an error. Texts are GBK byte strings. One thread at a time, no lock.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrune {

struct XmlAttribute {
  std::string name;
  std::string value;
};

struct XmlNode {
  std::string name;  // as written in the start tag
  std::string text;  // data after the start tag up to the next "<"; "" when blank
  std::vector<XmlAttribute> attributes;
  std::vector<int32_t> children;  // node indices, document order
  int32_t parent = 0;             // 0 for a top-level element
  int32_t index = 0;              // own node index (1-based slot in the node table)
};

// The node store behind a document. Node indices are 1-based slots of the node table, given in
// the order elements are completed, so the document element normally has the highest index.
class XmlTree {
 public:
  XmlTree() = default;

  // Writer: declaration plus the root's subtree, no line breaks, nothing escaped; a text
  // holding "<" goes out as a CDATA section. "" for an empty document.
  std::string ToText() const;
  // Index 0: replaces out by the declaration and writes the root (leaves out alone when the
  // document is empty). Other indices: appends that node's subtree to out.
  void WriteNode(int32_t index, std::string& out) const;

  // Replaces the tree by the one parsed from bytes. False (tree empty) for malformed input.
  bool Load(std::string_view bytes, bool forceUtf8 = false, bool quoteAware = false);
  void Clear();

  // -1 for no live node (<= 0, beyond the table, released), 0 for the root, 1 for other nodes.
  int CheckIndex(int32_t index) const;
  // Deep copy of a live node; index 0 stands for the root. False (node untouched) otherwise.
  bool GetNode(int32_t index, XmlNode& node) const;
  // Removes a live non-root node from its parent and releases its subtree.
  void RemoveNode(int32_t index);
  // Puts index and all its descendants on the free list, parents before descendants.
  void ReleaseSubtree(int32_t index);
  // Replaces each given field; moveBy swaps the node with a sibling that many places away.
  bool UpdateNode(int32_t index, const std::optional<std::string>& name = std::nullopt,
                  const std::optional<std::string>& text = std::nullopt,
                  const std::optional<std::vector<XmlAttribute>>& attributes = std::nullopt,
                  std::optional<int> moveBy = std::nullopt);
  // Without parent: a new document with one empty root (index 1). With parent (0 = root): a new
  // last child, reusing released slots first in, first out. -1 when parent is not live.
  int32_t AddNode(std::optional<int32_t> parent = std::nullopt);

  // Node index the path leads to; -1 when it does not resolve.
  int32_t ResolvePath(std::string_view path) const;
  // "@1/@2/@5"-style path of a live node; "" when not live.
  std::string PathOf(int32_t index) const;
  // Deep copy of the node the path leads to. Empties node's lists first; its name and text stay
  // as they were when the path does not resolve.
  bool GetNodeByPath(std::string_view path, XmlNode& node) const;
  // Attribute-list utility over text of the form name="value" ...: operation '+' appends the
  // pairs, '-' removes every attribute named, '%' sets values of the named ones, '<' replaces the
  // list, '>' writes the list into text.
  static void EditAttributeText(std::vector<XmlAttribute>& attributes, char operation,
                                std::string& text);
  // One path step from current (-1 before the first step): a node index, 0 for the root, -1.
  int32_t ResolveStep(int32_t current, std::string_view step) const;
  // Name of a live node (0 = root); "" otherwise.
  std::string NameOf(int32_t index) const;

  // Loading steps, public so each can be checked on its own.
  // Lifts every CDATA section out of bytes, leaving "<marker>,<n>." placeholders. Returns the
  // number of sections, or -1 for a section without "]]>" (bytes then undefined).
  int ExtractCdata(std::string& bytes);
  bool Parse(std::string_view bytes, bool quoteAware);
  static std::vector<std::string> SplitOutsideQuotes(std::string_view bytes, char separator);
  static std::string CloseTagName(std::string_view token);
  // Parses the tag that ends at the token's byte position lastGt (its last ">").
  bool ParseTag(std::string_view token, std::size_t lastGt, bool withText, XmlNode& record) const;
  // A marker "@" + capital letters that does not occur in bytes. When 100 random tries of that
  // length all occur, longer ones are tried, so a free marker is always found.
  static std::string MakeMarker(std::string_view bytes, int letters = 5);
  // The CDATA entry a placeholder in bytes names (the whole text is replaced); else bytes.
  std::string RestoreCdata(std::string_view bytes) const;
  // Converts UTF-8 bytes to GBK when the declaration says "utf-8" or force is set, unless it
  // says "gb2312". True when converted.
  static bool ConvertEncoding(std::string& bytes, bool force);
  // Slots in the node table, released ones included.
  int32_t NodeCount() const { return static_cast<int32_t>(nodes_.size()); }

  // Read access to the fields.
  const std::vector<XmlNode>& Nodes() const { return nodes_; }
  const std::vector<std::string>& Cdata() const { return cdata_; }
  const std::string& Marker() const { return marker_; }
  int32_t Root() const { return root_; }
  const std::deque<int32_t>& FreeList() const { return free_; }

 private:
  int ExtractCdataInto(std::string_view bytes, std::string& out);  // out set only when > 0
  const XmlNode* Live(int32_t index) const;  // index 0 = root; nullptr when not live
  XmlNode* LiveMutable(int32_t index);

  std::vector<XmlNode> nodes_;
  std::vector<std::string> cdata_;
  std::string marker_;
  int32_t root_ = 0;
  std::deque<int32_t> free_;
  std::vector<bool> released_;  // released_[i - 1]: slot i is on the free list
};

class XmlDocument {
 public:
  XmlDocument() = default;

  // Empties the document and makes one root element named name (node index 1). Refused (false,
  // unchanged) when name is empty or starts with "@", "<", a space, tab, CR or LF.
  bool CreateRoot(std::string_view name);
  // Replaces the document by the parsed bytes; false (document empty) when malformed.
  // forceUtf8 converts from UTF-8 unless "gb2312" is declared; quoteAware keeps "<" inside
  // double quotes in the current token.
  bool LoadText(std::string_view bytes, bool forceUtf8 = false, bool quoteAware = false);
  // Writes the bytes of ToText to the file (GBK path); true when written.
  bool SaveFile(std::string_view filePath) const;
  void Clear();

  bool QueryRootName(std::string& name) const;  // false (name untouched) when empty
  bool QueryChildCount(std::string_view path, int& count) const;  // count 0 when unresolved
  bool GetChildNames(std::string_view path, std::vector<std::string>& names) const;
  // The resolved element's text ("" when blank or unresolved), entity references undecoded.
  std::string GetText(std::string_view path) const;
  bool GetAttributeNames(std::string_view path, std::vector<std::string>& names) const;
  // Value of the first attribute named name exactly. False, value untouched, when the path does
  // not resolve or there is no such attribute.
  bool GetAttribute(std::string_view path, std::string_view name, std::string& value) const;

  // Edits; each returns whether the path resolved (and nothing changes when it does not).
  bool AddChild(std::string_view path, std::string_view name, std::string_view text);
  bool AddAttribute(std::string_view path, std::string_view name, std::string_view value);
  bool RemoveNode(std::string_view path);                              // never removes the root
  bool RemoveAttribute(std::string_view path, std::string_view name);  // true when removed
  bool SetName(std::string_view path, std::string_view name);
  bool SetText(std::string_view path, std::string_view text);
  bool RenameAttribute(std::string_view path, std::string_view name, std::string_view newName);
  bool SetAttribute(std::string_view path, std::string_view name, std::string_view value);

  std::string RootName(bool& found) const;
  std::string RootName() const;
  // Number of child elements; 0 when the path does not resolve.
  int ChildCount(std::string_view path, bool& found) const;
  int ChildCount(std::string_view path) const;
  int AttributeCount(std::string_view path, bool& found) const;
  int AttributeCount(std::string_view path) const;

  std::string ToText() const { return tree_.ToText(); }
  std::string ToBytes() const { return tree_.ToText(); }
  XmlTree GetTree() const { return tree_; }
  void SetTree(const XmlTree& tree) { tree_ = tree; }
  const XmlTree& Tree() const { return tree_; }

 private:
  XmlTree tree_;
};

}  // namespace kestrune
