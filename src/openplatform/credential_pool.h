// The credential pool: loading the vendor's list of key/secret pairs, and the rule by which each
// worker takes its pair for a new item and for a retry after an error response.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "http/deploy_defaults.h"
#include "openplatform/credentials.h"

namespace kestrune {

// The secret behind a stored text: its last (32 - rotation) characters followed by its first
// rotation characters (rotation is held to 0..32). Applied whatever the stored length.
std::string UnrotateSecret(std::string_view stored, int rotation);

// The pairs of a credential list document, by position under its document element; "" or a body
// that does not parse gives an empty pool. An entry with neither key nor secret is dropped;
// others are not validated.
CredentialPool ParseCredentialList(std::string_view body, int rotation);

// Downloads vendorBaseUrl + "/logo.xml" with SimpleGet (the "//" before the file name is kept)
// and parses it. Blocks for at most timeoutSeconds (the deployment's fetch_timeout_seconds) in
// all, or until stopRequested returns true; follows no redirect. Empty on any failure.
CredentialPool LoadCredentialPool(std::string_view vendorBaseUrl, int rotation, int timeoutSeconds,
                                  const std::function<bool()>& stopRequested = {});

// One worker's pair selection. Positions are 1-based; 0 before the first use.
//   const CredentialPair& pair = selector.ForNewItem();
//   ... fetch; while (error response && selector.MayRetry()) { pair = selector.ForRetry(); ... }
class PairSelector {
 public:
  explicit PairSelector(CredentialPool pool);

  // Resets the retry count and moves to the next pair (after the last comes the first).
  const CredentialPair& ForNewItem();
  // Moves to the next pair and counts a retry. Once the retries reach the pool size the position
  // goes back to 0, so the next item starts again with pair 1.
  const CredentialPair& ForRetry();
  // True while another retry is allowed for the current item (retries < pool size).
  bool MayRetry() const;

  int Position() const { return position_; }
  int Retries() const { return retries_; }
  int PoolSize() const { return static_cast<int>(pool_.size()); }

 private:
  const CredentialPair& At(int position) const;

  CredentialPool pool_;
  int position_ = 0;
  int retries_ = 0;
  int lastUsed_ = 0;
};

}  // namespace kestrune
