// Discovery and whole collections from https addresses against the practice marketplace's https
// port, with the certificate it made trusted through the ca_file key of kestrune.ini.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include "app/certificates.h"
#include "app/deploy_settings.h"
#include "app/run_directory.h"
#include "app/settings_file.h"
#include "cli/collect.h"
#include "discovery/add_to_list.h"
#include "http/fetch_page.h"
#include "native_path.h"
#include "run_fixture.h"
#include "sandbox/certificate.h"
#include "sandbox/shops.h"
#include "stream_text.h"
#include "text/profile.h"

namespace kestrune {
namespace {

constexpr std::size_t kHeaderLines5X = 3;  // the 5.X layout the collection writes

using sandbox::CatalogueItem;

constexpr std::size_t kDescColumn = 20;

struct HttpsFixture {
  TempDir home;
  sandbox::Marketplace market{Options()};
  std::shared_ptr<RecordingLog> log = std::make_shared<RecordingLog>();
  std::FILE* out = std::tmpfile();
  std::FILE* err = std::tmpfile();

  HttpsFixture() {
    EXPECT_TRUE(market.Start());
    EXPECT_TRUE(market.WriteDeployFile(home.Root(), 10, 10));
    SettingsRecord settings;
    settings.downloadDescriptionPictures = true;
    CreateFolder(home.Path("options"));
    EXPECT_EQ(SaveSettingsFile(OptionsFilePath(home.Root()), settings),
              SaveSettingsResult::kNoFailureHandling);  // the list keeps its default
    // What a front end does with the deployment at start.
    ApplyCertificateSettings(LoadDeploySettings(home.Root()), log);
  }
  ~HttpsFixture() {
    ApplyCertificateSettings({}, nullptr);
    market.Stop();
    std::fclose(out);
    std::fclose(err);
  }
  static sandbox::MarketplaceOptions Options() {
    sandbox::MarketplaceOptions o;
    o.itemCount = 24;  // 12 items a shop: two result pages
    o.shopCount = 2;
    o.https = true;
    return o;
  }
  std::vector<ItemRow> Add(const std::string& mode, const std::string& address) {
    auto list = std::make_shared<MemoryItemList>();
    AddToListParams params;
    params.address = address;
    params.modeWord = mode;
    params.hosts = {market.ItemHost(), market.TmallHost()};
    params.fetchTimeoutSeconds = 10;
    AddToListResult result = AddToList(params, {list, log}, std::make_shared<DiscoveryState>());
    if (result.crawl) {
      EXPECT_TRUE(result.crawl->WaitFor(std::chrono::seconds(60)));
    }
    return list->Rows();
  }
  CollectOutcome Collect(std::vector<ItemRow> rows) {
    CollectRequest r;
    r.runDirectory = home.Root();
    r.rows = std::move(rows);
    r.savePath = home.Path("out.csv");
    r.logOut = err;
    r.resultOut = out;
    return CollectItems(r);
  }
};

std::vector<std::string> SortedIds(const std::vector<ItemRow>& rows) {
  std::vector<std::string> ids;
  for (const ItemRow& r : rows) ids.push_back(r.id);
  std::sort(ids.begin(), ids.end());
  return ids;
}

std::vector<std::string> SortedIds(const std::vector<const CatalogueItem*>& items) {
  std::vector<std::string> ids;
  for (const CatalogueItem* i : items) ids.push_back(i->numIid);
  std::sort(ids.begin(), ids.end());
  return ids;
}

TEST(HttpsAddresses, ShopListAndItemAddressesAreFoundOverHttps) {
  HttpsFixture f;
  const sandbox::Catalogue& catalogue = f.market.Items();
  const auto shopItems = sandbox::ShopItems(catalogue, 1);
  const std::string home = sandbox::SecureShopHomeAddress(f.market, 1);
  ASSERT_EQ(home.rfind("https://", 0), 0u);
  const std::string scid = sandbox::ShopCategoryOf(catalogue, *shopItems[0]);
  const std::string cat = sandbox::MarketCategoryOf(catalogue, *shopItems[0]);
  std::vector<const CatalogueItem*> inScid, inBoth;
  for (const CatalogueItem* i : shopItems) {
    if (sandbox::ShopCategoryOf(catalogue, *i) != scid) continue;
    inScid.push_back(i);
    if (sandbox::MarketCategoryOf(catalogue, *i) == cat) inBoth.push_back(i);
  }
  struct Case {
    std::string mode, address;
    std::vector<const CatalogueItem*> expected;
  } cases[] = {
      {ShopModeWord(), home, shopItems},
      {ListModeWord(), home + "search.htm?search=y&scid=" + scid + "&viewType=grid", inScid},
      {ListModeWord(), home + "search.htm?search=y&scid=" + scid + "&categoryp=" + cat, inBoth},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address);
    f.market.ClearRequests();
    std::vector<ItemRow> rows = f.Add(c.mode, c.address);
    EXPECT_EQ(SortedIds(rows), SortedIds(c.expected));
    // The rows keep the plain item address; every page was asked for over https.
    for (const ItemRow& r : rows)
      EXPECT_EQ(r.address, "http://" + f.market.ItemHost() + "/item.htm?id=" + r.id);
    const auto requests = f.market.Requests();
    ASSERT_FALSE(requests.empty());
    for (const auto& r : requests) EXPECT_TRUE(r.secure) << r.target;
  }

