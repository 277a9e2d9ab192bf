#include "sandbox/marketplace.h"

#include <httplib.h>
#include <openssl/pem.h>

#include <algorithm>
#include <cctype>
#include <chrono>

#include "platform/sockets.h"
#include "sandbox/certificate.h"
#include "sandbox/routes.h"
#include "sandbox/shops.h"
#include "text/files.h"
#include "text/profile.h"

#if defined(__SANITIZE_THREAD__)
// The system's cpp-httplib is a prebuilt, uninstrumented library: the thread checker cannot see
// the ordering its inlined one-time initialisations give, and reports races between its own
// pool threads inside it. Races that involve our code are still reported.
extern "C" const char* __tsan_default_suppressions() { return "race:libcpp-httplib.so\n"; }
#endif

namespace kestrune::sandbox {
namespace {

bool SameName(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

}  // namespace

std::string RecordedRequest::Header(const std::string& name) const {
  for (const auto& [key, value] : headers) {
    if (SameName(key, name)) return value;
  }
  return "";
}

bool RecordedRequest::HasHeader(const std::string& name) const {
  return std::any_of(headers.begin(), headers.end(),
                     [&](const auto& h) { return SameName(h.first, name); });
}

CredentialPool GeneratedCredentials(std::uint32_t seed, int n) {
  CredentialPool pool;
  static const char kHex[] = "0123456789abcdef";
  std::uint64_t state = 0xC0FFEE00ULL + seed;
  for (int i = 1; i <= n; ++i) {
    std::string secret;
    for (int c = 0; c < 32; ++c) {
      state = state * 6364136223846793005ULL + 1442695040888963407ULL;
      secret += kHex[(state >> 60) & 0xF];
    }
    pool.push_back({std::to_string(21000000 + static_cast<int>(seed % 1000) * 100 + i), secret});
  }
  return pool;
}

std::string RotateSecret(const std::string& secret, int rotation) {
  const std::size_t k = static_cast<std::size_t>(std::clamp(rotation, 0, 32));
  if (k == 0 || secret.size() < k) return secret;
  return secret.substr(secret.size() - k) + secret.substr(0, secret.size() - k);
}

Marketplace::Marketplace(MarketplaceOptions options) : options_(std::move(options)) {
  if (options_.credentials.empty()) options_.credentials = GeneratedCredentials(options_.seed);
  if (options_.vendorPath.empty() || options_.vendorPath.back() != '/') options_.vendorPath += '/';
  CatalogueOptions c;
  c.seed = options_.seed;
  c.itemCount = options_.itemCount;
  c.shopCount = options_.shopCount;
  c.extraItems = options_.extraItems;
  c.mixedSchemes = options_.https;
  catalogue_ = std::make_unique<Catalogue>(c);
}

Marketplace::~Marketplace() { Stop(); }

namespace {

// The paths the picture routes answer.
bool IsPicturePath(const std::string& path) {
  for (const char* root : {"/bao/", "/imgextra/", "/elsewhere/", "/pic/"})
    if (path.rfind(root, 0) == 0) return true;
  return false;
}

}  // namespace

void Marketplace::SetUpServer(httplib::Server& server, bool secure) {
  settingUp_ = &server;
  // A kept connection holds its server thread: five workers with four picture connections each
  // and their gateway connections, with room for hung requests still being held.
  server.new_task_queue = [] { return new httplib::ThreadPool(64); };
  server.set_keep_alive_timeout(1);
  server.set_keep_alive_max_count(100);
  // Address reuse only: a port another server listens on must make Start fail. No Nagle delay:
  // an answer goes out in two writes, and on a kept connection the second one would otherwise
  // wait for the client's delayed acknowledgement. Accepted sockets inherit the option.
  server.set_socket_options([](socket_t sock) { SetServerSocketOptions(sock); });
  server.set_pre_routing_handler(
      [this, secure](const httplib::Request& req, httplib::Response& res) {
        RecordedRequest r;
        r.secure = secure;
        r.method = req.method;
        r.target = req.target;
        r.path = req.path;
        for (const auto& [name, value] : req.headers) r.headers.emplace_back(name, value);
        r.body = req.body;
        std::unique_lock<std::mutex> lock(mutex_);
        if (IsPicturePath(req.path))
          mostPicturesAtOnce_ = std::max(mostPicturesAtOnce_, ++picturesUnderWay_);
        const std::size_t position = requests_.size();
        requests_.push_back(std::move(r));
        const int delay = delayMs_;
        if (delay > 0) {
          released_.wait_for(lock, std::chrono::milliseconds(delay),
                             [this] { return stopping_.load(); });
        }
        released_.wait(lock, [&] { return (!hang_ && position < answerLimit_) || stopping_; });
        (void)res;
        return httplib::Server::HandlerResponse::Unhandled;
      });
  server.set_post_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
    {
      // The answer's reads of the catalogue come before a later change of it (ChangeItem and the
      // like take the same lock), also for a thread sanitizer.
      std::lock_guard<std::mutex> lock(mutex_);
      if (IsPicturePath(req.path)) --picturesUnderWay_;
    }
    const bool drop = drop_, cut = cut_;
    if (!drop && !cut) return;
    auto body = std::make_shared<std::string>(std::move(res.body));
    res.body.clear();
    std::string type = res.get_header_value("Content-Type");
    if (type.empty()) type = "text/plain";
    const std::size_t send = drop ? 0 : body->size() / 2;
    res.set_content_provider(
        body->size(), type, [body, send](std::size_t offset, std::size_t, httplib::DataSink& sink) {
          if (offset < send) sink.write(body->data() + offset, send - offset);
          return false;  // closes the connection mid-body
        });
  });
  RegisterVendorRoutes(*this);
  RegisterGatewayRoutes(*this);
  RegisterPictureRoutes(*this);
  RegisterPageRoutes(*this);
  settingUp_ = nullptr;
}

