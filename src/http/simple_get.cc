#include "http/simple_get.h"

#include "http/fetch_page.h"
#include "http/http_client.h"

namespace kestrune {

std::string SimpleGet(std::string_view url, std::string_view httpMethod, std::string_view sendData,
                      std::string_view cookiesToSend, std::string* receivedCookies,
                      std::string_view proxy, int timeoutSeconds, std::string_view proxyUser,
                      std::string_view proxyPassword, std::string_view referrer,
                      int overallTimeoutSeconds, const std::function<bool()>& stopRequested,
                      bool followRedirects) {
  try {
    HttpRequest request;
    std::string address(url);
    std::string wire;
    for (char c : address) {
      if (c == ' ') {
        wire += "%20";
      } else {
        wire += c;
      }
    }
    request.url = wire;
    request.method = httpMethod.empty() ? "GET" : std::string(httpMethod);
    request.headers = {
        "Referer: " + (referrer.empty() ? address : std::string(referrer)),
        "Accept: image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, "
        "application/x-shockwave-flash, application/vnd.ms-excel, "
        "application/vnd.ms-powerpoint, application/msword, */*",
        "Accept-Language: zh-cn",
        "Content-Type: application/x-www-form-urlencoded",
    };
    if (!sendData.empty()) {
      request.body = sendData;
      request.hasBody = true;
    }
    request.cookie = cookiesToSend;  // sent after the other lines, only when not ""
    if (!proxy.empty()) {
      request.proxy = "http://" + std::string(proxy);
      request.proxyUser = proxyUser;
      request.proxyPassword = proxyPassword;
    }
    // The same limit for each phase: resolving and connecting, then any pause while sending or
    // receiving.
    const int phaseMs = timeoutSeconds > 0 ? timeoutSeconds * 1000 : 15000;
    request.connectTimeoutMs = phaseMs;
    request.stallMs = phaseMs;
    if (overallTimeoutSeconds > 0) request.totalTimeoutMs = overallTimeoutSeconds * 1000;
    request.abandon = stopRequested;

    HttpResponse response = PerformFollowingRedirects(*DefaultHttpClient(), std::move(request),
                                                      followRedirects ? kMaxRedirects : 0);
    if (!response.transferOk) return "";
    if (receivedCookies) AppendResponseCookies(response.headerBlock, *receivedCookies);
    return std::move(response.body);
  } catch (...) {
    return "";
  }
}

}  // namespace kestrune
