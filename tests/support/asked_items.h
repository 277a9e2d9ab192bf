// Which items the practice marketplace was asked for, read from its request log.
#pragma once

#include <set>
#include <string>

#include "sandbox/marketplace.h"

namespace kestrune {

// The num_iid a gateway request asked for; "" for any other request, or one without it.
inline std::string GatewayItemId(const sandbox::RecordedRequest& r) {
  if (r.path != "/router/rest") return "";
  const std::size_t at = r.target.find("num_iid=");
  if (at == std::string::npos) return "";
  const std::size_t end = r.target.find('&', at);
  return r.target.substr(at + 8, end == std::string::npos ? std::string::npos : end - at - 8);
}

// The item ids the gateway was asked for since the last ClearRequests, once per request.
inline std::multiset<std::string> AskedItemIds(const sandbox::Marketplace& market) {
  std::multiset<std::string> asked;
  for (const auto& r : market.Requests())
    if (const std::string id = GatewayItemId(r); !id.empty()) asked.insert(id);
  return asked;
}

// The same, each id once.
inline std::set<std::string> AskedItemIdSet(const sandbox::Marketplace& market) {
  const std::multiset<std::string> asked = AskedItemIds(market);
  return {asked.begin(), asked.end()};
}

}  // namespace kestrune
