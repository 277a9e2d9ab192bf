#include <gtest/gtest.h>

#include "http/fetch_page.h"

namespace kestrune {
namespace {

TEST(UrlParts, HostPathAndPort) {
  struct Case {
    const char* url;
    const char* host;
    const char* hostWithPort;
    const char* path;
    int port;
  };
  const Case cases[] = {
      {"http://WWW.Example.COM:8080/a?b=1", "www.example.com", "www.example.com:8080", "/a?b=1",
       8080},
      {"http://item.taobao.com", "item.taobao.com", "item.taobao.com", "/", 80},
      {"item.taobao.com/item.htm?id=5", "item.taobao.com", "item.taobao.com", "/item.htm?id=5", 80},
      {"http://h:abc/x", "h", "h:abc", "/x", 0},
      {"http://shop.example.com/p#top", "shop.example.com", "shop.example.com", "/p#top", 80},
      // The host is looked for where it starts, not inside the scheme text.
      {"http://t/x/y", "t", "t", "/x/y", 80},
      {"https://Secure.Example.com/a", "secure.example.com", "secure.example.com", "/a", 443},
      {"https://secure.example.com:8443", "secure.example.com", "secure.example.com:8443", "/",
       8443},
      {"", "", "", "/", 80},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    EXPECT_EQ(UrlHost(c.url, false), c.host);
    EXPECT_EQ(UrlHost(c.url, true), c.hostWithPort);
    EXPECT_EQ(UrlPath(c.url), c.path);
    EXPECT_EQ(UrlPort(c.url), c.port);
  }
}

TEST(ResponseCookies, KeepsNamedValuesInHeaderOrderAndDropsEmptyOnes) {
  const std::string block =
      "HTTP/1.1 200 OK\r\n"
      "Set-Cookie: a=1; path=/\r\n"
      "Content-Type: text/html\r\n"
      "Set-Cookie: b=; expires=Thu, 01 Jan 1970 00:00:00 GMT\r\n"
      "Set-Cookie: c=3\r\n"
      "\r\n";
  std::string fresh;
  AppendResponseCookies(block, fresh);
  EXPECT_EQ(fresh, "a=1; c=3");

  std::string jar = "x=9";
  AppendResponseCookies(block, jar);
  EXPECT_EQ(jar, "x=9; a=1; c=3");

  std::string none = "x=9";
  AppendResponseCookies("HTTP/1.1 200 OK\r\nset-cookie: z=1; path=/\r\n\r\n", none);
  EXPECT_EQ(none, "x=9");
}

}  // namespace
}  // namespace kestrune
