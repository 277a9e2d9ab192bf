// The vendor credential list: the pairs the gateway knows, secrets stored rotated.
#include <httplib.h>

#include "sandbox/marketplace.h"
#include "sandbox/routes.h"

namespace kestrune::sandbox {

std::string CredentialListXml(const CredentialPool& pool, int rotation) {
  std::string x = "<?xml version=\"1.0\" encoding=\"gb2312\"?><keys>";
  for (const CredentialPair& p : pool) {
    x += "<key appkey=\"" + p.appKey + "\" appsecret=\"" + RotateSecret(p.appSecret, rotation) +
         "\"/>";
  }
  x += "</keys>";
  return x;
}

void RegisterVendorRoutes(Marketplace& market) {
  const std::string body = CredentialListXml(market.Credentials(), market.Options().rotation);
  auto serve = [body](const httplib::Request&, httplib::Response& res) {
    res.set_content(body, "text/xml");
  };
  // The client asks for base + "/logo.xml", and the base ends with "/".
  market.Server().Get(market.Options().vendorPath + "/logo.xml", serve);
  market.Server().Get(market.Options().vendorPath + "logo.xml", serve);
}

}  // namespace kestrune::sandbox
