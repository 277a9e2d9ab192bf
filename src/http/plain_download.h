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

// The body of a response that is a picture: a 2xx status (after redirects) with a body that is not
// empty and not an HTML or XML document (LooksLikeMarkupDocument). Anything else gives "": an
// error status whatever its body, a page served as a picture, a request that cannot be made, a
// broken transfer, the time-out, a body over kPictureBodyCap, stopRequested returning true.
// Follows at most kMaxRedirects redirects, http and https only.
// timeoutSeconds (0 or below = kDefaultDownloadTimeoutSeconds; callers pass the deployment's
//   download_timeout_seconds): the connection must be made within it, and at least
//   1 KB must arrive in every such span, however long the whole picture takes.
// failure, when given, is set to "" when bytes came (or the download was stopped), else to the
//   reason as a GBK text for the log: "连接失败", "下载停滞超时", "超过32MB上限", "传输中断",
//   "重定向无效", "HTTP状态 404", "应答为空",
//   "HTTP状态 200，应答是网页或XML文档，不是图片" ...
std::string PlainDownload(std::string_view address, int timeoutSeconds = 0,
                          const std::function<bool()>& stopRequested = {},
                          std::string* failure = nullptr);

// True when body opens like an HTML or XML document: after an optional UTF-8 byte-order mark and
// ASCII white space, "<!doctype", "<!--" or "<?xml", or one of the elements html, head, body,
// title, meta, script, style and error (the error documents of storage services) as a whole
// name, all ignoring letter case. No picture format starts with "<".
bool LooksLikeMarkupDocument(std::string_view body);

}  // namespace kestrune
