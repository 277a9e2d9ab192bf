// The open-platform gateway: checks a taobao.item.get call the way the platform does and answers
// with the item or an error response. The signature is recomputed here from the decoded query on
// its own, so a fault in the client's signing shows as "Invalid signature".
#include <httplib.h>

#include <algorithm>
#include <cstdlib>
#include <optional>

#include "sandbox/marketplace.h"
#include "sandbox/routes.h"
#include "text/clock.h"
#include "text/gbk.h"
#include "text/md5.h"

namespace kestrune::sandbox {
namespace {

struct Pair {
  std::string name, value;
};

// Returns -1 for a character that is no hex digit, which Decode uses to recognise a malformed
// escape.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Undoes form encoding in one pass, so a decoded character is not looked at again: "a%2Bb+c" gives
// "a+b c". An incomplete or malformed escape such as "%4" or "%zz" is kept as it stands.
std::string Decode(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '+') {
      out += ' ';
    } else if (c == '%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 &&
               HexValue(text[i + 2]) >= 0) {
      out += static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
      i += 2;
    } else {
      out += c;
    }
  }
  return out;
}

// Splits the raw target, keeping order and duplicates, since the signature is computed over what
// was sent. Splitting comes before decoding, so an encoded "&" or "=" stays inside its value.
// "/x?a=1&&b" gives a="1" and b="".
std::vector<Pair> QueryPairs(const std::string& target) {
  std::vector<Pair> pairs;
  const std::size_t q = target.find('?');
  if (q == std::string::npos) return pairs;
  std::string_view query(target);
  query.remove_prefix(q + 1);
  while (!query.empty()) {
    std::size_t amp = query.find('&');
    std::string_view piece = query.substr(0, amp);
    query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
    if (piece.empty()) continue;
    // Only the first "=" separates name from value: "k=a=b" has the value "a=b".
    const std::size_t eq = piece.find('=');
    Pair p;
    p.name = Decode(piece.substr(0, eq));
    p.value = eq == std::string_view::npos ? "" : Decode(piece.substr(eq + 1));
    pairs.push_back(std::move(p));
  }
  return pairs;
}

// The first pair of that name wins. An absent name gives nullopt and a bare one an empty string,
// which lets Check treat the two differently.
std::optional<std::string> Value(const std::vector<Pair>& pairs, const char* name) {
  for (const Pair& p : pairs) {
    if (p.name == name) return p.value;
  }
  return std::nullopt;
}

// Days since 1970-01-01 in the Gregorian calendar. Years are counted from March, so a leap day
// falls at the end and needs no special case. For 1970-01-01: y becomes 1969, era 4, yoe 369, doy
// 306, doe 135080, and 4 * 146097 + 135080 - 719468 = 0.
long long DaysFromCivil(int y, int m, int d) {
  y -= m <= 2;
  const long long era = (y >= 0 ? y : y - 399) / 400;
  const int yoe = static_cast<int>(y - era * 400);
  const int doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

// "yyyy-MM-dd HH:mm:ss" -> seconds on the local clock's own scale; nullopt for another form.
std::optional<long long> TimestampSeconds(const std::string& text) {
  // Length and shape are verified first, so the fixed offsets below are in range and atoi sees
  // nothing but digits.
  if (text.size() != 19) return std::nullopt;
  static const char kForm[] = "dddd-dd-dd dd:dd:dd";
  for (std::size_t i = 0; i < 19; ++i) {
    const bool digit = text[i] >= '0' && text[i] <= '9';
    if (kForm[i] == 'd' ? !digit : text[i] != kForm[i]) return std::nullopt;
  }
  auto number = [&](std::size_t at, std::size_t n) {
    return std::atoi(text.substr(at, n).c_str());
  };
  const int year = number(0, 4), month = number(5, 2), day = number(8, 2);
  const int hour = number(11, 2), minute = number(14, 2), second = number(17, 2);
  if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 59) {
    return std::nullopt;
  }
  return DaysFromCivil(year, month, day) * 86400 + hour * 3600 + minute * 60 + second;
}

// Joins secret, the sorted name and value texts, and secret again, then takes the MD5 in upper
// case. With secret "s", v=2.0 and fields=a, the hashed text is "sfieldsav2.0s". The pairs come by
// value because sorting reorders them, and the caller's list must stay as it was.
std::string Signature(const std::string& secret, std::vector<Pair> pairs) {
  std::sort(pairs.begin(), pairs.end(), [](const Pair& a, const Pair& b) {
    return std::lexicographical_compare(
        a.name.begin(), a.name.end(), b.name.begin(), b.name.end(), [](char x, char y) {
          // Compared as unsigned bytes, so names with bytes above 0x7F sort after ASCII whether or
          // not char is signed on the platform.
          return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
        });
  });
  std::string text = secret;
  for (const Pair& p : pairs) {
    // The signature cannot cover itself, and pairs without a name or value don't count.
    if (p.name == "sign" || p.name.empty() || p.value.empty()) continue;
    text += p.name + p.value;
  }
  text += secret;
  std::string hex = Md5Hex(text);
  std::transform(hex.begin(), hex.end(), hex.begin(), [](char c) {
    return static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  });
  return hex;
}

