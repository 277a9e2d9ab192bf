// Following a source shop: a shop collected, changed (prices, stock, a title, a description, a
// picture, an item added and one taken off), collected again compared with the first package.
// The second package holds exactly the new and changed items, each as a fault-free run writes
// it; the changes file names exactly the changes made, the gone file the item taken off, and
// the marketplace saw no picture request for an unchanged item or an unchanged picture. The
// earlier package is only read. A manifest that is missing, damaged or made with other settings
// refuses the comparison before any request.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <tuple>

#include "engine/list_file.h"
#include "engine/package_manifest.h"
#include "run_fixture.h"
#include "text/text_search.h"

namespace kestrune::e2e {
namespace {

std::string Bytes(const std::string& path) {
  std::string text;
  ReadFileBytes(path, text);
  return text;
}

// Every file below folder with its bytes (the earlier package's folder must stay as it was).
std::map<std::string, std::string> FolderBytes(const std::string& folder) {
  std::map<std::string, std::string> files;
  std::error_code error;
  for (const auto& entry :
       std::filesystem::recursive_directory_iterator(NativePath(folder), error)) {
    if (!entry.is_regular_file()) continue;
    std::string bytes;
    ReadFileBytes(PathFromNative(entry.path().string()), bytes);
    files[entry.path().string()] = bytes;
  }
  return files;
}

// The picture requests since the last clear, by path.
std::vector<std::string> PictureRequests(const sandbox::Marketplace& market) {
  std::vector<std::string> paths;
  for (const auto& r : market.Requests())
    if (r.path.rfind("/bao/", 0) == 0 || r.path.rfind("/imgextra/", 0) == 0)
      paths.push_back(r.path);
  std::sort(paths.begin(), paths.end());
  return paths;
}

int GatewayRequests(const sandbox::Marketplace& market) {
  int n = 0;
  for (const auto& r : market.Requests()) n += r.path == "/router/rest";
  return n;
}

ItemRow RowOf(const sandbox::CatalogueItem& item) {
  return ItemRow{item.title, item.price, "http://x/" + item.numIid, item.numIid};
}

struct FollowFixture {
  E2eRun f;
  std::string oldPath;
  FollowFixture() {
    f.credentials = f.market->Credentials();
    f.AddItems(0, 12);
    oldPath = f.dir.Path("old.csv");
  }
  const sandbox::CatalogueItem& Item(int i) const {
    return f.market->Items().Items()[static_cast<std::size_t>(i)];
  }
  // A session of the rows into path, compared with since ("" none); its result.
  RunResult Run(const std::string& path, const std::string& since,
                JournalStart journal = JournalStart::kResume) {
    f.savePath = path;
    f.observer = std::make_shared<FixtureObserver>(f.log);
    f.items = std::make_shared<ConsoleItemList>(f.rows);
    SessionRequest request;
    request.items = f.items;
    request.savePath = path;
    request.settings = f.settings;
    request.deploy = f.deploy;
    request.credentials = f.credentials;
    request.since = since;
    request.journal = journal;
    EXPECT_EQ(CollectionSession::Start(std::move(request), f.observer, f.run).refusal,
              SessionRefusal::kNone);
    return f.Finish(120);
  }
};

TEST(FollowShop, OnlyTheNewAndChangedItemsAreWrittenAndEachChangeIsNamed) {
  FollowFixture x;
  E2eRun& f = x.f;
  const RunResult first = x.Run(x.oldPath, "");
  ASSERT_TRUE(first.completion.shown);
  ASSERT_EQ(first.completion.succeeded, 12);
  ASSERT_TRUE(FileExists(ManifestPath(x.oldPath))) << "every package has its manifest";
  const std::string oldCsv = Bytes(x.oldPath);
  const std::string oldManifest = Bytes(ManifestPath(x.oldPath));
  const std::map<std::string, std::string> oldFolder = FolderBytes(f.dir.Path("old"));
  ASSERT_FALSE(oldFolder.empty());

  // Nothing changed yet: no package, no picture asked for, and it says so.
  f.market->ClearRequests();
  const RunResult same = x.Run(f.dir.Path("csv100.csv"), x.oldPath);
  ASSERT_TRUE(same.outcome);
  EXPECT_EQ(same.outcome->end, SessionEnd::kNoChange);
  EXPECT_FALSE(same.csvExists);
  EXPECT_EQ(GatewayRequests(*f.market), 12) << "every item is fetched as always";
  EXPECT_EQ(PictureRequests(*f.market), std::vector<std::string>{});
  EXPECT_NE(std::find(same.outcomeLines.begin(), same.outcomeLines.end(),
                      "与上次相比没有变化，未生成数据包"),
            same.outcomeLines.end());
  EXPECT_NE(std::find(same.outcomeLines.begin(), same.outcomeLines.end(), "未变化：12"),
            same.outcomeLines.end());

  // The shop changes.
  const std::string host = "http://" + f.market->ItemHost();
  const sandbox::CatalogueItem before1 = x.Item(1), before2 = x.Item(2), before3 = x.Item(3);
  const sandbox::CatalogueItem gone = x.Item(6);
  ASSERT_TRUE(f.market->ChangeItem(before1.numIid, [](auto& item) { item.price = "99.00"; }));
  const std::string newNum = before2.num == "5" ? "6" : "5";
  ASSERT_TRUE(f.market->ChangeItem(before2.numIid, [&](auto& item) { item.num = newNum; }));
  const std::string newTitle = GBK("新款") + before3.title.substr(0, 20);
  ASSERT_TRUE(f.market->ChangeItem(before3.numIid, [&](auto& item) { item.title = newTitle; }));
  ASSERT_TRUE(f.market->ChangeItem(x.Item(4).numIid,
                                   [](auto& item) { item.desc += "&lt;p&gt;new&lt;/p&gt;"; }));
  const std::string addedPicture =
      "/bao/uploaded/i1/" + x.Item(5).shopId + "/" + x.Item(5).numIid + "_9.jpg";
  ASSERT_TRUE(f.market->ChangeItem(x.Item(5).numIid, [&](auto& item) {
    sandbox::CataloguePicture picture;
    picture.path = addedPicture;
    picture.position = static_cast<int>(item.itemImgs.size());
    item.itemImgs.push_back(picture);
  }));
  ASSERT_TRUE(f.market->TakeOffItem(gone.numIid));
  sandbox::CatalogueItem added = x.Item(40);
  added.numIid = "990000000001";
  for (auto& p : added.itemImgs)
    p.path = "/bao/uploaded/i1/1/990000000001_" + std::to_string(p.position) + ".jpg";
  added.propImgs.clear();
  f.market->AddItem(added);

  // The shop as it is now: the first twelve without the one taken off, and the new one.
  f.rows.clear();
  for (int i = 0; i < 11; ++i) f.rows.push_back(RowOf(x.Item(i)));
  f.rows.push_back(RowOf(*f.market->Items().Find(added.numIid)));
  ASSERT_EQ(f.rows.size(), 12u);

  f.market->ClearRequests();
  const RunResult second = x.Run(f.dir.Path("csv100.csv"), x.oldPath);
  ASSERT_TRUE(second.completion.shown);
  const SessionOutcome& o = *second.outcome;
  EXPECT_TRUE(o.compared);
  EXPECT_EQ(o.added, 1);
  EXPECT_EQ(o.changed, 5);
  EXPECT_EQ(o.unchanged, 6);
  EXPECT_EQ(o.gone, 1);
  for (const char* line : {"新增：1", "有变化：5", "未变化：6", "已不在列表：1"})
    EXPECT_NE(std::find(second.outcomeLines.begin(), second.outcomeLines.end(), line),
              second.outcomeLines.end())
        << line;

  // Exactly the changed and the new items, in list order, each as a fault-free run writes it,
  // its pictures on disk with their bytes.
  const std::vector<std::string> ids = f.CheckRows(second, true);
  EXPECT_EQ(ids, (std::vector<std::string>{x.Item(1).numIid, x.Item(2).numIid, x.Item(3).numIid,
                                           x.Item(4).numIid, x.Item(5).numIid, added.numIid}));

  // Only the new item's pictures and the one new picture were downloaded, and those of the
  // changed items that the earlier package lacks because their download failed.
  std::vector<std::string> wantPictures = {addedPicture};
  for (const auto& p : added.itemImgs) wantPictures.push_back(p.path);
  for (int i = 1; i <= 5; ++i) {
    for (const auto& p : x.Item(i).itemImgs)
      if (FailingPicturePath(p.path)) wantPictures.push_back(p.path);
    for (const auto& p : x.Item(i).propImgs)
      if (FailingPicturePath(p.path)) wantPictures.push_back(p.path);
  }
  std::sort(wantPictures.begin(), wantPictures.end());
  EXPECT_EQ(PictureRequests(*f.market), wantPictures);
  EXPECT_EQ(GatewayRequests(*f.market), 12);

  // The changes, field by field.
  const std::string changes = GbkToUtf8(Bytes(ChangesPath(f.savePath)));
  const auto head = [](const sandbox::CatalogueItem& item, const std::string& title) {
    return item.numIid + "  " + GbkToUtf8(title) + "\r\n";
  };
  const std::string want =
      head(before1, before1.title) + "  价格 " + before1.price + " → 99.00\r\n" +
      head(before2, before2.title) + "  数量 " + before2.num + " → " + newNum + "\r\n" +
      head(before3, newTitle) + "  标题 " + GbkToUtf8(before3.title) + " → " + GbkToUtf8(newTitle) +
      "\r\n" + head(x.Item(4), x.Item(4).title) + "  描述 changed\r\n" +
      head(x.Item(5), x.Item(5).title) + "  图片 新增 " + host + addedPicture + "\r\n";
  EXPECT_EQ(changes, want);

  // The gone item, in the list-file format.
  std::vector<ItemRow> goneRows;
  ASSERT_TRUE(ReadListFile(GonePath(f.savePath), goneRows));
  ASSERT_EQ(goneRows.size(), 1u);
  EXPECT_EQ(goneRows[0].id, gone.numIid);
  EXPECT_EQ(goneRows[0].title, gone.title);
  EXPECT_EQ(goneRows[0].address, "http://x/" + gone.numIid);
  EXPECT_EQ(Bytes(GonePath(f.savePath)), ListFileText(goneRows));

  // The earlier package, its manifest and its folder are as they were.
  EXPECT_TRUE(Bytes(x.oldPath) == oldCsv);
  EXPECT_TRUE(Bytes(ManifestPath(x.oldPath)) == oldManifest);
  EXPECT_TRUE(FolderBytes(f.dir.Path("old")) == oldFolder);

  // The new manifest knows the unchanged items too: compared with it, the same shop is
  // unchanged, and the item taken off is no longer counted.
  f.market->ClearRequests();
  const RunResult third = x.Run(f.dir.Path("third.csv"), f.dir.Path("csv100.csv"));
  ASSERT_TRUE(third.outcome);
  EXPECT_EQ(third.outcome->end, SessionEnd::kNoChange);
  EXPECT_EQ(third.outcome->unchanged, 12);
  EXPECT_EQ(third.outcome->gone, 0);
  EXPECT_EQ(PictureRequests(*f.market), std::vector<std::string>{});
}

// The path of a picture address ("http://host/path" or "//host/path").
std::string PathOf(const std::string& address) {
  const std::size_t host = address.find("//");
  const std::size_t path = host == std::string::npos ? host : address.find('/', host + 2);
  return path == std::string::npos ? address : address.substr(path);
}

// With description pictures downloaded: a changed item's description pictures that the
// earlier package holds come from its folder, only a new one is asked for, and the item's row
// and picture files are those of a full run.
TEST(FollowShop, AChangedItemsDescriptionPicturesComeFromTheEarlierFolder) {
  FollowFixture x;
  E2eRun& f = x.f;
  f.settings.downloadDescriptionPictures = true;
  ASSERT_TRUE(x.Run(x.oldPath, "").completion.shown);
  PackageManifest oldManifest;
  ASSERT_EQ(ReadManifest(ManifestPath(x.oldPath), oldManifest), ManifestRead::kRead);
  // The earlier package's pictures that were had, by path.
  std::set<std::string> had;
  const ManifestItem* described = nullptr;
  for (const ManifestItem& item : oldManifest.items) {
    for (const auto* list : {&item.pictures, &item.descriptionPictures})
      for (const ManifestPicture& p : *list)
        if (!Bytes(p.file).empty()) had.insert(PathOf(p.source));
    if (!described && item.descriptionPictures.size() >= 2) described = &item;
  }
  ASSERT_NE(described, nullptr) << "an item with description pictures";
  for (const ManifestPicture& p : described->descriptionPictures)
    EXPECT_EQ(p.file.rfind(f.dir.Path("old"), 0), 0u) << p.file;
  const std::string id = described->id;
  const std::map<std::string, std::string> oldFolder = FolderBytes(f.dir.Path("old"));

  // Its description gains a picture and says more; another item changes its price.
  const std::string newPicture = "/imgextra/taobao/" + id + "_n1.gif";
  ASSERT_TRUE(f.market->ChangeItem(id, [&](auto& item) {
    item.desc += "&lt;p&gt;more&lt;img src=&quot;http://" +
                 std::string(sandbox::kPictureHostMarker) + newPicture + "&quot;&gt;&lt;/p&gt;";
  }));
  const std::string priced = x.Item(0).numIid == id ? x.Item(1).numIid : x.Item(0).numIid;
  ASSERT_TRUE(f.market->ChangeItem(priced, [](auto& item) { item.price = "1.00"; }));

  f.market->ClearRequests();
  const RunResult second = x.Run(f.dir.Path("csv100.csv"), x.oldPath);
  ASSERT_TRUE(second.completion.shown);
  EXPECT_EQ(second.outcome->changed, 2);
  std::vector<std::string> asked;
  for (const auto& r : f.market->Requests())
    if (r.path != "/router/rest") asked.push_back(r.path);
  EXPECT_NE(std::find(asked.begin(), asked.end(), newPicture), asked.end());
  for (const std::string& path : asked)
    EXPECT_EQ(had.count(path), 0u) << "the earlier package has " << path;

  // The rows and the description's files are those of a full run of the same items.
  f.rows.clear();
  f.rows.push_back(RowOf(*f.market->Items().Find(id)));
  f.rows.push_back(RowOf(*f.market->Items().Find(priced)));
  const RunResult full = x.Run(f.dir.Path("full.csv"), "");
  ASSERT_TRUE(full.completion.shown);
  const std::string sep(kPathSeparatorText);
  const auto rowOf = [](const RunResult& r, const std::string& which, const std::string& from,
                        const std::string& to) {
    for (std::vector<std::string> fields : r.records) {
      if (fields.size() != kColumns || fields[kIdColumn] != which) continue;
      fields[kPicturesColumn].clear();
      if (!from.empty())
        for (std::string& field : fields) field = ReplaceAll(field, from, to);
      return fields;
    }
    return std::vector<std::string>{};
  };
  for (const std::string& which : {id, priced}) {
    SCOPED_TRACE(which);
    const std::vector<std::string> got = rowOf(second, which, "", "");
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got, rowOf(full, which, f.dir.Path("full") + sep, f.dir.Path("csv100") + sep));
  }
  std::map<std::string, std::string> newFiles, fullFiles;
  for (const auto& [path, bytes] : FolderBytes(f.dir.Path("csv100")))
    if (path.size() > 4 && path.substr(path.size() - 4) != ".tbi")
      newFiles[path.substr(NativePath(f.dir.Path("csv100")).size())] = bytes;
  for (const auto& [path, bytes] : FolderBytes(f.dir.Path("full")))
    if (path.size() > 4 && path.substr(path.size() - 4) != ".tbi")
      fullFiles[path.substr(NativePath(f.dir.Path("full")).size())] = bytes;
  EXPECT_FALSE(newFiles.empty());
  EXPECT_TRUE(newFiles == fullFiles);

