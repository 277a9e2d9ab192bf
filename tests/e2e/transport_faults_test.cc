// Waits that must end and redirects that must not carry a request elsewhere, over loopback
// sockets: the credential list, pictures, pages and the gateway.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include "cli/collect.h"
#include "condition_wait.h"
#include "hostile_server.h"
#include "http/fetch_page.h"
#include "http/http_client.h"
#include "http/plain_download.h"
#include "market_items.h"
#include "native_path.h"
#include "run_fixture.h"
#include "text/profile.h"

namespace kestrune::e2e {
namespace {

using Clock = std::chrono::steady_clock;

// Reads the steady clock, so a change of the system time during a test cannot bend the limits
// checked against this value.
double SecondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// A vendor credential list of n pairs (about 70 bytes each).
std::string CredentialList(int n) {
  // The index is appended to "1000", so the keys are distinct: 10000, 10001 and so on up to 100019
  // for n = 20. Those twenty pairs of 66 or 67 bytes plus 34 bytes around them make 1364 bytes,
  // the size behind the delivery times in the tests below.
  std::string xml = "<?xml version=\"1.0\"?><keys>";
  for (int i = 0; i < n; ++i)
    xml += "<key appkey=\"1000" + std::to_string(i) +
           "\" appsecret=\"0123456789abcdef0123456789abcdef\"/>";
  return xml + "</keys>";
}

// The limit given to LoadCredentialPool must cover the transfer as a whole. Here a piece arrives
// every 100 ms, so a limit on the wait for the next bytes would not run out. A fetch ended by the
// limit or by a stop gives an empty pool.
TEST(CredentialFetch, TrickledListIsBoundedAndStoppable) {
  const std::string list = CredentialList(20);
  HostileServer vendor([&list](const std::string& target) {
    HostileReply r = HttpAnswer(list, "text/xml");
    r.chunkBytes = 2;  // 20 bytes a second: the whole list would take over a minute
    r.chunkDelayMs = 100;
    // The 1364 bytes now go out in seven or so pieces 100 ms apart, well inside the limit of 2
    // seconds.
    if (target.find("quick") != std::string::npos) r.chunkBytes = 200;  // about 1 s in all
    return r;
  });
  {
    const Clock::time_point start = Clock::now();
    EXPECT_TRUE(LoadCredentialPool(vendor.Base(), kDefaultRotation, 2).empty());
    // Twenty seconds lies far from both outcomes: the limit ends the fetch after about 2, the full
    // list would need about 68 (1364 bytes at 20 a second). A slow machine still passes and an
    // unbounded fetch does not.
    EXPECT_LT(SecondsSince(start), 20);
    // Slow but within the limit: loaded whole.
    EXPECT_EQ(LoadCredentialPool(vendor.Base() + "/quick", kDefaultRotation, 2).size(), 20u);
  }
  {
    // Stopped once the request has reached the vendor, while the list trickles in.
    const int before = vendor.Requests();
    const Clock::time_point start = Clock::now();
    // The predicate compares with the count taken just before, because the calls above have
    // already left requests on this server. With a limit of 60 seconds, an end within 20 shows the
    // stop at work and not the limit.
    EXPECT_TRUE(LoadCredentialPool(vendor.Base(), kDefaultRotation, 60, [&vendor, before] {
                  return vendor.Requests() > before;
                }).empty());
    EXPECT_LT(SecondsSince(start), 20);
  }
}

// The same trickle met by a whole collecting run. The stop comes from another thread through
// RequestCollectStop and has to reach a credential fetch that is already under way.
TEST(CredentialFetch, ConsoleStopEndsATrickledListAtOnce) {
  const std::string list = CredentialList(20);
  HostileServer vendor([&list](const std::string&) {
    HostileReply r = HttpAnswer(list, "text/xml");
    r.chunkBytes = 2;
    r.chunkDelayMs = 100;
    return r;
  });
  TempDir home;
  ASSERT_TRUE(WriteProfileValue(home.Path("kestrune.ini"), "deploy", "vendor_base_url",
                                vendor.Base() + "/vnqx_api/"));
  // A limit of 600 seconds is far beyond the 20 checked below, so it cannot be what ends the run
  // in time.
  ASSERT_TRUE(
      WriteProfileValue(home.Path("kestrune.ini"), "deploy", "fetch_timeout_seconds", "600"));
  CollectRequest request;
  request.runDirectory = home.Root();
  request.rows = {ItemRow{"t", "1", "", "1"}};
  request.savePath = home.Path("out.csv");
  // The log and the results share this one stream, so it is closed once, and only after
  // CollectItems has returned.
  std::FILE* sink = std::fopen("/dev/null", "w");
  request.logOut = sink;
  request.resultOut = sink;
  // Started after the last ASSERT: an early return past a joinable thread would destroy it and
  // call std::terminate.
  std::thread stopper([&vendor] {
    // Once the request has reached the vendor: the list then trickles for a minute.
    WaitForCondition([&vendor] { return vendor.Requests() > 0; }, std::chrono::seconds(30));
    // The result of the wait is not looked at. If no request comes within 30 seconds the stop is
    // asked for all the same, so the run and the join below are not left waiting for it.
    RequestCollectStop();
  });
  const Clock::time_point start = Clock::now();
  const CollectOutcome outcome = CollectItems(request);
  stopper.join();
  std::fclose(sink);
  // 130 is the shell convention for a program ended by an interrupt: 128 plus signal number 2.
  EXPECT_EQ(outcome.exitCode, 130);
  EXPECT_LT(SecondsSince(start), 20);
  EXPECT_FALSE(FileExists(home.Path("out.csv")));
}

// For pictures the time-out counts silence, not the whole transfer as for the credential list. The
// steady picture takes twice its time-out and is kept; the stalled one is given up although its
// connection stays open.
TEST(PictureDownload, SteadyPictureIsKeptAndStalledOneIsCut) {
  const std::string picture = std::string("\xFF\xD8", 2) + std::string(40 * 1024 - 2, 'p');
  HostileServer server([&picture](const std::string& target) {
    HostileReply r = HttpAnswer(picture, "image/jpeg");
    if (target == "/steady.jpg") {
      r.chunkBytes = 1024;  // 10 KB a second: about 4 s in all, twice the time-out
      r.chunkDelayMs = 100;
    } else if (target == "/stalled.jpg") {
      // The reply's bytes hold head and body together. Taking off the picture's size leaves the
      // length of the head, so exactly 2048 bytes of the body go out before the server falls
      // silent.
      r.sendBytes = r.bytes.size() - picture.size() + 2048;
      r.holdAfterSending = true;
    }
    return r;
  });
  // A value other than "" to start with, so that the check after the good download proves that
  // success clears the reason.
  std::string why = "unset";
  EXPECT_TRUE(PlainDownload(server.Base() + "/steady.jpg", 2, {}, &why) == picture);
  EXPECT_EQ(why, "");
  // The 2048 bytes that did arrive are dropped: a caller gets a whole picture or "", never a part
  // that looks like a picture file.
  EXPECT_EQ(PlainDownload(server.Base() + "/stalled.jpg", 1, {}, &why), "");
  EXPECT_EQ(why, GBK("下载停滞超时"));
}

// An answer with any status line and body.
HostileReply StatusAnswer(int status, const std::string& body, const std::string& type) {
  // The length is counted from the body, so the answer is complete as HTTP. What is wrong with it
  // must be found in its status or its body, not in a broken transfer.
  HostileReply r;
  r.bytes = "HTTP/1.1 " + std::to_string(status) + " X\r\nContent-Type: " + type +
            "\r\nContent-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" +
            body;
  return r;
}

TEST(PictureDownload, AFailedDownloadSaysWhy) {
  // The server's handler keeps references to both strings, so they are declared before the server
  // and outlive it.
  const std::string endless = std::string(kPictureBodyCap + 4096, 'x');
  const std::string page = "<!DOCTYPE html><html><body>sorry</body></html>";
  HostileServer server([&endless, &page](const std::string& target) {
    HostileReply r;
    // The path names the status: /status-503.jpg is answered with 503 and an HTML page. The status
    // is the reason to report then, and the page-instead-of-picture reason is left to answers with
    // status 200.
    for (int status : {403, 404, 500, 503})
      if (target == "/status-" + std::to_string(status) + ".jpg")
        return StatusAnswer(status, page, "text/html");
    if (target == "/soft-error.jpg") {  // a page behind a picture's type, after a BOM and blanks
      r = StatusAnswer(200, "\xEF\xBB\xBF\r\n  " + page, "image/jpeg");
    } else if (target == "/storage-error.jpg") {
      r = StatusAnswer(200, "<?xml version=\"1.0\"?><Error><Code>NoSuchKey</Code></Error>",
                       "image/jpeg");
    } else if (target == "/moved-to-forbidden.jpg") {
      // This redirect is valid and is followed, so the reported reason must be that of the last
      // answer, 403, and not of the redirect.
      r = RedirectAnswer("/status-403.jpg");
    } else if (target == "/no-content.jpg") {
      r.bytes = "HTTP/1.1 204 No Content\r\nConnection: close\r\n\r\n";
    } else if (target == "/announced-too-big.jpg") {
      // 40000000 bytes are more than 32 MB (33554432), but only 4096 are sent and the connection
      // is held. The refusal has to come from the announced length; waiting for the bytes would
      // end as a stall, with a different reason.
      r.bytes = "HTTP/1.1 200 OK\r\nContent-Length: 40000000\r\n\r\n" + std::string(4096, 'x');
      r.holdAfterSending = true;
    } else if (target == "/too-big.jpg") {  // no length: it ends when the connection does
      r.bytes = "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + endless;
    } else if (target == "/cut.jpg") {
      r = CutAnswer(std::string(4096, 'c'));
    } else if (target == "/missing.jpg") {
      r.bytes = "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
    } else if (target == "/empty.jpg") {
      r = HttpAnswer("", "image/jpeg");
    } else if (target == "/loop.jpg") {
      r = RedirectAnswer("/loop.jpg");
    } else if (target == "/ftp.jpg") {
      r = RedirectAnswer("ftp://127.0.0.1/x.jpg");
    }
    return r;
  });
  int freePort;
  {
    // This server takes a port and gives it back at the end of the block, which leaves an address
    // where nothing listens. Host() is address and port, and the number after the colon is kept.
    HostileServer gone([](const std::string&) { return HostileReply{}; });
    freePort = std::stoi(gone.Host().substr(gone.Host().find(':') + 1));
  }
  const struct {
    std::string address, reason;
  } cases[] = {
      {server.Base() + "/announced-too-big.jpg", "超过32MB上限"},
      {server.Base() + "/too-big.jpg", "超过32MB上限"},
      {server.Base() + "/cut.jpg", "传输中断"},
      {server.Base() + "/missing.jpg", "HTTP状态 404"},
      {server.Base() + "/status-403.jpg", "HTTP状态 403"},
      {server.Base() + "/status-404.jpg", "HTTP状态 404"},
      {server.Base() + "/status-500.jpg", "HTTP状态 500"},
      {server.Base() + "/status-503.jpg", "HTTP状态 503"},
      {server.Base() + "/moved-to-forbidden.jpg", "HTTP状态 403"},
      {server.Base() + "/soft-error.jpg", "HTTP状态 200，应答是网页或XML文档，不是图片"},
      {server.Base() + "/storage-error.jpg", "HTTP状态 200，应答是网页或XML文档，不是图片"},
      {server.Base() + "/no-content.jpg", "应答为空"},
      {server.Base() + "/empty.jpg", "应答为空"},
      {server.Base() + "/loop.jpg", "重定向无效"},
      {server.Base() + "/ftp.jpg", "重定向无效"},
      {"http://127.0.0.1:" + std::to_string(freePort) + "/x.jpg", "连接失败"},
  };
  for (const auto& c : cases) {
    // Declared inside the loop, so a reason left by one address cannot pass for the reason of the
    // next.
    std::string why;
    EXPECT_EQ(PlainDownload(c.address, 5, {}, &why), "") << c.address;
    EXPECT_EQ(why, Utf8ToGbk(c.reason)) << c.address;
  }
}

TEST(TransportFaults, OverCapPictureIsAnEmptyFileAndALogLine) {
  sandbox::MarketplaceOptions o;
  // No generated items: the run holds just the item built here, and the record and log counts
  // below belong to it alone.
  o.itemCount = 0;
  sandbox::CatalogueItem item = PlainItem();
  const std::string tooBig = "/bao/uploaded/i1/padded-" + std::to_string(kPictureBodyCap + 1) +
                             "/" + item.numIid + "_1.jpg";
  item.itemImgs = {{"/bao/uploaded/i1/" + item.numIid + "_0.jpg", "", 0}, {tooBig, "", 1}};
  o.extraItems = {item};
  E2eRun f(o, 2, 2);
  f.AddItems(0, 1);
  ASSERT_EQ(f.Start(), SessionRefusal::kNone);
  RunResult r = f.Finish();
  ASSERT_EQ(r.records.size(), 1u);
  const std::string pictures = r.records[0][kPicturesColumn];
  ASSERT_GT(pictures.size(), 32u);
  // Entries of the picture list end with "|;" and begin with a 32-character file name, so the
  // second name starts right after the first "|;".
  const std::string second = pictures.substr(pictures.find("|;") + 2, 32);
  // Holds "x" before the read, so the empty result below must come from the file itself.
  std::string bytes = "x";
  ASSERT_TRUE(ReadFileBytes(JoinPath(f.PictureFolder(), second + ".tbi"), bytes));
  EXPECT_EQ(bytes, "");
  ASSERT_TRUE(ReadFileBytes(JoinPath(f.PictureFolder(), pictures.substr(0, 32) + ".tbi"), bytes));
  EXPECT_TRUE(bytes == sandbox::PictureBytes(item.itemImgs[0].path));
  EXPECT_EQ(f.log->Count(GBK("  图片下载失败：http://") + f.market->ItemHost() + tooBig +
                         GBK("（超过32MB上限）")),
            1);
}

// Error answers of every kind, and an error page served as a picture with status 200: none is
// saved as a picture, the log names each address with its status, and each one counts.
TEST(TransportFaults, ErrorAnswersAreNoPictures) {
  sandbox::MarketplaceOptions o;
  o.itemCount = 0;
  sandbox::CatalogueItem item = PlainItem();
  const std::string id = item.numIid;
  item.itemImgs = {{"/bao/uploaded/i1/" + id + "_0.jpg", "", 0},
                   {"/bao/uploaded/i1/forbidden/" + id + "_1.jpg", "", 1},
                   {"/bao/uploaded/i1/softerror/" + id + "_2.jpg", "", 2}};
  item.propImgs = {{"/bao/uploaded/i2/unavailable/" + id + "_p0.png", "1627207:28320", 0}};
  const std::vector<std::string> descPaths = {
      "/imgextra/taobao/" + id + "_d0.gif", "/imgextra/taobao/missing/" + id + "_d1.gif",
      "/imgextra/taobao/broken/" + id + "_d2.gif", "/imgextra/taobao/softerror/" + id + "_d3.gif"};
  // Drops the description that PlainItem brings, so that the four pictures added next are the only
  // ones in it and the totals below hold.
  item.desc.clear();
  for (const std::string& path : descPaths)
    item.desc += "&lt;img src=&quot;http://" + kHost + path + "&quot;&gt;";
  o.extraItems = {item};
  E2eRun f(o, 2, 2);
  f.settings.downloadDescriptionPictures = true;
  f.AddItems(0, 1);
  ASSERT_EQ(f.Start(), SessionRefusal::kNone);
  RunResult r = f.Finish();
  ASSERT_EQ(r.records.size(), 1u);
  const auto& fields = r.records[0];

  // Main and property pictures that failed are listed with empty files, as any failed download.
  f.CheckPictures(id, fields[kPicturesColumn], false);
  // The description keeps the good picture, local; the failed ones were retried and removed.
  const std::string& desc = fields[20];
  const std::vector<std::string> local = LocalAddressPaths(desc);
  ASSERT_EQ(local.size(), 1u) << desc;
  std::string bytes;
  ASSERT_TRUE(ReadFileBytes(local[0], bytes));
  EXPECT_TRUE(bytes == sandbox::PictureBytes(descPaths[0]));
  EXPECT_EQ(desc.find(f.market->ItemHost()), std::string::npos) << desc;
  // No file of the picture folder holds an error page.
  int files = 0;
  // Recursive, because description pictures lie in a subfolder while the .tbi files lie in the
  // picture folder itself.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(f.PictureFolder())) {
    if (!entry.is_regular_file()) continue;
    ++files;
    ASSERT_TRUE(ReadFileBytes(entry.path().string(), bytes));
    EXPECT_FALSE(LooksLikeMarkupDocument(bytes)) << entry.path();
    EXPECT_EQ(bytes.find("error "), std::string::npos) << entry.path();
  }
  EXPECT_EQ(files, 5);  // four .tbi files and the one description picture

