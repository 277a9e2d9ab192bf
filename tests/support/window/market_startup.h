// Start-up options that point the window at a running practice marketplace.
#pragma once

#include <string>

#include "sandbox/marketplace.h"
#include "shell/startup.h"

namespace kestrune {

inline StartUpOptions MarketplaceStartUp(const sandbox::Marketplace& market,
                                         const std::string& runDirectory) {
  StartUpOptions options;
  options.runDirectory = runDirectory;
  options.deploy.vendorBaseUrl = market.VendorBaseUrl();
  options.deploy.gatewayUrl = market.GatewayUrl();
  options.deploy.itemHost = market.ItemHost();
  options.deploy.tmallHost = market.TmallHost();
  options.deploy.rotation = market.Options().rotation;
  options.splashWaitMs = 0;
  options.pinToFirstProcessor = false;
  return options;
}

}  // namespace kestrune
