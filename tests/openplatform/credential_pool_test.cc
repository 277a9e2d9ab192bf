#include "openplatform/credential_pool.h"

#include <gtest/gtest.h>

#include "print_records.h"
#include "sandbox/marketplace.h"
#include "sandbox/routes.h"

namespace kestrune {
namespace {

const char kSecret[] = "0123456789abcdefghijklmnopqrstuv";

TEST(CredentialPool, RotationIsUndone) {
  EXPECT_EQ(UnrotateSecret("pqrstuv0123456789abcdefghijklmno", 7), kSecret);
  EXPECT_EQ(UnrotateSecret(kSecret, 0), kSecret);
  EXPECT_EQ(UnrotateSecret(kSecret, 32), kSecret);
  EXPECT_EQ(sandbox::RotateSecret(kSecret, 7), "pqrstuv0123456789abcdefghijklmno");
  // Other lengths take the same formula: last (32 - k) characters, then the first k.
  EXPECT_EQ(UnrotateSecret("abc", 7), "abcabc");
  EXPECT_EQ(UnrotateSecret("", 7), "");
}

TEST(CredentialPool, ListBecomesPoolInOrder) {
  const std::string list =
      "<?xml version=\"1.0\" encoding=\"gb2312\"?><r>"
      "<a appkey=\"Key1\" appsecret=\"" +
      sandbox::RotateSecret(kSecret, 7) +
      "\"/>"
      "<b other=\"x\"></b>"  // neither key nor secret: dropped
      "<c appsecret=\"" +
      sandbox::RotateSecret("ABCDEFGHIJKLMNOPQRSTUVWXYZ012345", 7) +
      "\" appkey=\"key3\"><deeper appkey=\"no\"/></c>"
      "<d appkey=\"half\" appsecret=\"\"/></r>";  // kept: the signing refuses it later
  EXPECT_EQ(ParseCredentialList(list, 7),
            (CredentialPool{
                {"Key1", kSecret}, {"key3", "ABCDEFGHIJKLMNOPQRSTUVWXYZ012345"}, {"half", ""}}));
}

TEST(CredentialPool, NothingUsableGivesAnEmptyPool) {
  for (const char* body :
       {"", "not xml at all <", "<r></r>", "<?xml version=\"1.0\"?>", "<r><a appkey=\"1\"></b></r>",
        // only empty pairs: start-up must see an empty pool
        "<r><a/><b appkey=\"\" appsecret=\"\"/><c x=\"1\"></c></r>"}) {
    SCOPED_TRACE(body);
    EXPECT_TRUE(ParseCredentialList(body, 7).empty());
  }
}

TEST(CredentialPool, LoadsTheVendorListOverHttp) {
  sandbox::MarketplaceOptions options;
  options.rotation = 11;
  sandbox::Marketplace market(options);
  ASSERT_TRUE(market.Start());
  const CredentialPool pool =
      LoadCredentialPool(market.VendorBaseUrl(), 11, kDefaultFetchTimeoutSeconds);
  ASSERT_EQ(pool.size(), market.Credentials().size());
  for (std::size_t i = 0; i < pool.size(); ++i) {
    EXPECT_EQ(pool[i].appKey, market.Credentials()[i].appKey);
    EXPECT_EQ(pool[i].appSecret, market.Credentials()[i].appSecret);
  }
  const std::vector<sandbox::RecordedRequest> requests = market.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].target, "/vnqx_api//logo.xml");

  market.Stop();
  EXPECT_TRUE(LoadCredentialPool(market.VendorBaseUrl(), 11, kDefaultFetchTimeoutSeconds).empty());
}

std::vector<int> Positions(PairSelector& s, int items) {
  std::vector<int> out;
  for (int i = 0; i < items; ++i) {
    s.ForNewItem();
    out.push_back(s.Position());
  }
  return out;
}

CredentialPool PoolOf(int n) {
  CredentialPool pool;
  for (int i = 1; i <= n; ++i) pool.push_back({"k" + std::to_string(i), "s" + std::to_string(i)});
  return pool;
}

TEST(PairSelector, NewItemsTakeThePairsInTurn) {
  PairSelector s(PoolOf(3));
  EXPECT_EQ(s.Position(), 0);
  EXPECT_EQ(Positions(s, 4), (std::vector<int>{1, 2, 3, 1}));
  EXPECT_EQ(s.ForNewItem().appKey, "k2");
}

// The worker's loop: first request, then retries while the gateway answers with an error and
// the selector allows another one. Returns the keys used for the item.
std::vector<std::string> Attempts(PairSelector& s, int errorsBeforeSuccess) {
  std::vector<std::string> keys = {s.ForNewItem().appKey};
  int errors = 0;
  while (errors++ < errorsBeforeSuccess && s.MayRetry()) keys.push_back(s.ForRetry().appKey);
  return keys;
}

TEST(PairSelector, RetriesMoveOnAndWrap) {
  PairSelector three(PoolOf(3));
  Attempts(three, 0);
  Attempts(three, 0);
  // An error on pair 3 of 3 retries with pair 1.
  EXPECT_EQ(Attempts(three, 1), (std::vector<std::string>{"k3", "k1"}));
  EXPECT_EQ(three.Retries(), 1);
  EXPECT_EQ(Attempts(three, 0), (std::vector<std::string>{"k2"}));
  EXPECT_EQ(three.Retries(), 0);

  // Two pairs and an item that always fails: three requests, then the next item starts at 1.
  PairSelector two(PoolOf(2));
  Attempts(two, 0);
  EXPECT_EQ(Attempts(two, 99), (std::vector<std::string>{"k2", "k1", "k2"}));
  EXPECT_FALSE(two.MayRetry());
  EXPECT_EQ(Attempts(two, 0), (std::vector<std::string>{"k1"}));

  // One pair is tried twice.
  PairSelector one(PoolOf(1));
  EXPECT_EQ(Attempts(one, 99), (std::vector<std::string>{"k1", "k1"}));
  EXPECT_EQ(Attempts(one, 0), (std::vector<std::string>{"k1"}));
}

TEST(PairSelector, EmptyPoolGivesEmptyPairs) {
  PairSelector s({});
  EXPECT_EQ(s.ForNewItem().appKey, "");
  EXPECT_FALSE(s.MayRetry());
  EXPECT_EQ(s.ForNewItem().appSecret, "");
}

}  // namespace
}  // namespace kestrune
