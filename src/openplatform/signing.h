// Signed open-platform request addresses: the call's parameters plus the common ones, sorted by
// name, signed with the upper-case MD5 of secret + name/value pairs + secret, and appended to the
// gateway address. Values are not percent-encoded; the page fetch sends spaces as "%20".
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "openplatform/credentials.h"
#include "text/clock.h"

namespace kestrune {

struct ApiParameter {
  std::string name;
  std::string value;
};

// The fields asked of taobao.item.get, sent and signed exactly as written (the duplicates and the
// trailing space included).
inline constexpr char kItemFieldsList[] =
    "prop_img.url,prop_img.properties,item_img.url,desc,title,cid,price,num,post_fee,input_str,"
    "input_pids,seller_cids,props,input_pids,input_str,property_alias,sku,outer_id,approve_status,"
    "has_discount,has_invoice,has_warranty,has_showcase,valid_thru,list_time,modified,"
    "delist_time,postage_id,location,freight_payer,post_fee,express_fee,ems_fee,has_warranty,"
    "item_weight,item_size,features,food_security,wireless_desc ";

// "2014-03-07 09:05:03": the local clock unchanged, two-digit fields, four-digit year.
std::string ApiTimestampText(const LocalTime& t);

// The signed address on gateway (the deployment's gateway_url), or "" when appKey or appSecret
// is "" (the clock is then not read). format
// "" means "xml", signMethod "" means "md5"; the signature is MD5 whatever signMethod says. Pairs
// with an empty name or value are neither signed nor sent. The clock is read once, through
// NowLocal() (replaceable with SetClockForTesting).
std::string BuildSignedUrl(std::string_view gateway, std::string_view appKey,
                           std::string_view appSecret, std::string_view sessionKey,
                           std::string_view format, std::string_view signMethod,
                           std::string_view method, const std::vector<ApiParameter>& parameters);

// The taobao.item.get address on gateway for one item with one credential pair; "" when the id
// is not digits (so no id can add to or cut the signed query).
std::string ItemGetUrl(std::string_view gateway, std::string_view itemId,
                       const CredentialPair& pair);

}  // namespace kestrune
