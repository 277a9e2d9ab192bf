#include "openplatform/credential_pool.h"

#include <algorithm>

#include "doc/xml_document.h"
#include "http/simple_get.h"

namespace kestrune {

std::string UnrotateSecret(std::string_view stored, int rotation) {
  const std::size_t k = static_cast<std::size_t>(std::clamp(rotation, 0, 32));
  const std::size_t tail = 32 - k;
  // The last (32 - k) characters, then the first k (each the whole text when it is shorter).
  std::string_view last = stored.size() > tail ? stored.substr(stored.size() - tail) : stored;
  std::string_view first = stored.substr(0, std::min(k, stored.size()));
  return std::string(last) + std::string(first);
}

CredentialPool ParseCredentialList(std::string_view body, int rotation) {
  CredentialPool pool;
  XmlDocument doc;
  if (body.empty() || !doc.LoadText(body)) return pool;
  const int n = doc.ChildCount("@1");
  for (int i = 1; i <= n; ++i) {
    const std::string path = "@1/@" + std::to_string(i);
    std::string key, stored;
    doc.GetAttribute(path, "appkey", key);
    doc.GetAttribute(path, "appsecret", stored);
    // An entry with neither can sign nothing; a list of only such entries is an empty pool.
    if (key.empty() && stored.empty()) continue;
    pool.push_back({key, UnrotateSecret(stored, rotation)});
  }
  return pool;
}

CredentialPool LoadCredentialPool(std::string_view vendorBaseUrl, int rotation, int timeoutSeconds,
                                  const std::function<bool()>& stopRequested) {
  // No redirect: the list travels only between the vendor and us.
  return ParseCredentialList(
      SimpleGet(std::string(vendorBaseUrl) + "/logo.xml", {.overallTimeoutSeconds = timeoutSeconds,
                                                           .stop = stopRequested,
                                                           .followRedirects = false}),
      rotation);
}

PairSelector::PairSelector(CredentialPool pool) : pool_(std::move(pool)) {}

const CredentialPair& PairSelector::At(int position) const {
  static const CredentialPair kNone;
  if (position < 1 || position > PoolSize()) return kNone;
  return pool_[static_cast<std::size_t>(position - 1)];
}

const CredentialPair& PairSelector::ForNewItem() {
  retries_ = 0;
  if (position_ == PoolSize()) position_ = 0;
  ++position_;
  lastUsed_ = position_;
  return At(lastUsed_);
}

const CredentialPair& PairSelector::ForRetry() {
  if (position_ == PoolSize()) position_ = 0;
  ++position_;
  ++retries_;
  lastUsed_ = position_;
  // After the last permitted retry the next item starts again with the first pair.
  if (retries_ >= PoolSize()) position_ = 0;
  return At(lastUsed_);
}

bool PairSelector::MayRetry() const { return retries_ < PoolSize(); }

}  // namespace kestrune
