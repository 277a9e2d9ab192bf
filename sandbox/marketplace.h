// The practice marketplace: a loopback server that speaks the outside protocols the program uses
// (vendor credential list, open-platform gateway, item and shop pages, pictures), generated from
// a seed, with switches that make it misbehave so every fault can be tested over real sockets.
//
// Hosts. The program compares hosts as exact texts, so the marketplace answers under three
// different host texts that all reach the same socket:
//   ItemHost()  "127.0.0.1:PORT"       item pages, the gateway, the vendor list, pictures
//   TmallHost() "localhost:PORT"       Tmall item pages
//   ShopHost()  "shop.localhost:PORT"  shop home and search pages
// Any host that is not one of the two item hosts is a shop, and every "<name>.localhost" reaches
// the loopback too (libcurl resolves them itself), so more shops can be told apart as
// "shop2.localhost:PORT" and so on. Handlers that care which host was asked read the request's
// Host header, which carries the host text unchanged.
//
// Routes are registered by separate files, each with one function (see sandbox/routes.h):
// vendor.cc (the credential list), gateway.cc (/router/rest), pictures.cc, pages.cc.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "openplatform/credentials.h"
#include "sandbox/catalogue.h"

namespace httplib {
class Server;
}

namespace kestrune::sandbox {

struct MarketplaceOptions {
  std::uint32_t seed = 1;
  int itemCount = 100;
  int shopCount = 3;
  // Rotation count the vendor list stores its secrets with (the client's `rotation`).
  int rotation = 7;
  // The pairs the vendor list serves and the gateway knows; empty = three generated pairs.
  CredentialPool credentials;
  // Path of the vendor interface directory; the vendor base address is BaseUrl() + this.
  std::string vendorPath = "/vnqx_api/";
  // Allowed distance of a request's timestamp from the gateway's clock.
  int timestampToleranceSeconds = 600;
  // Items appended to the generated catalogue as they are (see CatalogueOptions::extraItems).
  std::vector<CatalogueItem> extraItems;
  // Also serve every route over https on a second port, with a self-signed certificate made at
  // start; the catalogue then mixes http, https and scheme-less pictures.
  bool https = false;
};

struct RecordedRequest {
  std::string method;
  std::string target;  // path with query, as it arrived (not decoded)
  std::string path;    // decoded path
  // Header lines as parsed; cpp-httplib keeps them sorted by name, not in arrival order.
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  bool secure = false;                                // arrived on the https port
  std::string Header(const std::string& name) const;  // first value, name ignoring case; ""
  bool HasHeader(const std::string& name) const;
};

class Marketplace {
 public:
  explicit Marketplace(MarketplaceOptions options = {});
  ~Marketplace();  // stops
  Marketplace(const Marketplace&) = delete;
  Marketplace& operator=(const Marketplace&) = delete;

  // Listens on 127.0.0.1:port (0 = a free port) and serves from a background thread; with
  // https, also on a second free port. False when a port cannot be bound, the certificate cannot
  // be made or it already runs.
  bool Start(int port = 0);
  // Releases hung requests, stops serving and joins the thread. Safe to call twice.
  void Stop();
  bool Running() const;

  int Port() const { return port_; }
  std::string BaseUrl() const;        // "http://127.0.0.1:PORT"
  std::string ItemHost() const;       // "127.0.0.1:PORT"
  std::string TmallHost() const;      // "localhost:PORT"
  std::string ShopHost() const;       // "shop.localhost:PORT"
  std::string VendorBaseUrl() const;  // BaseUrl() + vendorPath, ends with "/"
  std::string GatewayUrl() const;     // BaseUrl() + "/router/rest"

  // The https port (0 without https) and the same hosts on it; "" without https.
  int SecurePort() const { return securePort_; }
  std::string SecureBaseUrl() const;   // "https://127.0.0.1:SPORT"
  std::string SecureItemHost() const;  // "127.0.0.1:SPORT"
  // The self-signed certificate of the https port (PEM); "" without https.
  const std::string& CertificatePem() const { return certificatePem_; }

