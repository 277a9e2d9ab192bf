#include "engine/failure_reason.h"

#include <algorithm>
#include <cctype>

#include "text/gbk.h"

namespace kestrune {
namespace {

struct CodeReason {
  int code;
  const char* reason;  // UTF-8
};

// The platform's common error codes (the same for every API).
constexpr CodeReason kCodeReasons[] = {
    {3, "上传失败"},
    {7, "调用次数超过限制，请稍后再试"},
    {9, "平台不允许这种请求方式"},
    {10, "平台服务暂时不可用，请稍后再试"},
    {11, "应用没有调用这个接口的权限"},
    {12, "用户没有权限"},
    {13, "合作伙伴没有权限"},
    {15, "平台服务出错"},
    {21, "缺少接口名称"},
    {22, "接口名称无效"},
    {23, "回复格式无效"},
    {24, "缺少签名"},
    {25, "签名无效"},
    {26, "缺少授权"},
    {27, "授权无效或已过期"},
    {28, "缺少应用密钥"},
    {29, "应用密钥无效"},
    {30, "缺少时间戳"},
    {31, "时间戳无效，请检查电脑的日期和时间"},
    {32, "缺少版本号"},
    {33, "版本号无效"},
    {34, "不支持的版本号"},
    {40, "缺少必需的参数"},
    {41, "参数无效"},
    {42, "请求被禁止"},
    {43, "参数错误"},
    {47, "编码无效"},
};

struct TransportReason {
  const char* failure;  // the page fetch's text (UTF-8), matched at its start
  const char* reason;
};

constexpr TransportReason kTransportReasons[] = {
    {"连接失败", "无法连接到平台"},
    {"读取超时", "平台回复超时"},
    {"传输中断", "平台回复中途中断"},
    {"证书验证失败", "平台的证书无法验证"},
    {"超过64MB上限", "平台回复过大"},
    {"重定向无效", "平台回复被转到别处"},
    {"读取失败", "网络读取失败"},
    {"地址无效", "请求地址无效"},
    {"请求方法无效", "请求方法无效"},
    {"HTTP状态", "平台回复HTTP错误"},
    {"已停止", "已停止"},
};

std::string Lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

bool Contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

FailureReason WithOriginal(const char* reasonUtf8, std::string_view original) {
  FailureReason r;
  r.reason = Utf8ToGbk(reasonUtf8);
  r.text = r.reason;
  if (!original.empty()) r.text += GBK("（") + std::string(original) + GBK("）");
  return r;
}

}  // namespace

FailureReason PlatformErrorReason(std::string_view code, std::string_view msg,
                                  std::string_view subCode, std::string_view subMsg) {
  std::string original =
      GBK("错误代码：") + std::string(code) + GBK(" 错误信息：") + std::string(msg);
  if (!subMsg.empty()) original += " " + std::string(subMsg);
  // What the sub-code or the messages say about the item comes before the common code.
  const std::string said =
      Lower(std::string(subCode) + " " + std::string(msg) + " " + std::string(subMsg));
  if (Contains(said, "not-exist") || Contains(said, "not_exist") || Contains(said, "not exist") ||
      Contains(said, "not found") || Contains(said, "not_found") || Contains(said, "is-delete") ||
      Contains(said, "deleted"))
    return WithOriginal("宝贝不存在或已下架", original);
  if (subCode.substr(0, 4) == "isp.") return WithOriginal("平台内部错误，请稍后再试", original);
  if (subCode.substr(0, 21) == "isv.invalid-parameter") return WithOriginal("参数无效", original);
  int number = -1;
  if (!code.empty() && code.size() <= 6 &&
      std::all_of(code.begin(), code.end(), [](char c) { return c >= '0' && c <= '9'; }))
    number = std::stoi(std::string(code));
  for (const CodeReason& entry : kCodeReasons)
    if (entry.code == number) return WithOriginal(entry.reason, original);
  return WithOriginal("平台返回错误", original);
}

FailureReason TransportFailureReason(std::string_view failure) {
  if (failure.empty()) return PlainReason(GBK("没有收到回复"));
  for (const TransportReason& entry : kTransportReasons) {
    const std::string prefix = Utf8ToGbk(entry.failure);
    if (failure.substr(0, prefix.size()) == prefix) return WithOriginal(entry.reason, failure);
  }
  return WithOriginal("网络错误", failure);
}

FailureReason RefusalReason(std::string_view refusal) {
  FailureReason r;
  const std::string& colon = GBK("：");
  const std::size_t at = refusal.find(colon);
  r.reason = std::string(at == std::string_view::npos ? refusal : refusal.substr(0, at));
  r.text = std::string(refusal);
  return r;
}

FailureReason PlainReason(std::string_view reason) {
  return FailureReason{std::string(reason), std::string(reason)};
}

}  // namespace kestrune
