// Every file the program writes for the user is whole or absent: a full disk or a process killed
// in the middle of a write leaves the older file as it was, and nothing that looks like it.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "app/settings_file.h"
#include "child_routine.h"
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
         return WritePackageFile(p, "|*|row|*|,1\r\n", PackageLayout::k4X);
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

constexpr std::size_t kLargeRows = 160u << 20;
const char kLargeRow[] = "|*|title|*|,59.00,|*|desc|*|\r\n";
constexpr std::string_view kLargeRowWritten = "\"title\",59.00,\"desc\"\r\n";

// args: the package.
KESTRUNE_CHILD_ROUTINE(WriteLargePackage) {
  std::string rows;
  const std::string row = kLargeRow;
  rows.reserve(kLargeRows);
  while (rows.size() < kLargeRows) rows += row;
  return WritePackageFile(args.at(0), std::move(rows), PackageLayout::k4X);
}

// The size of the package WriteLargePackage writes, whole.
std::int64_t LargePackageSize() {
  const std::size_t row = sizeof kLargeRow - 1;
  const std::size_t rows = (kLargeRows + row - 1) / row;
  return static_cast<std::int64_t>(PackageHeader(PackageLayout::k4X).size() +
                                   rows * kLargeRowWritten.size());
}

// A large package being written when the process is killed: the kill lands while the bytes
// go out (or while they are flushed), and the package of the earlier run must survive it.
TEST(WholeFiles, APackageKilledWhileBeingWrittenLeavesTheEarlierPackage) {
  for (const bool hard : {false, true}) {
    SCOPED_TRACE(hard ? "killed" : "asked to terminate");
    bool caught = false;
    for (int attempt = 0; attempt < 5 && !caught; ++attempt) {
      TempDir dir;
      const std::string package = dir.Path("shop.csv");
      ASSERT_TRUE(WriteFileBytes(package, "earlier package\r\n"));
      const ProcessId pid = StartInChild("WriteLargePackage", {package});
      // As soon as new bytes show up, wherever the writer puts them.
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
      bool writing = false;
      ChildEnd end;
      while (!writing && std::chrono::steady_clock::now() < deadline) {
        for (const std::string& name : FolderNames(dir.Root())) {
          const std::int64_t size = FileSizeOf(dir.Path(name));
          if (size < 0) continue;
          if (name == "shop.csv" ? size != 17 : size > 0) writing = true;
        }
        if ((end = WaitForChild(pid, 0)).ended) break;  // finished first: try again
      }
      if (!end.ended) {
        if (hard) {
          KillChild(pid);
        } else {
          SendStopRequest(pid, StopRequest::kTerminate);
        }
        end = WaitForChild(pid);
      }
      // Finished before the signal, or ended from outside only after the package was in place
      // (a stop request takes a moment to arrive on Windows): then the new package is there,
      // whole.
      if (!end.endedFromOutside || FileSizeOf(package) == LargePackageSize()) {
        EXPECT_EQ(FileSizeOf(package), LargePackageSize());
        continue;
      }
      caught = writing;
      EXPECT_TRUE(Holds(package, "earlier package\r\n"));
      // What the killed process left is hidden and does not end in ".csv".
      for (const std::string& name : FolderNames(dir.Root())) {
        if (name == "shop.csv") continue;
        EXPECT_EQ(name.front(), '.') << name;
        EXPECT_EQ(name.substr(name.size() - 4), ".tmp") << name;
      }
    }
    EXPECT_TRUE(caught) << "no kill landed while the package was being written";
  }
}

}  // namespace
}  // namespace kestrune