  // Writes dir/kestrune.ini, section [deploy]: vendor_base_url, gateway_url, item_host,
  // tmall_host, rotation, fetch_timeout_seconds, download_timeout_seconds; with https also
  // dir/sandbox-ca.pem (the certificate) and ca_file pointing at it. False on failure.
  bool WriteDeployFile(const std::string& dir, int fetchTimeoutSeconds = 90,
                       int downloadTimeoutSeconds = 60) const;

  const MarketplaceOptions& Options() const { return options_; }
  const Catalogue& Items() const { return *catalogue_; }
  const CredentialPool& Credentials() const { return options_.credentials; }

  // Fault switches; each may be changed while the server runs.
  void SetErrorKeys(std::set<std::string> appKeys);  // the gateway answers these with code 7
  void SetDelayMs(int ms);                           // wait before every answer
  void SetHang(bool hang);  // hold every request until switched off or stopped
  // Answer only the first `requests` requests recorded since the last ClearRequests and hold
  // every later one until the limit is raised or the server stops (kNoAnswerLimit: none), so a
  // client under test cannot get past a chosen request however fast it runs.
  static constexpr std::size_t kNoAnswerLimit = static_cast<std::size_t>(-1);
  void SetAnswerLimit(std::size_t requests);
  void SetDropConnection(bool drop);  // send the headers, then close without a body
  void SetCutBody(bool cut);          // send half the body, then close
  // Result pages asked by these page numbers (pageNum=) answer 503; the first page of a shop,
  // asked without a number, is never refused.
  void SetFailingResultPages(std::set<int> pages);
  bool IsErrorKey(const std::string& appKey) const;
  // Items of the catalogue the gateway answers as not found (taken off sale for a while).
  void SetWithheldItems(std::set<std::string> numIids);
  bool IsWithheld(const std::string& numIid) const;
  bool IsFailingResultPage(int page) const;

  // The source shop changes between two runs (call them while no request is under way): an
  // item's price, stock, title, description or pictures changed (change is given the item; the
  // pictures' files are served from their new paths as every picture is), an item added to its
  // shop (listed on the shop's pages and answered by the gateway from then on), or one taken
  // off (neither listed nor answered any more). False when no item has the id.
  bool ChangeItem(const std::string& numIid, const std::function<void(CatalogueItem&)>& change);
  void AddItem(CatalogueItem item);
  bool TakeOffItem(const std::string& numIid);

  // Every request received, in order of arrival.
  std::vector<RecordedRequest> Requests() const;
  void ClearRequests();
  std::size_t RequestCount() const;
  // The most picture requests that were being answered at the same time since the last
  // ClearRequests (a request counts from its arrival, its delay included, to its answer).
  int MostPicturesAtOnce() const;

  // For the route files, while Start() registers the routes: the server they go on. The fault
  // switches and the request record already wrap every route.
  httplib::Server& Server();

 private:
  MarketplaceOptions options_;
  std::unique_ptr<Catalogue> catalogue_;
  // Sets the fault switches, the request record and the routes on one server.
  void SetUpServer(httplib::Server& server, bool secure);

  std::unique_ptr<httplib::Server> server_;
  std::thread thread_;
  int port_ = 0;
  std::unique_ptr<httplib::Server> secureServer_;
  std::thread secureThread_;
  int securePort_ = 0;
  std::string certificatePem_;
  httplib::Server* settingUp_ = nullptr;  // the server the route files register on

  mutable std::mutex mutex_;
  std::condition_variable released_;
  std::set<std::string> errorKeys_;
  std::set<std::string> withheld_;
  std::set<int> failingPages_;
  std::atomic<int> delayMs_{0};
  std::atomic<bool> hang_{false};
  std::size_t answerLimit_ = kNoAnswerLimit;  // under mutex_
  std::atomic<bool> drop_{false};
  std::atomic<bool> cut_{false};
  std::atomic<bool> stopping_{false};
  std::vector<RecordedRequest> requests_;
  int picturesUnderWay_ = 0, mostPicturesAtOnce_ = 0;
};

// The generated credential pairs of a marketplace with no pairs given: n keys "2100000"+i with
// 32-character secrets derived from the seed.
CredentialPool GeneratedCredentials(std::uint32_t seed, int n = 3);
// The stored form of a secret: its last rotation characters moved to its front.
std::string RotateSecret(const std::string& secret, int rotation);

}  // namespace kestrune::sandbox
