// The route files of the practice marketplace. Each registers its handlers on the server; the
// fault switches and the request record apply to every route without the handler's help.
#pragma once

#include <string>

#include "openplatform/credentials.h"

namespace kestrune::sandbox {

class Marketplace;

// The vendor list document for pool, secrets stored rotated by rotation.
std::string CredentialListXml(const CredentialPool& pool, int rotation);

// vendor.cc: GET vendorPath + "/logo.xml" (arrives as ".../vnqx_api//logo.xml").
void RegisterVendorRoutes(Marketplace& market);
// gateway.cc: GET /router/rest, the signed taobao.item.get call.
void RegisterGatewayRoutes(Marketplace& market);
// pictures.cc: the picture hosts.
void RegisterPictureRoutes(Marketplace& market);
// pages.cc: item pages, shop home and search pages.
void RegisterPageRoutes(Marketplace& market);

}  // namespace kestrune::sandbox
