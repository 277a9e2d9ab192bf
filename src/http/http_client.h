// The one HTTP operation the transport is built on: a request goes in, the status, the raw header
// block and the body come out. FetchPage, SimpleGet and the plain download compose their requests
// on top of it; tests may install a fake client.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kestrune {

// Body caps by kind, so a huge or endless answer fails instead of eating the memory.
inline constexpr std::size_t kPageBodyCap = std::size_t{64} << 20;     // pages and API answers
inline constexpr std::size_t kPictureBodyCap = std::size_t{32} << 20;  // pictures

// Redirects a page or a picture may follow; signed gateway requests follow none.
inline constexpr int kMaxRedirects = 5;

struct HttpRequest {
  // The address as it goes on the wire: "http://" or "https://", host, optional port, path.
  std::string url;
  // "GET", "POST", "HEAD" or any other verb sent as written.
  std::string method = "GET";
  // Header lines "Name: value" (no CR LF), sent in this order after the ones the client must add
  // itself (Host, and User-Agent / Cookie when set below). A line "Name:" with nothing after the
  // colon removes a header the client library would otherwise add on its own.
  std::vector<std::string> headers;
  // Sent as the request body when hasBody (also with GET); Content-Length follows its size.
  std::string body;
  bool hasBody = false;
  std::string userAgent;  // "" sends no User-Agent line
  // Cookie text sent as "Cookie: " + cookie; with useCookieStore the store's cookies join it.
  std::string cookie;
  // Take part in the process-wide cookie store: send its cookies for the host, keep new ones.
  bool useCookieStore = false;
  std::string proxy;  // "host:port"; "" = direct connection (environment proxies are ignored)
  std::string proxyUser, proxyPassword;
  std::string userName, password;  // HTTP authentication with the server, answered on challenge
  // Redirects followed by the client library itself; PerformFollowingRedirects turns it off and
  // follows them one hop at a time instead.
  bool followRedirects = true;
  // Limits in milliseconds; 0 = none. stallMs cuts a transfer that moves fewer than stallBytes
  // in that long (the client library's low-speed check, so over a few seconds' average).
  int connectTimeoutMs = 0;
  int totalTimeoutMs = 0;
  int stallMs = 0;
  std::size_t stallBytes = 1;
  // A body larger than this fails the transfer (HttpFailure::kTooLarge).
  std::size_t maxBodyBytes = kPageBodyCap;
  // Polled while the request runs (the libcurl client asks at least every 25 ms while it waits
  // on the network); true abandons it.
  std::function<bool()> abandon;
};

// Why a transfer did not run to its end.
enum class HttpFailure {
  kNone,
  kConnect,    // the host could not be resolved or reached (or refused the secure handshake)
  kTimedOut,   // a time-out struck: connection, stall or overall
  kTooLarge,   // the body went over HttpRequest::maxBodyBytes
  kCutShort,   // the connection broke off before the answer was complete
  kRedirect,   // too many redirects, or a redirect to an address that is not http or https
  kAbandoned,  // HttpRequest::abandon said so
  kOther,
};

struct HttpResponse {
  // True when the exchange ran to its end: a full response was received, whatever its status.
  bool transferOk = false;
  // True when a response began (status line seen), even if the body was then cut short.
  bool responded = false;
  bool abandoned = false;  // stopped by HttpRequest::abandon
  int status = 0;
  // The raw header block of the last response: status line and header lines, each with CR LF,
  // followed by the empty line.
  std::string headerBlock;
  std::string body;   // the bytes received so far, also after a broken transfer
  std::string error;  // the client library's reason when !transferOk, for logs and tests
  HttpFailure failure = HttpFailure::kNone;  // set when !transferOk
  bool certificateRefused = false;           // the server's certificate was not trusted
};

class HttpClient {
 public:
  virtual ~HttpClient() = default;
  // Performs one request on the calling thread. Never throws; safe to call from many threads.
  virtual HttpResponse Perform(const HttpRequest& request) = 0;
};

// True when line is a header line "name: ..." (name in any letter case, directly before ':').
bool IsHeaderLineNamed(std::string_view line, std::string_view name);

// Performs the request with client, following at most maxRedirects redirects (http and https
// only) one hop at a time; 0 follows none, and a redirect answer then comes back as it is. A
// 303, or a 301/302 after a POST, continues as a GET without body. A hop to another host or
// port drops the Referer and Cookie lines, the cookie text and the server credentials, so
// nothing meant for one server reaches another. totalTimeoutMs counts across all hops. More
// redirects than allowed, or a Location that is not http or https, fail with kRedirect.
HttpResponse PerformFollowingRedirects(HttpClient& client, HttpRequest request, int maxRedirects);

// The client every transport operation uses: a CurlHttpClient unless replaced.
std::shared_ptr<HttpClient> DefaultHttpClient();
// Replaces the default client (tests); nullptr restores the libcurl one.
void SetDefaultHttpClient(std::shared_ptr<HttpClient> client);

}  // namespace kestrune
