// The simple GET: a synchronous request on the calling thread with a time-out per phase (name
// resolution and connection, sending, receiving), used to download the vendor credential list.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace kestrune {

// What a simple GET sends and how long each part may take; a call names only what it sets.
struct SimpleGetOptions {
  std::string method = "GET";  // "" also means GET
  std::string body{};          // sent when not ""
  std::string cookies{};       // sent as the Cookie line when not ""
  std::string proxy{};         // host:port; "" for none
  std::string proxyUser{}, proxyPassword{};
  std::string referrer{};       // the Referer line; "" = the address itself
  int phaseTimeoutSeconds = 0;  // 0 = 15 seconds per phase
  // When above 0, the longest the whole exchange may take, so an answer that trickles in cannot
  // hold the caller for ever.
  int overallTimeoutSeconds = 0;
  // Polled while the request runs (at least every 25 ms while it waits); true abandons it and ""
  // comes back.
  std::function<bool()> stop{};
  // Follow at most kMaxRedirects redirects (see PerformFollowingRedirects); false returns a
  // redirect answer's own body.
  bool followRedirects = true;
  // When given, gets the response's cookies appended to what it holds.
  std::string* receivedCookies = nullptr;
};

// Returns the response body, or "" when the server cannot be reached, a phase times out or the
// transfer breaks. Request headers, in order: Referer, Accept, Accept-Language, Content-Type
// (also with GET), Cookie (when options.cookies is not "").
std::string SimpleGet(std::string_view url, const SimpleGetOptions& options = {});

}  // namespace kestrune
