// The manifest beside a package: what it keeps of an item, the field lines a comparison gives,
// its file read back as written and refused when any byte of it changed, and the picture a
// changed item takes from the earlier package's folder.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "doc/xml_document.h"
#include "engine/package_manifest.h"
#include "engine/worker_context.h"
#include "platform/file_faults.h"
#include "platform/files.h"
#include "temp_dir.h"
#include "text/files.h"
#include "text/gbk.h"

namespace kestrune {
namespace {

ManifestItem Item() {
  ManifestItem item;
  item.id = "100";
  item.address = "http://x/100";
  item.title = GBK("宝贝");
  item.price = "119.25";
  item.num = "10";
  item.skus = {{"A-1:1627207:28320", "59.00", "5"}, {"A-2:1627207:28326", "69.00", "5"}};
  item.skuText = "59.00:5:A-1:1627207:28320;69.00:5:A-2:1627207:28326;;";
  item.desc = "d1";
  item.rest = "r1";
  item.pictures = {{GBK("主图 0"), "http://p/1.jpg", "/f/a.tbi"},
                   {GBK("主图 1"), "http://p/2.jpg", "/f/b.tbi"}};
  return item;
}

std::vector<std::string> Utf8Lines(const std::vector<std::string>& gbk) {
  std::vector<std::string> lines;
  for (const std::string& line : gbk) lines.push_back(GbkToUtf8(line));
  return lines;
}

TEST(PackageManifest, EachChangeIsNamedAndNothingElse) {
  struct Case {
    const char* what;
    void (*change)(ManifestItem&);
    std::vector<std::string> lines;
  } cases[] = {
      {"nothing", [](ManifestItem&) {}, {}},
      {"the address of the list row alone", [](ManifestItem& i) { i.address = "http://y"; }, {}},
      {"picture files alone (another run's names)",
       [](ManifestItem& i) { i.pictures[0].file = "/g/c.tbi"; },
       {}},
      {"price", [](ManifestItem& i) { i.price = "99.00"; }, {"价格 119.25 → 99.00"}},
      {"stock", [](ManifestItem& i) { i.num = "7"; }, {"数量 10 → 7"}},
      {"title", [](ManifestItem& i) { i.title = GBK("新宝贝"); }, {"标题 宝贝 → 新宝贝"}},
      {"description", [](ManifestItem& i) { i.desc = "d2"; }, {"描述 changed"}},
      {"another column", [](ManifestItem& i) { i.rest = "r2"; }, {"其他 changed"}},
      {"a SKU repriced and one restocked",
       [](ManifestItem& i) {
         i.skus[0].price = "49.00";
         i.skus[1].quantity = "0";
       },
       {"SKU A-1:1627207:28320 价格 59.00 → 49.00", "SKU A-2:1627207:28326 数量 5 → 0"}},
      {"a SKU added and one removed",
       [](ManifestItem& i) {
         i.skus[1] = {"A-3:1627207:3232483", "79.00", "2"};
       },
       {"SKU 新增 A-3:1627207:3232483 价格 79.00 数量 2", "SKU 删除 A-2:1627207:28326"}},
      {"SKU lists that could not be split",
       [](ManifestItem& i) {
         i.skusParsed = false;
         i.skus.clear();
         i.skuText = "x";
       },
       {"SKU changed"}},
      {"a picture added",
       [](ManifestItem& i) {
         i.pictures.push_back({GBK("主图 2"), "http://p/3.jpg", ""});
       },
       {"图片 新增 http://p/3.jpg"}},
      {"a picture removed",
       [](ManifestItem& i) { i.pictures.pop_back(); },
       {"图片 删除 http://p/2.jpg"}},
      {"the pictures in another order",
       [](ManifestItem& i) { std::swap(i.pictures[0].source, i.pictures[1].source); },
       {"图片顺序 changed"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ManifestItem now = Item();
    c.change(now);
    EXPECT_EQ(Utf8Lines(ItemChanges(Item(), now)), c.lines);
  }
}

TEST(PackageManifest, WhatTheRecordMakesOfAnAnswer) {
  XmlDocument doc;
  doc.LoadText(
      "<item_get_response><item><skus><sku><outer_id>o:1</outer_id><properties>1:2;3:4"
      "</properties></sku><sku><outer_id></outer_id><properties>5:6</properties></sku></skus>"
      "<item_imgs><item_img><url>http://p/m.jpg</url></item_img></item_imgs><prop_imgs>"
      "<prop_img><url>http://p/p.png</url><properties>1:2</properties></prop_img></prop_imgs>"
      "</item></item_get_response>");
  ItemRecord record;
  record.title = "t";
  record.price = "9.90";
  record.skus = "8.80:3:o:1:1:2;3:4;7.70:4::5:6;;";
  record.desc = "<p>x</p>";
  const ManifestItem item = ManifestItemOf(record, doc, "5", PackageLayout::k5X, "h");
  ASSERT_TRUE(item.skusParsed);
  EXPECT_EQ(item.skus,
            (std::vector<ManifestSku>{{"o:1:1:2;3:4", "8.80", "3"}, {":5:6", "7.70", "4"}}));
  ASSERT_EQ(item.pictures.size(), 2u);
  EXPECT_EQ(item.pictures[0].source, "http://p/m.jpg");
  EXPECT_EQ(GbkToUtf8(item.pictures[1].slot), "属性图 1:2");
  // The picture list's order is the pictures' order.
  ManifestItem withFiles = item;
  SetPictureFiles(withFiles, "aaa:1:0:|;bbb:2:0:1:2|;", "/d/");
  EXPECT_EQ(withFiles.pictures[0].file, "/d/aaa.tbi");
  EXPECT_EQ(withFiles.pictures[1].file, "/d/bbb.tbi");
  // The picture list and the description's local addresses are not part of what is compared.
  ItemRecord later = record;
  later.pictures = "ccc:1:0:|;";
  EXPECT_TRUE(ItemChanges(item, ManifestItemOf(later, doc, "5", PackageLayout::k5X, "h")).empty());
}

TEST(PackageManifest, ReadBackAsWrittenAndRefusedWhenAnyByteChanged) {
  TempDir dir;
  PackageManifest manifest;
  manifest.settings = ManifestSettingsOf(RunSettings{}, "detail.tmall.com");
  TempDir elsewhere;
  ManifestItem inFolder = Item();
  inFolder.pictures[0].file = dir.Path("pkg/a.tbi");        // kept relative to the manifest
  inFolder.pictures[1].file = elsewhere.Path("old/b.tbi");  // an earlier package's, elsewhere
  inFolder.descriptionPictures = {
      {GBK("描述图"), "https://p/d.gif", dir.Path("pkg/t/d.gif")},
      {GBK("描述图"), "https://p/e.jpg", elsewhere.Path("old/t/e.jpg")}};
  manifest.items = {inFolder, Item()};
  manifest.items[1].id = "101";
  const std::string path = dir.Path("pkg.manifest");
  ASSERT_TRUE(WriteManifest(path, manifest));
  std::string bytes;
  ASSERT_TRUE(ReadFileBytes(path, bytes));
  EXPECT_EQ(bytes.find(dir.Root()), std::string::npos) << "a file below its folder is relative";
  PackageManifest read;
  ASSERT_EQ(ReadManifest(path, read), ManifestRead::kRead);
  ASSERT_EQ(read.items.size(), 2u);
  EXPECT_EQ(read.settings, manifest.settings);
  EXPECT_EQ(read.items[0].pictures, inFolder.pictures);
  EXPECT_EQ(read.items[0].descriptionPictures, inFolder.descriptionPictures);
  EXPECT_TRUE(read.items[1].descriptionPictures.empty());
  // An entry without description pictures is the entry as it was before they were kept.
  ManifestItem plain;
  ASSERT_TRUE(ParseManifestItem(ManifestItemBytes(manifest.items[1]), plain));
  EXPECT_EQ(ManifestItemBytes(plain), ManifestItemBytes(manifest.items[1]));
  EXPECT_EQ(read.items[1].id, "101");
  EXPECT_TRUE(ItemChanges(read.items[1], manifest.items[1]).empty());

  EXPECT_EQ(ReadManifest(dir.Path("none.manifest"), read), ManifestRead::kMissing);
  for (std::size_t at = 0; at < bytes.size(); ++at) {
    std::string damaged = bytes;
    damaged[at] = static_cast<char>(damaged[at] ^ 0x04);
    ASSERT_TRUE(WriteFileBytes(path, damaged));
    ASSERT_EQ(ReadManifest(path, read), ManifestRead::kDamaged) << "byte " << at;
  }
  for (std::size_t size : {std::size_t{0}, bytes.size() / 2, bytes.size() - 1}) {
    ASSERT_TRUE(WriteFileBytes(path, bytes.substr(0, size)));
    EXPECT_EQ(ReadManifest(path, read), ManifestRead::kDamaged) << "cut at " << size;
  }
}

TEST(PackageManifest, AnotherSettingThatShapesRecordsIsNamed) {
  TempDir dir;
  PackageManifest manifest;
  manifest.settings = ManifestSettingsOf(RunSettings{}, "h");
  ASSERT_TRUE(WriteManifest(dir.Path("old.manifest"), manifest));
  EarlierPackage earlier;
  std::string setting;
  EXPECT_EQ(LoadEarlierPackage(dir.Path("old.csv"), RunSettings{}, "h", earlier, &setting),
            EarlierLoad::kLoaded);
  RunSettings unusedPercent;
  unusedPercent.pricePercent = "90";  // price adjustment off: the percentage shapes nothing
  EXPECT_EQ(LoadEarlierPackage(dir.Path("old.csv"), unusedPercent, "h", earlier, &setting),
            EarlierLoad::kLoaded);
  RunSettings stock;
  stock.uniformStock = true;
  EXPECT_EQ(LoadEarlierPackage(dir.Path("old.csv"), stock, "h", earlier, &setting),
            EarlierLoad::kOtherSettings);
  EXPECT_EQ(setting, "库存统一为");
  RunSettings replaced;
  replaced.replacements[1] = {"a", "b"};
  EXPECT_EQ(LoadEarlierPackage(dir.Path("old.csv"), replaced, "h", earlier, &setting),
            EarlierLoad::kOtherSettings);
  EXPECT_EQ(setting, "替换设置");
}

TEST(PackageManifest, APictureIsLinkedFromTheEarlierFolderAndAnEmptyOneIsNot) {
  TempDir dir;
  ASSERT_TRUE(WriteFileBytes(dir.Path("old.tbi"), "JPEGBYTES"));
  ASSERT_TRUE(WriteFileBytes(dir.Path("failed.tbi"), ""));
  ASSERT_TRUE(WriteFileBytes(dir.Path("there.tbi"), "older"));
  ASSERT_TRUE(LinkOrCopyFile(dir.Path("old.tbi"), dir.Path("new.tbi")));
  ASSERT_TRUE(LinkOrCopyFile(dir.Path("old.tbi"), dir.Path("there.tbi")));
  std::string bytes;
  ASSERT_TRUE(ReadFileBytes(dir.Path("new.tbi"), bytes));
  EXPECT_EQ(bytes, "JPEGBYTES");
  ASSERT_TRUE(ReadFileBytes(dir.Path("there.tbi"), bytes));
  EXPECT_EQ(bytes, "JPEGBYTES");
#ifndef _WIN32
  struct stat a {
  }, b{};
  ASSERT_EQ(stat(dir.Path("old.tbi").c_str(), &a), 0);
  ASSERT_EQ(stat(dir.Path("new.tbi").c_str(), &b), 0);
  EXPECT_EQ(a.st_ino, b.st_ino) << "a hard link, not a copy";
#endif
  // The earlier file itself, or a name that is one file with it already: left as it is.
  ASSERT_TRUE(LinkOrCopyFile(dir.Path("old.tbi"), dir.Path("old.tbi")));
  ASSERT_TRUE(LinkOrCopyFile(dir.Path("old.tbi"), dir.Path("new.tbi")));
  ASSERT_TRUE(ReadFileBytes(dir.Path("old.tbi"), bytes));
  EXPECT_EQ(bytes, "JPEGBYTES");
  EXPECT_FALSE(LinkOrCopyFile(dir.Path("failed.tbi"), dir.Path("x.tbi")));
  EXPECT_FALSE(LinkOrCopyFile(dir.Path("missing.tbi"), dir.Path("x.tbi")));
  EXPECT_FALSE(FileExists(dir.Path("x.tbi")));
  ASSERT_TRUE(ReadFileBytes(dir.Path("old.tbi"), bytes));
  EXPECT_EQ(bytes, "JPEGBYTES");
}

// A picture saved again where a linked one is (a description picture of the same name) gets a
// file of its own: the earlier package's file is never written through the link.
TEST(PackageManifest, APictureSavedOverALinkedOneLeavesTheEarlierFileAlone) {
  TempDir dir;
  ASSERT_TRUE(WriteFileBytes(dir.Path("old.gif"), "GIF89a-old"));
  EarlierPackage earlier;
  earlier.fileOfSource["http://p/d.gif"] = dir.Path("old.gif");
  RunSettings settings;
  WorkerContext ctx;
  ctx.settings = &settings;
  ctx.earlier = &earlier;
  std::vector<ManifestPicture> noted;
  ctx.descriptionPictures = &noted;
  const std::string folder =
      dir.Path("x").substr(0, dir.Path("x").size() - 1);  // with its separator
  std::string file;
  ASSERT_TRUE(ctx.DescriptionFromEarlier("http://p/d.gif", folder, "abc", file));
  EXPECT_EQ(file, "abc.gif");
  ASSERT_EQ(noted.size(), 1u);
  EXPECT_EQ(noted[0].source, "http://p/d.gif");
  EXPECT_EQ(noted[0].file, dir.Path("abc.gif"));
  EXPECT_FALSE(ctx.DescriptionFromEarlier("http://p/other.gif", folder, "x", file));
  // A main picture's file (".tbi") or an odd name: the type comes from the bytes.
  ASSERT_TRUE(WriteFileBytes(dir.Path("main.tbi"), "GIF89a-main"));
  ASSERT_TRUE(WriteFileBytes(dir.Path("odd.g-f"), "GIF89a-odd"));
  earlier.fileOfSource["http://p/m.gif"] = dir.Path("main.tbi");
  earlier.fileOfSource["http://p/o.gif"] = dir.Path("odd.g-f");
  ASSERT_TRUE(ctx.DescriptionFromEarlier("http://p/m.gif", folder, "m", file));
  EXPECT_EQ(file, "m.gif");
  ASSERT_TRUE(ctx.DescriptionFromEarlier("http://p/o.gif", folder, "o", file));
  EXPECT_EQ(file, "o.gif");
  ASSERT_TRUE(ctx.SavePicture(dir.Path("abc.gif"), "GIF89a-new"));
  std::string bytes;
  ASSERT_TRUE(ReadFileBytes(dir.Path("abc.gif"), bytes));
  EXPECT_EQ(bytes, "GIF89a-new");
  ASSERT_TRUE(ReadFileBytes(dir.Path("old.gif"), bytes));
  EXPECT_EQ(bytes, "GIF89a-old");
}

// A later run into the same package that compares with nothing (collecting everything again)
// saves its pictures over the names an earlier comparison linked: neither its bytes nor an empty
// file of a failed download may reach the earlier package's file.
TEST(PackageManifest, ARunWithoutAComparisonNeverWritesThroughALinkedPicture) {
  TempDir dir;
  ASSERT_TRUE(WriteFileBytes(dir.Path("old.gif"), "GIF89a-old"));
  RunSettings settings;
  WorkerContext ctx;
  ctx.settings = &settings;
  for (const std::string later : {"GIF89a-later", ""}) {
    ASSERT_TRUE(LinkOrCopyFile(dir.Path("old.gif"), dir.Path("abc.gif")));
    ASSERT_TRUE(ctx.SavePicture(dir.Path("abc.gif"), later));
    std::string bytes;
    ASSERT_TRUE(ReadFileBytes(dir.Path("abc.gif"), bytes));
    EXPECT_EQ(bytes, later);
    ASSERT_TRUE(ReadFileBytes(dir.Path("old.gif"), bytes));
    EXPECT_EQ(bytes, "GIF89a-old") << "saving \"" << later << "\"";
  }
}

// A picture's name that a symbolic link holds, even one that leads nowhere: the picture gets a
// file of its own at the name, and nothing is made or changed where the link led.
TEST(PackageManifest, APictureSavedOverASymbolicLinkGetsAFileOfItsOwn) {
  TempDir dir;
  RunSettings settings;
  WorkerContext ctx;
  ctx.settings = &settings;
  ASSERT_TRUE(WriteFileBytes(dir.Path("kept.gif"), "GIF89a-kept"));
  const struct {
    const char* target;
    const char* expected;  // what the target holds afterwards ("" none)
  } cases[] = {{"nowhere.gif", ""}, {"kept.gif", "GIF89a-kept"}};
  for (const auto& c : cases) {
    const std::string name = dir.Path("abc.gif");
    if (!MakeLink(dir.Path(c.target), name)) GTEST_SKIP() << "no symbolic links here (Wine)";
    ASSERT_TRUE(ctx.SavePicture(name, "GIF89a-new"));
    EXPECT_EQ(KindOf(name), FileKind::kRegular) << c.target;
    std::string bytes;
    ASSERT_TRUE(ReadFileBytes(name, bytes));
    EXPECT_EQ(bytes, "GIF89a-new");
    if (*c.expected) {
      ASSERT_TRUE(ReadFileBytes(dir.Path(c.target), bytes));
      EXPECT_EQ(bytes, c.expected);
    } else {
      EXPECT_EQ(KindOf(dir.Path(c.target)), FileKind::kMissing) << "written through the link";
    }
    ASSERT_TRUE(RemoveFile(name));
  }
}

}  // namespace
}  // namespace kestrune
