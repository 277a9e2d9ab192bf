#include "engine/picture_type.h"

#include <gtest/gtest.h>

#include <set>

namespace kestrune {
namespace {

std::string Bytes(std::initializer_list<int> values) {
  std::string s;
  for (int v : values) s += static_cast<char>(v);
  return s;
}

TEST(PictureTypeTest, HexPrefixDropsLeadingZeroButWritesZeroBytes) {
  EXPECT_EQ(HexPrefix(Bytes({0x89, 0x50, 0x4E, 0x47})), "89504E47");
  EXPECT_EQ(HexPrefix(Bytes({0x0A, 0x05, 0x01, 0x08, 0, 0, 0, 0})), "A51800000000");
  EXPECT_EQ(HexPrefix(Bytes({0, 0, 1, 0, 1, 0, 0x20, 0x20})), "00001001002020");
  EXPECT_EQ(HexPrefix(std::string(20, '\xFF')), std::string(20, 'F'));  // 10 bytes only
  EXPECT_EQ(HexPrefix(""), "");
}

TEST(PictureTypeTest, TypeTable) {
  struct Case {
    std::string bytes;
    const char* type;
  } cases[] = {
      {Bytes({0xFF, 0xD8, 0xFF, 0xE0}), "jpg"},
      {"GIF89a....", "gif"},
      {"GIF87a", "gif"},
      {Bytes({0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A}), "png"},
      {"BM\x10", "bmp"},
      {"MM\0*", "tiff"},
      {"II*", "tiff"},
      {Bytes({0, 0, 1, 0, 1, 0, 0x20, 0x20}), "ico"},
      {"FORM", "iff"},
      {"RIFF", "ani"},
      {Bytes({0x0A, 0x05, 0x01, 0x08, 0, 0}), "A5180000.JPG"},  // a 0x0A lead is "A", not pcx
      {"<!DOCTYPE html>", "3C21444F43.JPG"},
      {"", ".JPG"},
  };
  for (const Case& c : cases) EXPECT_EQ(DetectPictureType(c.bytes), c.type) << HexPrefix(c.bytes);
}

TEST(PictureTypeTest, PictureTimeTextNeverRepeats) {
  std::set<std::string> seen;
  long long last = 0;
  for (int i = 0; i < 5000; ++i) {
    std::string t = PictureTimeText();
    long long v = std::stoll(t);
    EXPECT_GT(v, last);
    last = v;
    seen.insert(t);
  }
  EXPECT_EQ(seen.size(), 5000u);
}

}  // namespace
}  // namespace kestrune
