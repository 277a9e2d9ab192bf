#include "app/deploy_settings.h"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <cstdlib>

#include "text/files.h"
#include "text/gbk.h"
#include "text/profile.h"

namespace kestrune {
namespace {

constexpr std::string_view kSection = "deploy";

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    if (c != prefix[i]) return false;
  }
  return true;
}

bool HasBlankOrControl(std::string_view text) {
  for (char c : text)
    if (static_cast<unsigned char>(c) <= ' ' || c == 0x7F) return true;
  return false;
}

// Host characters, with an optional ":port" and bracketed IPv6 addresses.
bool IsHostText(std::string_view text) {
  for (char c : text) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    c == '.' || c == '-' || c == '_' || c == ':' || c == '[' || c == ']';
    if (!ok) return false;
  }
  return true;
}

bool IsWebAddress(std::string_view v) {
  if (HasBlankOrControl(v)) return false;
  std::string_view rest;
  if (StartsWithNoCase(v, "http://"))
    rest = v.substr(7);
  else if (StartsWithNoCase(v, "https://"))
    rest = v.substr(8);
  else
    return false;
  const std::string_view host = rest.substr(0, rest.find_first_of("/?#"));
  return !host.empty() && IsHostText(host);
}

bool IsHost(std::string_view v) { return IsHostText(v); }

// What a key must hold, as the refusal says it (UTF-8; the person reading it deploys the
// program for Chinese-speaking shop owners, or is one).
constexpr char kWebAddressExpected[] = "以 http:// 或 https:// 开头的网址";
constexpr char kHostExpected[] = "主机名，可以带“:端口”";

// One line per key: adding a key to the file is adding a row here.
struct TextKey {
  const char* name;
  std::string DeploySettings::*field;
  bool (*valid)(std::string_view);
  const char* expected;
};
const TextKey kTextKeys[] = {
    {"vendor_base_url", &DeploySettings::vendorBaseUrl, IsWebAddress, kWebAddressExpected},
    {"gateway_url", &DeploySettings::gatewayUrl, IsWebAddress, kWebAddressExpected},
    {"item_host", &DeploySettings::itemHost, IsHost, kHostExpected},
    {"tmall_host", &DeploySettings::tmallHost, IsHost, kHostExpected},
    // Checked as a file once the run directory is known (CheckCaFile).
    {"ca_file", &DeploySettings::caFile, [](std::string_view) { return true; }, "一个文件名"},
};

constexpr std::size_t kMaxCaFileBytes = 16 << 20;
constexpr char kCaFileExpected[] = "可以读取的证书文件（不带文件夹的名称从运行目录找起）";

struct NumberKey {
  const char* name;
  int DeploySettings::*field;
  long min, max;
  const char* expected;
};
const NumberKey kNumberKeys[] = {
    {"rotation", &DeploySettings::rotation, 0, 32, "0 到 32 的整数"},
    {"fetch_timeout_seconds", &DeploySettings::fetchTimeoutSeconds, 1, 1000000,
     "1 到 1000000 的整数（秒数）"},
    {"download_timeout_seconds", &DeploySettings::downloadTimeoutSeconds, 1, 1000000,
     "1 到 1000000 的整数（秒数）"},
};

// Decimal digits only: "-1", "+5", "1e3", "90s" and "three" are all refused.
bool ParseNumber(const std::string& v, long min, long max, int& out) {
  if (v.empty() || v.size() > 9) return false;
  for (char c : v)
    if (c < '0' || c > '9') return false;
  const long n = std::strtol(v.c_str(), nullptr, 10);
  if (n < min || n > max) return false;
  out = static_cast<int>(n);
  return true;
}

// The value as the message shows it: cut short on a character boundary.
std::string Shown(const std::string& value) {
  constexpr std::size_t kMax = 60;
  std::size_t end = 0;
  while (end < value.size()) {
    const std::size_t next = end + GbkCharLength(value, end);
    if (next > kMax) break;
    end = next;
  }
  return "\"" + value.substr(0, end) + (end < value.size() ? "...\"" : "\"");
}

void AddError(std::string* error, const std::string& line) {
  if (!error) return;
  if (!error->empty()) *error += '\n';
  *error += line;
}

