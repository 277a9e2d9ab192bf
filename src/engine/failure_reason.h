// Why an item gave no row, in a few words a shop owner reads: the open platform's common error
// codes and every transport failure of a request mapped to a short Chinese reason, the original
// text kept in brackets after it. One table for the log, the list's rows, the completion window
// and the console. Every text is GBK.
#pragma once

#include <string>
#include <string_view>

namespace kestrune {

struct FailureReason {
  std::string reason;  // the short reason, the same for every failure of its kind (grouping)
  std::string text;    // as shown: the reason, and the original text in brackets when there is one

  bool operator==(const FailureReason&) const = default;
};

// An error response of the platform: its code, msg, sub_code and sub_msg as they came.
FailureReason PlatformErrorReason(std::string_view code, std::string_view msg,
                                  std::string_view subCode, std::string_view subMsg);
// A request that brought no body; failure: the page fetch's failure text ("" when it gave none).
FailureReason TransportFailureReason(std::string_view failure);
// A refusal of the item's values ("价格无效：VALUE"): its part before "：" is the reason.
FailureReason RefusalReason(std::string_view refusal);
// A reason of our own without an original text.
FailureReason PlainReason(std::string_view reason);

}  // namespace kestrune
