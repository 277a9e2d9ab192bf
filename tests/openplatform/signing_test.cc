#include "openplatform/signing.h"

#include <gtest/gtest.h>

#include "text/md5.h"

namespace kestrune {
namespace {

LocalTime At(int year, int month, int day, int hour, int minute, int second) {
  LocalTime t;
  t.year = year, t.month = month, t.day = day, t.hour = hour, t.minute = minute, t.second = second;
  return t;
}

constexpr char kGateway[] = "http://gw.example.com/router/rest";

class SigningTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetClockForTesting([this] {
      ++clockReads;
      return At(2014, 3, 7, 9, 5, 3);
    });
  }
  void TearDown() override { SetClockForTesting({}); }
  int clockReads = 0;
};

TEST_F(SigningTest, ItemRequestIsSortedSignedAndComplete) {
  const std::string url =
      ItemGetUrl(kGateway, "36000000001", {"12345678", "0123456789abcdefABCDEF0123456789"});
  // Signature of the documented sign text, computed outside the program.
  EXPECT_EQ(url, std::string("http://gw.example.com/router/rest?app_key=12345678&fields=") +
                     kItemFieldsList +
                     "&format=xml&method=taobao.item.get&num_iid=36000000001&sign_method=md5"
                     "&timestamp=2014-03-07 09:05:03&v=2.0&sign=2953F1FF689A853953A3C440CF4CA77F");
  EXPECT_EQ(clockReads, 1);
  EXPECT_EQ(url.find("session"), std::string::npos);
}

TEST_F(SigningTest, TimestampHasTwoDigitFields) {
  EXPECT_EQ(ApiTimestampText(At(2014, 3, 7, 9, 5, 3)), "2014-03-07 09:05:03");
  EXPECT_EQ(ApiTimestampText(At(2013, 12, 31, 23, 59, 0)), "2013-12-31 23:59:00");
}

TEST_F(SigningTest, EmptyKeyOrSecretGivesNothingWithoutReadingTheClock) {
  EXPECT_EQ(ItemGetUrl(kGateway, "1", {"", "secret"}), "");
  EXPECT_EQ(ItemGetUrl(kGateway, "1", {"key", ""}), "");
  EXPECT_EQ(clockReads, 0);
}

TEST_F(SigningTest, AnIdThatIsNotDigitsGivesNoAddress) {
  const CredentialPair pair{"k", "s"};
  for (const char* id : {"", "1,EVIL&method=taobao.item.delete&session=evil", "5#x", "12x", " 12",
                         "12\r\n", "-1", "\xA3\xB1\xA3\xB2" /* full-width 12 */}) {
    SCOPED_TRACE(id);
    EXPECT_EQ(ItemGetUrl(kGateway, id, pair), "");
  }
  EXPECT_EQ(clockReads, 0);
}

TEST_F(SigningTest, EveryValueTakesPartInTheSignature) {
  const CredentialPair pair{"k", "s"};
  auto sign = [](const std::string& url) { return url.substr(url.find("&sign=") + 6); };
  const std::string base = sign(ItemGetUrl(kGateway, "1", pair));
  EXPECT_EQ(base.size(), 32u);
  EXPECT_EQ(base.find_first_not_of("0123456789ABCDEF"), std::string::npos);
  EXPECT_NE(sign(ItemGetUrl(kGateway, "2", pair)), base);
  EXPECT_NE(sign(ItemGetUrl(kGateway, "1", {"k", "t"})), base);
  std::string fields = kItemFieldsList;
  fields.pop_back();  // only the trailing space
  EXPECT_NE(sign(BuildSignedUrl(kGateway, "k", "s", "", "xml", "md5", "taobao.item.get",
                                {{"fields", fields}, {"num_iid", "1"}})),
            base);
}

TEST_F(SigningTest, OrdinalSortDefaultsAndDroppedPairs) {
  const std::vector<ApiParameter> params = {
      {"zeta", "1"}, {"Alpha", "2"}, {"a_b", "3"}, {"empty", ""}, {"ab", "4"}};
  const std::vector<ApiParameter> copy = params;
  const std::string url = BuildSignedUrl(kGateway, "key", "sec", "sess", "", "", "m.x", params);
  EXPECT_EQ(params.size(), copy.size());  // the caller's list is left alone
  const std::string query = url.substr(url.find('?') + 1, url.find("&sign=") - url.find('?') - 1);
  EXPECT_EQ(query,
            "Alpha=2&a_b=3&ab=4&app_key=key&format=xml&method=m.x&session=sess"
            "&sign_method=md5&timestamp=2014-03-07 09:05:03&v=2.0&zeta=1");
  const std::string signText =
      "secAlpha2a_b3ab4app_keykeyformatxmlmethodm.xsessionsesssign_methodmd5"
      "timestamp2014-03-07 09:05:03v2.0zeta1sec";
  std::string expected = Md5Hex(signText);
  for (char& c : expected) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  EXPECT_EQ(url.substr(url.find("&sign=") + 6), expected);
  // The signature is MD5 whatever sign_method says.
  const std::string hmac = BuildSignedUrl(kGateway, "key", "sec", "", "json", "hmac", "m.x", {});
  EXPECT_NE(hmac.find("format=json&method=m.x&sign_method=hmac&"), std::string::npos) << hmac;
}

}  // namespace
}  // namespace kestrune
