#include "http/fetch_page.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <limits>
#include <memory>
#include <mutex>

#include "http/http_client.h"
#include "platform/detached_thread.h"
#include "text/gbk.h"
#include "text/text_search.h"

namespace kestrune {
namespace {

constexpr char kDefaultAccept[] =
    "Accept: image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, application/x-shockwave-flash, "
    "application/vnd.ms-excel, application/vnd.ms-powerpoint, application/msword, */*\r\n";

// What a caller shares with its request thread, or hands to the request it makes itself. Owned
// jointly, so an abandoned thread keeps it alive; the caller reads the result only when the
// thread said it finished.
struct FetchExchange {
  // Request part, written before the thread starts.
  std::string url, httpMethod, postData, cookiesToSend;
  bool wantCookies = false;
  std::string proxy, extraHeaders, userName, password;
  bool wantHeaders = false;
  bool useCookieStore = false;
  bool followRedirects = true;
  std::shared_ptr<HttpClient> client;
  // Only for a request on the caller's own thread: the longest it may take and the caller's stop
  // function (which outlives the request there).
  int totalTimeoutMs = 0;
  const std::function<bool()>* stop = nullptr;

  // Result part, written by the thread under the mutex.
  std::mutex mutex;
  std::condition_variable finishedSignal;
  bool finished = false;
  bool completed = false;
  std::string responseHeaders, receivedCookies, body;
  std::string failure;  // the reason text when no whole 2xx answer came

  std::atomic<bool> abandoned{false};
};

bool ContainsIgnoringCase(std::string_view text, std::string_view needle) {
  return FindGbk(text, needle, 0, true) != std::string_view::npos;
}

std::string WithoutSpaces(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c != ' ') out += c;
  }
  return out;
}

std::string UpperAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

bool StartsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

// Where the host starts: after "https://" at the very start, else after the first "http://",
// else at the first character.
std::size_t HostStart(std::string_view url, bool* secure = nullptr) {
  if (secure) *secure = false;
  if (StartsWith(url, "https://")) {
    if (secure) *secure = true;
    return 8;
  }
  std::size_t at = url.find("http://");
  return at == std::string_view::npos ? 0 : at + 7;
}

// Header text -> separate lines; blank pieces are dropped.
std::vector<std::string> HeaderLines(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t from = 0;
  while (from < text.size()) {
    std::size_t end = text.find('\n', from);
    if (end == std::string_view::npos) end = text.size();
    std::string line(text.substr(from, end - from));
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!Trim(line).empty()) lines.push_back(line);
    from = end + 1;
  }
  return lines;
}

std::string WireUrl(std::string_view url) {
  bool secure = false;
  HostStart(url, &secure);
  const std::string host = UrlHost(url, false);
  if (host.empty()) return "";
  const int port = UrlPort(url);
  const int defaultPort = secure ? 443 : 80;
  std::string wire = secure ? "https://" : "http://";
  wire += host;
  if (port != 0 && port != defaultPort) wire += ":" + std::to_string(port);
  // Spaces (the signed open-platform addresses carry some) go out as %20; the rest as written.
  for (char c : UrlPath(url)) {
    if (c == ' ') {
      wire += "%20";
    } else {
      wire += c;
    }
  }
  return wire;
}

// Why a request gave no whole 2xx answer; "" when it did.
std::string FailureText(const HttpResponse& response) {
  if (response.certificateRefused) return GBK("证书验证失败");
  switch (response.failure) {
    case HttpFailure::kNone:
      break;
    case HttpFailure::kConnect:
      return GBK("连接失败");
    case HttpFailure::kTimedOut:
      return GBK("读取超时");
    case HttpFailure::kTooLarge:
      return GBK("超过64MB上限");
    case HttpFailure::kCutShort:
      return GBK("传输中断");
    case HttpFailure::kRedirect:
      return GBK("重定向无效");
    case HttpFailure::kAbandoned:
      return GBK("已停止");
    case HttpFailure::kOther:
      return GBK("读取失败");
  }
  if (!response.transferOk) return GBK("读取失败");
  if (response.status < 200 || response.status > 299)
    return GBK("HTTP状态 ") + std::to_string(response.status);
  return "";
}

