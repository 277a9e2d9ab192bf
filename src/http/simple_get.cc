#include "http/simple_get.h"

#include "http/fetch_page.h"
#include "http/http_client.h"

namespace kestrune {

std::string SimpleGet(std::string_view url, const SimpleGetOptions& options) {
  const std::string_view httpMethod = options.method;
  const std::string_view sendData = options.body;
  const std::string_view proxy = options.proxy;
  const std::string_view referrer = options.referrer;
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
    request.cookie = options.cookies;  // sent after the other lines, only when not ""
    if (!proxy.empty()) {
      request.proxy = "http://" + std::string(proxy);
      request.proxyUser = options.proxyUser;
      request.proxyPassword = options.proxyPassword;
    }
    // The same limit for each phase: resolving and connecting, then any pause while sending or
    // receiving.
    const int phaseMs =
        options.phaseTimeoutSeconds > 0 ? options.phaseTimeoutSeconds * 1000 : 15000;
    request.connectTimeoutMs = phaseMs;
    request.stallMs = phaseMs;
    if (options.overallTimeoutSeconds > 0)
      request.totalTimeoutMs = options.overallTimeoutSeconds * 1000;
    request.abandon = options.stop;

    HttpResponse response = PerformFollowingRedirects(*DefaultHttpClient(), std::move(request),
                                                      options.followRedirects ? kMaxRedirects : 0);
    if (!response.transferOk) return "";
    if (options.receivedCookies)
      AppendResponseCookies(response.headerBlock, *options.receivedCookies);
    return std::move(response.body);
  } catch (...) {
    return "";
  }
}

}  // namespace kestrune
