// The earlier package a comparison is proposed with: the newest package of the save folder whose
// manifest holds an item of the list, never the package to be written.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "app/collection_session.h"
#include "engine/package_manifest.h"
#include "native_path.h"
#include "temp_dir.h"
#include "text/files.h"

namespace kestrune {
namespace {

// A package at dir/name.csv whose manifest holds ids, written minutesAgo minutes ago.
void Package(const TempDir& dir, const std::string& name, const std::vector<std::string>& ids,
             int minutesAgo, bool withCsv = true) {
  PackageManifest manifest;
  for (const std::string& id : ids) {
    ManifestItem item;
    item.id = id;
    manifest.items.push_back(item);
  }
  const std::string path = dir.Path(name + ".manifest");
  ASSERT_TRUE(WriteManifest(path, manifest));
  if (withCsv) {
    ASSERT_TRUE(WriteFileBytes(dir.Path(name + ".csv"), "csv"));
  }
  std::filesystem::last_write_time(NativePath(path), std::filesystem::file_time_type::clock::now() -
                                                         std::chrono::minutes(minutesAgo));
}

TEST(EarlierPackage, TheNewestPackageOfTheSameListIsProposed) {
  TempDir dir;
  const std::vector<ItemRow> rows = {{"", "", "", "1"}, {"", "", "", "2"}};
  Package(dir, "week1", {"1", "2"}, 60 * 24 * 14);
  Package(dir, "week2", {"2", "3"}, 60 * 24 * 7);
  Package(dir, "othershop", {"8", "9"}, 10);  // newer, but no item of the list
  Package(dir, "nocsv", {"1"}, 5, false);     // its package is gone
  ASSERT_TRUE(WriteFileBytes(dir.Path("broken.manifest"), "K1 1 00000000\nx"));
  ASSERT_TRUE(WriteFileBytes(dir.Path("broken.csv"), "csv"));
  EXPECT_EQ(ProposeEarlierPackage(dir.Path("week3.csv"), rows), dir.Path("week2.csv"));
  // The package to be written is never its own earlier package.
  EXPECT_EQ(ProposeEarlierPackage(dir.Path("week2.csv"), rows), dir.Path("week1.csv"));
  EXPECT_EQ(ProposeEarlierPackage(dir.Path("week3.csv"), {{"", "", "", "7"}}), "");
}

}  // namespace
}  // namespace kestrune