void RunRequest(const std::shared_ptr<FetchExchange>& ex) {
  bool completed = false;
  std::string headers, cookies, body, failure;
  const std::string method = UpperAscii(ex->httpMethod);
  const std::string wire = WireUrl(ex->url);
  if (wire.empty()) {
    failure = GBK("地址无效");
  } else if (!method.empty() && method != "GET" && method != "POST") {
    failure = GBK("请求方法无效");
  } else {
    HttpRequest request;
    request.url = wire;
    request.method = method.empty() ? "GET" : method;
    request.userAgent = kFetchUserAgent;
    request.proxy = WithoutSpaces(ex->proxy).empty() ? "" : "http://" + ex->proxy;
    if (!WithoutSpaces(ex->userName).empty()) {
      request.userName = ex->userName;
      if (!WithoutSpaces(ex->password).empty()) request.password = ex->password;
    }
    std::string headerText = ex->extraHeaders;
    if (!ContainsIgnoringCase(headerText, "Accept: ")) headerText += kDefaultAccept;
    if (!ContainsIgnoringCase(headerText, "Referer: "))
      headerText += "Referer: " + ex->url + "\r\n";
    if (!ContainsIgnoringCase(headerText, "Accept-Language: ")) {
      headerText += "Accept-Language: zh-cn\r\n";
    }
    if (request.method == "POST" && !ex->postData.empty()) {
      if (!ContainsIgnoringCase(headerText, "Content-Type: ")) {
        headerText += "Content-Type: application/x-www-form-urlencoded\r\n";
      }
      headerText += "Content-Length: " + std::to_string(ex->postData.size()) + "\r\n";
      request.body = ex->postData;
      request.hasBody = true;
    }
    request.headers = HeaderLines(headerText);
    const bool explicitCookies = !Trim(ex->cookiesToSend).empty();
    if (explicitCookies) request.cookie = ex->cookiesToSend;
    // Without explicit cookies the request takes part in the cookie store, as a browser does.
    request.useCookieStore = !explicitCookies || ex->useCookieStore;
    request.totalTimeoutMs = ex->totalTimeoutMs;
    if (ex->stop && *ex->stop) {
      request.abandon = *ex->stop;
    } else {
      request.abandon = [raw = ex.get()] { return raw->abandoned.load(); };
    }

    HttpResponse response = PerformFollowingRedirects(*ex->client, std::move(request),
                                                      ex->followRedirects ? kMaxRedirects : 0);
    failure = FailureText(response);
    // A transfer that broke off gives nothing: a cut response could still parse and be taken
    // for a whole one.
    if (!response.abandoned && response.transferOk) {
      completed = true;
      body = std::move(response.body);
      if (ex->wantHeaders) headers = response.headerBlock;
      if (ex->wantCookies) AppendResponseCookies(response.headerBlock, cookies);
    }
  }
  std::lock_guard<std::mutex> lock(ex->mutex);
  ex->completed = completed;
  ex->responseHeaders = std::move(headers);
  ex->receivedCookies = std::move(cookies);
  ex->body = std::move(body);
  ex->failure = std::move(failure);
  ex->finished = true;
  ex->finishedSignal.notify_all();
}

// Hands the finished exchange's result to the caller's variables.
std::string TakeResult(FetchExchange& ex, const FetchOptions& options) {
  if (options.failure) *options.failure = ex.failure;
  if (!ex.completed) return "";
  if (options.responseHeaders) *options.responseHeaders = ex.responseHeaders;
  if (options.receivedCookies) *options.receivedCookies = ex.receivedCookies;
  return std::move(ex.body);
}

// The request made on the caller's thread: the transfer itself keeps to the time-out and asks
// the stop function while it waits.
std::string FetchHere(std::shared_ptr<FetchExchange> ex, const FetchOptions& options, int seconds) {
  ex->totalTimeoutMs = std::min(seconds, std::numeric_limits<int>::max() / 1000) * 1000;
  ex->stop = &options.stop;
  try {
    RunRequest(ex);
  } catch (...) {
    return "";  // no memory: a failed fetch
  }
  return TakeResult(*ex, options);
}

}  // namespace

