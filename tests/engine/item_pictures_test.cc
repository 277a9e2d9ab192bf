/*
 * Runs the picture handling of an item against networks held in memory and a temporary folder. A
 * Fixture wires a worker context to a log, settings and a scripted network; a test fills in an
 * item record, calls ProcessDescriptionPictures or DownloadItemPictures, and compares the
 * rewritten description or picture list, the files, the log and the failed count. The answers must
 * be in place before the call, since an address without one counts as a failed download. The last
 * tests put a PictureFetcher into the context and check that downloads made ahead change nothing
 * in the result and that a stop ends them.
 */
#include "engine/item_pictures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <set>
#include <thread>

#include "engine/picture_fetcher.h"
#include "engine/picture_type.h"
#include "fake_ports.h"
#include "native_path.h"
#include "platform/file_faults.h"
#include "temp_dir.h"
#include "text/files.h"
#include "text/gbk.h"
#include "text/md5.h"
#include "text/text_search.h"

namespace kestrune {
namespace {

// Each body starts with the signature of its picture type, because a saved description picture
// gets its type from its bytes and not from its address: n.gif answered with the JPEG body is
// expected as a .jpg file further down.
const std::string kJpeg = std::string("\xFF\xD8\xFF\xE0", 4) + "jpegdata";
const std::string kPng = std::string("\x89PNG\r\n\x1A\n", 8) + "pngdata";
const std::string kGif = "GIF89a-gifdata";

// Answers each address with its queue of bodies (the last one repeats); unknown: "".
struct FakeNet {
  std::mutex m;
  std::map<std::string, std::deque<std::string>> bodies;
  std::vector<std::string> asked;
  std::string Get(std::string_view a) {
    // The lock covers both the record of addresses and the queues, so concurrent downloads each
    // take their own answer.
    std::lock_guard<std::mutex> l(m);
    asked.emplace_back(a);
    auto it = bodies.find(std::string(a));
    if (it == bodies.end() || it->second.empty()) return "";
    std::string b = it->second.front();
    // The last body stays in the queue. {"", kPng} fails once and then succeeds from then on;
    // {kPng, ""} succeeds once and then fails.
    if (it->second.size() > 1) it->second.pop_front();
    return b;
  }
};

// The context points into this object (log, settings, and the network through a captured this), so
// a Fixture must stay where it was built and outlive the calls made with its context.
struct Fixture {
  TempDir dir;
  RecordingLog log;
  RunSettings settings;
  FakeNet net;
  WorkerContext ctx;
  DescriptionMatchers matchers;
  Fixture() {
    ctx.worker = 1;
    ctx.log = &log;
    ctx.settings = &settings;
    // The stop predicate is ignored, as this network answers at once. Tests that stop a run put
    // their own download function here.
    ctx.download = [this](std::string_view a, const std::function<bool()>&) { return net.Get(a); };
    ctx.saveDirectory = dir.Path("");  // ends with the separator
    ctx.csvBaseName = "csv1";
    // The picture folder is derived from the two values set just above, so it can be made only
    // now. A test that changes either of them afterwards has to see to the new folder itself.
    CreateFolder(ctx.PictureFolder());
  }
  std::string DescFile(const std::string& folder, const std::string& address,
                       const std::string& type) {
    return JoinPath(ctx.PictureFolder(), folder + "/" + Md5Hex(address, true) + "." + type);
  }
  std::string Local(const std::string& folder, const std::string& address,
                    const std::string& type) {
    return LocalAddress(DescFile(folder, address, type));
  }
  // The log lines without their date-time text.
  std::vector<std::string> Messages() {
    std::vector<std::string> out;
    for (const std::string& line : log.Lines()) {
      // Lines that carry the worker number are cut one byte before that mark, keeping its leading
      // blank. They must be told apart first, because they also contain a double blank further on,
      // which is where the other lines are cut.
      std::size_t at = line.find(GBK("线程："));
      std::size_t cut = at == std::string::npos ? line.find("  ") : at - 1;
      // The two bytes taken off the end are the line's ending, so the expected messages can be
      // written without it.
      out.push_back(line.substr(cut, line.size() - cut - 2));
    }
    return out;
  }
};

TEST(ItemPicturesTest, FolderNames) {
  const std::string cn = GBK("盘");  // two bytes
  std::string chinese41, mixed;
  // 41 characters of two bytes make 82 bytes, just over the limit of 80, so 40 characters remain.
  // With an "a" in front the 80th byte would be half a character, so the name ends after 1 + 78 =
  // 79 bytes.
  for (int i = 0; i < 41; ++i) chinese41 += cn;
  const struct {
    std::string title, want;
    const char* why;
  } cases[] = {
      {"Red / Blue: 2013.", "RedBlue2013", "separators, dots and blanks go"},
      {"a\\b%c", "abc", "backslash and percent go"},
      {"12\" " + GBK("披萨盘") + " #3", "12" + GBK("披萨盘") + "3",
       "a quote would end the CSV cell"},
      {"a?b*c<d>e|f\x01g\x7Fh\ti\r\nj", "abcdefghij", "wildcards, pipes, controls"},
      {chinese41, chinese41.substr(0, 80), "cut to 80 bytes"},
      {"a" + chinese41, "a" + chinese41.substr(0, 78), "cut never splits a character"},
      {"ab\x81", "ab", "a lead byte without its trail byte"},
      {"a\x81\x5C", "a\x81\x5C", "a trail byte that reads as a backslash stays"},
      {std::string(400, 'x'), std::string(80, 'x'), "400 characters"},
      {" ./:%\"#", "55", "nothing left: the item id"},
  };
  // The second argument is the item id, which becomes the folder name when nothing of the title is
  // left.
  for (const auto& c : cases) EXPECT_EQ(DescriptionFolderName(c.title, "55"), c.want) << c.why;
}

// A folder that cannot be made (a file stands in its place): no address points at a file that
// is not there, and each failed save says so.
TEST(ItemPicturesTest, UnwritableFolderKeepsRemoteAddresses) {
  // Both settings are run because they handle a failed picture differently, and neither may leave
  // a local address without its file. The picture's host passes the Taobao filter, so a save is
  // tried in both.
  for (bool taobaoOnly : {false, true}) {
    Fixture f;
    f.settings.taobaoPicturesOnly = taobaoOnly;
    // The title "T" gives the folder name "T", so this file blocks the folder that the picture
    // would be saved in.
    ASSERT_TRUE(WriteFileBytes(JoinPath(f.ctx.PictureFolder(), "T"), "a file, not a folder"));
    f.net.bodies["http://img.taobao.com/a.jpg"] = {kJpeg};
    ItemRecord r;
    r.title = "T";
    // Quotes are doubled here and in the other descriptions, as inside a quoted CSV field. A
    // rewritten address has to fit into that form.
    r.desc = "<img src=\"\"http://img.taobao.com/a.jpg\"\">";
    ASSERT_TRUE(ProcessDescriptionPictures(r, "1", f.ctx, 1, 1, f.matchers));
    EXPECT_EQ(r.desc, "<img src=\"\"http://img.taobao.com/a.jpg\"\">") << taobaoOnly;
    int failures = 0;
    for (const auto& line : f.log.Lines())
      if (line.find(GBK("  图片保存失败：")) != std::string::npos) ++failures;
    EXPECT_EQ(failures, 1) << taobaoOnly;
  }
}

TEST(ItemPicturesTest, LocalAddressesKeepTheDescriptionsQuoting) {
  if (kPathSeparator == '\\') GTEST_SKIP() << "a Windows file name cannot hold a quote";
  Fixture f;
  f.ctx.saveDirectory = f.dir.Path("say \"hi\"/");
  // The constructor made a folder for the old save directory. The changed one has a new level
  // above the picture folder, hence the call that makes several folders.
  ASSERT_TRUE(CreateFolders(f.ctx.PictureFolder()));
  f.net.bodies["http://p.com/a.jpg"] = {kJpeg};
  ItemRecord r;
  r.title = "T";
  r.desc = "<img src=\"\"http://p.com/a.jpg\"\">";
  ASSERT_TRUE(ProcessDescriptionPictures(r, "1", f.ctx, 1, 1, f.matchers));
  // The folder say "hi" appears as say ""hi"" in the description, since a single quote mark would
  // end the CSV field. The file on disk keeps the plain name, as the next check shows.
  EXPECT_EQ(r.desc, "<img src=\"\"file://" + f.dir.Root() + "/say \"\"hi\"\"/csv1/T/" +
                        Md5Hex("p.com/a.jpg", true) + ".jpg\"\">");
  EXPECT_TRUE(FileExists(f.DescFile("T", "p.com/a.jpg", "jpg")));
}

TEST(ItemPicturesTest, PercentEncodingAndCaselessReplace) {
  RegexMatcher m;
  // Each GBK byte becomes one escape: the two characters of the folder are the bytes D6 D0 and CE
  // C4, giving %D6%D0%CE%C4.
  EXPECT_EQ(PercentEncodeChinese("img.x.com/" + GBK("中文") + "/" + GBK("中") + ".jpg", m),
            "img.x.com/%D6%D0%CE%C4/%D6%D0.jpg");
  // Not every two-byte character is encoded: the full-width comma stays, and so does the plain
  // blank.
  EXPECT_EQ(PercentEncodeChinese("a b/" + GBK("，") + ".jpg", m), "a b/" + GBK("，") + ".jpg");
  EXPECT_EQ(ReplaceIgnoringCase("HTTP://A.b/x http://a.B/x", "http://a.b/x", "L"), "L L");
  // Only whole addresses: the head of a longer address stays.
  EXPECT_EQ(
      ReplaceIgnoringCase("\"\"http://a/x.jpg_60x60.jpg\"\" http://a/x.jpg?v=2 url(http://a/x.jpg) "
                          "http://a/x.jpg\"\"",
                          "http://a/x.jpg", "L"),
      "\"\"http://a/x.jpg_60x60.jpg\"\" http://a/x.jpg?v=2 url(L) L\"\"");
}

// What decides is the file name at the end of the path, compared without regard to case and
// without its query, so Blank.GIF and grey.gif?v=1 both match. An empty address, a data: address
// and about:blank are placeholders too.
TEST(ItemPicturesTest, Placeholders) {
  for (const char* a :
       {"", "  ", "data:image/gif;base64,R0lGODlhAQABAIAAAAAAAP",
        "//assets.alicdn.com/kissy/1.0.0/build/imglazyload/spaceball.gif",
        "http://p.com/img/Blank.GIF", "https://p.com/grey.gif?v=1", "http://p.com/1x1.gif",
        "http://p.com/placeholder_750.png", "http://p.com/loading-icon.gif", "about:blank"})
    EXPECT_TRUE(IsPlaceholderPicture(a)) << a;
  // Near misses that must stay real pictures: a folder named blank does not count, nor does a name
  // that merely contains such a word, as grey-shirt or unloading.
  for (const char* a :
       {"http://p.com/real.jpg", "//img.alicdn.com/imgextra/i1/T1x.jpg",
        "http://p.com/grey-shirt.jpg", "http://p.com/blank/real.jpg", "http://p.com/unloading.jpg"})
    EXPECT_FALSE(IsPlaceholderPicture(a)) << a;
}

// The picture of a tag is the one it shows: its src, or a lazy-load attribute's address when src
// is missing or a placeholder; only that address is made local.
TEST(ItemPicturesTest, TheTagsOwnPictureIsMadeLocal) {
  // The cases fix an order of choice: a src that is no placeholder wins wherever it stands, even a
  // relative one; otherwise data-ks-lazyload comes before data-src; a placeholder is taken only
  // when the tag offers nothing else. The alt attribute is not a source at all.
  const struct {
    std::string desc;
    std::string want;   // "@L@" stands for the local address of the picture fetched
    std::string asked;  // the one download, "" for none
    const char* why;
  } cases[] = {
      {"<img data-src=\"\"//p.com/placeholder.gif\"\" src=\"\"http://p.com/real.jpg\"\">",
       "<img data-src=\"\"//p.com/placeholder.gif\"\" src=\"\"@L@\"\">", "http://p.com/real.jpg",
       "src after a lazy-load placeholder"},
      {"<img src=\"\"http://p.com/real.jpg\"\" data-src=\"\"//p.com/placeholder.gif\"\">",
       "<img src=\"\"@L@\"\" data-src=\"\"//p.com/placeholder.gif\"\">", "http://p.com/real.jpg",
       "src before it"},
      {"<IMG data-ks-lazyload=\"\"http://p.com/real.jpg\"\">", "<IMG data-ks-lazyload=\"\"@L@\"\">",
       "http://p.com/real.jpg", "lazy-load only"},
      {"<img src=\"\"//a.com/spaceball.gif\"\" data-ks-lazyload=\"\"https://p.com/real.jpg\"\">",
       "<img src=\"\"//a.com/spaceball.gif\"\" data-ks-lazyload=\"\"@L@\"\">",
       "https://p.com/real.jpg", "placeholder src, then the lazy-load address"},
      {"<img data-original=\"\"//p.com/real.jpg\"\" src=\"\"//a.com/spaceball.gif\"\">",
       "<img data-original=\"\"@L@\"\" src=\"\"//a.com/spaceball.gif\"\">",
       "https://p.com/real.jpg", "the lazy-load address first, the placeholder after it"},
      {"<img src=\"\"\"\" data-src=\"\"http://p.com/real.jpg\"\">",
       "<img src=\"\"\"\" data-src=\"\"@L@\"\">", "http://p.com/real.jpg", "an empty src"},
      {"<img src=\"\"data:image/gif;base64,R0lGOD//x\"\" data-src=\"\"http://p.com/real.jpg\"\">",
       "<img src=\"\"data:image/gif;base64,R0lGOD//x\"\" data-src=\"\"@L@\"\">",
       "http://p.com/real.jpg", "a data: src"},
      {"<img data-src=\"\"http://p.com/b.jpg\"\" data-ks-lazyload=\"\"http://p.com/real.jpg\"\">",
       "<img data-src=\"\"http://p.com/b.jpg\"\" data-ks-lazyload=\"\"@L@\"\">",
       "http://p.com/real.jpg", "the marketplace's own lazy-load attribute first"},
      {"<img src=\"\"http://p.com/blank.gif\"\">", "<img src=\"\"@L@\"\">",
       "http://p.com/blank.gif", "a placeholder with nothing else is what the tag shows"},
      {"<img alt=\"\"http://p.com/alt.jpg\"\" src=\"\"http://p.com/real.jpg\"\">",
       "<img alt=\"\"http://p.com/alt.jpg\"\" src=\"\"@L@\"\">", "http://p.com/real.jpg",
       "another attribute's address before src"},
      {"<img src=\"\"http://p.com/real.jpg\"\" data-src=\"\"http://p.com/real.jpg_400x400.jpg\"\">",
       "<img src=\"\"@L@\"\" data-src=\"\"http://p.com/real.jpg_400x400.jpg\"\">",
       "http://p.com/real.jpg", "a longer address that starts with the picture's stays"},
      {"<img src='http://p.com/real.jpg'>", "<img src='@L@'>", "http://p.com/real.jpg",
       "plain quotes"},
      {"<img\tsrc=http://p.com/real.jpg>", "<img\tsrc=@L@>", "http://p.com/real.jpg", "no quotes"},
      {"<img src=\"\"images/real.jpg\"\" data-src=\"\"http://p.com/lazy.jpg\"\">",
       "<img src=\"\"images/real.jpg\"\" data-src=\"\"http://p.com/lazy.jpg\"\">", "",
       "a relative src is shown, but cannot be fetched"},
      {"<img title=\"\"x\"\"><p>http://p.com/real.jpg</p>",
       "<img title=\"\"x\"\"><p>http://p.com/real.jpg</p>", "", "no address in the tag"},
  };
  for (const auto& c : cases) {
    Fixture f;
    // The addresses that should not be chosen have good answers too. A wrong choice then shows up
    // as a wrong address asked for and a wrong rewrite, and not as a mere failed download.
    for (const char* a :
         {"http://p.com/real.jpg", "https://p.com/real.jpg", "http://p.com/b.jpg",
          "https://p.com/placeholder.gif", "https://a.com/spaceball.gif", "http://p.com/blank.gif",
          "http://p.com/alt.jpg", "http://p.com/real.jpg_400x400.jpg", "http://p.com/lazy.jpg"})
      f.net.bodies[a] = {kJpeg};
    ItemRecord r;
    r.title = "T";
    r.desc = c.desc;
    ASSERT_TRUE(ProcessDescriptionPictures(r, "1", f.ctx, 1, 1, f.matchers)) << c.why;
    std::string want = c.want;
    if (!c.asked.empty()) {
      const std::string rest = c.asked.substr(c.asked.find("//") + 2);
      want = ReplaceAll(want, "@L@", f.Local("T", rest, "jpg"));
      EXPECT_TRUE(FileExists(f.DescFile("T", rest, "jpg"))) << c.why;
    }
    EXPECT_EQ(r.desc, want) << c.why;
    // Exactly one request, or none: it is not enough that the right picture was saved if another
    // one was fetched as well.
    EXPECT_EQ(f.net.asked,
              c.asked.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.asked})
        << c.why;
  }
}

TEST(ItemPicturesTest, SavesEachTypeAndRewritesBothForms) {
  Fixture f;
  f.settings.pictureFailureMode = TestFailureMode(3);
  f.net.bodies["http://p.com/a.jpg"] = {kJpeg};
  f.net.bodies["http://p.com/b.png"] = {kPng};
  // The description writes this address with &amp; while the network knows it with a plain &. The
  // request must use the second form; the file name is still made from the first.
  f.net.bodies["http://p.com/c.gif?x=1&y=2"] = {kGif};
  // The address as written has an answer too, with other bytes, so asking without percent-encoding
  // would show in the saved file.
  f.net.bodies["http://p.com/" + GBK("中") + ".jpg"] = {"wrong: not encoded"};
  f.net.bodies["http://p.com/%D6%D0.jpg"] = {kJpeg};
  ItemRecord r;
  r.title = "My Shirt.";
  const std::string cn = "p.com/" + GBK("中") + ".jpg";
  r.desc =
      "<IMG src=\"\"http://p.com/a.jpg\"\"><img alt=\"\"x\"\" src=\"\"http://p.com/b.png\"\">"
      "<td background=\"\"http://p.com/c.gif?x=1&amp;y=2\"\">"
      "<img src=\"\"http://" +
      cn + "\"\"> again HTTP://P.COM/A.JPG";
  // The tags are handled in two passes, img first and backgrounds after. That is why the GIF,
  // third in the description, is asked for last and is logged as 1/1 of its own pass.
  ASSERT_TRUE(ProcessDescriptionPictures(r, "1", f.ctx, 2, 5, f.matchers));

  const std::string folder = "MyShirt";
  std::string bytes;
  ASSERT_TRUE(ReadFileBytes(f.DescFile(folder, "p.com/a.jpg", "jpg"), bytes));
  EXPECT_EQ(bytes, kJpeg);
  ASSERT_TRUE(ReadFileBytes(f.DescFile(folder, "p.com/b.png", "png"), bytes));
  EXPECT_EQ(bytes, kPng);
  ASSERT_TRUE(ReadFileBytes(f.DescFile(folder, "p.com/c.gif?x=1&amp;y=2", "gif"), bytes));
  EXPECT_EQ(bytes, kGif);
  ASSERT_TRUE(ReadFileBytes(f.DescFile(folder, cn, "jpg"), bytes));
  EXPECT_EQ(bytes, kJpeg);

  const std::string a = f.Local(folder, "p.com/a.jpg", "jpg");
  // The address in plain text at the end is replaced as well, in spite of its capital letters, and
  // without a download of its own.
  EXPECT_EQ(r.desc, "<IMG src=\"\"" + a + "\"\"><img alt=\"\"x\"\" src=\"\"" +
                        f.Local(folder, "p.com/b.png", "png") + "\"\"><td background=\"\"" +
                        f.Local(folder, "p.com/c.gif?x=1&amp;y=2", "gif") + "\"\"><img src=\"\"" +
                        f.Local(folder, cn, "jpg") + "\"\"> again " + a);
  // One download per picture, the Chinese path percent-encoded, "amp;" dropped.
  std::vector<std::string> want = {"http://p.com/a.jpg", "http://p.com/b.png",
                                   "http://p.com/%D6%D0.jpg", "http://p.com/c.gif?x=1&y=2"};
  EXPECT_EQ(f.net.asked, want);
  std::vector<std::string> lines = {" 线程：1  正在下载第:2/5 个宝贝 描述图片 1/3",
                                    " 线程：1  正在下载第:2/5 个宝贝 描述图片 2/3",
                                    " 线程：1  正在下载第:2/5 个宝贝 描述图片 3/3",
                                    " 线程：1  正在下载第:2/5 个宝贝 描述图片 1/1"};
  for (auto& l : lines) l = Utf8ToGbk(l);
  EXPECT_EQ(f.Messages(), lines);
}

TEST(ItemPicturesTest, HttpsAndSchemelessPicturesKeepTheirOwnScheme) {
  Fixture f;
  f.settings.pictureFailureMode = TestFailureMode(2);
  f.net.bodies["https://p.com/s.png"] = {kPng};
  f.net.bodies["https://p.com/n.gif"] = {kGif};
  f.net.bodies["https://p.com/bg.jpg?a=1&b=2"] = {kJpeg};
  // The same host and path give a GIF over https and a JPEG over http. Both files share the MD5 in
  // their names and differ only in the type, so a mix-up of the schemes would show in the
  // description.
  f.net.bodies["http://p.com/n.gif"] = {kJpeg};
  ItemRecord r;
  r.title = "T";
  // The plain address of n.gif comes after its scheme-less form, which must leave it alone.
  r.desc =
      "<img src=\"\"HTTPS://p.com/s.png\"\"><img src=\"\"//p.com/n.gif\"\">"
      "<img src=\"\"http://p.com/n.gif\"\"><img src=\"\"//p.com/gone.jpg\"\">"
      "<td background=\"\"//p.com/bg.jpg?a=1&amp;b=2\"\">";
  ASSERT_TRUE(ProcessDescriptionPictures(r, "1", f.ctx, 1, 1, f.matchers));
  // Named by the address without its scheme, whatever the scheme.
  std::string bytes;
  ASSERT_TRUE(ReadFileBytes(f.DescFile("T", "p.com/s.png", "png"), bytes));
  EXPECT_EQ(bytes, kPng);
  ASSERT_TRUE(ReadFileBytes(f.DescFile("T", "p.com/n.gif", "gif"), bytes));
  EXPECT_EQ(bytes, kGif);
  EXPECT_TRUE(FileExists(f.DescFile("T", "p.com/bg.jpg?a=1&amp;b=2", "jpg")));
  // The picture that cannot be fetched leaves an empty src, because mode 2 removes failed
  // pictures, and the addresses around it are rewritten as usual.
  EXPECT_EQ(r.desc, "<img src=\"\"" + f.Local("T", "p.com/s.png", "png") + "\"\"><img src=\"\"" +
                        f.Local("T", "p.com/n.gif", "gif") + "\"\"><img src=\"\"" +
                        f.Local("T", "p.com/n.gif", "jpg") + "\"\"><img src=\"\"\"\">" +
                        "<td background=\"\"" + f.Local("T", "p.com/bg.jpg?a=1&amp;b=2", "jpg") +
                        "\"\">");
  // Each over its own scheme; "//" over https.
  std::vector<std::string> want = {"https://p.com/s.png", "https://p.com/n.gif",
                                   "http://p.com/n.gif", "https://p.com/gone.jpg",
                                   "https://p.com/bg.jpg?a=1&b=2"};
  EXPECT_EQ(f.net.asked, want);
  EXPECT_EQ(f.Messages().size(), 7u);  // five downloads, the failed one's reason and one removal
}

// Modes 0 and 1 leave the remote address, mode 2 removes it at once, and mode 3 tries once more
// before removing it. The log of mode 3 depends on the pass: a background picture that fails twice
// gets a closing line about the removal, an img tag does not.
TEST(ItemPicturesTest, FailureModes) {
  struct Case {
    int mode;
    bool background;  // pass 2 instead of pass 1
    bool retrySucceeds;
    bool remoteKept, fileSaved;
    std::vector<std::string> messages;
  } cases[] = {
      {1,
       false,
       false,
       true,
       false,
       {" 线程：1  正在下载第:1/1 个宝贝 描述图片 1/1",
        "  图片下载失败：http://p.com/x.png（下载失败）"}},
      {0,
       true,
       false,
       true,
       false,
       {" 线程：1  正在下载第:1/1 个宝贝 描述图片 1/1",
        "  图片下载失败：http://p.com/x.png（下载失败）"}},
      {2,
       false,
       false,
       false,
       false,
       {" 线程：1  正在下载第:1/1 个宝贝 描述图片 1/1",
        "  图片下载失败：http://p.com/x.png（下载失败）",
        " 线程：1  第:1/1 个宝贝 描述图片 字节集为0 已经删除 1/1"}},
      {3,
       false,
       false,
       false,
       false,
       {" 线程：1  正在下载第:1/1 个宝贝 描述图片 1/1",
        "  图片下载失败：http://p.com/x.png（下载失败）",
        " 线程：1  第:1/1 个宝贝 描述图片 字节集为0 正在重新下载 1/1",
        "  图片下载失败：http://p.com/x.png（下载失败）"}},
      {3,
       true,
       false,
       false,
       false,
       {" 线程：1  正在下载第:1/1 个宝贝 描述图片 1/1",
        "  图片下载失败：http://p.com/x.png（下载失败）",
        " 线程：1  第:1/1 个宝贝 描述图片 字节集为0 正在重新下载 1/1",
        "  图片下载失败：http://p.com/x.png（下载失败）",
        " 线程：1  第:1/1 个宝贝 描述图片 字节集为0 重新下载失败===已经删除图片 1/1"}},
      {3,
       true,
       true,
       false,
       true,
       {" 线程：1  正在下载第:1/1 个宝贝 描述图片 1/1",
        "  图片下载失败：http://p.com/x.png（下载失败）",
        " 线程：1  第:1/1 个宝贝 描述图片 字节集为0 正在重新下载 1/1"}},
  };
  for (const Case& c : cases) {
    Fixture f;
    f.settings.pictureFailureMode = TestFailureMode(c.mode);
    // The first answer is empty and the second is a PNG, so only a retry can succeed. In the other
    // cases the address is unknown to the network and fails each time.
    if (c.retrySucceeds) f.net.bodies["http://p.com/x.png"] = {"", kPng};
    ItemRecord r;
    r.title = "T";
    r.desc = c.background ? "<td background=\"\"http://p.com/x.png\"\">"
                          : "<img src=\"\"http://p.com/x.png\"\">";
    ASSERT_TRUE(ProcessDescriptionPictures(r, "1", f.ctx, 1, 1, f.matchers));
    std::vector<std::string> want;
    for (const auto& m : c.messages) want.push_back(Utf8ToGbk(m));
    EXPECT_EQ(f.Messages(), want) << c.mode << c.background;
    // The expected value says whether the address is still in the description; it is gone both
    // after a removal and after a rewrite to the local file.
    EXPECT_EQ(r.desc.find("http://p.com/x.png") != std::string::npos, c.remoteKept) << c.mode;
    // A good retry is saved under the type of the bytes it brought.
    EXPECT_EQ(FileExists(f.DescFile("T", "p.com/x.png", "png")), c.fileSaved) << c.mode;
    if (c.fileSaved) {
      EXPECT_NE(r.desc.find(f.Local("T", "p.com/x.png", "png")), std::string::npos);
    }
    if (!c.remoteKept && !c.fileSaved) {
      // Removal empties the attribute and leaves the tag, so the rest of the markup keeps its
      // shape.
      EXPECT_EQ(r.desc, c.background ? "<td background=\"\"\"\">" : "<img src=\"\"\"\">");
    }
  }
}

TEST(ItemPicturesTest, TaobaoOnlySkipsOtherHostsAndWritesEmptyFiles) {
  Fixture f;
  f.settings.taobaoPicturesOnly = true;
  // Mode 2 would remove a failed picture, but with the Taobao-only setting it is not applied: the
  // failed picture below still gets a file and a local address.
  f.settings.pictureFailureMode = TestFailureMode(2);
  f.net.bodies["http://img.taobao.com/a.gif"] = {kGif};
  ItemRecord r;
  r.title = "T";
  r.desc =
      "<img src=\"\"http://img.other.com/z.jpg\"\"><img src=\"\"http://img.taobao.com/a.gif\"\">"
      "<img src=\"\"http://img.taobao.com/empty.jpg\"\">";
  ASSERT_TRUE(ProcessDescriptionPictures(r, "1", f.ctx, 1, 1, f.matchers));
  std::vector<std::string> want = {
      " 线程：1  正在下载第:1/1 个宝贝 描述图片 1/3  非淘宝空间图片 已跳过",
      " 线程：1  正在下载第:1/1 个宝贝 描述图片 2/3",
      " 线程：1  正在下载第:1/1 个宝贝 描述图片 3/3",
      "  图片下载失败：http://img.taobao.com/empty.jpg（下载失败）"};
  for (auto& w : want) w = Utf8ToGbk(w);
  EXPECT_EQ(f.Messages(), want);
  EXPECT_NE(r.desc.find("http://img.other.com/z.jpg"), std::string::npos);
  EXPECT_FALSE(FileExists(f.DescFile("T", "img.other.com/z.jpg", "jpg")));
  EXPECT_TRUE(FileExists(f.DescFile("T", "img.taobao.com/a.gif", "gif")));
  // No failure handling here: the empty download is saved under the empty type.
  std::string bytes = "x";
  // The type passed is ".JPG" with its own dot, and DescFile puts another in front, so the file
  // name ends in "..JPG".
  ASSERT_TRUE(ReadFileBytes(f.DescFile("T", "img.taobao.com/empty.jpg", ".JPG"), bytes));
  EXPECT_EQ(bytes, "");
  EXPECT_NE(r.desc.find(f.Local("T", "img.taobao.com/empty.jpg", ".JPG")), std::string::npos);
}

// Each description picture the package lacks because its downloads failed counts once: kept
// remote, removed, or named as an empty file; not when skipped, saved after all, or saved by
// another tag of the same address.
TEST(ItemPicturesTest, FailedDescriptionPicturesAreCounted) {
  const std::string x = "<img src=\"\"http://img.taobao.com/x.png\"\">";
  const std::string y = "<img src=\"\"http://img.taobao.com/y.png\"\">";
  // The same address as in x but met in the background pass, for cases where the two passes share
  // a picture.
  const std::string bg = "<td background=\"\"http://img.taobao.com/x.png\"\">";
  const struct {
    int mode;
    bool taobaoOnly;
    std::string desc;
    std::vector<std::string> xBodies;  // the answers for x.png in turn; y.png always fails
    int counted;
    const char* why;
  } cases[] = {
      {1, false, x, {""}, 1, "left remote"},
      {0, false, x, {""}, 1, "no valid mode: left remote"},
      {2, false, x, {""}, 1, "removed"},
      {3, false, x, {""}, 1, "retried, then removed"},
      {3, false, x, {"", kPng}, 0, "the retry brought it"},
      {3, false, x + y, {kPng}, 1, "one of two"},
      {1, false, x + x, {""}, 1, "one address in two tags"},
      {1, false, x + bg, {"", kPng}, 0, "the later tag of the address saved it for both"},
      {2, false, x + x, {kPng, ""}, 0, "saved by the first tag; the second finds it local"},
      {3, false, x + bg, {""}, 1, "a tag and a background of one address"},
      {2, true, x, {""}, 1, "only-Taobao: an empty file"},
      {2, true, "<img src=\"\"http://other.com/z.png\"\">", {""}, 0, "only-Taobao: skipped"},
      {2, true, x + x, {kPng, ""}, 0, "only-Taobao: saved by the first tag"},
  };
  for (const auto& c : cases) {
    Fixture f;
    std::atomic<int> failed{0};
    f.ctx.picturesFailed = &failed;
    f.settings.pictureFailureMode = TestFailureMode(c.mode);
    f.settings.taobaoPicturesOnly = c.taobaoOnly;
    // Only x.png gets a queue. y.png and z.png stay unknown to the network, so they would fail
    // whenever asked for.
    f.net.bodies["http://img.taobao.com/x.png"] = {c.xBodies.begin(), c.xBodies.end()};
    ItemRecord r;
    r.title = "T";
    r.desc = c.desc;
    ASSERT_TRUE(ProcessDescriptionPictures(r, "1", f.ctx, 1, 1, f.matchers)) << c.why;
    // The count is settled per address after both passes. With x + bg and the answers "" then PNG,
    // the img tag fails, the background brings the file, and the result is 0.
    EXPECT_EQ(failed.load(), c.counted) << c.why;
  }
}

// A stopped run counts nothing more, not even the failure that came back with the stop.
TEST(ItemPicturesTest, NothingCountsAfterAStop) {
  Fixture f;
  std::atomic<int> failed{0};
  std::atomic<bool> stop{false};
  f.ctx.picturesFailed = &failed;
  f.ctx.stopRequested = [&] { return stop.load(); };
  // The two hooks have opposite senses: stopRequested turns true on a stop, while checkpoint turns
  // false to say that work may not go on.
  f.ctx.checkpoint = [&] { return !stop.load(); };
  f.ctx.download = [&](std::string_view, const std::function<bool()>&) {
    // The stop is set inside the download, so the empty result and the stop reach the caller
    // together. This is the moment when a failure could still be counted by mistake.
    stop = true;
    return DownloadResult{};
  };
  f.settings.pictureFailureMode = TestFailureMode(1);
  ItemRecord r;
  r.title = "T";
  r.desc = "<img src=\"\"http://p.com/x.png\"\">";
  EXPECT_FALSE(ProcessDescriptionPictures(r, "1", f.ctx, 1, 1, f.matchers));
  XmlDocument doc;
  ASSERT_TRUE(doc.LoadText(
      "<item_get_response><item><item_imgs><item_img><url>http://p.com/m.jpg</url></item_img>"
      "</item_imgs></item></item_get_response>"));
  // Cleared so that the main pictures get as far as their own download, which sets the stop again.
  // Otherwise the second call would start already stopped and prove less.
  stop = false;
  EXPECT_FALSE(DownloadItemPictures(r, doc, "1", f.ctx, 1, 1));
  EXPECT_EQ(failed.load(), 0);
}

// Three main pictures and one property picture. The tests serve some of these addresses and leave
// the others to fail.
constexpr char kPictures[] =
    "<item_get_response><item><item_imgs><item_img><url>http://p.com/m1.jpg</url></item_img>"
    "<item_img><url>http://p.com/m2.jpg</url></item_img><item_img><url>http://p.com/m3.jpg</url>"
    "</item_img></item_imgs><prop_imgs><prop_img><url>http://p.com/p1.jpg</url>"
    "<properties>1627207:28320</properties></prop_img></prop_imgs></item></item_get_response>";

TEST(ItemPicturesTest, MainAndPropertyPictures) {
  for (int format : {4, 5}) {
    Fixture f;
    f.settings.layout = (format == 4) ? PackageLayout::k4X : PackageLayout::k5X;
    f.net.bodies["http://p.com/m1.jpg"] = {kJpeg};
    f.net.bodies["http://p.com/p1.jpg"] = {kPng};
    std::atomic<int> failed{0};
    f.ctx.picturesFailed = &failed;
    XmlDocument doc;
    ASSERT_TRUE(doc.LoadText(kPictures));
    ItemRecord r;
    r.title = "T";
    // The old value must not survive in front of the new list, which the full comparison below
    // would show.
    r.pictures = "stale";
    ASSERT_TRUE(DownloadItemPictures(r, doc, "42", f.ctx, 3, 9));
    std::vector<std::string> names;
    std::size_t pos = 0;
    while (pos < r.pictures.size()) {
      // An entry is a 32-character name, its numbers and a closing "|;". The names are not known
      // beforehand, so they are read out of the list and used to build the expected text.
      names.push_back(r.pictures.substr(pos, 32));
      pos = r.pictures.find("|;", pos) + 2;
    }
    ASSERT_EQ(names.size(), 4u);
    // The layouts differ in the first number after the name. The third main picture reads
    // name:0:2:|; in the 4.x layout and name:1:2:|; in the 5.x one; the property picture reads
    // name:1:0:1627207:28320|; and name:2:0:1627207:28320|;.
    const std::string m = format == 4 ? ":0:" : ":1:";
    const std::string p = format == 4 ? ":1:0:" : ":2:0:";
    EXPECT_EQ(r.pictures, names[0] + m + "0:|;" + names[1] + m + "1:|;" + names[2] + m + "2:|;" +
                              names[3] + p + "1627207:28320|;");
    // Names must differ even for pictures that failed, or their empty files could overwrite good
    // ones.
    std::set<std::string> distinct(names.begin(), names.end());
    EXPECT_EQ(distinct.size(), 4u);
    std::string bytes;
    ASSERT_TRUE(ReadFileBytes(JoinPath(f.ctx.PictureFolder(), names[0] + ".tbi"), bytes));
    EXPECT_EQ(bytes, kJpeg);
    ASSERT_TRUE(ReadFileBytes(JoinPath(f.ctx.PictureFolder(), names[1] + ".tbi"), bytes));
    EXPECT_EQ(bytes, "");  // a failed download still gives its (empty) file
    ASSERT_TRUE(ReadFileBytes(JoinPath(f.ctx.PictureFolder(), names[3] + ".tbi"), bytes));
    EXPECT_EQ(bytes, kPng);
    std::vector<std::string> want = {"  开始下载 第：3/9  个宝贝   宝贝主图数据！",
                                     "  正在下载 第：1/3  张 宝贝主图数据... ",
                                     "  正在下载 第：2/3  张 宝贝主图数据... ",
                                     "  图片下载失败：http://p.com/m2.jpg（下载失败）",
                                     "  正在下载 第：3/3  张 宝贝主图数据... ",
                                     "  图片下载失败：http://p.com/m3.jpg（下载失败）",
                                     "  下载完毕 第：3/9  个宝贝   宝贝主图数据！",
                                     "  开始下载 第：3/9  个宝贝   销售属性图片数据！",
                                     "  正在下载 第：1/1  张 销售属性图片数据... ",
                                     "  下载完毕 第：3/9  个宝贝   销售属性图片数据！"};
    for (auto& w : want) w = Utf8ToGbk(w);
    EXPECT_EQ(f.Messages(), want);
    EXPECT_EQ(failed.load(), 2);  // m2 and m3, listed with empty files
  }
}

// Pictures go straight to their final names: the folders hold those names and nothing else,
// and a picture of an earlier run under the same name (description pictures are named after
// their address) holds exactly the new bytes, none of the older, longer ones.
TEST(ItemPicturesTest, PicturesLandUnderTheirFinalNamesOnly) {
  Fixture f;
  f.net.bodies["http://p.com/a.jpg"] = {kJpeg};
  f.net.bodies["http://p.com/m1.jpg"] = {kJpeg};
  f.net.bodies["http://p.com/m2.jpg"] = {kGif};
  f.net.bodies["http://p.com/p1.jpg"] = {kPng};
  const std::string older = f.DescFile("T", "p.com/a.jpg", "jpg");
  ASSERT_TRUE(CreateFolder(JoinPath(f.ctx.PictureFolder(), "T")));
  // Longer than the new picture and with the same beginning, so that writing over it without
  // cutting the file would leave the 4096 extra bytes behind.
  ASSERT_TRUE(WriteFileBytes(older, kJpeg + std::string(4096, 'o')));
  ItemRecord r;
  r.title = "T";
  r.desc = "<img src=\"\"http://p.com/a.jpg\"\">";
  ASSERT_TRUE(ProcessDescriptionPictures(r, "42", f.ctx, 1, 1, f.matchers));
  XmlDocument doc;
  ASSERT_TRUE(doc.LoadText(kPictures));
  ASSERT_TRUE(DownloadItemPictures(r, doc, "42", f.ctx, 1, 1));

  std::string bytes;
  ASSERT_TRUE(ReadFileBytes(older, bytes));
  EXPECT_EQ(bytes, kJpeg);
  EXPECT_EQ(FolderNames(JoinPath(f.ctx.PictureFolder(), "T")),
            std::vector<std::string>{Md5Hex("p.com/a.jpg", true) + ".jpg"});
  std::vector<std::string> names;
  for (std::size_t pos = 0; pos < r.pictures.size(); pos = r.pictures.find("|;", pos) + 2)
    names.push_back(r.pictures.substr(pos, 32));
  ASSERT_EQ(names.size(), 4u);
  const std::string expected[] = {kJpeg, kGif, "", kPng};  // m3 fails: an empty file
  // The description folder "T" lies beside the .tbi files, so it belongs to the expected listing.
  std::vector<std::string> files = {"T"};
  for (std::size_t i = 0; i < names.size(); ++i) {
    SCOPED_TRACE(i);
    ASSERT_TRUE(ReadFileBytes(JoinPath(f.ctx.PictureFolder(), names[i] + ".tbi"), bytes));
    EXPECT_EQ(bytes, expected[i]);
    files.push_back(names[i] + ".tbi");
  }
  std::sort(files.begin(), files.end());
  // Compares the complete listing, so that a leftover working file next to the pictures would fail
  // the test.
  EXPECT_EQ(FolderNames(f.ctx.PictureFolder()), files);
}

TEST(ItemPicturesTest, UnwritablePictureIsLoggedAndTheItemGoesOn) {
  Fixture f;
  // Set after the constructor has made its folder, so the context now points to a path whose
  // parent is absent and where no file can be written.
  f.ctx.csvBaseName = NativeForm("missing/deeper");  // a folder that does not exist
  f.net.bodies["http://p.com/m1.jpg"] = {kJpeg};
  XmlDocument doc;
  ASSERT_TRUE(doc.LoadText(kPictures));
  ItemRecord r;
  r.title = "T";
  ASSERT_TRUE(DownloadItemPictures(r, doc, "42", f.ctx, 1, 1));
  int failures = 0;
  for (const std::string& m : f.Messages())
    if (m.rfind(GBK("  图片保存失败：") + JoinPath(f.ctx.PictureFolder(), ""), 0) == 0) ++failures;
  // All four pictures fail to be saved, not just m1: the other three downloads fail, and their
  // empty files cannot be written either.
  EXPECT_EQ(failures, 4);
  // The last line of the property pass is reached, so the failed writes ended neither the pass nor
  // the item.
  EXPECT_EQ(f.Messages().back(), GBK("  下载完毕 第：1/1  个宝贝   销售属性图片数据！"));
}

// A network whose slow addresses answer only after some address asked later has been answered,
// so downloads made at once finish out of order. Should no later one come (the last picture of
// a pass), a slow one answers after 200 ms: the test's outcome does not hang on it.
struct OutOfOrderNet {
  std::mutex m;
  std::condition_variable answered;
  int answers = 0;
  std::map<std::string, std::deque<std::string>> bodies;
  // A multiset, because downloads made at once are asked for in no fixed order, while a repeated
  // request, such as a retry, must still count.
  std::multiset<std::string> asked;
  bool hold = false;              // slow addresses wait for a later answer
  std::function<bool()> blocked;  // while true every download waits (stop tests)
  std::string Get(std::string_view a, const std::function<bool()>& stop) {
    // Held for the whole call and given up only while waiting. That lets another download answer
    // in the meantime and keeps the queues and counters consistent.
    std::unique_lock<std::mutex> l(m);
    asked.emplace(a);
    if (blocked) answered.wait(l, [&] { return !blocked() || (stop && stop()); });
    if (hold && a.find("slow") != std::string_view::npos) {
      const int before = answers;
      // Example: slow m1 arrives with answers at 0 and waits; m2 answers and raises it to 1, and
      // m1 goes on. So m2 finishes first although it was asked for later.
      answered.wait_for(l, std::chrono::milliseconds(200), [&] { return answers > before; });
    }
    std::string b;
    auto it = bodies.find(std::string(a));
    if (it != bodies.end() && !it->second.empty()) {
      b = it->second.front();
      if (it->second.size() > 1) it->second.pop_front();
    }
    ++answers;
    // Several slow downloads may be waiting for this one answer, so all of them are woken.
    answered.notify_all();
    return b;
  }
};

// Five main pictures and two property pictures. A "slow" in the path makes the network hold the
// answer back, and the two "gone" addresses have no answer in FillMixed, so one picture of each
// kind fails.
constexpr char kMixedPictures[] =
    "<item_get_response><item><item_imgs>"
    "<item_img><url>http://p.com/slow/m1.jpg</url></item_img>"
    "<item_img><url>http://p.com/m2.jpg</url></item_img>"
    "<item_img><url>http://p.com/gone/m3.jpg</url></item_img>"
    "<item_img><url>http://p.com/slow/m4.png</url></item_img>"
    "<item_img><url>http://p.com/m5.gif</url></item_img></item_imgs><prop_imgs>"
    "<prop_img><url>http://p.com/slow/p1.jpg</url><properties>1627207:28320</properties>"
    "</prop_img><prop_img><url>http://p.com/gone/p2.jpg</url><properties>1627207:28326"
    "</properties></prop_img></prop_imgs></item></item_get_response>";

// The description: a slow picture, a plain one named twice, one that fails, one that fails once
// (a retry brings it), one outside the picture space, and a background picture.
const std::string kMixedDescription =
    "<img src=\"\"http://img.taobao.com/slow/d1.jpg\"\"><img "
    "src=\"\"http://img.taobao.com/d2.gif\"\">"
    "<img src=\"\"http://img.taobao.com/gone/d3.jpg\"\"><img "
    "src=\"\"http://img.taobao.com/d2.gif\"\">"
    "<img src=\"\"http://img.taobao.com/once/d4.png\"\"><img src=\"\"http://other.com/d5.jpg\"\">"
    "<table background=\"\"http://img.taobao.com/slow/bg.png\"\"></table>";

void FillMixed(OutOfOrderNet& net) {
  for (const char* a : {"http://img.taobao.com/slow/d1.jpg", "http://p.com/slow/m1.jpg",
                        "http://p.com/slow/p1.jpg", "http://other.com/d5.jpg"})
    net.bodies[a] = {kJpeg};
  for (const char* a : {"http://img.taobao.com/d2.gif", "http://p.com/m5.gif"})
    net.bodies[a] = {kGif};
  // One byte more than the other JPEG bodies, so that m1 and m2 cannot change places unnoticed.
  for (const char* a : {"http://p.com/m2.jpg"}) net.bodies[a] = {kJpeg + "2"};
  for (const char* a : {"http://p.com/slow/m4.png", "http://img.taobao.com/slow/bg.png"})
    net.bodies[a] = {kPng};
  // Fails on the first request and succeeds on the second, so it is saved only under the mode that
  // retries.
  net.bodies["http://img.taobao.com/once/d4.png"] = {"", kPng};
}

// What one item's pictures left: the description, the picture list with each name replaced by
// its file's bytes, the files of the description folder, the log's messages, the count of
// failed pictures and the addresses asked for.
struct ItemLeft {
  std::string desc, pictures;
  std::vector<std::string> folder, messages;
  int failed = 0;
  std::multiset<std::string> asked;
  bool operator==(const ItemLeft&) const = default;
};

ItemLeft PicturesOfMixedItem(PictureFailureMode mode, bool taobaoOnly, int parallel) {
  Fixture f;
  OutOfOrderNet net;
  FillMixed(net);
  // With one download at a time no later answer can come, and each slow address would just sit out
  // its 200 ms.
  net.hold = parallel > 1;
  std::atomic<int> failed{0};
  f.settings.pictureFailureMode = mode;
  f.settings.taobaoPicturesOnly = taobaoOnly;
  f.ctx.picturesFailed = &failed;
  f.ctx.download = [&net](std::string_view a, const std::function<bool()>& stop) {
    return DownloadResult(net.Get(a, stop));
  };
  std::unique_ptr<PictureFetcher> fetcher;
  if (parallel > 1)
    fetcher = std::make_unique<PictureFetcher>(f.ctx.download, nullptr, nullptr, parallel);
  // Null when parallel is 1, which makes the context download each picture on the spot; that run
  // is the reference for the others.
  f.ctx.fetcher = fetcher.get();
  ItemRecord r;
  r.title = "T";
  r.desc = kMixedDescription;
  XmlDocument doc;
  // EXPECT and not ASSERT, here and below: a fatal assertion returns without a value, which a
  // function with a result cannot do.
  EXPECT_TRUE(doc.LoadText(kMixedPictures));
  EXPECT_TRUE(ProcessDescriptionPictures(r, "42", f.ctx, 2, 7, f.matchers));
  EXPECT_TRUE(DownloadItemPictures(r, doc, "42", f.ctx, 2, 7));
  // The fetcher goes before the results are gathered, because net.asked is read below without its
  // lock. The context still holds the old pointer, so no picture call may follow.
  fetcher.reset();
  ItemLeft left;
  // Each run has its own temporary folder, so its path is replaced by a fixed word to make the
  // descriptions comparable.
  left.desc = ReplaceAll(r.desc, f.dir.Root(), "ROOT");
  for (std::size_t pos = 0; pos < r.pictures.size();) {
    std::string bytes;
    EXPECT_TRUE(
        ReadFileBytes(JoinPath(f.ctx.PictureFolder(), r.pictures.substr(pos, 32) + ".tbi"), bytes));
    const std::size_t end = r.pictures.find("|;", pos);
    // The names are replaced by the file contents, since they cannot be compared between runs. For
    // the tail :0:2:|; with pos 0, "|;" is found at 37 and 37 + 2 - 32 = 7 characters are kept. A
    // failed picture shows as [].
    left.pictures += "[" + bytes + "]" + r.pictures.substr(pos + 32, end + 2 - pos - 32);
    pos = end + 2;
  }
  for (const std::string& name : FolderNames(JoinPath(f.ctx.PictureFolder(), "T"))) {
    std::string bytes;
    ReadFileBytes(JoinPath(f.ctx.PictureFolder(), "T/" + name), bytes);
    // These names stay in the comparison, as they follow from the address and are the same in each
    // run.
    left.folder.push_back(name + "=" + bytes);
  }
  left.messages = f.Messages();
  left.failed = failed.load();
  left.asked = net.asked;
  return left;
}

int CountOf(const std::string& text, const std::string& part) {
  int n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// Downloads made four at a time and finished out of order leave the item exactly as one at a
// time does: description, picture list and bytes, files, the log line by line, the count and
// the addresses asked for (the retry among them), under every failure mode.
TEST(ItemPicturesTest, PicturesAheadLeaveTheItemAndTheLogAsOneAtATime) {
  for (PictureFailureMode mode : {PictureFailureMode::kKeep, PictureFailureMode::kDelete,
                                  PictureFailureMode::kRetryThenDelete}) {
    for (bool taobaoOnly : {false, true}) {
      const ItemLeft one = PicturesOfMixedItem(mode, taobaoOnly, 1);
      // Makes sure that the reference run really contains failures, m3 and p2; without them the
      // comparison would say nothing about empty files.
      ASSERT_EQ(CountOf(one.pictures, "[]"), 2) << "two main and property pictures fail";
      for (int parallel : {2, 4}) {
        const ItemLeft more = PicturesOfMixedItem(mode, taobaoOnly, parallel);
        const std::string why = std::to_string(static_cast<int>(mode)) + " " +
                                std::to_string(taobaoOnly) + " " + std::to_string(parallel);
        EXPECT_EQ(more.desc, one.desc) << why;
        EXPECT_EQ(more.pictures, one.pictures) << why;
        EXPECT_EQ(more.folder, one.folder) << why;
        // Compared line by line in order, so messages have to follow the order of the pictures and
        // not that in which downloads finish.
        EXPECT_EQ(more.messages, one.messages) << why;
        EXPECT_EQ(more.failed, one.failed) << why;
        EXPECT_EQ(more.asked, one.asked) << why;
      }
    }
  }
}

// A stop while four downloads wait on the network: the item ends at once, the downloads under
// way end by the stop, no file is written after it and every file written before it is whole.
TEST(ItemPicturesTest, StopWhilePicturesAreDownloadedAheadWritesNothingMore) {
  Fixture f;
  OutOfOrderNet net;
  // hold stays false in this test, so the "slow" m1 is answered at once like m2.
  FillMixed(net);
  std::atomic<bool> stop{false};
  int waiting = 0;  // downloads held until the stop, under net.m
  const std::function<bool()> stopped = [&stop] { return stop.load(); };
  f.ctx.stopRequested = stopped;
  f.ctx.checkpoint = [&stop] { return !stop; };
  // The first two main pictures come; every later one waits until the stop.
  f.ctx.download = [&](std::string_view a, const std::function<bool()>& s) {
    // Every other address waits here until the stop and then returns an empty result, so none of
    // them can bring bytes to be written.
    if (a != "http://p.com/slow/m1.jpg" && a != "http://p.com/m2.jpg") {
      std::unique_lock<std::mutex> l(net.m);
      ++waiting;
      net.answered.notify_all();
      net.answered.wait(l, [&] { return s(); });
      return DownloadResult();
    }
    return DownloadResult(net.Get(a, s));
  };
  PictureFetcher fetcher(f.ctx.download, stopped, f.ctx.checkpoint, 4);
  f.ctx.fetcher = &fetcher;
  std::vector<std::string> written;
  // Collects the paths of the pictures written, in order, so the files can be checked by name
  // after the stop.
  f.ctx.savedPictures = &written;
  int writing =
      0;  // pictures whose write has begun (nothing stops a write once begun), under net.m
  f.ctx.beforePictureWrite = [&](const std::string&) {
    std::lock_guard<std::mutex> l(net.m);
    ++writing;
    net.answered.notify_all();
  };
  // Stopped once the first two are written and four later ones are under way.
  std::thread stopper([&] {
    std::unique_lock<std::mutex> l(net.m);
    // Waits for exactly four because the fetcher runs four at a time and none of the held
    // downloads returns before the stop. Only three main pictures are left after the first two, so
    // the fourth must be a property picture that was asked for ahead.
    net.answered.wait(l, [&] { return waiting == 4 && writing == 2; });
    // Set while holding the lock that the waiting downloads use. Otherwise one of them could test
    // the predicate, miss the change and then sleep through the wake-up.
    stop = true;
    net.answered.notify_all();
  });
  ItemRecord r;
  r.title = "T";
  XmlDocument doc;
  ASSERT_TRUE(doc.LoadText(kMixedPictures));
  EXPECT_FALSE(DownloadItemPictures(r, doc, "42", f.ctx, 1, 1));
  // Joined before the results are read, so the stopper has finished with the shared counters and
  // the lock.
  stopper.join();
  EXPECT_EQ(written.size(), 2u);
  const std::string want[] = {kJpeg, kJpeg + "2"};
  // The second bound keeps the index inside want should more files have been written than
  // expected; the size check above reports that case.
  for (std::size_t i = 0; i < written.size() && i < 2; ++i) {
    std::string bytes;
    EXPECT_TRUE(ReadFileBytes(written[i], bytes));
    EXPECT_EQ(bytes, want[i]);
  }
  // Two .tbi files and nothing else: the description was not processed here, so there is no folder
  // for its pictures.
  EXPECT_EQ(FolderNames(f.ctx.PictureFolder()).size(), 2u) << "a file after the stop";
}

}  // namespace
}  // namespace kestrune
