// The simple GET: a synchronous request on the calling thread with a time-out per phase (name
// resolution and connection, sending, receiving), used to download the vendor credential list.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace kestrune {

// Returns the response body, or "" when the server cannot be reached, a phase times out or the
// transfer breaks. Request headers, in order: Referer (referrer, or url when ""), Accept,
// Accept-Language, Content-Type (also with GET), Cookie (when cookiesToSend is not "").
// receivedCookies, when given, gets the response's cookies appended to what it holds.
// timeoutSeconds 0 = 15 seconds per phase.
// overallTimeoutSeconds: when above 0, the longest the whole exchange may take, so an answer
//   that trickles in cannot hold the caller for ever.
// stopRequested: polled while the request runs (about once a second at least); true abandons it
//   and "" comes back.
// followRedirects: follow at most kMaxRedirects redirects (see PerformFollowingRedirects); false
//   returns a redirect answer's own body.
std::string SimpleGet(std::string_view url, std::string_view httpMethod = "GET",
                      std::string_view sendData = "", std::string_view cookiesToSend = "",
                      std::string* receivedCookies = nullptr, std::string_view proxy = "",
                      int timeoutSeconds = 0, std::string_view proxyUser = "",
                      std::string_view proxyPassword = "", std::string_view referrer = "",
                      int overallTimeoutSeconds = 0,
                      const std::function<bool()>& stopRequested = {},
                      bool followRedirects = true);

}  // namespace kestrune
