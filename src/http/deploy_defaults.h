// The built-in values of the deployment settings. They sit this low so that the layers below
// app/ (which cannot see DeploySettings) start from the same texts and numbers that
// DeploySettings does; everywhere else the values travel as parameters.
#pragma once

namespace kestrune {

inline constexpr char kDefaultGatewayUrl[] = "http://gw.api.taobao.com/router/rest";
inline constexpr char kDefaultItemHost[] = "item.taobao.com";
inline constexpr char kDefaultTmallHost[] = "detail.tmall.com";
inline constexpr int kDefaultRotation = 7;
inline constexpr int kDefaultFetchTimeoutSeconds = 90;
inline constexpr int kDefaultDownloadTimeoutSeconds = 60;

}  // namespace kestrune
