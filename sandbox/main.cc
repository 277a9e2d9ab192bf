// kestrune-sandbox: runs the practice marketplace until interrupted.
//   kestrune-sandbox [--port P] [--items N] [--seed S] [--rotation K] [--home DIR]
// With --home, DIR/kestrune.ini is written to point the program at this server.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/console.h"
#include "sandbox/marketplace.h"
#include "sandbox/shops.h"

namespace {

bool ReadNumber(const char* text, long low, long high, long& out) {
  char* end = nullptr;
  long n = std::strtol(text, &end, 10);
  if (end == text || *end != '\0' || n < low || n > high) return false;
  out = n;
  return true;
}

int Usage() {
  std::fprintf(stderr,
               "usage: kestrune-sandbox [--port P] [--items N] [--seed S] [--rotation K] "
               "[--home DIR]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  kestrune::sandbox::MarketplaceOptions options;
  options.https = true;
  long port = 0;
  std::string home;
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
    long n = 0;
    if (std::strcmp(arg, "--port") == 0 && value && ReadNumber(value, 0, 65535, n)) {
      port = n;
    } else if (std::strcmp(arg, "--items") == 0 && value && ReadNumber(value, 0, 100000, n)) {
      options.itemCount = static_cast<int>(n);
    } else if (std::strcmp(arg, "--seed") == 0 && value && ReadNumber(value, 0, 2147483647, n)) {
      options.seed = static_cast<std::uint32_t>(n);
    } else if (std::strcmp(arg, "--rotation") == 0 && value && ReadNumber(value, 0, 32, n)) {
      options.rotation = static_cast<int>(n);
    } else if (std::strcmp(arg, "--home") == 0 && value) {
      home = value;
    } else {
      return Usage();
    }
    ++i;
  }

  // Block the stop signals before any server thread starts, then wait for one here.
  kestrune::BlockStopRequests();

  kestrune::sandbox::Marketplace market(options);
  if (!market.Start(static_cast<int>(port))) {
    std::fprintf(stderr, "kestrune-sandbox: cannot listen on 127.0.0.1:%ld\n", port);
    return 1;
  }
  if (!home.empty() && !market.WriteDeployFile(home)) {
    std::fprintf(stderr, "kestrune-sandbox: cannot write %s/kestrune.ini\n", home.c_str());
    return 1;
  }
  std::printf("practice marketplace on %s (%d items, seed %u)\n", market.BaseUrl().c_str(),
              options.itemCount, options.seed);
  std::printf(
      "  vendor list  %s/logo.xml\n  gateway      %s\n  item host    %s\n"
      "  tmall host   %s\n  shop host    %s\n",
      market.VendorBaseUrl().c_str(), market.GatewayUrl().c_str(), market.ItemHost().c_str(),
      market.TmallHost().c_str(), market.ShopHost().c_str());
  std::printf("  https        %s (shop %s)\n", market.SecureBaseUrl().c_str(),
              kestrune::sandbox::SecureShopHomeAddress(market, 1).c_str());
  if (!home.empty()) std::printf("  wrote        %s/kestrune.ini\n", home.c_str());
  std::fflush(stdout);

  kestrune::WaitForStopRequest();
  market.Stop();
  return 0;
}
