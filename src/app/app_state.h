// The one application state record: it only gathers the records that each subsystem owns, in
// the documented order. Functions receive the parts they use, never the whole record.
#pragma once

#include <memory>
#include <string>

#include "app/collection_session.h"
#include "discovery/discovery_state.h"
#include "engine/save_location.h"
#include "openplatform/credentials.h"

namespace kestrune {

struct AppState {
  std::string vendorBaseUrl;
  CredentialPool credentialPool;
  SaveLocation saveLocation;   // saveDirectory, csvBaseName
  std::string collectionMode;  // "单品", "列表", "店铺" (GBK) or "" until chosen
  // The current collection, null before the first; its five workers are detached threads that
  // hold its run (never joined on the window's thread). Each start replaces it.
  std::shared_ptr<CollectionSession> collection;
  std::shared_ptr<DiscoveryState> discovery = std::make_shared<DiscoveryState>();
  int skinHue = 0;
  int skinSaturation = 0;
  int skinBrightness = 0;
};

}  // namespace kestrune
