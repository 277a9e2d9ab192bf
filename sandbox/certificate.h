// A self-signed certificate for loopback servers: made in memory with OpenSSL, for the practice
// marketplace's https port and for tests that need a TLS server of their own.
#pragma once

#include <string>
#include <vector>

namespace kestrune::sandbox {

struct SelfSignedCertificate {
  std::string certificatePem;  // also the authority a client trusts: it signs itself
  std::string keyPem;
};

// A certificate valid from an hour ago for a day, for the IP address 127.0.0.1 and each of
// dnsNames ("localhost", "shop1.localhost", ...). False when OpenSSL fails.
bool MakeSelfSignedCertificate(const std::vector<std::string>& dnsNames,
                               SelfSignedCertificate& out);

// MakeSelfSignedCertificate for 127.0.0.1 alone, written as two PEM files.
bool WriteSelfSignedCertificate(const std::string& certPath, const std::string& keyPath);

}  // namespace kestrune::sandbox
