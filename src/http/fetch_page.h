// The page fetch: one HTTP request for a web page or an open-platform call, run on a thread of
// its own while the caller waits at most a time-out. Every failure gives an empty body; the HTTP
// status is never looked at, so an error page comes back like any other page.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "http/deploy_defaults.h"

namespace kestrune {

// The fixed user agent of page fetches and plain downloads.
inline constexpr char kFetchUserAgent[] = "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.0)";

// Performs one request and returns the response body, or "" on any failure, time-out or
// transfer that broke off before the end.
//  httpMethod: "" or GET (any case) for GET, POST (any case) for POST; any other method sends
//    nothing and returns "".
//  receivedCookies / responseHeaders: filled only when given and the request completed.
//  timeoutSeconds: longest wait; 0 (or below) = kDefaultFetchTimeoutSeconds; callers pass the
//    deployment's fetch_timeout_seconds.
//  pumpMessages: when given, called about every 20 ms while the caller waits, so a window
//    thread can keep handling its events; the time-out still counts from the start.
//  extraHeaders: header lines, each ending with CR LF.
//  useCookieStore: also send the store's cookies when cookiesToSend is given. The store takes
//    part in every request whose cookiesToSend is blank.
//  stopRequested: polled while waiting; when it returns true the request is abandoned and ""
//    comes back at once.
//  followRedirects: follow at most kMaxRedirects redirects (see PerformFollowingRedirects);
//    false returns a redirect answer's own body, so a signed gateway request never leaves for
//    the address a redirect names.
// An abandoned request (time-out or stop) never writes into the caller's variables; its thread
// ends on its own shortly after.
std::string FetchPage(std::string_view url, std::string_view httpMethod = "",
                      std::string_view postData = "", std::string_view cookiesToSend = "",
                      std::string* receivedCookies = nullptr, std::string_view proxy = "",
                      int timeoutSeconds = 0, const std::function<void()>& pumpMessages = {},
                      std::string_view extraHeaders = "", std::string_view userName = "",
                      std::string_view password = "", std::string* responseHeaders = nullptr,
                      bool useCookieStore = false, const std::function<bool()>& stopRequested = {},
                      bool followRedirects = true);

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