// "FILE 的 [deploy] 中 KEY 是 "VALUE"，应当是EXPECTED" (GBK; expected is UTF-8).
std::string Problem(const char* key, const std::string& file, const std::string& value,
                    const char* expected) {
  const std::string where = file + GBK(" 的 [deploy] 中 ") + key;
  const std::string must = GBK("，应当是") + Utf8ToGbk(expected);
  if (value.empty()) return where + GBK(" 为空") + must;
  return where + GBK(" 是 ") + Shown(value) + must;
}

// True when pem holds a certificate the transport can trust. Read as the TLS library reads a CA
// file (PEM blocks anywhere in the text, each one whole), so an empty file, garbage or a cut
// block is refused here rather than failing every https request later.
bool HoldsCertificate(const std::string& pem) {
  BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
  if (!bio) return false;
  STACK_OF(X509_INFO)* infos = PEM_X509_INFO_read_bio(bio, nullptr, nullptr, nullptr);
  BIO_free(bio);
  bool found = false;
  if (infos) {
    for (int i = 0; i < sk_X509_INFO_num(infos); ++i)
      if (sk_X509_INFO_value(infos, i)->x509) found = true;
    sk_X509_INFO_pop_free(infos, X509_INFO_free);
  }
  ERR_clear_error();  // nothing of this check is left for the transport's next report
  return found;
}

// A name relative to the run directory, so that the deployment means one file wherever the
// program is started from.
std::string InRunDirectory(std::string_view runDirectory, const std::string& name) {
  if (IsAbsolutePath(name)) return name;
  std::string dir(runDirectory);
  if (!dir.empty() && dir.back() != kPathSeparator) dir += kPathSeparator;
  return dir + name;
}

}  // namespace

std::string ProfileFileRefusal(std::string_view file) {
  std::string probe;
  switch (ReadRegularFile(file, kMaxProfileFileBytes, probe)) {
    case ReadFileResult::kRead:
      return "";
    case ReadFileResult::kUnreadable:
      return FileExists(file) ? std::string(file) + GBK(" 无法读取") : "";
    case ReadFileResult::kNotRegular:
      return std::string(file) + GBK(" 不是普通文件");
    case ReadFileResult::kTooLarge:
      return std::string(file) + GBK(" 大于 4 MB");
  }
  return "";
}

std::string DeployFilePath(std::string_view runDirectory) {
  std::string dir(runDirectory);
  if (!dir.empty() && dir.back() != kPathSeparator) dir += kPathSeparator;
  return dir + "kestrune.ini";
}

DeploySettings LoadDeploySettings(std::string_view runDirectory, std::string* error) {
  const std::string file = DeployFilePath(runDirectory);
  DeploySettings d;
  if (error) error->clear();
  // A FIFO or a device would block the start or feed it without end.
  if (const std::string refusal = ProfileFileRefusal(file); !refusal.empty()) {
    AddError(error, refusal);
    return d;
  }
  for (const TextKey& k : kTextKeys) {
    std::string v;
    if (!FindProfileValue(file, kSection, k.name, v)) continue;
    if (!v.empty() && k.valid(v))
      d.*k.field = v;
    else
      AddError(error, Problem(k.name, file, v, k.expected));
  }
  for (const NumberKey& k : kNumberKeys) {
    std::string v;
    if (!FindProfileValue(file, kSection, k.name, v)) continue;
    if (!ParseNumber(v, k.min, k.max, d.*k.field))
      AddError(error, Problem(k.name, file, v, k.expected));
  }
  if (!d.caFile.empty()) {
    // The transport would only find out at the first https request (a missing file, or one
    // without a certificate in it), and a relative name would depend on the current folder.
    const std::string given = d.caFile;
    d.caFile = InRunDirectory(runDirectory, given);
    std::string pem;
    if (ReadRegularFile(d.caFile, kMaxCaFileBytes, pem) != ReadFileResult::kRead ||
        !HoldsCertificate(pem)) {
      AddError(error, Problem("ca_file", file, given, kCaFileExpected));
      d.caFile.clear();
    }
  }
  return d;
}

}  // namespace kestrune
