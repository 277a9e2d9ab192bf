// Open-platform credentials: one application key with its secret.
#pragma once

#include <string>
#include <vector>

namespace kestrune {

struct CredentialPair {
  std::string appKey;
  std::string appSecret;

  bool operator==(const CredentialPair&) const = default;
};

// In the order the vendor file lists them; written once at start-up, then only read.
using CredentialPool = std::vector<CredentialPair>;

}  // namespace kestrune
