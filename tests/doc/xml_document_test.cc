#include "doc/xml_document.h"

#include <gtest/gtest.h>

#include <string>

#include "temp_dir.h"
#include "text/files.h"
#include "text/gbk.h"

namespace kestrune {
namespace {

std::string NameAt(const XmlDocument& doc, int index) { return doc.Tree().NameOf(index); }

// A trimmed item response of the shape the open platform sends.
const char* const kItemResponse =
    "<?xml version=\"1.0\" encoding=\"gb2312\"?>\r\n"
    "<item_get_response>\r\n"
    "  <item>\r\n"
    "    <title>Blue &amp; white mug</title>\r\n"
    "    <skus>\r\n"
    "      <sku><price>10.00</price><quantity>3</quantity></sku>\r\n"
    "      <sku><price>12.50</price></sku>\r\n"
    "    </skus>\r\n"
    "    <desc><![CDATA[<p>Handmade <img src=\"http://img.example/1.jpg\"></p>]]></desc>\r\n"
    "  </item>\r\n"
    "</item_get_response>\r\n";

TEST(XmlLoad, NumbersElementsInCompletionOrder) {
  XmlDocument doc;
  ASSERT_TRUE(doc.LoadText("<r><a/><b><c/></b></r>"));
  EXPECT_EQ(NameAt(doc, 1), "a");
  EXPECT_EQ(NameAt(doc, 2), "c");
  EXPECT_EQ(NameAt(doc, 3), "b");
  EXPECT_EQ(NameAt(doc, 4), "r");
  EXPECT_EQ(doc.Tree().Root(), 4);
  EXPECT_EQ(doc.Tree().Nodes()[1].parent, 3);  // c below b
  EXPECT_EQ(doc.Tree().Nodes()[0].parent, 4);  // a below r
  EXPECT_EQ(doc.RootName(), "r");
}

TEST(XmlLoad, TextOfAnElementIsTheDataBeforeItsFirstChild) {
  XmlDocument doc;
  ASSERT_TRUE(doc.LoadText("<r>head<a>x</a></r>"));
  EXPECT_EQ(doc.GetText("r"), "head");
  EXPECT_EQ(doc.GetText("r/a"), "x");

  ASSERT_TRUE(doc.LoadText("<r>\r\n  \t<a>x</a>\n</r>"));
  EXPECT_EQ(doc.GetText("r"), "");

  // Data after a self-closing child is dropped; after a child's end tag it breaks the load.
  ASSERT_TRUE(doc.LoadText("<r><a/>tail</r>"));
  EXPECT_EQ(doc.GetText("r"), "");
  EXPECT_FALSE(doc.LoadText("<r><a>x</a>tail</r>"));
}

TEST(XmlLoad, KeepsEntityReferencesUndecoded) {
  XmlDocument doc;
  ASSERT_TRUE(doc.LoadText("<r>a &amp; b &lt;c&gt;</r>"));
  EXPECT_EQ(doc.GetText("r"), "a &amp; b &lt;c&gt;");
}

TEST(XmlLoad, TextsEndAtTheirFirstNul) {
  XmlDocument doc;
  ASSERT_TRUE(doc.LoadText(std::string("<r a=\"x\0y\">t\0u<b>v</b></r>", 26)));
  EXPECT_EQ(doc.GetText("r"), "t");
  EXPECT_EQ(doc.GetText("r/b"), "v");
  std::string value;
  EXPECT_TRUE(doc.GetAttribute("r", "a", value));
  EXPECT_EQ(value, "x");
}

TEST(XmlLoad, RestoresCdataSections) {
  XmlDocument doc;
  ASSERT_TRUE(
      doc.LoadText("<r><d><![CDATA[<p class=\"x\">a > b</p>]]></d>"
                   "<e>before<![CDATA[mid]]>after</e><f><![CDATA[]]></f></r>"));
  EXPECT_EQ(doc.GetText("r/d"), "<p class=\"x\">a > b</p>");
  EXPECT_EQ(doc.GetText("r/e"), "mid");
  EXPECT_EQ(doc.GetText("r/f"), "");
  EXPECT_EQ(doc.Tree().Cdata().size(), 3u);
  EXPECT_EQ(doc.Tree().Marker().size(), 6u);
  EXPECT_EQ(doc.Tree().Marker()[0], '@');
}

TEST(XmlLoad, UnterminatedCdataFailsAndLeavesTheDocumentEmpty) {
  XmlDocument doc;
  ASSERT_TRUE(doc.LoadText("<r>old</r>"));
  EXPECT_FALSE(doc.LoadText("<r><d><![CDATA[<p>never closed</p></d></r>"));
  EXPECT_EQ(doc.Tree().NodeCount(), 0);
  EXPECT_TRUE(doc.Tree().Cdata().empty());
  EXPECT_TRUE(doc.Tree().Marker().empty());
  EXPECT_EQ(doc.GetText("r"), "");
  // A second section left open after a closed one fails the same way.
  EXPECT_FALSE(doc.LoadText("<r><![CDATA[a]]><s><![CDATA[b</s></r>"));
}

TEST(XmlLoad, MarkerGrowsWhenEveryShortCandidateIsTaken) {
  std::string taken;
  for (char c = 'A'; c <= 'Z'; ++c) taken += std::string("@") + c + " ";
  for (int round = 0; round < 20; ++round) {
    std::string marker = XmlTree::MakeMarker(taken, 1);
    EXPECT_GE(marker.size(), 3u);
    EXPECT_EQ(taken.find(marker), std::string::npos) << marker;
  }
  EXPECT_EQ(XmlTree::MakeMarker("", 5).size(), 6u);
}

TEST(XmlLoad, ConvertsUtf8WhenDeclaredOrForced) {
  const std::string utf8Text = "中文";  // this source file is UTF-8
  const std::string gbkText = GBK("中文");
  struct Case {
    std::string declaration;
    bool force;
    bool converted;
  };
  const Case cases[] = {
      {"<?xml version=\"1.0\" encoding=\"UTF-8\"?>", false, true},
      {"<?xml version=\"1.0\" ENCODING = \"utf-8\" ?>", false, true},
      {"<?xml version=\"1.0\" encoding=\"gb2312\"?>", false, false},
      {"<?xml version=\"1.0\" encoding=\"GB2312\"?>", true, false},
      {"", false, false},
      {"", true, true},
      {"<?xml version='1.0' encoding='utf-8'?>", false, false},
      {"<?xml version=\"1.0\" encoding=\"utf8\"?>", false, false},
      {"<?xml version=\"1.0\" encoding=\"gbk\"?>", true, true},
  };
  for (const Case& c : cases) {
    const std::string& body =
        c.converted ? utf8Text
                    : (c.declaration.find("gb") != std::string::npos ? gbkText : utf8Text);
    XmlDocument doc;
    ASSERT_TRUE(doc.LoadText(c.declaration + "<r>" + body + "</r>", c.force)) << c.declaration;
    EXPECT_EQ(doc.GetText("r"), c.converted ? gbkText : body) << c.declaration << " " << c.force;

    std::string bytes = c.declaration + "<r/>";
    EXPECT_EQ(XmlTree::ConvertEncoding(bytes, c.force), c.converted) << c.declaration;
  }
}

TEST(XmlLoad, ReadsAttributes) {
  XmlDocument doc;
  ASSERT_TRUE(doc.LoadText(
      "<r><a href=\"x>y\" k=\"v\">t</a><b n = \"p = q\"\tm=\"1\" n=\"second\" s='q'/></r>"));
  std::string value;
  EXPECT_TRUE(doc.GetAttribute("r/a", "href", value));
  EXPECT_EQ(value, "x>y");
  EXPECT_EQ(doc.GetText("r/a"), "t");
  // Blanks around "=" go inside quoted values too; a tab does not separate attributes.
  EXPECT_TRUE(doc.GetAttribute("r/b", "n", value));
  EXPECT_EQ(value, "p=q\tm=1");
  EXPECT_TRUE(doc.GetAttribute("r/b", "s", value));
  EXPECT_EQ(value, "'q'");
  EXPECT_EQ(doc.AttributeCount("r/b"), 3);

  value = "unchanged";
  EXPECT_FALSE(doc.GetAttribute("r/b", "missing", value));
  EXPECT_FALSE(doc.GetAttribute("r/nothing", "n", value));
  EXPECT_FALSE(doc.GetAttribute("r/b", "N", value));
  EXPECT_EQ(value, "unchanged");
}

TEST(XmlLoad, QuoteAwareModeKeepsLessThanInsideQuotes) {
  const char* const text = "<r a=\"1<2\">t</r>";
  XmlDocument doc;
  EXPECT_FALSE(doc.LoadText(text));
  ASSERT_TRUE(doc.LoadText(text, false, true));
  std::string value;
  EXPECT_TRUE(doc.GetAttribute("r", "a", value));
  EXPECT_EQ(value, "1<2");
}

TEST(XmlLoad, RejectsMalformedInput) {
  const char* const cases[] = {
      "<r></s>",           // mismatched end tag
      "</r>",              // end tag with nothing open
      "<r><a></r></a>",    // crossed
      "<r></r/>",          // end tag that is also self-closing
      "<r></r>junk",       // data after an end tag
      "<r>a > b</r>",      // unescaped ">" in data
      "<r a>t</r>",        // attribute without "="
      "hello",             // data before any tag, no ">"
      "\xEF\xBB\xBF<r/>",  // unconverted byte-order mark
      "<r><a</r>",         // token without ">"
      "<r>x</R>",          // letter case counts
  };
  for (const char* text : cases) {
    XmlDocument doc;
    ASSERT_TRUE(doc.LoadText("<old/>"));
    EXPECT_FALSE(doc.LoadText(text)) << text;
    EXPECT_EQ(doc.Tree().NodeCount(), 0) << text;
    EXPECT_EQ(doc.RootName(), "") << text;
  }
}

TEST(XmlLoad, AcceptsInputWithoutElements) {
  const char* const cases[] = {"", " \r\n\t ", "<?xml version=\"1.0\"?>", "<!-- note -->",
                               "<!DOCTYPE r>\r\n<?pi x?>"};
  for (const char* text : cases) {
    XmlDocument doc;
    EXPECT_TRUE(doc.LoadText(text)) << text;
    EXPECT_EQ(doc.Tree().Root(), 0);
    EXPECT_EQ(doc.GetText("@1"), "");
    EXPECT_EQ(doc.ChildCount("@1"), 0);
    EXPECT_EQ(doc.ToText(), "");
  }
}

TEST(XmlLoad, InputCutInsideTheDocumentElement) {
  XmlDocument doc;
  ASSERT_TRUE(doc.LoadText("<r><a>1</a><b>2</b><c>"));
  EXPECT_EQ(doc.RootName(), "b");
  EXPECT_EQ(doc.GetText("@1"), "2");
  EXPECT_EQ(doc.GetText("r/a"), "");
  EXPECT_EQ(doc.GetText("@#1"), "1");
  EXPECT_EQ(doc.Tree().Nodes()[0].parent, 0);
}

TEST(XmlLoad, TwoTopLevelElements) {
  XmlDocument doc;
  ASSERT_TRUE(doc.LoadText("<a>1</a><b>2</b>"));
  EXPECT_EQ(doc.RootName(), "b");
  EXPECT_EQ(doc.GetText("b"), "2");
  EXPECT_EQ(doc.GetText("a"), "");
  EXPECT_EQ(doc.GetText("@2"), "");
  EXPECT_EQ(doc.GetText("@#1"), "1");
}

TEST(XmlLoad, LoadingAgainReplacesTheDocument) {
  XmlDocument doc;
  ASSERT_TRUE(doc.LoadText("<a><x>1</x></a>"));
  ASSERT_TRUE(doc.LoadText("<b>2</b>"));
  EXPECT_EQ(doc.GetText("a/x"), "");
  EXPECT_EQ(doc.GetText("b"), "2");
  EXPECT_EQ(doc.Tree().NodeCount(), 1);
}

TEST(XmlLoad, DeepNestingNeitherRecursesNorCrashes) {
  std::string text;
  const int depth = 200000;
  for (int i = 0; i < depth; ++i) text += "<n>";
  for (int i = 0; i < depth; ++i) text += "</n>";
  XmlDocument doc;
  ASSERT_TRUE(doc.LoadText(text));
  EXPECT_EQ(doc.Tree().NodeCount(), depth);
  std::string written = doc.ToText();
  EXPECT_EQ(written.size(), 39 + depth * 7u);
  XmlDocument again;
  EXPECT_TRUE(again.LoadText(written));
  again.RemoveNode("n/n");
  EXPECT_EQ(again.Tree().FreeList().size(), depth - 1u);
}

TEST(XmlPath, ResolvesTheStepsOfAnItemResponse) {
  XmlDocument doc;
  ASSERT_TRUE(doc.LoadText(kItemResponse));
  struct Case {
    const char* path;
    const char* text;
  };
  const Case cases[] = {
      {"item_get_response/item/title", "Blue &amp; white mug"},
      {"@1/item/title", "Blue &amp; white mug"},
      {"@#0/@1/@1", "Blue &amp; white mug"},
      {"item_get_response/item/title/", "Blue &amp; white mug"},
      {"Item_get_response/item/title", ""},
      {"item_get_response/Item/title", ""},
      {"item_get_response/item/nothing", ""},
      {"item_get_response/item/skus/@1/price", "10.00"},
      {"item_get_response/item/skus/@2/price", "12.50"},
      {"item_get_response/item/skus/@0/price", ""},
      {"item_get_response/item/skus/@3/price", ""},
      {"item_get_response/item/skus/@-1/price", ""},
      {"item_get_response/item/skus/@ 2/price", "12.50"},
      {"item_get_response/item/skus/@/price", ""},
      {"item_get_response//item/title", ""},
      {"/item_get_response/item/title", ""},
      {"item_get_response/item/title//", ""},
      {"@2/item/title", ""},
      {"@0/item/title", ""},
      {"@#x/item/title", ""},
      {"@#999/title", ""},
      {"", ""},
      {"item_get_response/item/desc", "<p>Handmade <img src=\"http://img.example/1.jpg\"></p>"},
  };
  for (const Case& c : cases) EXPECT_EQ(doc.GetText(c.path), c.text) << c.path;

  bool found = false;
  EXPECT_EQ(doc.ChildCount("item_get_response/item/skus", found), 2);
  EXPECT_TRUE(found);
  EXPECT_EQ(doc.ChildCount("item_get_response/item/skus/@1"), 2);
  EXPECT_EQ(doc.ChildCount("item_get_response/missing", found), 0);
  EXPECT_FALSE(found);
  int count = -1;
  EXPECT_FALSE(doc.QueryChildCount("x", count));
  EXPECT_EQ(count, 0);

  // Node indices: the first price completes first.
  EXPECT_EQ(doc.GetText("@#1"), "Blue &amp; white mug");
  EXPECT_EQ(doc.GetText("@#2"), "10.00");
  EXPECT_EQ(doc.GetText("@#0"), "");
  EXPECT_EQ(doc.Tree().ResolvePath("@#0"), doc.Tree().Root());
  EXPECT_EQ(doc.Tree().PathOf(2), "@1/@1/@2/@1/@1");
  EXPECT_EQ(doc.GetText(doc.Tree().PathOf(2)), "10.00");
}

TEST(XmlPath, ErrorResponseIsReadThroughTheFirstStep) {
  XmlDocument doc;
  ASSERT_TRUE(
      doc.LoadText("<?xml version=\"1.0\" encoding=\"utf-8\" ?><error_response><code>27</code>"
                   "<msg>Invalid session</msg></error_response>"));
  EXPECT_EQ(doc.GetText("@1/msg"), "Invalid session");
  EXPECT_EQ(doc.GetText("item_get_response/item/title"), "");
  EXPECT_EQ(doc.GetText("item_get_response/msg"), "");
  std::vector<std::string> names{"stale"};
  EXPECT_TRUE(doc.GetChildNames("@1", names));
  EXPECT_EQ(names, (std::vector<std::string>{"code", "msg"}));
  EXPECT_FALSE(doc.GetChildNames("@1/none", names));
  EXPECT_TRUE(names.empty());
}

TEST(XmlPath, CredentialListAttributes) {
  XmlDocument doc;
  ASSERT_TRUE(
      doc.LoadText("<keys><key appkey=\"111\" appsecret=\"aaa\"/>"
                   "<key appkey=\"222\" appsecret=\"bbb\"/></keys>"));
  ASSERT_EQ(doc.ChildCount("@1"), 2);
  std::string key, secret;
  EXPECT_TRUE(doc.GetAttribute("@1/@2", "appkey", key));
  EXPECT_TRUE(doc.GetAttribute("@1/@2", "appsecret", secret));
  EXPECT_EQ(key + secret, "222bbb");
  std::vector<std::string> names;
  EXPECT_TRUE(doc.GetAttributeNames("@1/@1", names));
  EXPECT_EQ(names, (std::vector<std::string>{"appkey", "appsecret"}));
}

TEST(XmlEdit, RemovedNodesAreReusedFirstInFirstOut) {
  XmlDocument doc;
  ASSERT_TRUE(doc.LoadText("<r><a><x/><y/></a><b/></r>"));  // x1 y2 a3 b4 r5
  EXPECT_TRUE(doc.RemoveNode("r/a"));
  EXPECT_EQ(doc.ChildCount("r"), 1);
  EXPECT_EQ(doc.Tree().FreeList(), (std::deque<int32_t>{3, 1, 2}));
  EXPECT_EQ(doc.GetText("@#3"), "");
  EXPECT_EQ(doc.Tree().CheckIndex(3), -1);
  EXPECT_EQ(doc.Tree().PathOf(1), "");

  EXPECT_TRUE(doc.AddChild("r", "c", "new"));
  EXPECT_EQ(doc.Tree().NodeCount(), 5);
  EXPECT_EQ(doc.GetText("@#3"), "new");
  EXPECT_EQ(doc.GetText("r/@2"), "new");
  EXPECT_EQ(doc.ChildCount("r/c"), 0);
  EXPECT_TRUE(doc.AddChild("r/c", "d", ""));
  EXPECT_EQ(doc.Tree().ResolvePath("r/c/d"), 1);

  // The root is never removed, though the path resolved.
  EXPECT_TRUE(doc.RemoveNode("r"));
  EXPECT_EQ(doc.RootName(), "r");
  EXPECT_FALSE(doc.RemoveNode("r/none"));
}

TEST(XmlEdit, AttributeAndTextEdits) {
  XmlDocument doc;
  ASSERT_TRUE(doc.CreateRoot("r"));
  EXPECT_TRUE(doc.AddAttribute("r", "k", "1"));
  EXPECT_TRUE(doc.AddAttribute("r", "k", "2"));
  EXPECT_TRUE(doc.SetAttribute("r", "k", "3"));
  EXPECT_FALSE(doc.SetAttribute("r", "none", "3"));
  EXPECT_TRUE(doc.RenameAttribute("r", "k", "j"));
  EXPECT_EQ(doc.ToText(), "<?xml version=\"1.0\" encoding=\"gb2312\"?><r j=\"3\" k=\"2\"></r>");
  EXPECT_TRUE(doc.RemoveAttribute("r", "k"));
  EXPECT_FALSE(doc.RemoveAttribute("r", "k"));
  EXPECT_TRUE(doc.SetText("r", "t"));
  EXPECT_TRUE(doc.SetName("@1", "s"));
  EXPECT_EQ(doc.ToText(), "<?xml version=\"1.0\" encoding=\"gb2312\"?><s j=\"3\">t</s>");
  // An unresolved path edits nothing.
  EXPECT_FALSE(doc.SetText("x", "other"));
  EXPECT_FALSE(doc.AddChild("x", "c", ""));
  EXPECT_EQ(doc.ChildCount("@1"), 0);
  EXPECT_EQ(doc.GetText("s"), "t");

  std::vector<XmlAttribute> list;
  std::string text = "a = \"1\" b=\"2\"";
  XmlTree::EditAttributeText(list, '+', text);
  text = "a=\"9\"";
  XmlTree::EditAttributeText(list, '%', text);
  XmlTree::EditAttributeText(list, '>', text);
  EXPECT_EQ(text, " a=\"9\" b=\"2\"");
  text = "a=\"\"";
  XmlTree::EditAttributeText(list, '-', text);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].name, "b");
}

