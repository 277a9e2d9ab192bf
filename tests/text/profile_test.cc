/*
 * Exercises reading and writing single INI values by section and key, each test in a temporary
 * folder of its own.
 */
#include "text/profile.h"

#include <gtest/gtest.h>

#include "temp_dir.h"
#include "text/files.h"
#include "text/gbk.h"

namespace kestrune {
namespace {

TEST(Profile, MissingFileGivesDefault) {
  TempDir dir;
  EXPECT_EQ(ReadProfileValue(dir.Path("none.ini"), "SAVE", "type"), "");
  EXPECT_EQ(ReadProfileValue(dir.Path("none.ini"), "SAVE", "type", "5"), "5");
}

TEST(Profile, WriteCreatesFileSectionAndKeyAndReadsBackTrimmed) {
  TempDir dir;
  const std::string file = dir.Path("options.ini");
  ASSERT_TRUE(WriteProfileValue(file, "REPLACE", "to3", GBK("  行二 ")));
  ASSERT_TRUE(WriteProfileValue(file, "REPLACE", "to2", GBK("行三")));
  ASSERT_TRUE(WriteProfileValue(file, "SAVE", "type", "4"));
  // Finds the to3 line written first and replaces it where it stands; the key takes the new
  // spelling TO3, while the section header keeps its old case.
  ASSERT_TRUE(WriteProfileValue(file, "replace", "TO3", GBK("行二")));  // names ignore case
  EXPECT_EQ(ReadProfileValue(file, "Replace", "to3"), GBK("行二"));
  EXPECT_EQ(ReadProfileValue(file, "REPLACE", "to2"), GBK("行三"));
  EXPECT_EQ(ReadProfileValue(file, "SAVE", "type"), "4");
  std::string bytes;
  ASSERT_TRUE(ReadFileBytes(file, bytes));
  EXPECT_EQ(bytes, "[REPLACE]\r\nTO3=" + GBK("行二") + "\r\nto2=" + GBK("行三") +
                       "\r\n[SAVE]\r\ntype=4\r\n");
}

TEST(Profile, ValueIsCutAtLimitAndGbkBytesKept) {
  TempDir dir;
  const std::string file = dir.Path("a.ini");
  ASSERT_TRUE(WriteFileBytes(file, "[S]\r\nk=" + std::string(20000, 'x') + "\r\ng=\x81\x7C\r\n"));
  // Of the 20000 bytes stored, 10239 come back, and the long line does not hide the key g after
  // it.
  EXPECT_EQ(ReadProfileValue(file, "S", "k").size(), 10239u);
  EXPECT_EQ(ReadProfileValue(file, "s", "G"), "\x81\x7C");
}

TEST(Profile, WriteDoesNotCreateTheFolder) {
  TempDir dir;
  // The folder "options" does not exist, so the write must fail and must not make it as a side
  // effect.
  EXPECT_FALSE(WriteProfileValue(dir.Path("options/options.ini"), "S", "k", "v"));
  EXPECT_FALSE(FileExists(dir.Path("options")));
}

}  // namespace
}  // namespace kestrune
