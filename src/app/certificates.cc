#include "app/certificates.h"

#include "http/curl_http_client.h"
#include "text/clock.h"
#include "text/gbk.h"

namespace kestrune {

std::string CertificateRefusedMessage(const std::string& host) {
  return GBK("  证书验证失败，已拒绝连接：") + host;
}

void ApplyCertificateSettings(const DeploySettings& deploy, std::shared_ptr<OperationLog> log) {
  SetCertificateAuthorityFile(deploy.caFile);
  if (!log) {
    SetCertificateRefusedHandler({});
    return;
  }
  SetCertificateRefusedHandler([log = std::move(log)](const std::string& host) {
    log->Append(LogLine(CertificateRefusedMessage(host)));
  });
}

}  // namespace kestrune
