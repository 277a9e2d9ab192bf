// The one HTTP operation the transport is built on: a request goes in, the status, the raw header
// block and the body come out. FetchPage, SimpleGet and the plain download compose their requests
// on top of it; tests may install a fake client.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kestrune {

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
  bool followRedirects = true;
  // Limits in milliseconds; 0 = none. stallMs cuts a transfer that moves no byte for that long.
  int connectTimeoutMs = 0;
  int totalTimeoutMs = 0;
  int stallMs = 0;
  // A body larger than this fails the transfer, so an endless answer cannot eat the memory.
  std::size_t maxBodyBytes = std::size_t{512} << 20;
  // Polled while the request runs (at least about once a second); true abandons it.
  std::function<bool()> abandon;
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
};

class HttpClient {
 public:
  virtual ~HttpClient() = default;
  // Performs one request on the calling thread. Never throws; safe to call from many threads.
  virtual HttpResponse Perform(const HttpRequest& request) = 0;
};

// The client every transport operation uses: a CurlHttpClient unless replaced.
std::shared_ptr<HttpClient> DefaultHttpClient();
// Replaces the default client (tests); nullptr restores the libcurl one.
void SetDefaultHttpClient(std::shared_ptr<HttpClient> client);

}  // namespace kestrune
