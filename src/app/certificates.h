// The deployment's https trust: which certificate authorities the transport checks servers
// against, and where a refused certificate is reported.
#pragma once

#include <memory>
#include <string>

#include "app/deploy_settings.h"
#include "engine/ports.h"

namespace kestrune {

// The log line for a server whose certificate was refused (GBK, without date-time text).
std::string CertificateRefusedMessage(const std::string& host);

// Trusts deploy.caFile ("" = the system's certificates) for every https request from now on, and
// logs CertificateRefusedMessage to log for every refused certificate (nullptr: not logged).
void ApplyCertificateSettings(const DeploySettings& deploy, std::shared_ptr<OperationLog> log);

}  // namespace kestrune