  // The new manifest names the description pictures in the new folder, and the earlier
  // package's folder is as it was.
  PackageManifest newManifest;
  ASSERT_EQ(ReadManifest(ManifestPath(f.dir.Path("csv100.csv")), newManifest), ManifestRead::kRead);
  for (const ManifestItem& item : newManifest.items) {
    if (item.id != id) continue;
    EXPECT_GT(item.descriptionPictures.size(), described->descriptionPictures.size());
    for (const ManifestPicture& p : item.descriptionPictures)
      EXPECT_EQ(p.file.rfind(f.dir.Path("csv100") + sep, 0), 0u) << p.file;
  }
  EXPECT_TRUE(FolderBytes(f.dir.Path("old")) == oldFolder);
}

// The changes file, the gone file or the manifest that cannot be written (a folder holds its
// name) is said to have failed; none is named as if it were there.
TEST(FollowShop, ACompanionFileThatCannotBeWrittenIsSaidToHaveFailed) {
  FollowFixture x;
  E2eRun& f = x.f;
  ASSERT_TRUE(x.Run(x.oldPath, "").completion.shown);
  ASSERT_TRUE(f.market->ChangeItem(x.Item(1).numIid, [](auto& item) { item.price = "99.00"; }));
  ASSERT_TRUE(f.market->TakeOffItem(x.Item(6).numIid));
  f.rows.erase(f.rows.begin() + 6);
  const std::string path = f.dir.Path("csv100.csv");
  for (const std::string& blocked : {ChangesPath(path), GonePath(path), ManifestPath(path)})
    ASSERT_TRUE(CreateFolder(blocked));
  const RunResult second = x.Run(path, x.oldPath);
  ASSERT_TRUE(second.outcome);
  ASSERT_EQ(second.outcome->end, SessionEnd::kWritten);
  const auto has = [&](const std::string& line) {
    return std::find(second.outcomeLines.begin(), second.outcomeLines.end(), line) !=
           second.outcomeLines.end();
  };
  for (const auto& [failed, named, file] :
       {std::tuple{"变化列表写入失败： ", "变化列表： ", ChangesPath(path)},
        std::tuple{"已不在列表的宝贝写入失败： ", "已不在列表的宝贝： ", GonePath(path)},
        std::tuple{"清单文件写入失败： ", "清单文件： ", ManifestPath(path)}}) {
    SCOPED_TRACE(file);
    EXPECT_TRUE(has(failed + GbkToUtf8(file)));
    EXPECT_FALSE(has(named + GbkToUtf8(file)));
  }
}

// A failed item is neither unchanged nor gone: it is listed as failed, and the next comparison
// still knows it.
TEST(FollowShop, AFailedItemIsNeitherUnchangedNorGone) {
  FollowFixture x;
  E2eRun& f = x.f;
  ASSERT_TRUE(x.Run(x.oldPath, "").completion.shown);
  f.market->SetWithheldItems({x.Item(3).numIid});
  const RunResult second = x.Run(f.dir.Path("csv100.csv"), x.oldPath);
  ASSERT_TRUE(second.outcome);
  EXPECT_EQ(second.outcome->end, SessionEnd::kNoChange);
  EXPECT_EQ(second.outcome->failed, 1);
  EXPECT_EQ(second.outcome->unchanged, 11);
  EXPECT_EQ(second.outcome->gone, 0);
  ASSERT_EQ(second.failedItems.size(), 1u);
  EXPECT_EQ(second.failedItems[0].row.id, x.Item(3).numIid);
  EXPECT_FALSE(FileExists(GonePath(f.savePath)));
  // Its journal stays for a retry of the failed item, which asks for that item alone and finds
  // it unchanged too.
  ASSERT_TRUE(FileExists(JournalPath(f.savePath)));
  f.market->SetWithheldItems({});
  f.market->ClearRequests();
  const RunResult retry = x.Run(f.savePath, x.oldPath, JournalStart::kRetryFailed);
  ASSERT_TRUE(retry.outcome);
  EXPECT_EQ(retry.outcome->end, SessionEnd::kNoChange);
  EXPECT_EQ(retry.outcome->failed, 0);
  EXPECT_EQ(retry.outcome->unchanged, 12);
  EXPECT_EQ(GatewayRequests(*f.market), 1);
  EXPECT_FALSE(FileExists(JournalPath(f.savePath)));
  EXPECT_FALSE(FileExists(f.savePath));
}

// Before any request, with nothing written: no manifest, a damaged one, one of other settings,
// and the earlier package as the one to write.
TEST(FollowShop, AComparisonThatCannotBeMadeIsRefusedBeforeAnyRequest) {
  FollowFixture x;
  E2eRun& f = x.f;
  ASSERT_TRUE(x.Run(x.oldPath, "").completion.shown);
  const std::string manifest = Bytes(ManifestPath(x.oldPath));
  std::string damaged = manifest;
  damaged[damaged.size() / 2] ^= 0x20;
  SettingsRecord otherPrice = f.settings;
  otherPrice.adjustPrice = true;
  otherPrice.pricePercent = "90";
  SettingsRecord otherLayout = f.settings;
  otherLayout.layout = PackageLayout::k4X;
  SettingsRecord otherStock = f.settings;
  otherStock.uniformStock = true;
  otherStock.stockNumber = "7";
  struct Case {
    const char* what;
    std::string manifest;  // "" removes it
    SettingsRecord settings;
    std::string savePath;
    SessionRefusal refusal;
    std::string text;  // the start of what both front ends say
  } cases[] = {
      {"no manifest", "", f.settings, f.dir.Path("new.csv"), SessionRefusal::kSinceNoManifest,
       "上次的数据包旁没有清单文件"},
      {"a damaged manifest", damaged, f.settings, f.dir.Path("new.csv"),
       SessionRefusal::kSinceDamaged, "上次的数据包的清单文件已损坏"},
      {"a cut manifest", manifest.substr(0, manifest.size() - 3), f.settings, f.dir.Path("new.csv"),
       SessionRefusal::kSinceDamaged, "上次的数据包的清单文件已损坏"},
      {"another price percentage", manifest, otherPrice, f.dir.Path("new.csv"),
       SessionRefusal::kSinceOtherSettings, "上次的数据包是用另一组设置生成的（价格调整"},
      {"another layout", manifest, otherLayout, f.dir.Path("new.csv"),
       SessionRefusal::kSinceOtherSettings, "上次的数据包是用另一组设置生成的（数据包格式"},
      {"another stock", manifest, otherStock, f.dir.Path("new.csv"),
       SessionRefusal::kSinceOtherSettings, "上次的数据包是用另一组设置生成的（库存统一为"},
      {"the package itself", manifest, f.settings, x.oldPath, SessionRefusal::kSinceIsPackage,
       "比较用的数据包就是这次要生成的数据包"},
  };
  const std::string oldCsv = Bytes(x.oldPath);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.manifest.empty())
      ASSERT_TRUE(RemoveFile(ManifestPath(x.oldPath)));
    else
      ASSERT_TRUE(WriteFileBytes(ManifestPath(x.oldPath), c.manifest));
    f.market->ClearRequests();
    SessionRequest request;
    request.items = std::make_shared<ConsoleItemList>(f.rows);
    request.savePath = c.savePath;
    request.settings = c.settings;
    request.deploy = f.deploy;
    request.credentials = f.credentials;
    request.since = x.oldPath;
    std::shared_ptr<CollectionSession> run;
    const SessionStartResult r = CollectionSession::Start(std::move(request), f.observer, run);
    EXPECT_EQ(r.refusal, c.refusal);
    EXPECT_EQ(SinceRefusalText(r, c.savePath).rfind(c.text, 0), 0u)
        << SinceRefusalText(r, c.savePath);
    EXPECT_EQ(f.market->RequestCount(), 0u);
    EXPECT_FALSE(FileExists(f.dir.Path("new.csv")));
    EXPECT_FALSE(FileExists(JournalPath(c.savePath)));
    EXPECT_TRUE(Bytes(x.oldPath) == oldCsv);
    EXPECT_EQ(Bytes(ManifestPath(x.oldPath)), c.manifest);
  }
}

}  // namespace
}  // namespace kestrune::e2e
