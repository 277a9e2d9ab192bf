#include "http/plain_download.h"

#include "http/fetch_page.h"
#include "http/http_client.h"
#include "text/gbk.h"

namespace kestrune {
namespace {

// Bytes that must arrive within each time-out span for a download to count as moving.
constexpr std::size_t kProgressBytes = 1024;

// A transfer that did not run to its end, as a reason for the log.
std::string TransferFailureText(const HttpResponse& response) {
  switch (response.failure) {
    case HttpFailure::kNone:
      return GBK("下载失败");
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
  return GBK("下载失败");
}

bool IsAsciiSpace(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}

char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool StartsWithIgnoringCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i)
    if (AsciiLower(text[i]) != prefix[i]) return false;
  return true;
}

}  // namespace

bool LooksLikeMarkupDocument(std::string_view body) {
  if (body.substr(0, 3) == "\xEF\xBB\xBF") body.remove_prefix(3);
  while (!body.empty() && IsAsciiSpace(body.front())) body.remove_prefix(1);
  for (std::string_view opening : {"<!doctype", "<!--", "<?xml"})
    if (StartsWithIgnoringCase(body, opening)) return true;
  // An element name counts only as a whole word: "<html>", "<html lang=...>", "<body/>".
  for (std::string_view element :
       {"<html", "<head", "<body", "<title", "<meta", "<script", "<style", "<error"}) {
    if (!StartsWithIgnoringCase(body, element)) continue;
    if (body.size() == element.size()) return true;
    const char next = body[element.size()];
    if (next == '>' || next == '/' || IsAsciiSpace(next)) return true;
  }
  return false;
}

namespace {

// Why a response that ran to its end is no picture, or "" when it is one.
std::string NotAPictureText(const HttpResponse& response) {
  std::string status = GBK("HTTP状态 ") + std::to_string(response.status);
  if (response.status < 200 || response.status > 299) return status;
  if (response.body.empty()) return GBK("应答为空");
  // Error pages served with 200 ("soft" errors of picture hosts) are no pictures either.
  if (LooksLikeMarkupDocument(response.body))
    return status + GBK("，应答是网页或XML文档，不是图片");
  return "";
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
    if (!response.transferOk) {
      if (failure) *failure = TransferFailureText(response);
      return "";
    }
    // Nor is an error answer, whatever bytes it carries.
    std::string notAPicture = NotAPictureText(response);
    if (!notAPicture.empty()) {
      if (failure) *failure = std::move(notAPicture);
      return "";
    }
    return std::move(response.body);
  } catch (...) {
    if (failure) *failure = GBK("下载失败");
    return "";
  }
}

}  // namespace kestrune