  const CatalogueItem& item = *shopItems[0];
  const std::string itemAddress = f.market.SecureBaseUrl() + "/item.htm?id=" + item.numIid;
  std::vector<ItemRow> single = f.Add(SingleItemModeWord(), itemAddress);
  ASSERT_EQ(single.size(), 1u);
  EXPECT_EQ(single[0].id, item.numIid);
  EXPECT_EQ(single[0].address, itemAddress);
  EXPECT_EQ(f.log->Count(CertificateRefusedMessage(f.market.SecureItemHost())), 0);

  // A category link on the shop's https page keeps to https, and collects its category.
  const std::string page = FetchPage(home);
  const std::string marker = "href=\"" + home + "category-" + cat + ".htm\"";
  EXPECT_NE(page.find(marker), std::string::npos) << page;
  std::vector<const CatalogueItem*> inCat;
  for (const CatalogueItem* i : shopItems)
    if (sandbox::MarketCategoryOf(catalogue, *i) == cat) inCat.push_back(i);
  EXPECT_EQ(SortedIds(f.Add(ListModeWord(), home + "category-" + cat + ".htm")), SortedIds(inCat));
}

TEST(HttpsAddresses, CollectionSavesPicturesOfEveryScheme) {
  HttpsFixture f;
  std::vector<ItemRow> rows = f.Add(ShopModeWord(), sandbox::SecureShopHomeAddress(f.market, 1));
  ASSERT_FALSE(rows.empty());
  // The shop's descriptions carry all three forms of picture address.
  std::string descs;
  int emptyPictures = 0;  // main pictures the marketplace answers with no bytes
  for (const ItemRow& r : rows) {
    const CatalogueItem* item = f.market.Items().Find(r.id);
    descs += item->desc;
    for (const auto& p : item->itemImgs)
      emptyPictures += p.path.find("/empty/") != std::string::npos;
  }
  int descriptionPictures = 0;
  for (const char* form : {"&quot;http://@PICTURE_HOST@", "&quot;https://@SECURE_PICTURE_HOST@",
                           "&quot;//@SECURE_PICTURE_HOST@"}) {
    int n = 0;
    for (std::size_t at = descs.find(form); at != std::string::npos; at = descs.find(form, at + 1))
      ++n;
    EXPECT_GT(n, 0) << form;
    descriptionPictures += n;
  }

  f.market.ClearRequests();
  CollectOutcome o = f.Collect(rows);
  ASSERT_EQ(o.exitCode, 0) << ReadAll(f.err);
  EXPECT_EQ(o.succeeded, static_cast<int>(rows.size()));

  std::string text;
  ASSERT_TRUE(ReadFileBytes(o.csvPath, text));
  auto records = ReadCsv(text);
  ASSERT_EQ(records.size(), rows.size() + kHeaderLines5X);
  const std::string pictureFolder = o.csvPath.substr(0, o.csvPath.size() - 4);
  int localPictures = 0;
  for (std::size_t i = kHeaderLines5X; i < records.size(); ++i) {
    const auto& fields = records[i];
    ASSERT_EQ(fields.size(), e2e::kColumns);
    const std::string& desc = fields[kDescColumn];
    // Every picture was made local, and each local address names a saved file.
    EXPECT_EQ(desc.find(f.market.ItemHost()), std::string::npos) << desc;
    EXPECT_EQ(desc.find(f.market.SecureItemHost()), std::string::npos) << desc;
    for (const std::string& path : LocalAddressPaths(desc)) {
      std::string bytes;
      EXPECT_TRUE(ReadFileBytes(path, bytes) && !bytes.empty()) << path;
      ++localPictures;
    }
    const std::string& pictures = fields[e2e::kPicturesColumn];
    for (std::size_t at = 0; at < pictures.size(); at = pictures.find("|;", at) + 2) {
      const std::string name = pictures.substr(at, pictures.find(':', at) - at);
      std::string bytes;
      EXPECT_TRUE(ReadFileBytes(JoinPath(pictureFolder, name + ".tbi"), bytes)) << name;
      emptyPictures -= bytes.empty();
    }
  }
  // Every picture address of every description was made local, whatever its form, but the error
  // pages, and every main and property picture brought its bytes but those answered empty on
  // purpose.
  int errorPages = 0;
  for (std::size_t at = descs.find("/broken/"); at != std::string::npos;
       at = descs.find("/broken/", at + 1))
    ++errorPages;
  EXPECT_EQ(localPictures, descriptionPictures - errorPages);
  EXPECT_EQ(emptyPictures, 0);
  // Description, main and property pictures came from the https port as well as the plain one.
  int secureDescription = 0, secureItem = 0, plainDescription = 0;
  for (const auto& r : f.market.Requests()) {
    const bool description = r.path.rfind("/imgextra/", 0) == 0;
    if (r.secure && description) ++secureDescription;
    if (!r.secure && description) ++plainDescription;
    if (r.secure && r.path.rfind("/bao/uploaded/", 0) == 0) ++secureItem;
  }
  EXPECT_GT(secureDescription, 0);
  EXPECT_GT(plainDescription, 0);
  EXPECT_GT(secureItem, 0);
  EXPECT_EQ(ReadAll(f.err).find(GbkToUtf8(CertificateRefusedMessage(f.market.SecureItemHost()))),
            std::string::npos);
}

TEST(HttpsAddresses, AnUntrustedCertificateIsRefusedAndNamesTheHost) {
  HttpsFixture f;
  // kestrune.ini trusts another authority than the one that signed the marketplace.
  const std::string other = f.home.Path("other.pem");
  ASSERT_TRUE(sandbox::WriteSelfSignedCertificate(other, f.home.Path("other-key.pem")));
  ASSERT_TRUE(WriteProfileValue(DeployFilePath(f.home.Root()), "deploy", "ca_file", other));
  ApplyCertificateSettings(LoadDeploySettings(f.home.Root()), f.log);
  const std::string refused = CertificateRefusedMessage(f.market.SecureItemHost());

  const auto& items = f.market.Items().Items();
  EXPECT_TRUE(
      f.Add(SingleItemModeWord(), f.market.SecureBaseUrl() + "/item.htm?id=" + items[0].numIid)
          .empty());
  EXPECT_EQ(f.log->Count(refused), 1);
  // The address is right but cannot be reached.
  EXPECT_EQ(f.log->Count(GBK("  无法访问该地址（证书验证失败）：") + f.market.SecureItemHost()), 1);
  EXPECT_EQ(f.log->Count(GBK("  地址输入不正确，未识别到宝贝！")), 0);

  // In a run the https pictures fail alone: the item and its plain pictures still come.
  const CatalogueItem& item = items[1];  // its first main picture is served over https
  ASSERT_TRUE(item.itemImgs[0].secure);
  CollectOutcome o = f.Collect({{item.title, item.price, "", item.numIid}});
  EXPECT_EQ(o.exitCode, 0);
  EXPECT_EQ(o.succeeded, 1);
  EXPECT_NE(ReadAll(f.err).find(GbkToUtf8(refused)), std::string::npos);
}

// Pictures that the certificate check refuses are failed pictures: a run that trusts another
// authority lacks every https picture and says how many; with the right one it lacks none.
TEST(HttpsAddresses, RefusedPicturesAreCounted) {
  sandbox::MarketplaceOptions o;
  o.itemCount = 5;  // none of them has a picture that fails on purpose
  o.https = true;   // the catalogue mixes http, https and scheme-less pictures
  for (bool trusted : {true, false}) {
    SCOPED_TRACE(trusted);
    e2e::E2eRun f(o, 10, 10);
    f.settings.downloadDescriptionPictures = true;
    if (!trusted) {
      const std::string other = f.dir.Path("other.pem");
      ASSERT_TRUE(sandbox::WriteSelfSignedCertificate(other, f.dir.Path("other-key.pem")));
      ASSERT_TRUE(WriteProfileValue(DeployFilePath(f.dir.Root()), "deploy", "ca_file", other));
    }
    ApplyCertificateSettings(LoadDeploySettings(f.dir.Root()), f.log);
    f.AddItems(0, 5);
    int secure = 0;
    for (const CatalogueItem& item : f.market->Items().Items()) {
      for (const auto& p : item.itemImgs) secure += p.secure;
      for (const auto& p : item.propImgs) secure += p.secure;
      for (const char* form :
           {"&quot;https://@SECURE_PICTURE_HOST@", "&quot;//@SECURE_PICTURE_HOST@"})
        for (std::size_t at = item.desc.find(form); at != std::string::npos;
             at = item.desc.find(form, at + 1))
          ++secure;
    }
    ASSERT_GT(secure, 0);
    ASSERT_EQ(f.FailingPictures(), 0);
    ASSERT_EQ(f.Start(), SessionRefusal::kNone);
    e2e::RunResult r = f.Finish();
    EXPECT_EQ(r.completion.succeeded, 5);
    EXPECT_EQ(r.picturesFailed, trusted ? 0 : secure);
    ApplyCertificateSettings({}, nullptr);
  }
}

}  // namespace
}  // namespace kestrune