namespace {

// The TLS server for a certificate in PEM form; nullptr when OpenSSL cannot read it.
std::unique_ptr<httplib::Server> MakeSecureServer(const SelfSignedCertificate& made) {
  BIO* certBio =
      BIO_new_mem_buf(made.certificatePem.data(), static_cast<int>(made.certificatePem.size()));
  BIO* keyBio = BIO_new_mem_buf(made.keyPem.data(), static_cast<int>(made.keyPem.size()));
  X509* cert = certBio ? PEM_read_bio_X509(certBio, nullptr, nullptr, nullptr) : nullptr;
  EVP_PKEY* key = keyBio ? PEM_read_bio_PrivateKey(keyBio, nullptr, nullptr, nullptr) : nullptr;
  std::unique_ptr<httplib::Server> server;
  // The server's context takes its own references to both.
  if (cert && key) server = std::make_unique<httplib::SSLServer>(cert, key);
  X509_free(cert);
  EVP_PKEY_free(key);
  BIO_free(certBio);
  BIO_free(keyBio);
  if (server && !server->is_valid()) server.reset();
  return server;
}

}  // namespace

bool Marketplace::Start(int port) {
  if (server_) return false;
  stopping_ = false;
  server_ = std::make_unique<httplib::Server>();
  SetUpServer(*server_, false);

  if (port == 0) {
    port_ = server_->bind_to_any_port("127.0.0.1");
  } else {
    port_ = server_->bind_to_port("127.0.0.1", port) ? port : -1;
  }
  if (port_ > 0 && options_.https) {
    // Every host text the marketplace answers under, so each verifies on the https port too.
    std::vector<std::string> names = {"localhost", "shop.localhost"};
    for (int shop = 1; shop <= ShopCount(*catalogue_); ++shop)
      names.push_back("shop" + std::to_string(shop) + ".localhost");
    SelfSignedCertificate made;
    if (MakeSelfSignedCertificate(names, made)) secureServer_ = MakeSecureServer(made);
    if (secureServer_) {
      SetUpServer(*secureServer_, true);
      securePort_ = secureServer_->bind_to_any_port("127.0.0.1");
      certificatePem_ = made.certificatePem;
    }
    if (securePort_ <= 0) port_ = -1;
  }
  if (port_ <= 0) {
    server_.reset();
    secureServer_.reset();
    port_ = securePort_ = 0;
    certificatePem_.clear();
    return false;
  }
  thread_ = std::thread([this] { server_->listen_after_bind(); });
  if (secureServer_) secureThread_ = std::thread([this] { secureServer_->listen_after_bind(); });
  // The sockets already listen; wait until the loops run so Running() holds from here on.
  for (int i = 0;
       i < 500 && !(server_->is_running() && (!secureServer_ || secureServer_->is_running()));
       ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

void Marketplace::Stop() {
  if (!server_) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  released_.notify_all();
  server_->stop();
  if (secureServer_) secureServer_->stop();
  if (thread_.joinable()) thread_.join();
  if (secureThread_.joinable()) secureThread_.join();
  server_.reset();
  secureServer_.reset();
}

// Not running from the moment Stop begins: the server library reports itself running until its
// pool threads are joined, and a hung picture answer waits for this to turn false.
bool Marketplace::Running() const { return server_ && server_->is_running() && !stopping_; }

std::string Marketplace::BaseUrl() const { return "http://" + ItemHost(); }
std::string Marketplace::ItemHost() const { return "127.0.0.1:" + std::to_string(port_); }
std::string Marketplace::TmallHost() const { return "localhost:" + std::to_string(port_); }
std::string Marketplace::ShopHost() const { return "shop.localhost:" + std::to_string(port_); }
std::string Marketplace::VendorBaseUrl() const { return BaseUrl() + options_.vendorPath; }
std::string Marketplace::GatewayUrl() const { return BaseUrl() + "/router/rest"; }
std::string Marketplace::SecureBaseUrl() const {
  return securePort_ > 0 ? "https://" + SecureItemHost() : "";
}
std::string Marketplace::SecureItemHost() const {
  return securePort_ > 0 ? "127.0.0.1:" + std::to_string(securePort_) : "";
}

bool Marketplace::WriteDeployFile(const std::string& dir, int fetchTimeoutSeconds,
                                  int downloadTimeoutSeconds) const {
  std::string file = dir;
  if (!file.empty() && file.back() != kPathSeparator) file += kPathSeparator;
  file += "kestrune.ini";
  // One rewrite: a program starting meanwhile sees the old file or the whole new one.
  std::vector<std::pair<std::string, std::string>> values = {
      {"vendor_base_url", VendorBaseUrl()},
      {"gateway_url", GatewayUrl()},
      {"item_host", ItemHost()},
      {"tmall_host", TmallHost()},
      {"rotation", std::to_string(options_.rotation)},
      {"fetch_timeout_seconds", std::to_string(fetchTimeoutSeconds)},
      {"download_timeout_seconds", std::to_string(downloadTimeoutSeconds)},
  };
  if (!certificatePem_.empty()) {
    std::string authority = dir;
    if (!authority.empty() && authority.back() != kPathSeparator) authority += kPathSeparator;
    authority += "sandbox-ca.pem";
    if (!WriteFileBytes(authority, certificatePem_)) return false;
    values.emplace_back("ca_file", authority);
  }
  return WriteProfileValues(file, "deploy", values);
}

void Marketplace::SetErrorKeys(std::set<std::string> appKeys) {
  std::lock_guard<std::mutex> lock(mutex_);
  errorKeys_ = std::move(appKeys);
}

bool Marketplace::IsErrorKey(const std::string& appKey) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return errorKeys_.count(appKey) > 0;
}

void Marketplace::SetWithheldItems(std::set<std::string> numIids) {
  std::lock_guard<std::mutex> lock(mutex_);
  withheld_ = std::move(numIids);
}

bool Marketplace::IsWithheld(const std::string& numIid) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return withheld_.count(numIid) > 0;
}

