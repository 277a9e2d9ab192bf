// Hostile titles, hostile values in every unquoted column and hostile ids (from a shop's result
// page, an item page and a list file) go through discovery and a whole collection run over
// loopback. Whatever they hold, the package reads as whole rows under a strict CSV reader, every
// file:// address of a description names a saved file with the picture's bytes, and no id other
// than digits reaches the gateway.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "discovery/add_to_list.h"
#include "discovery/address_rules.h"
#include "engine/list_file.h"
#include "engine/memory_item_list.h"
#include "hostile_server.h"
#include "market_items.h"
#include "native_path.h"
#include "recording_log.h"
#include "run_fixture.h"
#include "text/md5.h"
#include "text/text_search.h"

namespace kestrune::e2e {
namespace {

const std::string kInjected = "1,EVIL&method=taobao.item.delete&session=evil";
const std::string kBadPriceId = "9100007";

// An item whose description shows two pictures (one on the picture space, one elsewhere) and
// that has one main picture.
sandbox::CatalogueItem PicturedItem(const std::string& id, const std::string& title) {
  sandbox::CatalogueItem i = PlainItem();
  i.numIid = id;
  i.title = title;
  i.desc = "&lt;p&gt;" + GBK("详情") + "&lt;/p&gt;&lt;IMG src=&quot;http://" + kHost +
           "/imgextra/taobao/" + id + "_d0.gif&quot;&gt;&lt;img src=&quot;http://" + kHost +
           "/elsewhere/" + id + "_e0.jpg&quot; /&gt;";
  i.itemImgs = {{"/bao/uploaded/i1/" + id + "_0.jpg", "", 0}};
  return i;
}

std::vector<sandbox::CatalogueItem> HostileItems() {
  std::string longTitle;
  for (int i = 0; i < 150; ++i) longTitle += GBK("长");
  longTitle += std::string(100, 'x');  // 400 characters
  std::vector<sandbox::CatalogueItem> items = {
      PicturedItem("9100001", GBK("12\" 披萨盘 #3")),
      PicturedItem("9100002", "100% &amp; 50% off? #1"),
      PicturedItem("9100003", longTitle),
      PicturedItem("9100004", "./ :%#\"?"),  // nothing of it can name a folder
      PicturedItem("9100005", "tab\there|*|\"q\""),
  };
  // Hostile values in every column written without quotes, and in quoted ones.
  sandbox::CatalogueItem v = PicturedItem("9100006", GBK("值"));
  v.cid = "1,2,3";
  v.num = "5\n6";
  v.validThru = "7\"";
  v.freightPayer = "x,y";
  v.postFee = "|*|";
  v.emsFee = ",";
  v.expressFee = "1\r2";
  v.approveStatus = "a,\"b";
  v.itemSize = "1,2";
  v.itemWeight = "\"";
  v.features = "f\"|*|";
  v.outerId = "o|*|\"";
  v.hasFoodSecurity = true;
  v.foodSecurity.contact = "a\"b\nc";
  v.desc += "raw \" quote, |*| marker";
  items.push_back(v);
  // A price column takes nothing but a price: this item fails.
  sandbox::CatalogueItem p = PicturedItem(kBadPriceId, GBK("价"));
  p.price = "9.99\r\n\"=cmd|calc\",EVIL,ROW";
  items.push_back(p);
  return items;
}

// A shop whose result page offers the good items and two injected ids, and an item page whose id
// is injected.
std::string ResultPage(const std::vector<std::string>& ids) {
  std::string page = "<html><span class=\"page-info\">1/1</span>" + GBK("排序");
  for (const std::string& id : ids)
    page += "<a class=\"item-name\" href=\"http://x/item.htm?id=" + id + "\" target=\"_blank\">t" +
            "</a><span class=\"c-price\">1.00</span>\n";
  return page + GBK("到第") + "</html>";
}

std::vector<ItemRow> Discover(const std::vector<std::string>& goodIds,
                              const std::shared_ptr<RecordingLog>& log) {
  std::vector<std::string> offered = {kInjected};
  offered.insert(offered.end(), goodIds.begin(), goodIds.end());
  offered.push_back("5000001#x");
  const std::string results = ResultPage(offered);
  HostileServer shop([&results](const std::string& target) {
    if (target.find("/item.htm") == 0) return HttpAnswer("<title>t</title>itemId:\"9,EVIL,ROW\",");
    return HttpAnswer(results);
  });
  auto list = std::make_shared<MemoryItemList>();
  auto state = std::make_shared<DiscoveryState>();
  AddToListParams params;
  params.fetchTimeoutSeconds = 10;
  params.address = shop.Base() + "/item.htm?id=9";
  params.modeWord = SingleItemModeWord();
  EXPECT_EQ(AddToList(params, {list, log}, state).outcome, AddToListOutcome::kFailed);
  params.address = shop.Base() + "/";
  params.modeWord = ShopModeWord();
  AddToListResult crawl = AddToList(params, {list, log}, state);
  EXPECT_EQ(crawl.outcome, AddToListOutcome::kCrawlStarted);
  if (crawl.crawl) {
    EXPECT_TRUE(crawl.crawl->WaitFor(std::chrono::seconds(60)));
  }
  return list->Rows();
}

int CountLines(const std::vector<std::string>& lines, const std::string& text) {
  int n = 0;
  for (const auto& l : lines)
    if (l.find(text) != std::string::npos) ++n;
  return n;
}

TEST(HostilePackage, RowsStayWholeAndDescriptionAddressesNameSavedPictures) {
  const std::vector<sandbox::CatalogueItem> hostile = HostileItems();
  std::vector<std::string> goodIds;
  for (const auto& item : hostile) goodIds.push_back(item.numIid);

  auto discoveryLog = std::make_shared<RecordingLog>();
  const std::vector<ItemRow> discovered = Discover(goodIds, discoveryLog);
  std::vector<std::string> discoveredIds;
  for (const ItemRow& row : discovered) discoveredIds.push_back(row.id);
  EXPECT_EQ(discoveredIds, goodIds);
  EXPECT_EQ(CountLines(discoveryLog->Messages(), GBK("宝贝ID不是数字，已跳过：")), 3);

  for (int layout : {4, 5}) {
    SCOPED_TRACE(layout);
    sandbox::MarketplaceOptions o;
    o.itemCount = 2;
    o.extraItems = hostile;
    E2eRun f(o, 5, 5);
    f.settings.downloadDescriptionPictures = true;
    f.settings.layout = layout == 4 ? PackageLayout::k4X : PackageLayout::k5X;
    f.rows = discovered;
    // A list file with ids that are not digits beside a good one.
    std::vector<ItemRow> listed = {{"a", "1", "http://x/a", kInjected},
                                   {"b", "1", "http://x/b", "5000001#x"},
                                   {"c", "1", "http://x/c", "12 "},
                                   {"d", "1", "http://x/d", goodIds[0]}};
    const std::string listPath = f.dir.Path("list.txt");
    ASSERT_TRUE(WriteListFile(listPath, listed));
    std::vector<ItemRow> read;
    ASSERT_TRUE(ReadListFile(listPath, read));
    ASSERT_EQ(read.size(), listed.size());
    f.rows.insert(f.rows.end(), read.begin(), read.end());
    // "d" repeats the first discovered id: the run keeps only its first row.
    const int total = static_cast<int>(f.rows.size()) - 1;

    ASSERT_EQ(f.Start(), SessionRefusal::kNone);
    RunResult r = f.Finish();
    ASSERT_TRUE(r.ended);
    ASSERT_TRUE(r.csvExists);
    EXPECT_EQ(r.csvError, "");
    EXPECT_EQ(r.completion.total, total);
    EXPECT_EQ(r.completion.failed, 4);  // the three ids that are not digits, the bad price
    EXPECT_EQ(static_cast<int>(r.records.size()), r.completion.succeeded);
    EXPECT_EQ(f.log->Count(GBK("个宝贝的ID不是数字，不发送请求：")), 3);

    // No id but digits reached the gateway.
    for (const auto& request : f.market->Requests()) {
      if (request.path != "/router/rest") continue;
      const std::size_t at = request.target.find("num_iid=");
      ASSERT_NE(at, std::string::npos) << request.target;
      const std::string id = request.target.substr(at + 8, request.target.find('&', at) - at - 8);
      EXPECT_TRUE(IsDigitsId(id)) << request.target;
    }

    // The description pictures by the name their file takes.
    std::map<std::string, std::string> pathOfName;
    for (const auto& item : hostile)
      for (const char* kind : {"/imgextra/taobao/", "/elsewhere/"}) {
        const std::string path = kind + item.numIid + (kind[1] == 'i' ? "_d0.gif" : "_e0.jpg");
        pathOfName[Md5Hex(f.market->ItemHost() + path, true)] = path;
      }
    const std::size_t width = layout == 4 ? 46 : 48;
    const std::size_t descColumn = layout == 4 ? 24 : 20;
    const std::size_t idColumn = layout == 4 ? 44 : 36;
    const std::size_t outerIdColumn = layout == 4 ? 40 : 33;
    std::set<std::string> rowIds;
    for (const auto& fields : r.records) {
      ASSERT_EQ(fields.size(), width);
      rowIds.insert(fields[idColumn]);
      // A merchant code reads back from the package as the item holds it, marker-like pieces too.
      if (fields[idColumn] == "9100006") {
        EXPECT_EQ(fields[outerIdColumn], "o|*|\"");
      }
      const std::string& desc = fields[descColumn];
      const std::vector<std::string> paths = LocalAddressPaths(desc);
      for (const std::string& path : paths) {
        const std::string file = path.substr(path.rfind(kPathSeparator) + 1);
        auto known = pathOfName.find(file.substr(0, file.find('.')));
        ASSERT_NE(known, pathOfName.end()) << path;
        std::string bytes;
        ASSERT_TRUE(ReadFileBytes(path, bytes)) << path;
        EXPECT_TRUE(bytes == sandbox::PictureBytes(known->second)) << path;
        EXPECT_LE(path.size() - f.PictureFolder().size(), 1 + 80 + 1 + file.size()) << path;
      }
      EXPECT_EQ(paths.size(), 2u) << fields[idColumn] << " " << desc;
    }
    std::set<std::string> rowful(goodIds.begin(), goodIds.end());
    rowful.erase(kBadPriceId);
    EXPECT_EQ(rowIds, rowful);
  }
}

}  // namespace
}  // namespace kestrune::e2e
