// The plain download for pictures: a GET of the whole address from the network, without cookies
// or extra headers, returning the body or nothing. It has a time-out so that a server that never
// answers, or a transfer that stalls, cannot hold a worker for ever.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace kestrune {

// The time-out used when a caller passes 0 (the deployment's download_timeout_seconds; 60 unless
// set). Set once at start-up.
void SetDefaultDownloadTimeoutSeconds(int seconds);
int DefaultDownloadTimeoutSeconds();

// The body of the response (whatever its status), or "" when the request cannot be made, the
// transfer breaks, the time-out strikes or stopRequested returns true.
// timeoutSeconds: whole transfer, connection included; 0 (or below) = the default.
std::string PlainDownload(std::string_view address, int timeoutSeconds = 0,
                          const std::function<bool()>& stopRequested = {});

}  // namespace kestrune