void Marketplace::SetFailingResultPages(std::set<int> pages) {
  std::lock_guard<std::mutex> lock(mutex_);
  failingPages_ = std::move(pages);
}

bool Marketplace::IsFailingResultPage(int page) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return failingPages_.count(page) > 0;
}

void Marketplace::SetDelayMs(int ms) { delayMs_ = ms; }

void Marketplace::SetHang(bool hang) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    hang_ = hang;
  }
  released_.notify_all();
}

void Marketplace::SetAnswerLimit(std::size_t requests) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    answerLimit_ = requests;
  }
  released_.notify_all();
}

void Marketplace::SetDropConnection(bool drop) { drop_ = drop; }
void Marketplace::SetCutBody(bool cut) { cut_ = cut; }

bool Marketplace::ChangeItem(const std::string& numIid,
                             const std::function<void(CatalogueItem&)>& change) {
  std::lock_guard<std::mutex> lock(mutex_);
  CatalogueItem* item = catalogue_->FindToChange(numIid);
  if (!item) return false;
  change(*item);
  item->numIid = numIid;  // the id is what the item is found by
  return true;
}

void Marketplace::AddItem(CatalogueItem item) {
  std::lock_guard<std::mutex> lock(mutex_);
  catalogue_->Add(std::move(item));
}

bool Marketplace::TakeOffItem(const std::string& numIid) {
  std::lock_guard<std::mutex> lock(mutex_);
  return catalogue_->Remove(numIid);
}

std::vector<RecordedRequest> Marketplace::Requests() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return requests_;
}

void Marketplace::ClearRequests() {
  std::lock_guard<std::mutex> lock(mutex_);
  requests_.clear();
  mostPicturesAtOnce_ = picturesUnderWay_;
}

int Marketplace::MostPicturesAtOnce() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return mostPicturesAtOnce_;
}

std::size_t Marketplace::RequestCount() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return requests_.size();
}

httplib::Server& Marketplace::Server() { return settingUp_ ? *settingUp_ : *server_; }

}  // namespace kestrune::sandbox
