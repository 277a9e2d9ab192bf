// The plain download for pictures: a GET of the whole address from the network, without cookies
// or extra headers, returning the body or nothing. Its time-out counts from the last progress, so
// a server that never answers, or a transfer that stalls, cannot hold a worker for ever, while a
// slow picture that keeps arriving is never cut.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "http/deploy_defaults.h"

namespace kestrune {

// The body of the response (whatever its status), or "" when the request cannot be made, the
// transfer breaks, the time-out strikes, the body is over kPictureBodyCap or stopRequested
// returns true. Follows at most kMaxRedirects redirects, http and https only.
// timeoutSeconds (0 or below = kDefaultDownloadTimeoutSeconds; callers pass the deployment's
//   download_timeout_seconds): the connection must be made within it, and at least
//   1 KB must arrive in every such span, however long the whole picture takes.
// failure, when given, is set to "" when bytes came (or the download was stopped), else to the
//   reason as a GBK text for the log: "连接失败", "下载停滞超时", "超过32MB上限", "传输中断",
//   "重定向无效", "HTTP状态 404", "应答为空" ...
std::string PlainDownload(std::string_view address, int timeoutSeconds = 0,
                          const std::function<bool()>& stopRequested = {},
                          std::string* failure = nullptr);

}  // namespace kestrune
