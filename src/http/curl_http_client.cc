#include "http/curl_http_client.h"

#include <curl/curl.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string_view>
#include <vector>

#include "http/fetch_page.h"
#include "http/transfer_loop.h"
#include "platform/certificates.h"
#include "platform/thread_end.h"

namespace kestrune {
namespace {

// The process-wide cookie store and the names it resolved: one libcurl share, its data guarded by
// one mutex per kind. Sharing the resolved names spares the page fetches of every thread a lookup
// (and a resolver thread) of a host another thread has resolved.
struct CookieStore {
  CURLSH* share = nullptr;
  std::array<std::mutex, CURL_LOCK_DATA_LAST> locks;
};

void LockStore(CURL*, curl_lock_data data, curl_lock_access, void* user) {
  static_cast<CookieStore*>(user)->locks[data].lock();
}

void UnlockStore(CURL*, curl_lock_data data, void* user) {
  static_cast<CookieStore*>(user)->locks[data].unlock();
}

// Never destroyed: abandoned request threads may still use it while the process ends.
CookieStore& Store() {
  static CookieStore* store = [] {
    InitHttpTransport();
    // NOLINTNEXTLINE(cppcoreguidelines-owning-memory): never destroyed (abandoned request threads).
    auto* s = new CookieStore;
    s->share = curl_share_init();
    if (s->share) {
      curl_share_setopt(s->share, CURLSHOPT_LOCKFUNC, LockStore);
      curl_share_setopt(s->share, CURLSHOPT_UNLOCKFUNC, UnlockStore);
      curl_share_setopt(s->share, CURLSHOPT_USERDATA, s);
      curl_share_setopt(s->share, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
      curl_share_setopt(s->share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
    }
    return s;
  }();
  return *store;
}

struct Transfer {
  const HttpRequest* request;
  HttpResponse* response;
  CURL* handle = nullptr;
  bool abandonedByCaller = false;
  bool tooLarge = false;
  bool sized = false;  // the body's announced length was looked at
};

size_t KeepBody(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const std::size_t n = size * count;
  std::string& body = t->response->body;
  if (!t->sized) {
    // An announced length is checked against the cap before a byte is kept, and reserved, so a
    // big body is not copied again and again while it grows.
    t->sized = true;
    curl_off_t length = -1;
    curl_easy_getinfo(t->handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    if (length > 0 && static_cast<std::uint64_t>(length) > t->request->maxBodyBytes) {
      t->tooLarge = true;
      return 0;
    }
    if (length > 0) body.reserve(static_cast<std::size_t>(length));
  }
  if (body.size() + n > t->request->maxBodyBytes) {
    t->tooLarge = true;
    return 0;  // fails the transfer
  }
  body.append(data, n);
  return n;
}

size_t KeepHeader(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  std::string_view line(data, size * count);
  // Each response (a redirect, an interim 100, a proxy's answer) starts a new block; the last
  // one is the block of the body that is returned.
  if (line.substr(0, 5) == "HTTP/") {
    t->response->headerBlock.clear();
    t->response->body.clear();
    t->response->responded = true;
    t->sized = false;
  }
  t->response->headerBlock.append(line);
  return size * count;
}

int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto* t = static_cast<Transfer*>(user);
  if (t->request->abandon && t->request->abandon()) {
    t->abandonedByCaller = true;
    return 1;
  }
  return 0;
}

// No exception may cross libcurl's frames (on a transfer loop they are the loop's own): a body
// or header that cannot be kept for want of memory fails its transfer instead.
size_t OnBody(char* data, size_t size, size_t count, void* user) {
  try {
    return KeepBody(data, size, count, user);
  } catch (...) {
    return 0;
  }
}

size_t OnHeader(char* data, size_t size, size_t count, void* user) {
  try {
    return KeepHeader(data, size, count, user);
  } catch (...) {
    return 0;
  }
}

bool HasHeader(const std::vector<std::string>& headers, std::string_view name) {
  return std::any_of(headers.begin(), headers.end(),
                     [&](const std::string& h) { return IsHeaderLineNamed(h, name); });
}

HttpFailure FailureOf(CURLcode code, const Transfer& t) {
  switch (code) {
    case CURLE_OK:
      return HttpFailure::kNone;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_CONNECT:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
      return HttpFailure::kConnect;
    case CURLE_OPERATION_TIMEDOUT:
      return HttpFailure::kTimedOut;
    case CURLE_PARTIAL_FILE:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_GOT_NOTHING:
      return HttpFailure::kCutShort;
    case CURLE_TOO_MANY_REDIRECTS:
      return HttpFailure::kRedirect;
    default:
      if (t.tooLarge) return HttpFailure::kTooLarge;
      if (t.abandonedByCaller) return HttpFailure::kAbandoned;
      return HttpFailure::kOther;
  }
}

std::mutex& AuthorityMutex() {
  // NOLINTNEXTLINE(cppcoreguidelines-owning-memory): never destroyed (abandoned request threads).
  static auto* mutex = new std::mutex;
  return *mutex;
}

std::string& AuthorityFile() {
  // NOLINTNEXTLINE(cppcoreguidelines-owning-memory): never destroyed (abandoned request threads).
  static auto* path = new std::string;
  return *path;
}

// How often a request's abandon function is asked while the transfer waits on the network.
constexpr int kAbandonPollMs = 25;

// Each thread keeps one multi handle and one easy handle on it, for requests outside the cookie
// store without credentials (picture downloads above all); the others (the gateway calls among
// them) get a fresh easy handle on the same multi handle. The multi handle holds the thread's
// connections, so its next request to the same server goes over the kept connection instead of
// a new one, whichever handle makes it. The kept handle is reset after every use, so no option
// or pointer of one request reaches the next.
class ThreadHandles {
 public:
  ~ThreadHandles() {
    if (plain_) curl_easy_cleanup(plain_);
    if (multi_) curl_multi_cleanup(multi_);
  }
  // The thread's multi handle and the easy handle of the kind (a fresh one when credentials
  // travel, as their authentication state must not outlive the request), or false while they
  // are in use (a request made from inside a callback).
  // On a transfer loop the loop's multi handle holds the connections instead (multi is then
  // left as it is).
  bool Take(bool cookieStore, bool credentials, CURLM*& multi, CURL*& easy) {
    if (busy_) return false;
    CURLM* const loop = static_cast<CURLM*>(transfer_loop::Multi());
    if (!multi_ && !loop) {
      multi_ = curl_multi_init();
      if (!multi_) return false;
      curl_multi_setopt(multi_, CURLMOPT_MAXCONNECTS, 8L);
    }
    CURL*& kept = plain_;
    // A handle that joined the cookie store is not kept either: libcurl drops the list of cookie
    // files a kept handle was given when it is reset, without freeing it. Its connections stay
    // in the thread's pool all the same.
    if (credentials || cookieStore) {
      easy = curl_easy_init();
    } else {
      if (!kept) kept = curl_easy_init();
      easy = kept;
    }
    if (!easy) return false;
    multi = loop ? loop : multi_;
    taken_ = easy;
    busy_ = true;
    return true;
  }
  void Give() {
    if (taken_ == plain_) {
      curl_easy_reset(taken_);
    } else {
      curl_easy_cleanup(taken_);
    }
    taken_ = nullptr;
    busy_ = false;
  }

 private:
  CURLM* multi_ = nullptr;
  CURL* plain_ = nullptr;
  CURL* taken_ = nullptr;
  bool busy_ = false;
};

// The works of a transfer loop share their thread: each has handles of its own.
struct LoopWorksHandles {
  std::vector<std::unique_ptr<ThreadHandles>> byWork;
};

ThreadHandles& ThisThreadsHandles() {
  const int work = transfer_loop::WorkNumber();
  if (work < 0) return ThisThreads<ThreadHandles>();
  auto& byWork = ThisThreads<LoopWorksHandles>().byWork;
  if (byWork.size() <= static_cast<std::size_t>(work)) byWork.resize(work + 1);
  auto& handles = byWork[static_cast<std::size_t>(work)];
  if (!handles) handles = std::make_unique<ThreadHandles>();
  return *handles;
}

std::mutex& RefusedMutex() {
  // NOLINTNEXTLINE(cppcoreguidelines-owning-memory): never destroyed (abandoned request threads).
  static auto* mutex = new std::mutex;
  return *mutex;
}

std::function<void(const std::string&)>& RefusedHandler() {
  // NOLINTNEXTLINE(cppcoreguidelines-owning-memory): never destroyed (abandoned request threads).
  static auto* handler = new std::function<void(const std::string&)>;
  return *handler;
}

// The codes by which libcurl says the server's certificate was not trusted (or the authorities
// to check it with could not be read).
bool CertificateRefused(CURLcode code) {
  return code == CURLE_PEER_FAILED_VERIFICATION || code == CURLE_SSL_CACERT_BADFILE ||
         code == CURLE_SSL_ISSUER_ERROR;
}

}  // namespace

void SetCertificateRefusedHandler(std::function<void(const std::string& host)> handler) {
  std::lock_guard<std::mutex> lock(RefusedMutex());
  RefusedHandler() = std::move(handler);
}

void SetCertificateAuthorityFile(const std::string& path) {
  std::lock_guard<std::mutex> lock(AuthorityMutex());
  AuthorityFile() = path;
}

void InitHttpTransport() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

void ClearCookieStore() {
  CookieStore& store = Store();
  if (!store.share) return;
  CURL* h = curl_easy_init();
  if (!h) return;
  curl_easy_setopt(h, CURLOPT_SHARE, store.share);
  curl_easy_setopt(h, CURLOPT_COOKIELIST, "ALL");
  curl_easy_cleanup(h);
}

namespace {

// libcurl formats its own User-Agent line anew for every transfer, a character at a time, which
// costs more than the rest of a small request. Where nothing else would come between Host and
// that line (no cookie store, login or proxy), the line goes among the request's own lines
// instead, first, so the request's bytes are the same.
bool UserAgentAsLine(const HttpRequest& request) {
  return !request.userAgent.empty() && !request.useCookieStore && request.userName.empty() &&
         request.proxy.empty() && !HasHeader(request.headers, "User-Agent");
}

// Address, protocols, trusted authorities, redirects and the user agent.
void SetAddressOptions(CURL* h, const HttpRequest& request, char* errorText) {
  curl_easy_setopt(h, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errorText);
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  std::string authorityFile;
  {
    std::lock_guard<std::mutex> lock(AuthorityMutex());
    authorityFile = AuthorityFile();
  }
  // libcurl copies the path, so the local copy may go.
  if (!authorityFile.empty()) {
    curl_easy_setopt(h, CURLOPT_CAINFO, authorityFile.c_str());
  } else if (kAskForSystemCertificateStore) {
    curl_easy_setopt(h, CURLOPT_SSL_OPTIONS, static_cast<long>(CURLSSLOPT_NATIVE_CA));
  }
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, request.followRedirects ? 1L : 0L);
  curl_easy_setopt(h, CURLOPT_MAXREDIRS, 20L);
  if (!request.userAgent.empty() && !UserAgentAsLine(request))
    curl_easy_setopt(h, CURLOPT_USERAGENT, request.userAgent.c_str());
}

void SetProxyAndLogin(CURL* h, const HttpRequest& request) {
  // An empty proxy also keeps the environment's proxy variables out.
  curl_easy_setopt(h, CURLOPT_PROXY, request.proxy.c_str());
  if (!request.proxy.empty() && !request.proxyUser.empty()) {
    curl_easy_setopt(h, CURLOPT_PROXYUSERNAME, request.proxyUser.c_str());
    curl_easy_setopt(h, CURLOPT_PROXYPASSWORD, request.proxyPassword.c_str());
    curl_easy_setopt(h, CURLOPT_PROXYAUTH, CURLAUTH_ANY);
  }
  if (!request.userName.empty()) {
    curl_easy_setopt(h, CURLOPT_USERNAME, request.userName.c_str());
    curl_easy_setopt(h, CURLOPT_PASSWORD, request.password.c_str());
    curl_easy_setopt(h, CURLOPT_HTTPAUTH, CURLAUTH_ANY);
  }
}

bool SendsBody(const HttpRequest& request) { return request.method == "POST" || request.hasBody; }

void SetMethodAndBody(CURL* h, const HttpRequest& request) {
  const std::string& method = request.method;
  if (method == "HEAD") {
    curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
  } else if (SendsBody(request)) {
    curl_easy_setopt(h, CURLOPT_POST, 1L);
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, request.body.data());
    if (method != "POST") curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, method.c_str());
  } else if (method == "GET" || method.empty()) {
    curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
  } else {
    curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, method.c_str());
  }
}

