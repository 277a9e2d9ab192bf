// The page fetch: one HTTP request for a web page or an open-platform call, bounded by a
// time-out. It runs on the caller's thread (over the thread's kept connection to the server),
// unless a pump must run while it waits: then on a thread of its own while the caller waits. Every
// failure gives an empty body; an error page comes back like any other page, and a caller that must
// tell it apart asks for the failure.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "http/deploy_defaults.h"

namespace kestrune {

// The fixed user agent of page fetches and plain downloads.
inline constexpr char kFetchUserAgent[] = "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.0)";

// What a page fetch sends and how long it waits; every member has a working default, so a call
// names only what it sets: FetchPage(url, {.method = "POST", .body = data}).
struct FetchOptions {
  // "" or GET (any case) for GET, POST (any case) for POST; any other method sends nothing and
  // the fetch returns "".
  std::string method{};
  std::string body{};     // the POST data
  std::string headers{};  // extra header lines, each ending with CR LF
  // Cookies to send. The store takes part in every request whose cookies are blank, and with
  // useCookieStore also in one that has some.
  std::string cookies{};
  bool useCookieStore = false;
  std::string proxy{};                 // host:port; blank for none
  std::string userName{}, password{};  // the login; blank for none
  // Longest wait; 0 (or below) = kDefaultFetchTimeoutSeconds; callers pass the deployment's
  // fetch_timeout_seconds.
  int timeoutSeconds = 0;
  // When given, called about every 20 ms while the caller waits, so a window thread can keep
  // handling its events (the request then runs on a thread of its own); the time-out still
  // counts from the start.
  std::function<void()> pump{};
  // Polled while waiting (at least every 25 ms); when it returns true the request is abandoned
  // and "" comes back at once.
  std::function<bool()> stop{};
  // Follow at most kMaxRedirects redirects (see PerformFollowingRedirects); false returns a
  // redirect answer's own body, so a signed gateway request never leaves for the address a
  // redirect names.
  bool followRedirects = true;
  // Filled only when given and the request completed.
  std::string* receivedCookies = nullptr;
  std::string* responseHeaders = nullptr;
  // When given, always set: "" when a whole answer with a 2xx status came, else why not, as a
  // GBK text for the log: "连接失败", "证书验证失败", "读取超时", "传输中断", "HTTP状态 404", ...
  // The body is returned as without it (an error page's body too).
  std::string* failure = nullptr;
};

// Performs one request and returns the response body, or "" on any failure, time-out or
// transfer that broke off before the end. An abandoned request (time-out or stop) never writes
// into the caller's variables; a request thread of its own (with a pump) ends on its own shortly
// after.
std::string FetchPage(std::string_view url, const FetchOptions& options = {});

// The host of an address in lower case: after the first "http://" (or "https://"), up to the next
// "/"; with keepPort the ":port" part stays. An address without a scheme is taken host-first.
std::string UrlHost(std::string_view url, bool keepPort);
// Everything from the first "/" after the host (path, query, "#" part), or "/".
std::string UrlPath(std::string_view url);
// The port written in the address; 80 (443 for "https://") when none is; 0 when it is no number.
int UrlPort(std::string_view url);

// The cookie text (name=value pairs joined by "; ") of the Set-Cookie lines of a header block;
// a cookie with an empty value is left out. Appended to cookies, which may already hold some.
void AppendResponseCookies(std::string_view headerBlock, std::string& cookies);

}  // namespace kestrune
