#include "http/fetch_page.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "condition_wait.h"
#include "http/curl_http_client.h"
#include "http/plain_download.h"
#include "keep_alive_server.h"
#include "raw_server.h"
#include "text/gbk.h"

namespace kestrune {
namespace {

using Clock = std::chrono::steady_clock;

const char kAccept[] =
    "Accept: image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, application/x-shockwave-flash, "
    "application/vnd.ms-excel, application/vnd.ms-powerpoint, application/msword, */*\r\n";

std::string Answer(const std::string& body, const std::string& extra = "",
                   const std::string& status = "200 OK") {
  return "HTTP/1.1 " + status + "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n" +
         extra + "Connection: close\r\n\r\n" + body;
}

class FetchPageTest : public ::testing::Test {
 protected:
  void SetUp() override { ClearCookieStore(); }
};

TEST_F(FetchPageTest, DefaultRequestIsExactlyTheDocumentedOne) {
  const std::string body("\x00\xC4\xE3\xBA\xC3<p>\r\n", 10);
  RawServer server(Answer(body));
  const std::string url = server.Base() + "/item.htm?id=12";
  EXPECT_EQ(FetchPage(url), body);
  EXPECT_EQ(server.FirstRequest(),
            "GET /item.htm?id=12 HTTP/1.1\r\n"
            "Host: 127.0.0.1:" +
                std::to_string(server.Port()) +
                "\r\n"
                "User-Agent: Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.0)\r\n" +
                std::string(kAccept) + "Referer: " + url + "\r\nAccept-Language: zh-cn\r\n\r\n");
}

TEST_F(FetchPageTest, CallerHeadersReplaceOnlyTheDefaultsTheyHold) {
  RawServer server;
  const std::string url = server.Base() + "/a";
  FetchPage(url, {.headers = "accept: text/html\r\nX-Test: 1\r\n"});
  const std::string request = server.FirstRequest();
  EXPECT_NE(request.find("\r\naccept: text/html\r\nX-Test: 1\r\nReferer: " + url +
                         "\r\nAccept-Language: zh-cn\r\n\r\n"),
            std::string::npos)
      << request;
  EXPECT_EQ(request.find("Accept: "), std::string::npos) << request;
}

TEST_F(FetchPageTest, PostWithDataGetsTypeAndLength) {
  RawServer server;
  const std::string url = server.Base() + "/form";
  FetchPage(url, {.method = "post", .body = "a=1&b=\xC4\xE3"});
  const std::string request = server.FirstRequest();
  EXPECT_EQ(request.substr(0, 21), "POST /form HTTP/1.1\r\n");
  EXPECT_NE(request.find("Accept-Language: zh-cn\r\n"
                         "Content-Type: application/x-www-form-urlencoded\r\n"
                         "Content-Length: 8\r\n\r\na=1&b=\xC4\xE3"),
            std::string::npos)
      << request;

  // A caller's own Content-Type (any case) stays the only one.
  RawServer second;
  FetchPage(second.Base() + "/form",
            {.method = "POST", .body = "{}", .headers = "content-type: application/json\r\n"});
  const std::string typed = second.FirstRequest();
  EXPECT_EQ(typed.find("application/x-www-form-urlencoded"), std::string::npos) << typed;
  EXPECT_NE(typed.find("content-type: application/json\r\n"), std::string::npos) << typed;
  EXPECT_NE(typed.find("Content-Length: 2\r\n"), std::string::npos) << typed;
}

TEST_F(FetchPageTest, EmptyPostCarriesNoTypeLine) {
  RawServer server;
  FetchPage(server.Base() + "/form", {.method = "POST"});
  const std::string request = server.FirstRequest();
  EXPECT_EQ(request.substr(0, 21), "POST /form HTTP/1.1\r\n");
  EXPECT_EQ(request.find("Content-Type"), std::string::npos) << request;
}

TEST_F(FetchPageTest, UnknownMethodsSendNothing) {
  RawServer server;
  std::string cookies = "before";
  EXPECT_EQ(FetchPage(server.Base() + "/", {.method = "PUT", .receivedCookies = &cookies}), "");
  EXPECT_EQ(FetchPage(server.Base() + "/", {.method = "DELETE"}), "");
  EXPECT_EQ(cookies, "before");
  // A request that went out would have connected before this one, which the server answers
  // first: once it has, it must be the only connection and the only request.
  FetchPage(server.Base() + "/after");
  EXPECT_EQ(server.FirstRequest().rfind("GET /after HTTP/1.1\r\n", 0), 0u);
  EXPECT_EQ(server.Connections(), 1);
  EXPECT_EQ(server.Requests().size(), 1u);
}

TEST_F(FetchPageTest, ErrorPagesComeBackAsTheirBody) {
  RawServer server(Answer("no such page", "", "404 Not Found"));
  EXPECT_EQ(FetchPage(server.Base() + "/missing"), "no such page");
}

TEST_F(FetchPageTest, SpacesGoOutAsPercentTwenty) {
  RawServer server;
  const std::string url = server.Base() + "/router/rest?timestamp=2013-03-07 09:05:03&f=a,b ";
  FetchPage(url);
  const std::string request = server.FirstRequest();
  EXPECT_EQ(request.substr(0, request.find("\r\n")),
            "GET /router/rest?timestamp=2013-03-07%2009:05:03&f=a,b%20 HTTP/1.1");
}

TEST_F(FetchPageTest, CookiesAndHeadersOfTheResponse) {
  RawServer server(Answer("x",
                          "Set-Cookie: a=1; path=/\r\n"
                          "Set-Cookie: b=; expires=Thu, 01 Jan 1970 00:00:00 GMT\r\n"));
  std::string cookies = "old", headers;
  EXPECT_EQ(
      FetchPage(server.Base() + "/",
                {.cookies = "k=v; w=2", .receivedCookies = &cookies, .responseHeaders = &headers}),
      "x");
  EXPECT_EQ(cookies, "a=1");  // only this response's cookies
  EXPECT_EQ(headers.substr(0, 17), "HTTP/1.1 200 OK\r\n");
  EXPECT_NE(headers.find("Set-Cookie: a=1; path=/\r\n"), std::string::npos);
  EXPECT_EQ(headers.substr(headers.size() - 4), "\r\n\r\n");
  const std::string request = server.FirstRequest();
  EXPECT_NE(request.find("\r\nCookie: k=v; w=2\r\n"), std::string::npos) << request;
}

TEST_F(FetchPageTest, CookieStoreTravelsUnlessTheCallerSendsCookies) {
  RawServer server(Answer("x", "Set-Cookie: s=1; path=/\r\n"));
  const std::string url = server.Base() + "/";
  FetchPage(url);                                              // stores s=1
  FetchPage(url);                                              // sends it
  FetchPage(url, {.cookies = "k=2"});                          // own cookies only
  FetchPage(url, {.cookies = "k=2", .useCookieStore = true});  // both
  const std::vector<std::string> requests = server.Requests();
  ASSERT_EQ(requests.size(), 4u);
  EXPECT_EQ(requests[0].find("Cookie:"), std::string::npos);
  EXPECT_NE(requests[1].find("\r\nCookie: s=1\r\n"), std::string::npos) << requests[1];
  EXPECT_NE(requests[2].find("\r\nCookie: k=2\r\n"), std::string::npos) << requests[2];
  EXPECT_EQ(requests[2].find("s=1"), std::string::npos) << requests[2];
  EXPECT_NE(requests[3].find("s=1"), std::string::npos) << requests[3];
  EXPECT_NE(requests[3].find("k=2"), std::string::npos) << requests[3];
}

TEST_F(FetchPageTest, RedirectsAreFollowed) {
  RawServer target(Answer("arrived"));
  RawServer first(Answer("moved", "Location: " + target.Base() + "/there\r\n", "302 Found"));
  std::string headers;
  EXPECT_EQ(FetchPage(first.Base() + "/here", {.responseHeaders = &headers}), "arrived");
  EXPECT_EQ(headers.substr(0, 17), "HTTP/1.1 200 OK\r\n");
  EXPECT_EQ(target.FirstRequest().substr(0, 25), "GET /there HTTP/1.1\r\nHost");
}

TEST_F(FetchPageTest, ProxyGetsTheWholeAddressAndNothingExtra) {
  RawServer proxy(Answer("via proxy"));
  EXPECT_EQ(FetchPage("http://shop.example.invalid/search.htm",
                      {.proxy = "127.0.0.1:" + std::to_string(proxy.Port())}),
            "via proxy");
  const std::string request = proxy.FirstRequest();
  EXPECT_EQ(request.substr(0, request.find("\r\n")),
            "GET http://shop.example.invalid/search.htm HTTP/1.1");
  EXPECT_NE(request.find("\r\nHost: shop.example.invalid\r\n"), std::string::npos) << request;
  EXPECT_EQ(request.find("Proxy-Connection"), std::string::npos) << request;
}

TEST_F(FetchPageTest, FailuresGiveEmptyAndLeaveOutParametersAlone) {
  int freePort;
  {
    RawServer gone;
    freePort = gone.Port();
  }
  std::string cookies = "keep", headers = "keep";
  EXPECT_EQ(FetchPage("http://127.0.0.1:" + std::to_string(freePort) + "/",
                      {.receivedCookies = &cookies, .responseHeaders = &headers}),
            "");
  EXPECT_EQ(cookies, "keep");
  EXPECT_EQ(headers, "keep");
  EXPECT_EQ(FetchPage(""), "");
  EXPECT_EQ(FetchPage("https:"), "");

  // A body cut short is a failure too, not a shorter page.
  RawServer cut("HTTP/1.1 200 OK\r\nContent-Length: 100\r\nConnection: close\r\n\r\nonly part");
  EXPECT_EQ(FetchPage(cut.Base() + "/"), "");
}

TEST_F(FetchPageTest, SilentServerTimesOut) {
  RawServer server;
  server.SetSilent(true);
  std::string cookies = "keep";
  const auto start = Clock::now();
  EXPECT_EQ(FetchPage(server.Base() + "/", {.timeoutSeconds = 1, .receivedCookies = &cookies}), "");
  EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(950));
  EXPECT_EQ(cookies, "keep");
}

TEST_F(FetchPageTest, PumpRunsWhileWaitingAndStopAbandons) {
  RawServer server;
  server.SetSilent(true);
  int pumped = 0;
  EXPECT_EQ(FetchPage(server.Base() + "/", {.timeoutSeconds = 1, .pump = [&] { ++pumped; }}), "");
  EXPECT_GT(pumped, 5);

  // The stop comes once the fetch has connected to the server that never answers.
  const int connected = server.Connections();
  std::atomic<bool> stop{false};
  std::thread stopper([&] {
    WaitForCondition([&] { return server.Connections() > connected; }, std::chrono::seconds(30));
    stop = true;
  });
  const auto start = Clock::now();
  EXPECT_EQ(
      FetchPage(server.Base() + "/", {.timeoutSeconds = 60, .stop = [&] { return stop.load(); }}),
      "");
  stopper.join();
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(30));
}

