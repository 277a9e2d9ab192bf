#include "http/simple_get.h"

#include <gtest/gtest.h>

#include "raw_server.h"

namespace kestrune {
namespace {

std::string Answer(const std::string& body, const std::string& extra = "") {
  return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n" + extra +
         "Connection: close\r\n\r\n" + body;
}

TEST(SimpleGet, AddressOnlySendsTheListedHeadersInOrder) {
  RawServer server(Answer("<keys/>"));
  const std::string url = server.Base() + "/vnqx_api//logo.xml";
  EXPECT_EQ(SimpleGet(url), "<keys/>");
  EXPECT_EQ(server.FirstRequest(),
            "GET /vnqx_api//logo.xml HTTP/1.1\r\n"
            "Host: 127.0.0.1:" +
                std::to_string(server.Port()) +
                "\r\n"
                "Referer: " +
                url +
                "\r\n"
                "Accept: image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, "
                "application/x-shockwave-flash, application/vnd.ms-excel, "
                "application/vnd.ms-powerpoint, application/msword, */*\r\n"
                "Accept-Language: zh-cn\r\n"
                "Content-Type: application/x-www-form-urlencoded\r\n\r\n");
}

TEST(SimpleGet, CookiesGoLastAndNewOnesJoinTheCallersText) {
  RawServer server(Answer("ok",
                          "Set-Cookie: a=1; path=/\r\n"
                          "Set-Cookie: b=; expires=Thu, 01 Jan 1970 00:00:00 GMT\r\n"));
  std::string jar = "x=9";
  EXPECT_EQ(SimpleGet(server.Base() + "/p", {.method = "POST",
                                             .body = "q=1",
                                             .cookies = jar,
                                             .referrer = "http://elsewhere/",
                                             .receivedCookies = &jar}),
            "ok");
  EXPECT_EQ(jar, "x=9; a=1");
  const std::string request = server.FirstRequest();
  EXPECT_EQ(request.substr(0, 18), "POST /p HTTP/1.1\r\n");
  EXPECT_NE(request.find("\r\nReferer: http://elsewhere/\r\n"), std::string::npos) << request;
  EXPECT_NE(request.find("Content-Type: application/x-www-form-urlencoded\r\nCookie: x=9\r\n"),
            std::string::npos)
      << request;
  EXPECT_EQ(request.substr(request.size() - 7), "\r\n\r\nq=1");
}

TEST(SimpleGet, PhaseTimeOutAndUnreachableServerGiveEmpty) {
  RawServer server;
  server.SetSilent(true);
  std::string jar = "x=9";
  EXPECT_EQ(SimpleGet(server.Base() + "/", {.phaseTimeoutSeconds = 1, .receivedCookies = &jar}),
            "");
  EXPECT_EQ(jar, "x=9");

  int freePort;
  {
    RawServer gone;
    freePort = gone.Port();
  }
  EXPECT_EQ(SimpleGet("http://127.0.0.1:" + std::to_string(freePort) + "/"), "");
}

}  // namespace
}  // namespace kestrune
