// The reasons an item fails for, as the shop owner reads them, and the rate and time left.
#include "engine/failure_reason.h"

#include <gtest/gtest.h>

#include "engine/run_rate.h"
#include "text/gbk.h"

namespace kestrune {
namespace {

TEST(FailureReasonTest, PlatformErrorsAndTransportFailuresGetAShortChineseReason) {
  struct Case {
    const char* code;
    const char* msg;
    const char* subCode;
    const char* subMsg;
    const char* reason;  // UTF-8
  } cases[] = {
      {"15", "Remote service error", "", "item not found", "宝贝不存在或已下架"},
      {"15", "Remote service error", "isv.item-not-exist:123", "", "宝贝不存在或已下架"},
      {"15", "Remote service error", "isp.top-remote-connection-timeout", "",
       "平台内部错误，请稍后再试"},
      {"15", "Remote service error", "", "", "平台服务出错"},
      {"41", "Invalid Arguments", "isv.invalid-parameter:num_iid", "", "参数无效"},
      {"7", "App Call Limited", "accesscontrol.limited-by-app-access-count", "",
       "调用次数超过限制，请稍后再试"},
      {"11", "Insufficient ISV Permissions", "", "", "应用没有调用这个接口的权限"},
      {"25", "Invalid Signature", "", "", "签名无效"},
      {"27", "Invalid Session", "", "", "授权无效或已过期"},
      {"29", "Invalid App Key", "", "", "应用密钥无效"},
      {"31", "Invalid Timestamp", "", "", "时间戳无效，请检查电脑的日期和时间"},
      {"10", "Service Currently Unavailable", "", "", "平台服务暂时不可用，请稍后再试"},
      {"1234", "Brand new", "", "", "平台返回错误"},
      {"x7", "Not a number", "", "", "平台返回错误"},
  };
  for (const Case& c : cases) {
    const FailureReason r = PlatformErrorReason(c.code, c.msg, c.subCode, c.subMsg);
    EXPECT_EQ(GbkToUtf8(r.reason), c.reason) << c.code << " " << c.msg;
    // The platform's own words stay, in brackets after the reason.
    std::string original = std::string("错误代码：") + c.code + " 错误信息：" + c.msg;
    if (*c.subMsg) original += std::string(" ") + c.subMsg;
    EXPECT_EQ(GbkToUtf8(r.text), std::string(c.reason) + "（" + original + "）");
  }

  struct Transport {
    const char* failure;
    const char* text;
  } transports[] = {
      {"", "没有收到回复"},
      {"连接失败", "无法连接到平台（连接失败）"},
      {"读取超时", "平台回复超时（读取超时）"},
      {"传输中断", "平台回复中途中断（传输中断）"},
      {"证书验证失败", "平台的证书无法验证（证书验证失败）"},
      {"超过64MB上限", "平台回复过大（超过64MB上限）"},
      {"重定向无效", "平台回复被转到别处（重定向无效）"},
      {"读取失败", "网络读取失败（读取失败）"},
      {"地址无效", "请求地址无效（地址无效）"},
      {"HTTP状态 502", "平台回复HTTP错误（HTTP状态 502）"},
      {"别的什么", "网络错误（别的什么）"},
  };
  for (const Transport& t : transports)
    EXPECT_EQ(GbkToUtf8(TransportFailureReason(Utf8ToGbk(t.failure)).text), t.text) << t.failure;
  // Every HTTP status is one reason, so the completion window counts them together.
  EXPECT_EQ(TransportFailureReason(GBK("HTTP状态 404")).reason,
            TransportFailureReason(GBK("HTTP状态 500")).reason);

  const FailureReason price = RefusalReason(GBK("SKU价格无效：1e+19"));
  EXPECT_EQ(GbkToUtf8(price.reason), "SKU价格无效");
  EXPECT_EQ(GbkToUtf8(price.text), "SKU价格无效：1e+19");
}

TEST(RateMeterTest, RecentRateAndTimeLeftShownOnlyOnceTheyMeanSomething) {
  using std::chrono::milliseconds;
  using std::chrono::seconds;
  const RateMeter::Clock::time_point t0{seconds(1000)};
  RateMeter meter;
  meter.Start(t0);
  EXPECT_LT(meter.PerMinute(t0 + seconds(1)), 0);  // nothing finished yet
  EXPECT_EQ(meter.SecondsLeft(t0 + seconds(10), 100), -1);
  // One item every 500 ms for 10 s: 120 a minute.
  for (int i = 1; i <= 20; ++i) meter.Count(t0 + milliseconds(500 * i));
  EXPECT_NEAR(meter.PerMinute(t0 + seconds(10)), 120.0, 1e-9);
  EXPECT_EQ(meter.SecondsLeft(t0 + seconds(10), 60), 30);
  // In the first seconds the rate is known but no time left is given.
  RateMeter early;
  early.Start(t0);
  early.Count(t0 + milliseconds(200));
  EXPECT_GT(early.PerMinute(t0 + seconds(1)), 0);
  EXPECT_EQ(early.SecondsLeft(t0 + seconds(RateMeter::kSettleSeconds) - milliseconds(1), 10), -1);
  EXPECT_GE(early.SecondsLeft(t0 + seconds(RateMeter::kSettleSeconds), 10), 0);

  // The rate follows the recent half minute: after a slow start it shows the fast pace.
  RateMeter pace;
  pace.Start(t0);
  pace.Count(t0 + seconds(30));  // one item in the first 30 s
  for (int i = 1; i <= 60; ++i) pace.Count(t0 + seconds(60) + milliseconds(500 * i - 250));
  EXPECT_NEAR(pace.PerMinute(t0 + seconds(90)), 120.0, 1e-9);
  // Nothing for a whole window: no rate, and no time left.
  EXPECT_EQ(pace.PerMinute(t0 + seconds(200)), 0);
  EXPECT_EQ(pace.SecondsLeft(t0 + seconds(200), 5), -1);
  EXPECT_EQ(pace.SecondsLeft(t0 + seconds(200), 0), 0);
}

}  // namespace
}  // namespace kestrune
