// Arbitrary bytes through LoadText, a few path queries, an edit and the writer. Besides the
// sanitizers, checks the numbering that loading promises: children come before their parent,
// point back to it, and the root is the element completed last.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "doc/xml_document.h"

namespace {

void Check(bool condition) {
  if (!condition) __builtin_trap();
}

void CheckNumbering(const kestrune::XmlTree& tree) {
  const auto& nodes = tree.Nodes();
  Check(tree.Root() == static_cast<int32_t>(nodes.size()));
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    const kestrune::XmlNode& node = nodes[i];
    Check(node.index == static_cast<int32_t>(i + 1));
    for (int32_t child : node.children) {
      Check(child >= 1 && child < node.index);
      Check(nodes[child - 1].parent == node.index);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const bool forceUtf8 = data[0] & 1;
  const bool quoteAware = data[0] & 2;
  std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);

  kestrune::XmlDocument doc;
  bool loaded = doc.LoadText(text, forceUtf8, quoteAware);
  if (!loaded) Check(doc.Tree().NodeCount() == 0 && doc.Tree().Marker().empty());
  CheckNumbering(doc.Tree());

  static const char* const kPaths[] = {"item_get_response/item/title",
                                       "item_get_response/item/skus/@1/price",
                                       "@1/msg",
                                       "@1",
                                       "@1/@2",
                                       "@#1",
                                       "@#0/@1/@1",
                                       "@1//",
                                       "a/b/",
                                       "@#2147483648",
                                       "@99999999999"};
  for (const char* path : kPaths) {
    std::string got = doc.GetText(path);
    bool found = false;
    int children = doc.ChildCount(path, found);
    Check(found || (got.empty() && children == 0));
    std::string value = "kept";
    if (!doc.GetAttribute(path, "appkey", value)) Check(value == "kept");
  }
  for (int32_t i = 0; i <= doc.Tree().NodeCount() && i < 8; ++i) {
    if (i == 0 && doc.Tree().Root() == 0) continue;
    std::string path = doc.Tree().PathOf(i);
    if (!path.empty()) Check(doc.Tree().ResolvePath(path) == (i == 0 ? doc.Tree().Root() : i));
  }

  std::string written = doc.ToText();
  Check(written.empty() == (doc.Tree().Root() == 0 || doc.RootName().empty()));

  kestrune::XmlDocument copy = doc;
  copy.AddChild("@1", "added", "a<b");
  copy.RemoveNode("@1/@1");
  copy.AddChild("@1", "again", "");
  (void)copy.ToText();
  Check(doc.ToText() == written);

  kestrune::XmlDocument reread;
  (void)reread.LoadText(written);
  CheckNumbering(reread.Tree());
  return 0;
}
