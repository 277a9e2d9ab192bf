#include "http/plain_download.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "condition_wait.h"
#include "http/fetch_page.h"
#include "http/simple_get.h"
#include "raw_server.h"
#include "sandbox/marketplace.h"

namespace kestrune {
namespace {

TEST(PlainDownload, WholeAddressNoCookiesNoExtraHeaders) {
  const std::string picture("\xFF\xD8\xFF\xE0\x00\x10JFIF", 10);
  RawServer server(
      "HTTP/1.1 200 OK\r\nContent-Length: 10\r\nSet-Cookie: s=1; path=/\r\n"
      "Connection: close\r\n\r\n" +
      picture);
  FetchPage(server.Base() + "/");  // leaves s=1 in the cookie store
  const std::string address = server.Base() + "/imgextra/i1/a b.jpg?x=1";
  EXPECT_EQ(PlainDownload(address), picture);
  const std::vector<std::string> requests = server.Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[1],
            "GET /imgextra/i1/a%20b.jpg?x=1 HTTP/1.1\r\n"
            "Host: 127.0.0.1:" +
                std::to_string(server.Port()) +
                "\r\n"
                "User-Agent: Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.0)\r\n"
                "Accept: */*\r\n\r\n");
}

TEST(PlainDownload, FailuresGiveNothing) {
  RawServer silent;
  silent.SetSilent(true);
  EXPECT_EQ(PlainDownload(silent.Base() + "/slow.jpg", 1), "");

  // The stop comes once the download has connected to the server that never answers.
  const int connected = silent.Connections();
  std::atomic<bool> stop{false};
  std::thread stopper([&] {
    WaitForCondition([&] { return silent.Connections() > connected; }, std::chrono::seconds(30));
    stop = true;
  });
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(PlainDownload(silent.Base() + "/slow.jpg", 60, [&] { return stop.load(); }), "");
  stopper.join();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));

  EXPECT_EQ(PlainDownload(""), "");
  EXPECT_EQ(PlainDownload("file:///etc/hostname"), "");
}

TEST(PlainDownload, BrokenTransfersFromTheMarketplaceGiveNothing) {
  sandbox::Marketplace market;
  ASSERT_TRUE(market.Start());
  const std::string picture = market.BaseUrl() + "/bao/uploaded/i1/1_0.jpg";
  const std::string whole = PlainDownload(picture);
  ASSERT_NE(whole, "");
  market.SetCutBody(true);
  EXPECT_EQ(PlainDownload(picture), "");
  EXPECT_EQ(FetchPage(picture), "");
  market.SetCutBody(false);
  market.SetDropConnection(true);
  EXPECT_EQ(PlainDownload(picture), "");
  market.SetDropConnection(false);
  EXPECT_EQ(PlainDownload(picture), whole);
}

// One thread's plain requests share a handle and a kept connection: nothing of one request
// (method, body, cookies, referrer, a stop hook) may reach the next.
TEST(PlainDownload, ReusedHandleForgetsThePreviousRequest) {
  sandbox::Marketplace market;
  ASSERT_TRUE(market.Start());
  const std::string picture = market.BaseUrl() + "/bao/uploaded/i1/1_0.jpg";
  const std::string whole = PlainDownload(picture);
  ASSERT_NE(whole, "");
  std::string jar;
  SimpleGet(picture, {.method = "POST",
                      .body = "q=1",
                      .cookies = "a=1",
                      .referrer = "http://elsewhere/",
                      .receivedCookies = &jar});
  std::atomic<bool> stop{true};
  EXPECT_EQ(PlainDownload(picture, 0, [&] { return stop.load(); }), "");
  market.ClearRequests();
  EXPECT_EQ(PlainDownload(picture), whole);

  const std::vector<sandbox::RecordedRequest> requests = market.Requests();
  ASSERT_EQ(requests.size(), 1u);
  const sandbox::RecordedRequest& r = requests[0];
  EXPECT_EQ(r.method, "GET");
  EXPECT_EQ(r.body, "");
  EXPECT_EQ(r.Header("Accept"), "*/*");
  for (const char* name :
       {"Cookie", "Referer", "Content-Type", "Content-Length", "Accept-Language"})
    EXPECT_FALSE(r.HasHeader(name)) << name;
}

TEST(PlainDownload, MarkupIsNoPicture) {
  const std::string jpeg("\xFF\xD8\xFF\xE0\x00\x10JFIF", 10);
  const struct {
    std::string body;
    bool markup;
    const char* why;
  } cases[] = {
      {"<!DOCTYPE html><html></html>", true, "a doctype"},
      {"<!doctype HTML>", true, "any letter case"},
      {"<HTML><BODY>404</BODY></HTML>", true, "an html element"},
      {"<html lang=\"zh\">", true, "with attributes"},
      {"<head><title>x</title></head>", true, "a head first"},
      {"<body>", true, "a body first"},
      {"<title>403 Forbidden</title>", true, "a bare title"},
      {"<?xml version=\"1.0\"?><Error/>", true, "an XML declaration"},
      {"<Error><Code>AccessDenied</Code></Error>", true, "a storage service's error document"},
      {"<!-- cache miss --><html>", true, "a comment first"},
      {"\xEF\xBB\xBF<html>", true, "after a UTF-8 byte-order mark"},
      {"\xEF\xBB\xBF \r\n\t<html>", true, "after the mark and white space"},
      {"\n\n<HEAD>", true, "after line feeds"},
      {"<html", true, "cut after the name"},
      {"<htmlx>", false, "another element"},
      {"<svg xmlns=\"http://www.w3.org/2000/svg\"/>", false, "a drawing without a declaration"},
      {"GIF89a<html>", false, "markup inside a picture"},
      {jpeg + "<html>", false, "a JPEG"},
      {std::string("\x89PNG\r\n\x1A\n", 8), false, "a PNG"},
      {"x <html>", false, "text before the markup"},
      {"", false, "nothing"},
  };
  for (const auto& c : cases) EXPECT_EQ(LooksLikeMarkupDocument(c.body), c.markup) << c.why;
}

}  // namespace
}  // namespace kestrune