bool AllDigits(const std::string& text) {
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The constructor's defaults let Check return a short braced list such as {21, "Missing method"},
// and {} for success.
struct Answer {
  Answer(int c = 0, std::string m = "", std::string sc = "", std::string sm = "")
      : code(c), msg(std::move(m)), subCode(std::move(sc)), subMsg(std::move(sm)) {}
  int code;  // 0: the item
  std::string msg, subCode, subMsg;
};

// Runs the checks in a fixed order and returns the first failure, so a call with several faults
// reports just one. With the caller's pointer starting as null, *item is set exactly when the code
// is 0.
Answer Check(Marketplace& market, const std::vector<Pair>& pairs, const CatalogueItem** item) {
  auto missing = [](const char* what) {
    return Answer{40, std::string("Missing required arguments:") + what};
  };
  auto invalid = [](const char* what) {
    return Answer{41, std::string("Invalid arguments:") + what};
  };

  const auto method = Value(pairs, "method");
  if (!method || method->empty()) return {21, "Missing method"};
  if (*method != "taobao.item.get") return {22, "Invalid method"};
  const auto appKey = Value(pairs, "app_key");
  if (!appKey || appKey->empty()) return {28, "Missing app Key"};
  const CredentialPair* pair = nullptr;
  for (const CredentialPair& p : market.Credentials()) {
    if (p.appKey == *appKey) pair = &p;
  }
  if (!pair) return {29, "Invalid app Key"};
  const auto v = Value(pairs, "v");
  if (!v || v->empty()) return {32, "Missing version"};
  if (*v != "2.0") return {34, "Unsupported version"};
  const auto format = Value(pairs, "format");
  // An absent format or sign_method is accepted, but one that is present must match, so an empty
  // value is refused.
  if (format && *format != "xml") return {23, "Invalid format"};
  const auto signMethod = Value(pairs, "sign_method");
  if (signMethod && *signMethod != "md5") return {25, "Invalid signature", "", "sign_method"};
  const auto timestamp = Value(pairs, "timestamp");
  if (!timestamp || timestamp->empty()) return {30, "Missing timestamp"};
  const auto sent = TimestampSeconds(*timestamp);
  if (!sent) return {31, "Invalid timestamp"};
  const LocalTime now = NowLocal();
  // Both times go through the same day count without any zone conversion, so the difference is
  // right as long as the client stamps in this machine's local time.
  const long long clock = DaysFromCivil(now.year, now.month, now.day) * 86400 + now.hour * 3600 +
                          now.minute * 60 + now.second;
  if (std::llabs(*sent - clock) > market.Options().timestampToleranceSeconds) {
    return {31, "Invalid timestamp"};
  }
  const auto sign = Value(pairs, "sign");
  if (!sign || sign->empty()) return {24, "Missing signature"};
  // An exact comparison: the same digest in lower case is refused.
  if (*sign != Signature(pair->appSecret, pairs)) return {25, "Invalid signature"};
  // Tested after the signature, so the limit answer goes only to a correctly signed call.
  if (market.IsErrorKey(*appKey)) {
    return {7, "App Call Limited", "accesscontrol.limited-by-app-access-count",
            "This ban will last for 1 more seconds"};
  }
  const auto fields = Value(pairs, "fields");
  if (!fields || fields->empty()) return missing("fields");
  const auto numIid = Value(pairs, "num_iid");
  if (!numIid || numIid->empty()) return missing("num_iid");
  if (!AllDigits(*numIid)) return invalid("num_iid");
  *item = market.IsWithheld(*numIid) ? nullptr : market.Items().Find(*numIid);
  // A withheld item and an unknown id give the same answer.
  if (!*item) {
    return {15, "Remote service error", "isv.item-get-service-error:ITEM_NOT_FOUND",
            "item not found"};
  }
  return {};
}

}  // namespace

// Runs once for each server being set up, plain and https, because market.Server() returns the one
// under construction. The handler keeps a reference to market, which must therefore outlive the
// server.
void RegisterGatewayRoutes(Marketplace& market) {
  market.Server().Get(
      "/router/rest", [&market](const httplib::Request& req, httplib::Response& res) {
        const CatalogueItem* item = nullptr;
        const Answer answer = Check(market, QueryPairs(req.target), &item);
        if (answer.code != 0) {
          res.set_content(ErrorResponseXml(answer.code, answer.msg, answer.subCode, answer.subMsg),
                          "text/xml;charset=UTF-8");
          return;
        }
        // The platform answers in UTF-8; the client converts by the declaration.
        std::string xml = ItemGetResponseXml(*item, market.ItemHost(), market.SecureItemHost());
        const std::string gbkDeclaration = "encoding=\"GBK\"";
        // Relies on ItemGetResponseXml writing this declaration exactly so; with no match, find
        // gives npos and replace throws.
        xml.replace(xml.find(gbkDeclaration), gbkDeclaration.size(), "encoding=\"utf-8\"");
        res.set_content(GbkToUtf8(xml), "text/xml;charset=UTF-8");
      });
}

}  // namespace kestrune::sandbox