// The request's header lines plus blank ones that keep libcurl's own additions out; the caller
// frees the list once the transfer is over.
curl_slist* HeaderList(const HttpRequest& request) {
  std::vector<std::string> lines;
  lines.reserve(request.headers.size() + 4);
  if (UserAgentAsLine(request)) lines.push_back("User-Agent: " + request.userAgent);
  lines.insert(lines.end(), request.headers.begin(), request.headers.end());
  if (!request.cookie.empty() && !request.useCookieStore) {
    lines.push_back("Cookie: " + request.cookie);
  }
  // libcurl's own additions go unless the request names them.
  if (!HasHeader(lines, "Accept")) lines.push_back("Accept:");
  if (!HasHeader(lines, "Expect")) lines.push_back("Expect:");
  if (SendsBody(request) && !HasHeader(lines, "Content-Type")) {
    lines.push_back("Content-Type:");
  }
  if (!request.proxy.empty() && !HasHeader(lines, "Proxy-Connection")) {
    lines.push_back("Proxy-Connection:");
  }
  curl_slist* headerList = nullptr;
  for (const std::string& line : lines) {
    curl_slist* next = curl_slist_append(headerList, line.c_str());
    if (!next) break;
    headerList = next;
  }
  return headerList;
}

void JoinCookieStore(CURL* h, const HttpRequest& request) {
  if (!request.useCookieStore) return;
  CookieStore& store = Store();
  if (store.share) curl_easy_setopt(h, CURLOPT_SHARE, store.share);
  curl_easy_setopt(h, CURLOPT_COOKIEFILE, "");
  if (!request.cookie.empty()) curl_easy_setopt(h, CURLOPT_COOKIE, request.cookie.c_str());
}

