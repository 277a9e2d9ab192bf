#include "http/plain_download.h"

#include <atomic>

#include "http/fetch_page.h"
#include "http/http_client.h"

namespace kestrune {
namespace {

std::atomic<int> gDefaultTimeoutSeconds{60};

}  // namespace

void SetDefaultDownloadTimeoutSeconds(int seconds) {
  gDefaultTimeoutSeconds = seconds > 0 ? seconds : 60;
}

int DefaultDownloadTimeoutSeconds() { return gDefaultTimeoutSeconds; }

std::string PlainDownload(std::string_view address, int timeoutSeconds,
                          const std::function<bool()>& stopRequested) {
  if (address.empty()) return "";
  try {
    HttpRequest request;
    for (char c : address) {
      if (c == ' ') {
        request.url += "%20";
      } else {
        request.url += c;
      }
    }
    request.method = "GET";
    request.userAgent = kFetchUserAgent;
    request.headers = {"Accept: */*"};
    const int seconds = timeoutSeconds > 0 ? timeoutSeconds : DefaultDownloadTimeoutSeconds();
    request.connectTimeoutMs = seconds * 1000;
    request.totalTimeoutMs = seconds * 1000;
    request.abandon = stopRequested;
    HttpResponse response = DefaultHttpClient()->Perform(request);
    // A transfer cut short is no picture: nothing rather than a truncated file.
    if (!response.transferOk) return "";
    return std::move(response.body);
  } catch (...) {
    return "";
  }
}

}  // namespace kestrune
