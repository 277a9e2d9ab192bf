// Pictures downloaded several at a time leave the package they leave one at a time: the same
// records, the same picture bytes, the same counts and the same log lines, whatever the failure
// mode and however the slow and failing pictures among them finish.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <map>
#include <set>

#include "market_items.h"
#include "picture_names.h"
#include "run_fixture.h"
#include "text/md5.h"

namespace kestrune::e2e {
namespace {

// Items whose main, property and description pictures mix plain, slow and failing ones; the
// description names one address twice and has a background picture as well.
sandbox::MarketplaceOptions MixedPictures(int items) {
  sandbox::MarketplaceOptions o;
  o.itemCount = 0;
  for (int n = 0; n < items; ++n) {
    sandbox::CatalogueItem i = PlainItem();
    i.numIid = std::to_string(9100000 + n);
    i.title = "Mixed " + std::to_string(n);
    const std::string base = "/bao/uploaded/";
    const std::string id = i.numIid;
    i.itemImgs = {{base + "slow/" + id + "_0.jpg", "", 0},
                  {base + id + "_1.jpg", "", 1},
                  {base + "missing/" + id + "_2.jpg", "", 2},
                  {base + "empty/" + id + "_3.jpg", "", 3},
                  {base + id + "_4.jpg", "", 4}};
    i.propImgs = {{base + "slow/" + id + "_p0.png", "1627207:28320", 0},
                  {base + "broken/" + id + "_p1.png", "1627207:28326", 1}};
    const auto tag = [](const std::string& path) {
      return "&lt;img src=&quot;http://" + kHost + path + "&quot;&gt;";
    };
    i.desc =
        "&lt;p&gt;" + GBK("详情") + "&lt;/p&gt;" + tag("/imgextra/taobao/slow/" + id + "_d0.gif") +
        tag("/imgextra/taobao/" + id + "_d1.gif") +
        tag("/imgextra/taobao/missing/" + id + "_d2.gif") +
        tag("/imgextra/taobao/" + id + "_d1.gif") +  // the same picture again
        tag("/elsewhere/" + id + "_d3.jpg") + tag("/imgextra/taobao/softerror/" + id + "_d4.jpg") +
        tag("/pic/" + GBK("中文") + "/" + id + "_d5.jpg") + "&lt;table background=&quot;http://" +
        kHost + "/imgextra/taobao/" + id + "_bg.png&quot;&gt;&lt;/table&gt;";
    o.extraItems.push_back(i);
  }
  return o;
}

// What a run left, in terms two runs can be compared in: each record with its main and property
// pictures' names replaced by their bytes and the run's own folder by "ROOT", the description
// pictures by their folder and bytes, and the log's messages without the worker numbers (which
// worker claims which item is up to the threads), sorted.
struct Left {
  std::vector<std::vector<std::string>> records;
  std::map<std::string, std::string> descriptionPictures;
  std::multiset<std::string> messages;
  int picturesFailed = 0;
  int mostPicturesAtOnce = 0;
  bool operator==(const Left& o) const {
    return records == o.records && descriptionPictures == o.descriptionPictures &&
           messages == o.messages && picturesFailed == o.picturesFailed;
  }
};

Left Collect(PictureFailureMode mode, int parallel, int items) {
  E2eRun f(MixedPictures(items));
  f.settings.downloadDescriptionPictures = true;
  f.settings.failureHandling = mode;
  f.settings.parallelPictures = parallel;
  f.AddItems(0, items);
  f.market->ClearRequests();
  EXPECT_EQ(f.Start(), SessionRefusal::kNone);
  RunResult r = f.Finish();
  EXPECT_TRUE(r.completion.shown);
  Left left;
  left.picturesFailed = r.picturesFailed;
  left.mostPicturesAtOnce = f.market->MostPicturesAtOnce();
  // Each run has a marketplace of its own: its port is made "HOST", and the description pictures
  // (named after their addresses) are named by their folder and bytes instead.
  const std::string host = f.market->ItemHost();
  const auto same = [](std::string text, const std::string& from, const std::string& to) {
    for (std::size_t at; (at = text.find(from)) != std::string::npos;)
      text.replace(at, from.size(), to);
    return text;
  };
  std::map<std::string, std::string> descriptionNames;  // file name -> "{folder:digest}"
  const std::filesystem::path folder = NativePath(f.PictureFolder());
  for (const auto& e : std::filesystem::recursive_directory_iterator(folder)) {
    if (!e.is_regular_file() || e.path().extension() == ".tbi") continue;
    std::string bytes;
    EXPECT_TRUE(ReadFileBytes(e.path().string(), bytes));
    const std::string place = std::filesystem::relative(e.path().parent_path(), folder).string();
    descriptionNames[e.path().filename().string()] = "{" + place + ":" + Md5Hex(bytes) + "}";
    left.descriptionPictures[place + ":" + Md5Hex(bytes)] = bytes;
  }
  for (std::vector<std::string> fields : r.records) {
    EXPECT_EQ(fields.size(), kColumns);
    if (fields.size() != kColumns) continue;
    std::string pictures;
    const std::string& list = fields[kPicturesColumn];
    for (std::size_t at = 0; at + 32 <= list.size();) {
      std::string bytes;
      EXPECT_TRUE(ReadFileBytes(JoinPath(f.PictureFolder(), list.substr(at, 32) + ".tbi"), bytes));
      const std::size_t end = list.find("|;", at);
      pictures += "[" + bytes + "]" + list.substr(at + 32, end - at - 32) + "|;";
      if (end == std::string::npos) break;
      at = end + 2;
    }
    fields[kPicturesColumn] = pictures;
    fields[20] = same(same(fields[20], f.dir.Root(), "ROOT"), host, "HOST");
    for (const auto& [name, stands] : descriptionNames) fields[20] = same(fields[20], name, stands);
    left.records.push_back(fields);
  }
  for (std::string m : f.log->Messages()) {
    const std::string worker = GBK("线程：");
    for (std::size_t at = m.find(worker); at != std::string::npos; at = m.find(worker, at + 1))
      if (at + worker.size() < m.size()) m[at + worker.size()] = 'W';
    // Which item is the last to end is up to the threads as well.
    if (m.find(GBK("正在写文件")) != std::string::npos) m = m.substr(m.find(GBK(" 个宝贝")));
    left.messages.insert(same(m, host, "HOST"));
  }
  return left;
}

// The messages only one of the two runs logged (as often as it logged them more), in UTF-8.
std::string Difference(const std::multiset<std::string>& a, const std::multiset<std::string>& b) {
  std::vector<std::string> onlyA, onlyB;
  std::set_difference(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(onlyA));
  std::set_difference(b.begin(), b.end(), a.begin(), a.end(), std::back_inserter(onlyB));
  std::string text;
  for (const std::string& m : onlyA) text += "\n  one at a time only: " + GbkToUtf8(m);
  for (const std::string& m : onlyB) text += "\n  four at a time only: " + GbkToUtf8(m);
  return text;
}

TEST(ParallelPictures, SamePackageAndLogAsOneAtATimeUnderEveryFailureMode) {
  constexpr int kItems = 12;
  for (PictureFailureMode mode : {PictureFailureMode::kKeep, PictureFailureMode::kDelete,
                                  PictureFailureMode::kRetryThenDelete}) {
    const Left one = Collect(mode, 1, kItems);
    const Left four = Collect(mode, 4, kItems);
    const int why = static_cast<int>(mode);
    ASSERT_EQ(one.records.size(), static_cast<std::size_t>(kItems)) << why;
    EXPECT_EQ(one.records, four.records) << why;
    EXPECT_EQ(one.descriptionPictures, four.descriptionPictures) << why;
    EXPECT_TRUE(one.messages == four.messages) << why << Difference(one.messages, four.messages);
    EXPECT_EQ(one.picturesFailed, four.picturesFailed) << why;
    EXPECT_FALSE(one.descriptionPictures.empty());
    // One at a time, five workers ask for at most five pictures at once; four at a time, more,
    // and never more than twenty.
    EXPECT_LE(one.mostPicturesAtOnce, 5) << why;
    EXPECT_GT(four.mostPicturesAtOnce, 5) << why;
    EXPECT_LE(four.mostPicturesAtOnce, 20) << why;
  }
}

}  // namespace
}  // namespace kestrune::e2e