TEST(XmlEdit, CreateRootRefusesNamesThatCannotStartATag) {
  XmlDocument doc;
  ASSERT_TRUE(doc.LoadText("<keep/>"));
  for (const char* name : {"", "@a", "<a", " a", "\ta", "\ra", "\na"}) {
    EXPECT_FALSE(doc.CreateRoot(name)) << name;
    EXPECT_EQ(doc.RootName(), "keep");
  }
  EXPECT_TRUE(doc.CreateRoot("fresh"));
  EXPECT_EQ(doc.Tree().NodeCount(), 1);
  EXPECT_EQ(doc.Tree().Root(), 1);
}

TEST(XmlWriter, WritesByteForByte) {
  XmlDocument doc;
  EXPECT_EQ(doc.ToText(), "");
  ASSERT_TRUE(doc.CreateRoot("r"));
  EXPECT_EQ(doc.ToText(), "<?xml version=\"1.0\" encoding=\"gb2312\"?><r></r>");
  EXPECT_EQ(doc.ToText().find("<r>"), 39u);

  doc.AddChild("r", "html", "<b>bold</b>");
  doc.AddChild("r", "amp", "a & b \"q\"");
  doc.AddChild("r", "gt", "a > b");
  doc.AddAttribute("r/amp", "v", "x&y");
  const std::string written = doc.ToText();
  EXPECT_EQ(written,
            "<?xml version=\"1.0\" encoding=\"gb2312\"?><r><html><![CDATA[<b>bold</b>]]></html>"
            "<amp v=\"x&y\">a & b \"q\"</amp><gt>a > b</gt></r>");
  EXPECT_EQ(doc.ToBytes(), written);

  // The ">" written raw makes the text unreadable, as the reader cuts tags at the last ">".
  XmlDocument again;
  EXPECT_FALSE(again.LoadText(written));
  doc.RemoveNode("r/gt");
  ASSERT_TRUE(again.LoadText(doc.ToText()));
  EXPECT_EQ(again.GetText("r/html"), "<b>bold</b>");
  EXPECT_EQ(again.GetText("r/amp"), "a & b \"q\"");
}