// The request thread of a fetch that timed out finishes later; it must not touch the caller's
// variables, which are gone by then (the sanitizers watch this). Only a fetch with a pump has a
// thread of its own.
TEST_F(FetchPageTest, LateAnswerOfAnAbandonedRequestGoesNowhere) {
  RawServer server(Answer("late", "Set-Cookie: a=1; path=/\r\n"));
  server.SetDelayMs(1300);
  // The request thread holds the client until it has dealt with the answer and ended.
  std::weak_ptr<HttpClient> client;
  {
    auto shared = std::make_shared<CurlHttpClient>();
    client = shared;
    SetDefaultHttpClient(std::move(shared));
  }
  {
    auto cookies = std::make_unique<std::string>("keep");
    auto headers = std::make_unique<std::string>("keep");
    EXPECT_EQ(FetchPage(server.Base() + "/", {.timeoutSeconds = 1,
                                              .pump = [] {},
                                              .receivedCookies = cookies.get(),
                                              .responseHeaders = headers.get()}),
              "");
    EXPECT_EQ(*cookies, "keep");
  }
  SetDefaultHttpClient(nullptr);
  EXPECT_TRUE(WaitForCondition([&] { return client.expired(); }, std::chrono::seconds(30)));
}

// The libcurl client, noting the thread of every request it performs.
class ThreadNotingClient : public HttpClient {
 public:
  HttpResponse Perform(const HttpRequest& request) override {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      threads_.push_back(std::this_thread::get_id());
    }
    return curl_.Perform(request);
  }
  std::vector<std::thread::id> Threads() {
    std::lock_guard<std::mutex> lock(mutex_);
    return threads_;
  }

 private:
  CurlHttpClient curl_;
  std::mutex mutex_;
  std::vector<std::thread::id> threads_;
};

