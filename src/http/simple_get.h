// The simple GET: a synchronous request on the calling thread with a time-out per phase (name
// resolution and connection, sending, receiving), used to download the vendor credential list.
#pragma once

#include <string>
#include <string_view>

namespace kestrune {

// Returns the response body, or "" when the server cannot be reached, a phase times out or the
// transfer breaks. Request headers, in order: Referer (referrer, or url when ""), Accept,
// Accept-Language, Content-Type (also with GET), Cookie (when cookiesToSend is not "").
// receivedCookies, when given, gets the response's cookies appended to what it holds.
// timeoutSeconds 0 = 15 seconds per phase.
std::string SimpleGet(std::string_view url, std::string_view httpMethod = "GET",
                      std::string_view sendData = "", std::string_view cookiesToSend = "",
                      std::string* receivedCookies = nullptr, std::string_view proxy = "",
                      int timeoutSeconds = 0, std::string_view proxyUser = "",
                      std::string_view proxyPassword = "", std::string_view referrer = "");

}  // namespace kestrune