void SetTimeLimits(CURL* h, const HttpRequest& request) {
  if (request.connectTimeoutMs > 0) {
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(request.connectTimeoutMs));
  }
  if (request.totalTimeoutMs > 0) {
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(request.totalTimeoutMs));
  }
  if (request.stallMs > 0) {
    const std::size_t perSecond =
        (std::max<std::size_t>(request.stallBytes, 1) * 1000 + request.stallMs - 1) /
        static_cast<std::size_t>(request.stallMs);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, static_cast<long>(perSecond));
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, static_cast<long>((request.stallMs + 999) / 1000));
  }
}

void SetCallbacks(CURL* h, Transfer& transfer) {
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, OnBody);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &transfer);
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, OnHeader);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, &transfer);
  // A transfer loop asks the abandon function itself between its turns.
  if (transfer_loop::Multi()) return;
  curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, OnProgress);
  curl_easy_setopt(h, CURLOPT_XFERINFODATA, &transfer);
}

// Drives the transfer on multi until it ends, polling the request's abandon function between
// the waits, so a hung server is left within kAbandonPollMs of the word and no thread is needed
// to wait for it.
CURLcode Drive(CURLM* multi, CURL* h, Transfer& transfer) {
  // On a transfer loop the loop drives every work's transfers at once.
  if (multi == transfer_loop::Multi()) {
    static const std::function<bool()> never;
    const std::function<bool()>& abandon =
        transfer.request->abandon ? transfer.request->abandon : never;
    return static_cast<CURLcode>(transfer_loop::Drive(h, abandon, transfer.abandonedByCaller));
  }
  if (curl_multi_add_handle(multi, h) != CURLM_OK) return CURLE_FAILED_INIT;
  CURLcode code = CURLE_OK;
  try {
    for (;;) {
      int running = 0;
      if (curl_multi_perform(multi, &running) != CURLM_OK) {
        code = CURLE_FAILED_INIT;
        break;
      }
      bool done = false;
      int queued = 0;
      while (CURLMsg* message = curl_multi_info_read(multi, &queued)) {
        if (message->msg == CURLMSG_DONE && message->easy_handle == h) {
          code = message->data.result;
          done = true;
        }
      }
      if (done) break;
      const std::function<bool()>& abandon = transfer.request->abandon;
      if (abandon && abandon()) {
        transfer.abandonedByCaller = true;
        code = CURLE_ABORTED_BY_CALLBACK;
        break;
      }
      if (curl_multi_poll(multi, nullptr, 0, kAbandonPollMs, nullptr) != CURLM_OK) {
        code = CURLE_FAILED_INIT;
        break;
      }
    }
  } catch (...) {
    // Only an allocation failure in a callback can get here.
    code = CURLE_WRITE_ERROR;
  }
  curl_multi_remove_handle(multi, h);
  return code;
}

