// HttpClient on libcurl: each thread keeps its handles and its connections, so a thread's
// requests to one server go over one kept-alive connection (requests with credentials get a
// handle of their own); no signals, HTTP/1.1, redirects followed, certificates verified for
// https. A request runs on the calling thread, which waits on the network at most
// kAbandonPollMs (25 ms) at a time before it asks the request's abandon function again. Only the
// headers the request names reach the server: libcurl's own defaults (Accept, Expect,
// Proxy-Connection) are suppressed.
#pragma once

#include <functional>
#include <string>

#include "http/http_client.h"

namespace kestrune {

// Calls curl_global_init once; main() calls it before any thread starts (the clients also call
// it on first use).
void InitHttpTransport();

class CurlHttpClient : public HttpClient {
 public:
  HttpResponse Perform(const HttpRequest& request) override;
};

// Forgets every cookie of the process-wide cookie store (tests, and a fresh session).
void ClearCookieStore();

// A PEM file of certificate authorities trusted for https instead of the system's store (a
// private deployment's own authority, or a test's); "" restores the system store.
void SetCertificateAuthorityFile(const std::string& path);

// Told the host (lower case, with its port when the address names one) of every https request
// whose server certificate was refused, on the request's own thread; an empty handler tells
// nobody. The request itself fails as any other.
void SetCertificateRefusedHandler(std::function<void(const std::string& host)> handler);

}  // namespace kestrune
