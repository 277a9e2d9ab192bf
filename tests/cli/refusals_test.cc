// The console program refuses to start on a broken kestrune.ini and refuses list files that are
// no regular file or too large, with a line on stderr, before any request and without blocking.
#include <gtest/gtest.h>

#include <cstdio>

#include "app/deploy_settings.h"
#include "child_process.h"
#include "engine/list_file.h"
#include "platform/file_faults.h"
#include "sandbox/marketplace.h"
#include "temp_dir.h"
#include "text/files.h"
#include "text/gbk.h"
#include "text/profile.h"

namespace kestrune {
namespace {

struct Ran {
  int exitCode = -1;  // -1: it had to be killed
  std::string err;
};

// Runs kestrune-cli; one that is still running after 20 s is killed and counts as blocked.
Ran RunCli(const TempDir& dir, std::vector<std::string> args) {
  args.insert(args.begin(), KESTRUNE_CLI_PATH);
  const std::string errFile = dir.Path("stderr.txt");
  Ran ran;
  const ProcessId pid = StartChild(args, "", errFile);
  if (pid == kNoProcess) return ran;
  const ChildEnd end = WaitForChild(pid, 20000);
  if (!end.ended) {
    KillChild(pid);
    WaitForChild(pid);
    return ran;
  }
  if (!end.endedFromOutside) ran.exitCode = end.exitCode;
  ReadFileBytes(errFile, ran.err);
  return ran;
}

TEST(ConsoleRefusals, ABrokenDeploymentKeyStopsEveryCommandBeforeAnyRequest) {
  sandbox::Marketplace market;
  ASSERT_TRUE(market.Start());
  TempDir home;
  const std::string list = home.Path("list.txt");
  ASSERT_TRUE(WriteListFile(list, {{"t", "1.00", "http://x/1", market.Items().Items()[0].numIid}}));
  struct Case {
    const char* key;
    const char* value;
    std::vector<std::string> command;
  };
  const std::vector<std::string> collect = {"collect", "--list", list, "--out", home.Path("p.csv")};
  const std::vector<std::string> add = {"add", "single", "http://" + market.ItemHost() + "/x",
                                        "--list", home.Path("added.txt")};
  const Case cases[] = {
      {"gateway_url", "", collect},
      {"fetch_timeout_seconds", "three", collect},
      {"download_timeout_seconds", "-1", collect},
      {"item_host", "", add},
      {"fetch_timeout_seconds", "0", add},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.command[0]) + " with " + c.key + "=" + c.value);
    ASSERT_TRUE(market.WriteDeployFile(home.Root(), 5, 5));
    ASSERT_TRUE(WriteProfileValue(DeployFilePath(home.Root()), "deploy", c.key, c.value));
    market.ClearRequests();
    std::vector<std::string> args = {"--home", home.Root()};
    args.insert(args.end(), c.command.begin(), c.command.end());
    const Ran ran = RunCli(home, args);
    EXPECT_EQ(ran.exitCode, 2);
    EXPECT_NE(ran.err.find(DeployFilePath(home.Root()) + " 的 [deploy] 中 " + c.key),
              std::string::npos)
        << ran.err;
    EXPECT_EQ(market.RequestCount(), 0u);
    EXPECT_FALSE(FileExists(home.Path("p.csv")));
  }
}

TEST(ConsoleRefusals, AListFileMustBeARegularFileOfAtMost64MB) {
  TempDir dir;
  const std::string fifo = MakeNamedPipe(dir.Root(), "fifo.txt");
  ASSERT_FALSE(fifo.empty());
  // Sparse: 64 MB and a byte without using the disk.
  ASSERT_TRUE(MakeSparseFile(dir.Path("big.txt"), (64 << 20) + 1));
  struct Case {
    std::string command, list, says;
    int exitCode;  // 2: refused as a wrong argument; 1: a file that cannot be read
  };
  const Case cases[] = {
      {"collect", fifo, "is not a regular file", 2},             // once blocked for good
      {"collect", EndlessDevice(), "is not a regular file", 2},  // once grew to 4.9 GB
      {"collect", dir.Path("big.txt"), "is larger than 64 MB", 2},
      {"collect", dir.Path("missing.txt"), "cannot be read", 1},
      {"add", fifo, "is not a regular file", 2},
      {"add", EndlessDevice(), "is not a regular file", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command + " --list " + c.list);
    // add reads only a list that exists, and Wine reports no attributes for pipes, so the list
    // counts as new there (ERROR_BAD_DEV_TYPE); Windows itself finds the pipe.
    if (c.command == "add" && c.list == fifo && RunsUnderWine()) {
      std::printf("  skipped under Wine: it reports no attributes for %s\n", fifo.c_str());
      continue;
    }
    std::vector<std::string> args = {"--home", dir.Root(), c.command};
    if (c.command == "add") args.insert(args.end(), {"single", "http://127.0.0.1:1/x"});
    args.insert(args.end(), {"--list", c.list});
    const Ran ran = RunCli(dir, args);
    EXPECT_EQ(ran.exitCode, c.exitCode);
    EXPECT_NE(ran.err.find("the list file " + c.list + " " + c.says), std::string::npos) << ran.err;
  }
  EXPECT_EQ(KindOf(fifo), FileKind::kPipe);
}

// Chinese folder and file names on the command line reach the program whole, whatever the
// system's code page is, and its messages name them back.
TEST(ConsoleRefusals, ChineseArgumentsReachTheProgram) {
  sandbox::Marketplace market;
  ASSERT_TRUE(market.Start());
  TempDir dir;
  const std::string home = dir.Root() + kPathSeparator + GBK("店铺资料");
  ASSERT_TRUE(CreateFolder(home));
  ASSERT_TRUE(market.WriteDeployFile(home, 5, 5));
  const std::string list = home + kPathSeparator + GBK("宝贝列表.txt");

  // The list file is read before anything else: its name comes back in the refusal.
  Ran ran = RunCli(dir, {"--home", GbkToUtf8(home), "collect", "--list", GbkToUtf8(list)});
  EXPECT_EQ(ran.exitCode, 1);
  EXPECT_NE(ran.err.find("the list file " + GbkToUtf8(list) + " "), std::string::npos) << ran.err;

  // The run directory is the Chinese folder: its broken deployment file is the one refused.
  ASSERT_TRUE(WriteProfileValue(DeployFilePath(home), "deploy", "item_host", ""));
  ran = RunCli(
      dir, {"--home", GbkToUtf8(home), "add", "single", "http://x/1", "--list", GbkToUtf8(list)});
  EXPECT_EQ(ran.exitCode, 2);
  EXPECT_NE(ran.err.find(GbkToUtf8(DeployFilePath(home)) + " 的 [deploy] 中 item_host"),
            std::string::npos)
      << ran.err;
  EXPECT_EQ(market.RequestCount(), 0u);
}

}  // namespace
}  // namespace kestrune
