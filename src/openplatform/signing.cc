#include "openplatform/signing.h"

#include <cstdio>
#include <utility>

#include "text/md5.h"
#include "text/text_search.h"

namespace kestrune {
namespace {

bool NameGreater(const std::string& a, const std::string& b) {
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    const auto x = static_cast<unsigned char>(a[i]);
    const auto y = static_cast<unsigned char>(b[i]);
    if (x != y) return x > y;
  }
  return a.size() > b.size();
}

std::string UpperHex(std::string hex) {
  for (char& c : hex) {
    if (c >= 'a' && c <= 'f') c = static_cast<char>(c - 'a' + 'A');
  }
  return hex;
}

}  // namespace

std::string ApiTimestampText(const LocalTime& t) {
  char text[64];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", t.year, t.month, t.day, t.hour,
                t.minute, t.second);
  return text;
}

std::string BuildSignedUrl(std::string_view gateway, std::string_view appKey,
                           std::string_view appSecret, std::string_view sessionKey,
                           std::string_view format, std::string_view signMethod,
                           std::string_view method, const std::vector<ApiParameter>& parameters) {
  if (appKey.empty() || appSecret.empty()) return "";
  std::vector<ApiParameter> list = parameters;
  list.push_back({"app_key", std::string(appKey)});
  list.push_back({"format", format.empty() ? "xml" : std::string(format)});
  list.push_back({"sign_method", signMethod.empty() ? "md5" : std::string(signMethod)});
  list.push_back({"v", "2.0"});
  list.push_back({"method", std::string(method)});
  list.push_back({"session", std::string(sessionKey)});
  list.push_back({"timestamp", ApiTimestampText(NowLocal())});

  // Exchange sort, so pairs of equal names keep the order this rule gives them.
  for (std::size_t i = 0; i < list.size(); ++i) {
    for (std::size_t j = i + 1; j < list.size(); ++j) {
      if (NameGreater(list[i].name, list[j].name)) std::swap(list[i], list[j]);
    }
  }

  std::string signText(appSecret);
  std::string query;
  for (const ApiParameter& p : list) {
    if (p.name.empty() || p.value.empty()) continue;
    signText += p.name;
    signText += p.value;
    if (!query.empty()) query += '&';
    query += p.name;
    query += '=';
    query += p.value;
  }
  signText += appSecret;
  query += "&sign=" + UpperHex(Md5Hex(signText));
  return std::string(gateway) + "?" + query;
}

std::string ItemGetUrl(std::string_view gateway, std::string_view itemId,
                       const CredentialPair& pair) {
  if (!IsDigitsId(itemId)) return "";
  return BuildSignedUrl(gateway, pair.appKey, pair.appSecret, "", "xml", "md5", "taobao.item.get",
                        {{"fields", kItemFieldsList}, {"num_iid", std::string(itemId)}});
}

}  // namespace kestrune
