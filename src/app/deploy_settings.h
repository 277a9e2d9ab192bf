// The build's fixed settings, read from "kestrune.ini" (section [deploy]) in the run directory.
#pragma once

#include <string>
#include <string_view>

#include "http/deploy_defaults.h"

namespace kestrune {

struct DeploySettings {
  std::string vendorBaseUrl;  // ends with "/vnqx_api/"; "" when not configured
  std::string gatewayUrl = kDefaultGatewayUrl;
  std::string itemHost = kDefaultItemHost;
  std::string tmallHost = kDefaultTmallHost;
  int rotation = kDefaultRotation;
  int fetchTimeoutSeconds = kDefaultFetchTimeoutSeconds;
  int downloadTimeoutSeconds = kDefaultDownloadTimeoutSeconds;
  // PEM file of the certificate authorities trusted for https; "" = the system's certificates.
  // Loading makes a relative name one in the run directory and checks that it can be read and
  // holds at least one certificate in PEM form.
  std::string caFile;
};

// Every key missing from the file keeps its default. A key that is there but empty or invalid
// keeps its default too, and adds one line to error (GBK, lines joined by "\n") naming the key,
// the file and what it must hold; a file that is there but cannot be read is an error as well.
// Front ends pass error and refuse to start when it is not empty: a silent default would send
// requests somewhere the deployment never meant.
DeploySettings LoadDeploySettings(std::string_view runDirectory, std::string* error = nullptr);

// Why a settings file (kestrune.ini, options.ini) cannot be read at start, as a GBK line that
// names it ("PATH 不是普通文件", ...); "" when it is a regular file or missing.
std::string ProfileFileRefusal(std::string_view file);

// The path of the deployment file in runDirectory.
std::string DeployFilePath(std::string_view runDirectory);

}  // namespace kestrune