// Installs a client as the default one for the test's length.
struct DefaultClientScope {
  explicit DefaultClientScope(std::shared_ptr<HttpClient> client) {
    SetDefaultHttpClient(std::move(client));
  }
  ~DefaultClientScope() { SetDefaultHttpClient(nullptr); }
};

// A gateway call without a pump runs on the caller's own thread: a stop ends it while the
// server holds it, long before the time-out, and the thread's next request goes through.
TEST_F(FetchPageTest, StopEndsAHungRequestMadeOnTheCallersOwnThread) {
  KeepAliveServer server;
  server.SetHung(true);
  auto client = std::make_shared<ThreadNotingClient>();
  DefaultClientScope scope(client);
  std::atomic<bool> stop{false};
  std::thread stopper([&] {
    server.WaitForRequests(1, std::chrono::seconds(20));
    stop = true;
  });
  std::string failure;
  const auto start = Clock::now();
  EXPECT_EQ(FetchPage(server.Base() + "/router/rest?method=taobao.item.get",
                      {.timeoutSeconds = 60,
                       .stop = [&] { return stop.load(); },
                       .followRedirects = false,
                       .failure = &failure}),
            "");
  stopper.join();
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(30));
  EXPECT_EQ(failure, GBK("已停止"));
  EXPECT_EQ(client->Threads(), std::vector<std::thread::id>{std::this_thread::get_id()});

  server.SetHung(false);
  EXPECT_EQ(FetchPage(server.Base() + "/router/rest", {.timeoutSeconds = 10, .failure = &failure}),
            server.Body());
  EXPECT_EQ(failure, "");
  EXPECT_EQ(client->Threads().size(), 2u);
  EXPECT_EQ(client->Threads().back(), std::this_thread::get_id());
}

