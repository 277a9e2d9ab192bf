/*
 * Checks how a local time is worded as GBK log text and how a log line joins that text, the
 * message and a CR LF.
 */
#include "text/clock.h"

#include <gtest/gtest.h>

#include "text/gbk.h"

namespace kestrune {
namespace {

LocalTime At(int h, int m, int s) {
  LocalTime t;
  t.year = 2013;
  t.month = 11;
  t.day = 1;
  t.hour = h;
  t.minute = m;
  t.second = s;
  return t;
}

TEST(LogDateTimeText, DropsTrailingZeroParts) {
  EXPECT_EQ(LogDateTimeText(At(9, 5, 7)), GBK("2013年11月1日9时5分7秒"));
  EXPECT_EQ(LogDateTimeText(At(9, 5, 0)), GBK("2013年11月1日9时5分"));
  EXPECT_EQ(LogDateTimeText(At(9, 0, 0)), GBK("2013年11月1日9时"));
  EXPECT_EQ(LogDateTimeText(At(0, 0, 0)), GBK("2013年11月1日"));
  // Zeros go only from the end: the 3 seconds keep the zero hour and minute before them.
  EXPECT_EQ(LogDateTimeText(At(0, 0, 3)), GBK("2013年11月1日0时0分3秒"));
}

TEST(LogLine, DateTimeMessageCrLf) {
  SetClockForTesting([] { return At(10, 13, 20); });
  EXPECT_EQ(LogLine("  hi"), GBK("2013年11月1日10时13分20秒") + "  hi\r\n");
  SetClockForTesting(nullptr);
}

}  // namespace
}  // namespace kestrune
