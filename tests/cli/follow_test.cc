// kestrune-cli collect --since OLD.csv: the console's count lines, a kill in the middle of a
// comparison and the run that goes on from its journal (the same package, changes and gone files
// as a run never killed), and a damaged manifest refused with exit code 2.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "child_process.h"
#include "cli/collect.h"
#include "condition_wait.h"
#include "engine/list_file.h"
#include "engine/package_manifest.h"
#include "engine/run_journal.h"
#include "picture_names.h"
#include "sandbox/marketplace.h"
#include "temp_dir.h"
#include "text/files.h"
#include "text/gbk.h"

namespace kestrune {
namespace {

std::string Bytes(const std::string& path) {
  std::string text;
  ReadFileBytes(path, text);
  return text;
}

struct FollowFixture {
  TempDir home;
  sandbox::Marketplace market;
  FollowFixture() : market(Options()) {
    EXPECT_TRUE(market.Start());
    EXPECT_TRUE(market.WriteDeployFile(home.Root(), 10, 10));
    EXPECT_TRUE(CreateFolder(home.Path("options")));
  }
  static sandbox::MarketplaceOptions Options() {
    sandbox::MarketplaceOptions o;
    o.itemCount = 60;
    return o;
  }
  std::string List(const std::string& name, const std::vector<std::string>& ids) const {
    std::vector<ItemRow> rows;
    for (const std::string& id : ids) {
      const sandbox::CatalogueItem* item = market.Items().Find(id);
      EXPECT_NE(item, nullptr) << id;
      if (item) rows.push_back({item->title, item->price, "http://x/" + id, id});
    }
    const std::string path = home.Path(name);
    EXPECT_TRUE(WriteListFile(path, rows));
    return path;
  }
  std::vector<std::string> Args(const std::string& list, const std::string& out,
                                const std::string& since = "") const {
    std::vector<std::string> args = {KESTRUNE_CLI_PATH, "--home", home.Root(), "collect",
                                     "--list",          list,     "--out",     out};
    if (!since.empty()) {
      args.push_back("--since");
      args.push_back(since);
    }
    return args;
  }
  int Run(const std::vector<std::string>& args, std::string* out = nullptr,
          std::string* err = nullptr) const {
    const std::string outFile = home.Path("stdout.txt"), errFile = home.Path("stderr.txt");
    const int code = ChildExitCode(StartChild(args, outFile, errFile));
    if (out) {
      *out = Bytes(outFile);
      std::erase(*out, '\r');  // the Windows console's line ends
    }
    if (err) *err = Bytes(errFile);
    return code;
  }
  std::string Id(int i) const { return market.Items().Items()[static_cast<std::size_t>(i)].numIid; }
};

// The shop after a week: five prices changed, one item taken off, one added.
std::vector<std::string> ChangeTheShop(FollowFixture& f, std::vector<std::string> ids) {
  for (int i : {3, 9, 14, 22, 31})
    EXPECT_TRUE(f.market.ChangeItem(f.Id(i), [](auto& item) { item.price = "77.70"; }));
  const std::string gone = f.Id(5);
  EXPECT_TRUE(f.market.TakeOffItem(gone));
  ids.erase(std::find(ids.begin(), ids.end(), gone));
  sandbox::CatalogueItem added = f.market.Items().Items()[50];
  added.numIid = "990000000007";
  f.market.AddItem(added);
  ids.push_back(added.numIid);
  return ids;
}

TEST(Follow, AKilledComparisonGoesOnToTheFilesOfARunNeverKilled) {
  FollowFixture f;
  std::vector<std::string> ids;
  for (int i = 0; i < 40; ++i) ids.push_back(f.Id(i));
  const std::string old = f.home.Path("old.csv");
  const int first = f.Run(f.Args(f.List("list.txt", ids), old));
  ASSERT_TRUE(first == kCollectAllSucceeded || first == kCollectSomeFailed) << first;
  ids = ChangeTheShop(f, ids);
  const std::string list = f.List("list2.txt", ids);

  // Uninterrupted.
  f.market.ClearRequests();
  const std::string want = f.home.Path("want.csv");
  std::string out;
  const int wantCode = f.Run(f.Args(list, want, old), &out);
  ASSERT_TRUE(wantCode == kCollectAllSucceeded || wantCode == kCollectSomeFailed) << wantCode;
  const std::size_t allRequests = f.market.RequestCount();
  EXPECT_NE(out.find("新增：1\n有变化：5\n未变化：34\n已不在列表：1\n"), std::string::npos) << out;
  EXPECT_NE(out.find("变化列表： " + want.substr(0, want.size() - 4) + ".changes.txt"),
            std::string::npos)
      << out;
  const std::string wantChanges = Bytes(ChangesPath(want));
  const std::string wantGone = Bytes(GonePath(want));
  ASSERT_NE(wantChanges, "");
  ASSERT_NE(wantGone, "");

  // Killed while the marketplace holds its answers halfway through, then run again: the same
  // command, or one without --since (the journal names the earlier package).
  for (const bool sinceAgain : {true, false}) {
    SCOPED_TRACE(sinceAgain ? "with --since" : "without --since");
    const std::string got = f.home.Path(sinceAgain ? "got.csv" : "got2.csv");
    f.market.ClearRequests();
    const std::size_t at = allRequests / 2;
    f.market.SetAnswerLimit(at);
    const ProcessId pid = StartChild(f.Args(list, got, old));
    ASSERT_NE(pid, kNoProcess);
    ASSERT_TRUE(
        WaitForCondition([&] { return f.market.RequestCount() >= at; }, std::chrono::seconds(120)));
    KillChild(pid);
    ASSERT_TRUE(WaitForChild(pid, 60000).ended);
    f.market.SetAnswerLimit(sandbox::Marketplace::kNoAnswerLimit);
    ASSERT_FALSE(FileExists(got));
    ASSERT_TRUE(FileExists(JournalPath(got)));
    f.market.ClearRequests();
    std::string err;
    EXPECT_EQ(f.Run(f.Args(list, got, sinceAgain ? old : ""), &out, &err), wantCode);
    EXPECT_LT(f.market.RequestCount(), allRequests) << "the journal's items are not asked again";
    EXPECT_EQ(err.find("继续与上次的数据包比较：" + old) == std::string::npos, sinceAgain) << err;
    EXPECT_NE(out.find("新增：1\n有变化：5\n未变化：34\n已不在列表：1\n"), std::string::npos)
        << out;
    EXPECT_TRUE(WithoutPictureNames(Bytes(got)) == WithoutPictureNames(Bytes(want)));
    EXPECT_EQ(Bytes(ChangesPath(got)), wantChanges);
    EXPECT_EQ(Bytes(GonePath(got)), wantGone);
    EXPECT_FALSE(FileExists(JournalPath(got)));
    EXPECT_TRUE(FileExists(ManifestPath(got)));
  }
}

// A comparison whose only changed item failed writes no package but keeps its journal; the
// retry of the failed items, without --since, compares with the same earlier package.
TEST(Follow, ARetryOfAComparisonComparesWithTheSameEarlierPackage) {
  FollowFixture f;
  const std::string list = f.List("list.txt", {f.Id(0), f.Id(1), f.Id(2)});
  const std::string old = f.home.Path("old.csv");
  ASSERT_EQ(f.Run(f.Args(list, old)) % 3, 0);
  ASSERT_TRUE(f.market.ChangeItem(f.Id(1), [](auto& item) { item.price = "12.30"; }));
  f.market.SetWithheldItems({f.Id(1)});
  const std::string now = f.home.Path("now.csv");
  std::string out, err;
  EXPECT_EQ(f.Run(f.Args(list, now, old), &out), kCollectSomeFailed) << out;
  EXPECT_FALSE(FileExists(now));
  ASSERT_TRUE(FileExists(JournalPath(now))) << "kept for the retry";

  f.market.SetWithheldItems({});
  f.market.ClearRequests();
  EXPECT_EQ(
      f.Run({KESTRUNE_CLI_PATH, "--home", f.home.Root(), "collect", "--retry-failed", "--out", now},
            &out, &err),
      kCollectAllSucceeded)
      << out << err;
  EXPECT_NE(err.find("继续与上次的数据包比较：" + old), std::string::npos) << err;
  EXPECT_NE(out.find("新增：0\n有变化：1\n未变化：2\n"), std::string::npos) << out;
  EXPECT_NE(Bytes(ChangesPath(now)).find("12.30"), std::string::npos);
  EXPECT_FALSE(FileExists(JournalPath(now)));
}

TEST(Follow, ADamagedManifestIsRefusedWithExitCode2) {
  FollowFixture f;
  std::vector<std::string> ids = {f.Id(0), f.Id(1), f.Id(2)};
  const std::string list = f.List("list.txt", ids);
  const std::string old = f.home.Path("old.csv");
  ASSERT_EQ(f.Run(f.Args(list, old)) % 3, 0);
  std::string manifest = Bytes(ManifestPath(old));
  manifest[manifest.size() - 5] ^= 1;
  ASSERT_TRUE(WriteFileBytes(ManifestPath(old), manifest));
  f.market.ClearRequests();
  std::string out, err;
  EXPECT_EQ(f.Run(f.Args(list, f.home.Path("new.csv"), old), &out, &err), kCollectBadSavePath);
  EXPECT_EQ(out, "");
  EXPECT_NE(err.find("上次的数据包的清单文件已损坏，无法比较，未开始采集：" + ManifestPath(old)),
            std::string::npos)
      << err;
  EXPECT_NE(err.find("重新采集全部"), std::string::npos) << err;
  EXPECT_EQ(f.market.RequestCount(), 0u);
  EXPECT_FALSE(FileExists(f.home.Path("new.csv")));
  EXPECT_FALSE(FileExists(JournalPath(f.home.Path("new.csv"))));
  EXPECT_EQ(Bytes(ManifestPath(old)), manifest);
  // Without --since the list is collected whole.
  EXPECT_EQ(f.Run(f.Args(list, f.home.Path("new.csv"))) % 3, 0);
}

}  // namespace
}  // namespace kestrune
