#include "http/http_client.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <mutex>
#include <string_view>

#include "http/curl_http_client.h"

namespace kestrune {
namespace {

bool SameLetters(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

// The value of the first header line called name in a header block, trimmed; "" when none.
std::string HeaderValue(std::string_view block, std::string_view name) {
  std::size_t from = 0;
  while (from < block.size()) {
    std::size_t end = block.find('\n', from);
    if (end == std::string_view::npos) end = block.size();
    std::string_view line = block.substr(from, end - from);
    from = end + 1;
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos || !SameLetters(line.substr(0, colon), name)) continue;
    std::string_view value = line.substr(colon + 1);
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t'))
      value.remove_prefix(1);
    while (!value.empty() && std::isspace(static_cast<unsigned char>(value.back())))
      value.remove_suffix(1);
    return std::string(value);
  }
  return "";
}

void DropHeaders(std::vector<std::string>& lines, std::string_view name) {
  lines.erase(
      std::remove_if(lines.begin(), lines.end(),
                     [&](const std::string& line) { return IsHeaderLineNamed(line, name); }),
      lines.end());
}

// Where a redirect leads: the address resolved against the current one, and whether it stays
// with the same server (scheme, host and port).
struct RedirectTarget {
  std::string url;
  bool sameServer = false;
};

std::string UrlPart(CURLU* u, CURLUPart part) {
  char* text = nullptr;
  std::string out;
  if (curl_url_get(u, part, &text, part == CURLUPART_PORT ? CURLU_DEFAULT_PORT : 0) == CURLUE_OK) {
    out = text;
    curl_free(text);
  }
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// False when the location cannot be resolved or is not an http or https address.
bool ResolveRedirect(const std::string& current, const std::string& location,
                     RedirectTarget& target) {
  InitHttpTransport();
  CURLU* u = curl_url();
  if (!u) return false;
  bool ok = false;
  if (curl_url_set(u, CURLUPART_URL, current.c_str(), CURLU_ALLOW_SPACE) == CURLUE_OK) {
    const std::string server = UrlPart(u, CURLUPART_SCHEME) + "://" + UrlPart(u, CURLUPART_HOST) +
                               ":" + UrlPart(u, CURLUPART_PORT);
    const unsigned flags = CURLU_NON_SUPPORT_SCHEME | CURLU_URLENCODE | CURLU_ALLOW_SPACE;
    if (curl_url_set(u, CURLUPART_URL, location.c_str(), flags) == CURLUE_OK) {
      const std::string scheme = UrlPart(u, CURLUPART_SCHEME);
      char* full = nullptr;
      if ((scheme == "http" || scheme == "https") &&
          curl_url_get(u, CURLUPART_URL, &full, 0) == CURLUE_OK) {
        target.url = full;
        curl_free(full);
        target.sameServer = server == scheme + "://" + UrlPart(u, CURLUPART_HOST) + ":" +
                                          UrlPart(u, CURLUPART_PORT);
        ok = true;
      }
    }
  }
  curl_url_cleanup(u);
  return ok;
}

HttpResponse Failed(HttpFailure failure, std::string error) {
  HttpResponse response;
  response.failure = failure;
  response.error = std::move(error);
  return response;
}

// Never destroyed: an abandoned request thread may still hold the client at process exit.
std::mutex& ClientMutex() {
  // NOLINTNEXTLINE(cppcoreguidelines-owning-memory): never destroyed (abandoned request threads).
  static auto* mutex = new std::mutex;
  return *mutex;
}

std::shared_ptr<HttpClient>& ClientSlot() {
  static auto* slot = new std::shared_ptr<HttpClient>(std::make_shared<CurlHttpClient>());
  return *slot;
}

}  // namespace

std::shared_ptr<HttpClient> DefaultHttpClient() {
  std::lock_guard<std::mutex> lock(ClientMutex());
  return ClientSlot();
}

bool IsHeaderLineNamed(std::string_view line, std::string_view name) {
  return line.size() > name.size() && line[name.size()] == ':' &&
         SameLetters(line.substr(0, name.size()), name);
}

HttpResponse PerformFollowingRedirects(HttpClient& client, HttpRequest request, int maxRedirects) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point start = Clock::now();
  const int totalMs = request.totalTimeoutMs;
  request.followRedirects = false;
  for (int hop = 0;; ++hop) {
    if (totalMs > 0) {
      const auto spent =
          std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
      if (spent >= totalMs) return Failed(HttpFailure::kTimedOut, "overall time-out");
      request.totalTimeoutMs = static_cast<int>(totalMs - spent);
    }
    HttpResponse response = client.Perform(request);
    const int status = response.status;
    const bool redirect =
        status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
    if (maxRedirects <= 0 || !response.transferOk || !redirect) return response;
    const std::string location = HeaderValue(response.headerBlock, "Location");
    if (location.empty()) return response;
    if (hop >= maxRedirects) return Failed(HttpFailure::kRedirect, "too many redirects");
    RedirectTarget target;
    if (!ResolveRedirect(request.url, location, target))
      return Failed(HttpFailure::kRedirect, "redirect to an address that is not http or https");
    if (!target.sameServer) {
      DropHeaders(request.headers, "Referer");
      DropHeaders(request.headers, "Cookie");
      request.cookie.clear();
      request.userName.clear();
      request.password.clear();
    }
    if (request.method != "HEAD" &&
        (status == 303 || ((status == 301 || status == 302) && request.method == "POST"))) {
      request.method = "GET";
      request.body.clear();
      request.hasBody = false;
      DropHeaders(request.headers, "Content-Length");
    }
    request.url = std::move(target.url);
  }
}

void SetDefaultHttpClient(std::shared_ptr<HttpClient> client) {
  if (!client) client = std::make_shared<CurlHttpClient>();
  std::lock_guard<std::mutex> lock(ClientMutex());
  ClientSlot() = std::move(client);
}

}  // namespace kestrune