// One thread's gateway calls (in the cookie store) and picture downloads (outside it) share one
// kept-alive connection; another thread has its own.
TEST_F(FetchPageTest, AThreadsRequestsShareOneConnection) {
  KeepAliveServer server;
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(FetchPage(server.Base() + "/router/rest?n=" + std::to_string(i),
                        {.timeoutSeconds = 10, .followRedirects = false}),
              server.Body());
    std::string failure;
    EXPECT_EQ(PlainDownload(server.Base() + "/p" + std::to_string(i) + ".gif", 10, {}, &failure),
              server.Body());
    EXPECT_EQ(failure, "");
  }
  EXPECT_EQ(server.Requests(), 6);
  EXPECT_EQ(server.Connections(), 1);

  std::thread other([&] {
    EXPECT_EQ(FetchPage(server.Base() + "/router/rest", {.timeoutSeconds = 10}), server.Body());
    EXPECT_EQ(PlainDownload(server.Base() + "/q.gif", 10), server.Body());
  });
  other.join();
  EXPECT_EQ(server.Requests(), 8);
  EXPECT_EQ(server.Connections(), 2);
}

}  // namespace
}  // namespace kestrune

namespace kestrune {
namespace {

TEST(CurlHttpClient, OversizedBodyFailsTheTransfer) {
  const std::string big(300000, 'x');
  RawServer server(Answer(big));
  HttpRequest request;
  request.url = server.Base() + "/big";
  request.maxBodyBytes = 100000;
  const HttpResponse cut = CurlHttpClient().Perform(request);
  EXPECT_FALSE(cut.transferOk);
  EXPECT_LE(cut.body.size(), 100000u);

  request.maxBodyBytes = big.size();
  const HttpResponse whole = CurlHttpClient().Perform(request);
  EXPECT_TRUE(whole.transferOk) << whole.error;
  EXPECT_EQ(whole.status, 200);
  EXPECT_EQ(whole.body, big);
}

}  // namespace
}  // namespace kestrune
