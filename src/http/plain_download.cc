#include "http/plain_download.h"

#include "http/fetch_page.h"
#include "http/http_client.h"
#include "text/gbk.h"

namespace kestrune {
namespace {

// Bytes that must arrive within each time-out span for a download to count as moving.
constexpr std::size_t kProgressBytes = 1024;

std::string FailureText(const HttpResponse& response) {
  switch (response.failure) {
    case HttpFailure::kNone:
      break;
    case HttpFailure::kConnect:
      return GBK("连接失败");
    case HttpFailure::kTimedOut:
      return response.responded ? GBK("下载停滞超时") : GBK("等待应答超时");
    case HttpFailure::kTooLarge:
      return GBK("超过32MB上限");
    case HttpFailure::kCutShort:
      return GBK("传输中断");
    case HttpFailure::kRedirect:
      return GBK("重定向无效");
    case HttpFailure::kAbandoned:
      return "";
    case HttpFailure::kOther:
      return GBK("下载失败 ") + response.error;
  }
  if (response.status < 200 || response.status > 299)
    return GBK("HTTP状态 ") + std::to_string(response.status);
  return GBK("应答为空");
}

}  // namespace

std::string PlainDownload(std::string_view address, int timeoutSeconds,
                          const std::function<bool()>& stopRequested, std::string* failure) {
  if (failure) failure->clear();
  if (address.empty()) {
    if (failure) *failure = GBK("地址为空");
    return "";
  }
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
    const int seconds = timeoutSeconds > 0 ? timeoutSeconds : kDefaultDownloadTimeoutSeconds;
    request.connectTimeoutMs = seconds * 1000;
    request.stallMs = seconds * 1000;
    request.stallBytes = kProgressBytes;
    request.maxBodyBytes = kPictureBodyCap;
    request.abandon = stopRequested;
    HttpResponse response =
        PerformFollowingRedirects(*DefaultHttpClient(), std::move(request), kMaxRedirects);
    // A transfer cut short is no picture: nothing rather than a truncated file.
    if (!response.transferOk || response.body.empty()) {
      if (failure) *failure = FailureText(response);
      return "";
    }
    return std::move(response.body);
  } catch (...) {
    if (failure) *failure = GBK("下载失败");
    return "";
  }
}

}  // namespace kestrune
