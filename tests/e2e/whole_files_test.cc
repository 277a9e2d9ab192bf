// Every file the program writes for the user is whole or absent: a full disk or a process killed
// in the middle of a write leaves the older file as it was, and nothing that looks like it.
#include <gtest/gtest.h>

#include <chrono>

#include "app/settings_file.h"
#include "child_routine.h"
#include "condition_wait.h"
#include "engine/list_file.h"
#include "engine/package_format.h"
#include "platform/file_faults.h"
#include "sandbox/marketplace.h"
#include "temp_dir.h"
#include "text/files.h"
#include "text/profile.h"

namespace kestrune {
namespace {

std::vector<ItemRow> Rows() {
  return std::vector<ItemRow>(20, ItemRow{"title", "1.00", "http://a/item.htm?id=1", "1"});
}

::testing::AssertionResult Holds(const std::string& path, const std::string& expected) {
  std::string bytes;
  if (!ReadFileBytes(path, bytes)) return ::testing::AssertionFailure() << path << " is gone";
  if (bytes == expected) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << path << " holds " << bytes.size() << " bytes, not " << expected.size();
}

// The writers, each with the older file it replaces; write makes the new one in folder.
struct Writer {
  const char* what;
  std::string name, old;
  bool (*write)(const std::string& path, const std::string& folder);
  bool reportsFailure;
};

const std::vector<Writer>& Writers() {
  static const std::string pad(100, 'p');  // old files larger than the limit: new bytes fail
  static const std::vector<Writer> writers = {
      {"data package", "p.csv", "old package " + pad,
       [](const std::string& p, const std::string&) {
         return WritePackageFile(p, "\"row\",1\r\n", PackageLayout::k4X);
       },
       true},
      {"list file export", "l.txt", "old||1||1||http://o\r\n" + pad,
       [](const std::string& p, const std::string&) { return WriteListFile(p, Rows()); }, true},
      {"list file append", "l.txt", "old||1||1||http://o\r\n" + pad,
       [](const std::string& p, const std::string&) { return AppendToListFile(p, Rows()); }, true},
      {"options.ini value", "options.ini", "[SAVE]\r\ntype=5\r\n;" + pad + "\r\n",
       [](const std::string& p, const std::string&) {
         return WriteProfileValue(p, "SAVE", "type", "4");
       },
       true},
      {"options.ini settings", "options.ini", "[SAVE]\r\ntype=5\r\n;" + pad + "\r\n",
       [](const std::string& p, const std::string&) {
         SettingsRecord record;
         record.failureHandling = PictureFailureMode::kKeep;
         return SaveSettingsFile(p, record) == SaveSettingsResult::kSaved;
       },
       true},
      {"kestrune.ini", "kestrune.ini", "[deploy]\r\nrotation=7\r\n;" + pad + "\r\n",
       [](const std::string&, const std::string& folder) {
         sandbox::Marketplace market;  // not started: its addresses are all the file needs
         return market.WriteDeployFile(folder);
       },
       true},
  };
  return writers;
}

// args: the writer's index, the path, the folder.
KESTRUNE_CHILD_ROUTINE(WriteWithWriter) {
  return Writers().at(std::stoul(args.at(0))).write(args.at(1), args.at(2));
}

TEST(WholeFiles, EveryWriterLeavesTheOldFileWhenTheDiskIsFull) {
  for (std::size_t i = 0; i < Writers().size(); ++i) {
    const Writer& c = Writers()[i];
    SCOPED_TRACE(c.what);
    TempDir dir;
    const std::string path = dir.Path(c.name);
    ASSERT_TRUE(WriteFileBytes(path, c.old));
    ChildFaults diskFull;
    diskFull.fileSizeLimit = 64;
    const ChildEnd end =
        RunInChild(diskFull, "WriteWithWriter", {std::to_string(i), path, dir.Root()});
    ASSERT_TRUE(end.ended && !end.endedFromOutside);
    if (c.reportsFailure) {
      EXPECT_EQ(end.exitCode, 1) << "the failure must be reported";
    }
    EXPECT_TRUE(Holds(path, c.old));
    EXPECT_EQ(FolderNames(dir.Root()), std::vector<std::string>{c.name});
  }
}

// Larger than the megabyte after which the writer is held.
constexpr std::size_t kLargeRows = 16u << 20;
const char kLargeRow[] = "\"title\",59.00,\"desc\"\r\n";

// args: the package.
KESTRUNE_CHILD_ROUTINE(WriteLargePackage) {
  std::string rows;
  const std::string row = kLargeRow;
  rows.reserve(kLargeRows);
  while (rows.size() < kLargeRows) rows += row;
  return WritePackageFile(args.at(0), std::move(rows), PackageLayout::k4X);
}

// A large package being written when the process is killed or asked to terminate: the child is
// held inside a write of the package's bytes (a megabyte of them out), the test ends it at that
// moment, and the package of the earlier run must survive it.
TEST(WholeFiles, APackageKilledWhileBeingWrittenLeavesTheEarlierPackage) {
  for (const bool hard : {false, true}) {
    SCOPED_TRACE(hard ? "killed" : "asked to terminate");
    TempDir dir, markers;
    const std::string package = dir.Path("shop.csv");
    ASSERT_TRUE(WriteFileBytes(package, "earlier package\r\n"));
    ChildFaults held;
    held.fileSizeLimit = 1u << 20;
    held.heldAtLimit = markers.Path("held");
    const ProcessId pid = StartInChild(held, "WriteLargePackage", {package});
    ASSERT_NE(pid, kNoProcess);
    ChildEnd end;
    ASSERT_TRUE(WaitForCondition(
        [&] { return FileSizeOf(held.heldAtLimit) >= 0 || (end = WaitForChild(pid, 0)).ended; },
        std::chrono::seconds(120)));
    ASSERT_FALSE(end.ended) << "the writer ended before it was held: exit " << end.exitCode;
    if (hard) {
      KillChild(pid);
    } else {
      SendStopRequest(pid, StopRequest::kTerminate);
    }
    end = WaitForChild(pid, 60000);
    ASSERT_TRUE(end.ended);
    EXPECT_TRUE(end.endedFromOutside);
    EXPECT_TRUE(Holds(package, "earlier package\r\n"));
    // What the killed process left is hidden and does not end in ".csv": the part it wrote.
    bool partWritten = false;
    for (const std::string& name : FolderNames(dir.Root())) {
      if (name == "shop.csv") continue;
      EXPECT_EQ(name.front(), '.') << name;
      EXPECT_EQ(name.substr(name.size() - 4), ".tmp") << name;
      partWritten = partWritten || FileSizeOf(dir.Path(name)) > 0;
    }
    EXPECT_TRUE(partWritten) << "the kill was to land in the middle of the write";
  }
}

}  // namespace
}  // namespace kestrune