// Runs the transfer and fills in how it ended.
CURLcode RunTransfer(CURLM* multi, CURL* h, Transfer& transfer, const char* errorText) {
  const CURLcode code = Drive(multi, h, transfer);
  HttpResponse& response = *transfer.response;
  long status = 0;
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
  response.status = static_cast<int>(status);
  response.transferOk = code == CURLE_OK;
  response.abandoned = transfer.abandonedByCaller;
  response.failure = FailureOf(code, transfer);
  if (code != CURLE_OK) {
    response.error = errorText[0] ? errorText : curl_easy_strerror(code);
  }
  return code;
}

// Tells the refused-certificate handler which host was refused.
void ReportRefusedCertificate(CURL* h, const HttpRequest& request) {
  const char* at = nullptr;  // after redirects: the address that was refused
  curl_easy_getinfo(h, CURLINFO_EFFECTIVE_URL, &at);
  std::function<void(const std::string&)> tell;
  {
    std::lock_guard<std::mutex> lock(RefusedMutex());
    tell = RefusedHandler();
  }
  if (tell) {
    try {
      tell(UrlHost(at ? at : request.url, true));
    } catch (...) {
      // A handler that throws loses its line; the request has failed either way.
    }
  }
}

}  // namespace

HttpResponse CurlHttpClient::Perform(const HttpRequest& request) {
  InitHttpTransport();
  HttpResponse response;
  const bool credentials = !request.userName.empty() || !request.proxyUser.empty();
  CURLM* multi = nullptr;
  CURL* h = nullptr;
  const bool threads = ThisThreadsHandles().Take(request.useCookieStore, credentials, multi, h);
  if (!threads) {
    multi = curl_multi_init();
    h = multi ? curl_easy_init() : nullptr;
  }
  if (!h) {
    if (multi && !threads) curl_multi_cleanup(multi);
    response.error = "cannot create a transfer";
    return response;
  }
  Transfer transfer{&request, &response, h};
  char errorText[CURL_ERROR_SIZE] = {0};

  SetAddressOptions(h, request, errorText);
  SetProxyAndLogin(h, request);
  SetMethodAndBody(h, request);
  curl_slist* headerList = HeaderList(request);
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, headerList);
  JoinCookieStore(h, request);
  SetTimeLimits(h, request);
  SetCallbacks(h, transfer);

  const CURLcode code = RunTransfer(multi, h, transfer, errorText);
  if (CertificateRefused(code)) {
    response.certificateRefused = true;
    ReportRefusedCertificate(h, request);
  }
  if (threads) {
    ThisThreadsHandles().Give();
  } else {
    curl_easy_cleanup(h);
    curl_multi_cleanup(multi);
  }
  curl_slist_free_all(headerList);
  return response;
}

}  // namespace kestrune