  const std::string host = "http://" + f.market->ItemHost();
  const std::string soft = "HTTP状态 200，应答是网页或XML文档，不是图片";
  const struct {
    std::string path, reason;
    int times;  // description pictures are tried twice
  } failures[] = {
      {item.itemImgs[1].path, "HTTP状态 403", 1}, {item.itemImgs[2].path, soft, 1},
      {item.propImgs[0].path, "HTTP状态 503", 1}, {descPaths[1], "HTTP状态 404", 2},
      {descPaths[2], "HTTP状态 500", 2},          {descPaths[3], soft, 2},
  };
  for (const auto& c : failures)
    EXPECT_EQ(f.log->Count(GBK("  图片下载失败：") + host + c.path + GBK("（") +
                           Utf8ToGbk(c.reason) + GBK("）")),
              c.times)
        << c.path;
  // Three main and property pictures log one failure each and three description pictures log two:
  // 3 + 6 = 9 lines. The failed count stays at 6, since a retry of the same picture does not count
  // again.
  EXPECT_EQ(f.log->Count(GBK("  图片下载失败：")), 9);
  EXPECT_EQ(r.picturesFailed, 6);
  EXPECT_EQ(f.FailingPictures(), 6);
}

TEST(TransportFaults, GatewayRedirectIsNotFollowed) {
  sandbox::MarketplaceOptions o;
  o.itemCount = 4;
  E2eRun f(o);
  HostileServer elsewhere([](const std::string&) { return HttpAnswer("<x/>", "text/xml"); });
  std::atomic<int> movedAsked{0};
  HostileServer gateway([&](const std::string& target) {
    // A redirect followed on this server would come back with a path that starts with /moved, so
    // any such request is counted here.
    if (target.rfind("/moved", 0) == 0) ++movedAsked;
    // Half the answers send the signed query to another host, half to another path here.
    static std::atomic<int> n{0};
    // The counter is raised before the test, so the first answer points to the other host, the
    // second to /moved, and so on in turn. Four items are enough to meet both kinds.
    return RedirectAnswer(++n % 2 ? elsewhere.Base() + target : "/moved" + target);
  });
  f.deploy.gatewayUrl = gateway.Base() + "/router/rest";
  f.AddItems(0, 4);
  ASSERT_EQ(f.Start(), SessionRefusal::kNone);
  RunResult r = f.Finish();
  EXPECT_TRUE(r.ended);
  EXPECT_TRUE(r.records.empty());
  // A lower bound: it shows that the gateway was really asked for the items, without fixing how
  // often each one is tried.
  EXPECT_GE(gateway.Requests(), 4);
  EXPECT_EQ(elsewhere.Requests(), 0);
  EXPECT_EQ(movedAsked.load(), 0);
}

TEST(CredentialFetch, RedirectIsNotFollowed) {
  const std::string list = CredentialList(3);
  HostileServer elsewhere([&list](const std::string&) { return HttpAnswer(list, "text/xml"); });
  HostileServer vendor(
      [&](const std::string& target) { return RedirectAnswer(elsewhere.Base() + target); });
  EXPECT_TRUE(
      LoadCredentialPool(vendor.Base(), kDefaultRotation, kDefaultFetchTimeoutSeconds).empty());
  EXPECT_EQ(vendor.Requests(), 1);
  EXPECT_EQ(elsewhere.Requests(), 0);
  // The counterpart to the empty pool above: asked directly, the same server hands out three
  // pairs, so only the refused redirect kept them away. It comes last because it adds a request to
  // the server just checked for none.
  EXPECT_EQ(
      LoadCredentialPool(elsewhere.Base(), kDefaultRotation, kDefaultFetchTimeoutSeconds).size(),
      3u);
}

// /hop/N redirects to /hop/N-1 (relative, 301 and 307 in turn); /hop/0 is the page.
HostileReply Hops(const std::string& target) {
  if (target.rfind("/hop/", 0) == 0) {
    // The number starts after the five characters of "/hop/". From /hop/2 the chain is 307 to
    // /hop/1, 301 to /hop/0, then the page, so N is the number of redirects to follow.
    const int n = std::stoi(target.substr(5));
    if (n == 0) return HttpAnswer("page");
    return RedirectAnswer("/hop/" + std::to_string(n - 1), n % 2 ? 301 : 307);
  }
  if (target == "/ftp") return RedirectAnswer("ftp://127.0.0.1/x");
  if (target == "/file") return RedirectAnswer("file:///etc/hostname");
  return HttpAnswer("other");
}

TEST(PageRedirects, AtMostFiveHttpHops) {
  HostileServer server(Hops);
  using Fetch = std::function<std::string(const std::string&)>;
  const Fetch fetches[] = {[](const std::string& u) { return FetchPage(u); },
                           [](const std::string& u) { return PlainDownload(u); }};
  for (const Fetch& fetch : fetches) {
    // /hop/5 takes five redirects and six requests and still arrives. /hop/6 needs a sixth
    // redirect, which is refused, and the result is empty.
    EXPECT_EQ(fetch(server.Base() + "/hop/5"), "page");
    EXPECT_EQ(fetch(server.Base() + "/hop/6"), "");
    EXPECT_EQ(fetch(server.Base() + "/ftp"), "");
    EXPECT_EQ(fetch(server.Base() + "/file"), "");
  }
  // Following turned off: the redirect answer's own (empty) body, and no second request.
  const int before = server.Requests();
  EXPECT_EQ(FetchPage(server.Base() + "/hop/1", {.followRedirects = false}), "");
  EXPECT_EQ(server.Requests(), before + 1);
}

std::string HeadOf(const HostileServer& server, const std::string& path) {
  // The blanks and the protocol around the path force a match of the whole request target, so
  // "/landing" does not find "/landing?x=1". The first matching head is returned, or "" when there
  // was no such request.
  for (const std::string& head : server.Heads())
    if (head.find(" " + path + " HTTP/1.1\r\n") != std::string::npos) return head;
  return "";
}

TEST(PageRedirects, AnotherHostGetsNoRefererAndNoCookie) {
  HostileServer other([](const std::string&) { return HttpAnswer("other page"); });
  HostileServer first([&other](const std::string& target) {
    if (target.rfind("/away", 0) == 0) return RedirectAnswer(other.Base() + "/landing?x=1");
    if (target.rfind("/same", 0) == 0) return RedirectAnswer("/landing");
    if (target.rfind("/form", 0) == 0) return RedirectAnswer("/after-form", 303);
    return HttpAnswer("landing");
  });
  const std::string signedQuery = "?sign=0123SECRET&app_key=12345678";
  EXPECT_EQ(FetchPage(first.Base() + "/away" + signedQuery, {.cookies = "c=1"}), "other page");
  const std::string away = HeadOf(other, "/landing?x=1");
  // Must stop the test here: in an empty head the three searches below would find nothing and pass
  // without proving anything.
  ASSERT_NE(away, "");
  EXPECT_EQ(away.find("Referer:"), std::string::npos) << away;
  EXPECT_EQ(away.find("Cookie:"), std::string::npos) << away;
  EXPECT_EQ(away.find("SECRET"), std::string::npos) << away;

  // The same server keeps both.
  EXPECT_EQ(FetchPage(first.Base() + "/same" + signedQuery, {.cookies = "c=1"}), "landing");
  const std::string same = HeadOf(first, "/landing");
  // Within one server the Referer is the full address asked before, query included, which is
  // exactly what must not reach the other host above.
  EXPECT_NE(same.find("\r\nReferer: " + first.Base() + "/same" + signedQuery + "\r\n"),
            std::string::npos)
      << same;
  EXPECT_NE(same.find("\r\nCookie: c=1\r\n"), std::string::npos) << same;

  // A form answered with 303 goes on as a GET without body.
  EXPECT_EQ(FetchPage(first.Base() + "/form", {.method = "POST", .body = "a=1"}), "landing");
  const std::string afterForm = HeadOf(first, "/after-form");
  EXPECT_EQ(afterForm.rfind("GET /after-form HTTP/1.1\r\n", 0), 0u) << afterForm;
  EXPECT_EQ(afterForm.find("Content-Length"), std::string::npos) << afterForm;
}

}  // namespace
}  // namespace kestrune::e2e