std::string FetchPage(std::string_view url, const FetchOptions& options) {
  if (options.failure) *options.failure = GBK("读取失败");
  std::shared_ptr<FetchExchange> ex;
  try {
    ex = std::make_shared<FetchExchange>();
    ex->url = url;
    ex->httpMethod = options.method;
    ex->postData = options.body;
    ex->cookiesToSend = options.cookies;
    ex->wantCookies = options.receivedCookies != nullptr;
    ex->proxy = options.proxy;
    ex->extraHeaders = options.headers;
    ex->userName = options.userName;
    ex->password = options.password;
    ex->wantHeaders = options.responseHeaders != nullptr;
    ex->useCookieStore = options.useCookieStore;
    ex->followRedirects = options.followRedirects;
    ex->client = DefaultHttpClient();
  } catch (...) {
    return "";  // no memory: a failed fetch
  }
  const int seconds =
      options.timeoutSeconds > 0 ? options.timeoutSeconds : kDefaultFetchTimeoutSeconds;
  if (!options.pump) return FetchHere(std::move(ex), options, seconds);
  try {
    StartDetachedThread([ex]() mutable { RunRequest(ex); });
  } catch (...) {
    return "";  // no thread: a failed fetch
  }

  using Clock = std::chrono::steady_clock;
  const std::function<void()>& pumpMessages = options.pump;
  const std::function<bool()>& stopRequested = options.stop;
  const Clock::time_point deadline = Clock::now() + std::chrono::seconds(seconds);
  const bool polling = static_cast<bool>(pumpMessages) || static_cast<bool>(stopRequested);
  bool stopped = false;
  std::unique_lock<std::mutex> lock(ex->mutex);
  while (!ex->finished) {
    const Clock::time_point now = Clock::now();
    if (now >= deadline) break;
    Clock::time_point until = deadline;
    if (polling) until = std::min(deadline, now + std::chrono::milliseconds(20));
    ex->finishedSignal.wait_until(lock, until);
    if (ex->finished) break;
    if (stopRequested || pumpMessages) {
      lock.unlock();
      const bool stop = stopRequested && stopRequested();
      if (!stop && pumpMessages) pumpMessages();
      lock.lock();
      if (stop) {
        stopped = true;
        break;
      }
    }
  }
  if (!ex->finished) {
    // Abandoned: the thread stops at its next progress check and its result goes nowhere.
    ex->abandoned = true;
    if (options.failure) *options.failure = stopped ? GBK("已停止") : GBK("读取超时");
    return "";
  }
  return TakeResult(*ex, options);
}

std::string UrlHost(std::string_view url, bool keepPort) {
  const std::size_t start = HostStart(url);
  std::size_t end = url.find('/', start);
  if (end == std::string_view::npos) end = url.size();
  std::string host(url.substr(start, end - start));
  if (!keepPort) {
    const std::size_t colon = host.find(':');
    if (colon != std::string::npos) host.resize(colon);
  }
  for (char& c : host) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return host;
}

std::string UrlPath(std::string_view url) {
  // The host is looked for where it starts, so a host that also occurs inside the scheme text
  // ("t", "tp") does not move the path.
  const std::string host = UrlHost(url, false);
  const std::size_t at = FindGbk(url, host, HostStart(url), true);
  if (at == std::string_view::npos) return "/";
  const std::size_t slash = url.find('/', at);
  if (slash == std::string_view::npos) return "/";
  return std::string(url.substr(slash));
}

int UrlPort(std::string_view url) {
  bool secure = false;
  HostStart(url, &secure);
  const std::string hostPort = UrlHost(url, true);
  const std::size_t colon = hostPort.find(':');
  if (colon == std::string::npos) return secure ? 443 : 80;
  long port = 0;
  for (std::size_t i = colon + 1; i < hostPort.size(); ++i) {
    const char c = hostPort[i];
    if (c < '0' || c > '9') break;
    port = port * 10 + (c - '0');
    if (port > 99999) return 0;
  }
  return static_cast<int>(port);
}

void AppendResponseCookies(std::string_view headerBlock, std::string& cookies) {
  if (headerBlock.find("Set-Cookie:") == std::string_view::npos) return;
  for (std::string line : HeaderLines(headerBlock)) {
    if (line.find("Set-Cookie") == std::string::npos) continue;
    // A cookie without attributes ends with its line.
    if (line.find(';') == std::string::npos) line += ';';
    if (TextBetween(line, "=", ";").empty()) continue;
    if (!cookies.empty()) cookies += "; ";
    cookies += Trim(TextBetween(line, "Set-Cookie:", ";"));
  }
}

}  // namespace kestrune