TEST(XmlWriter, LoadedResponseRoundTrips) {
  XmlDocument doc;
  ASSERT_TRUE(doc.LoadText(kItemResponse));
  XmlDocument again;
  ASSERT_TRUE(again.LoadText(doc.ToText()));
  EXPECT_EQ(again.ToText(), doc.ToText());
  EXPECT_EQ(again.GetText("item_get_response/item/desc"),
            doc.GetText("item_get_response/item/desc"));

  TempDir dir;
  const std::string path = dir.Path("out.xml");
  ASSERT_TRUE(doc.SaveFile(path));
  std::string bytes;
  ASSERT_TRUE(ReadFileBytes(path, bytes));
  EXPECT_EQ(bytes, doc.ToText());
  EXPECT_FALSE(doc.SaveFile(dir.Path("missing/out.xml")));
}

TEST(XmlDocumentCopy, IsDeep) {
  XmlDocument doc;
  ASSERT_TRUE(doc.LoadText("<r><![CDATA[x]]><a>1</a></r>"));
  XmlDocument copy = doc;
  copy.SetText("r/a", "2");
  copy.RemoveNode("r/a");
  EXPECT_EQ(doc.GetText("r/a"), "1");
  EXPECT_EQ(doc.ChildCount("r"), 1);
  XmlDocument other;
  other.SetTree(doc.GetTree());
  EXPECT_EQ(other.ToText(), doc.ToText());
  EXPECT_EQ(other.Tree().Marker(), doc.Tree().Marker());
}

}  // namespace
}  // namespace kestrune
