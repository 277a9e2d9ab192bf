#include "app/deploy_settings.h"

#include <cstdlib>

#include "text/files.h"
#include "text/profile.h"

namespace kestrune {
namespace {

int ReadInt(const std::string& file, const char* key, int fallback) {
  std::string v = ReadProfileValue(file, "deploy", key);
  if (v.empty()) return fallback;
  char* end = nullptr;
  long n = std::strtol(v.c_str(), &end, 10);
  if (end == v.c_str() || *end != '\0' || n < 0 || n > 1000000) return fallback;
  return static_cast<int>(n);
}

std::string ReadText(const std::string& file, const char* key, const std::string& fallback) {
  std::string v = ReadProfileValue(file, "deploy", key);
  return v.empty() ? fallback : v;
}

}  // namespace

std::string DeployFilePath(std::string_view runDirectory) {
  std::string dir(runDirectory);
  if (!dir.empty() && dir.back() != kPathSeparator) dir += kPathSeparator;
  return dir + "kestrune.ini";
}

DeploySettings LoadDeploySettings(std::string_view runDirectory) {
  const std::string file = DeployFilePath(runDirectory);
  DeploySettings d;
  d.vendorBaseUrl = ReadText(file, "vendor_base_url", d.vendorBaseUrl);
  d.gatewayUrl = ReadText(file, "gateway_url", d.gatewayUrl);
  d.itemHost = ReadText(file, "item_host", d.itemHost);
  d.tmallHost = ReadText(file, "tmall_host", d.tmallHost);
  d.rotation = ReadInt(file, "rotation", d.rotation);
  d.fetchTimeoutSeconds = ReadInt(file, "fetch_timeout_seconds", d.fetchTimeoutSeconds);
  d.downloadTimeoutSeconds = ReadInt(file, "download_timeout_seconds", d.downloadTimeoutSeconds);
  d.caFile = ReadText(file, "ca_file", d.caFile);
  return d;
}

}  // namespace kestrune
