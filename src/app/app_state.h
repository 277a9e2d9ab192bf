// The one application state record: it only gathers the records that each subsystem owns, in
// the documented order. Functions receive the parts they use, never the whole record.
#pragma once

#include <memory>
#include <string>

#include "discovery/discovery_state.h"
#include "engine/collection_run.h"
#include "engine/save_location.h"
#include "openplatform/credentials.h"

namespace kestrune {

struct AppState {
  std::string vendorBaseUrl;
  CredentialPool credentialPool;
  SaveLocation saveLocation;             // saveDirectory, csvBaseName
  std::string collectionMode;            // "单品", "列表", "店铺" (GBK) or "" until chosen
  PackageSettingsCopies settingsCopies;  // pictureFailureMode, packageFormat
  // The current run; its five workers are detached threads that hold it (never joined on the
  // window's thread). StartRun replaces it with a fresh record.
  std::shared_ptr<CollectionRun> collectionRun = std::make_shared<CollectionRun>();
  std::shared_ptr<DiscoveryState> discovery = std::make_shared<DiscoveryState>();
  int skinHue = 0;
  int skinSaturation = 0;
  int skinBrightness = 0;
};

}  // namespace kestrune
