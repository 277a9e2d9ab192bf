#include "cli/collect.h"
#include "cli/console_ports.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "app/run_directory.h"
#include "engine/list_file.h"
#include "engine/package_format.h"
#include "sandbox/marketplace.h"
#include "stream_text.h"
#include "temp_dir.h"
#include "text/files.h"
#include "text/gbk.h"
#include "text/profile.h"

extern char** environ;

namespace kestrune {
namespace {

struct CliFixture {
  TempDir home;
  sandbox::Marketplace market;
  std::FILE* out = std::tmpfile();
  std::FILE* err = std::tmpfile();
  explicit CliFixture(int items = 5) : market(Options(items)) {
    EXPECT_TRUE(market.Start());
    EXPECT_TRUE(market.WriteDeployFile(home.Root(), 10, 10));
    CreateFolder(home.Path("options"));
  }
  ~CliFixture() {
    std::fclose(out);
    std::fclose(err);
    market.Stop();
  }
  static sandbox::MarketplaceOptions Options(int items) {
    sandbox::MarketplaceOptions o;
    o.itemCount = items;
    return o;
  }
  std::vector<ItemRow> Rows(int n) {
    std::vector<ItemRow> rows;
    for (int i = 0; i < n; ++i) {
      const auto& item = market.Items().Items()[static_cast<std::size_t>(i)];
      rows.push_back({item.title, item.price, "http://x/" + item.numIid, item.numIid});
    }
    return rows;
  }
  CollectRequest Request(std::vector<ItemRow> rows, std::string savePath = "") {
    CollectRequest r;
    r.runDirectory = home.Root();
    r.rows = std::move(rows);
    r.savePath = std::move(savePath);
    r.logOut = err;
    r.resultOut = out;
    return r;
  }
};

TEST(CollectTest, WritesThePackageAndPrintsTheCounts) {
  CliFixture f;
  WriteProfileValue(f.home.Path("options/options.ini"), "SAVE", "type", "4");
  auto rows = f.Rows(3);
  rows.push_back({"gone", "", "", "123456789"});
  const std::string csv = f.home.Path("out.csv");
  CollectOutcome o = CollectItems(f.Request(rows, csv));
  EXPECT_EQ(o.exitCode, 0);
  EXPECT_EQ(ReadAll(f.out), "下载总数： 4\n成功下载： 3\n下载失败： 1\n");
  std::string text;
  ASSERT_TRUE(ReadFileBytes(csv, text));
  EXPECT_EQ(text.compare(0, PackageHeader(true).size(), PackageHeader(true)), 0);
  const std::string log = ReadAll(f.err);
  EXPECT_EQ(log.find('\r'), std::string::npos);
  EXPECT_NE(log.find("去除空ID宝贝【实际宝贝数量为4  个宝贝】\n"), std::string::npos);
  EXPECT_NE(log.find(" 文件写成功！\n"), std::string::npos);
}

TEST(CollectTest, DefaultPathAndRelativeOut) {
  CliFixture f;
  CollectOutcome o = CollectItems(f.Request(f.Rows(1)));
  EXPECT_EQ(o.exitCode, 0);
  EXPECT_EQ(o.csvPath.rfind(f.home.Root() + "/csv", 0), 0u);
  EXPECT_TRUE(FileExists(o.csvPath));
  // The picture folder sits beside the CSV.
  EXPECT_TRUE(std::filesystem::is_directory(o.csvPath.substr(0, o.csvPath.size() - 4)));
}

TEST(CollectTest, RefusalsExitWithOne) {
  CliFixture f;
  struct Case {
    std::vector<ItemRow> rows;
    std::string out;
    bool useDefault;
    const char* message;
  } cases[] = {
      {{}, "", true, "宝贝列表为空"},
      {f.Rows(1), "", false, "请检查保存的文件名是否正确！"},
      {std::vector<ItemRow>(1001, ItemRow{"t", "", "", ""}), "", true,
       "每次采集数量不超过1000个，如超过，请按帮助拆分为几次分别采集！"},
  };
  for (const Case& c : cases) {
    CollectRequest r = f.Request(c.rows, c.out);
    r.useDefaultSavePath = c.useDefault;
    EXPECT_EQ(CollectItems(r).exitCode, 1) << c.message;
    EXPECT_NE(ReadAll(f.err).find(c.message), std::string::npos) << c.message;
  }
  EXPECT_EQ(ReadAll(f.out), "");
}

TEST(CollectTest, EmptyPoolAndUnwritableCsv) {
  CliFixture f;
  CollectOutcome o = CollectItems(f.Request(f.Rows(1), f.home.Path("missing/x.csv")));
  EXPECT_EQ(o.exitCode, 1);
  EXPECT_EQ(ReadAll(f.out), "下载总数： 1\n成功下载： 1\n下载失败： 0\n");
  EXPECT_NE(ReadAll(f.err).find("文件写入失败："), std::string::npos);

  WriteProfileValue(f.home.Path("kestrune.ini"), "deploy", "vendor_base_url",
                    "http://127.0.0.1:1/vnqx_api/");
  EXPECT_EQ(CollectItems(f.Request(f.Rows(1))).exitCode, 1);
  EXPECT_NE(ReadAll(f.err).find("预定信息 加载失败，请重新启动--\n"), std::string::npos);
}

TEST(CollectTest, StopRequestEndsWith130AndNoCsv) {
  CliFixture f;
  f.market.SetDelayMs(50);
  const std::string csv = f.home.Path("stopped.csv");
  std::thread stopper([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    RequestCollectStop();
  });
  CollectOutcome o = CollectItems(f.Request(f.Rows(5), csv));
  stopper.join();
  EXPECT_EQ(o.exitCode, 130);
  EXPECT_FALSE(FileExists(csv));
  EXPECT_EQ(ReadAll(f.out), "");
}

TEST(CollectTest, ConsoleProgramCollectsAndStopsOnCtrlC) {
  CliFixture f(3);
  const std::string list = f.home.Path("list.txt");
  ASSERT_TRUE(WriteListFile(list, f.Rows(3)));
  const std::string errFile = f.home.Path("stderr.txt");
  auto spawn = [&](const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    pid_t pid = 0;
    EXPECT_EQ(posix_spawn(&pid, args[0].c_str(), &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    return pid;
  };
  auto status = [](pid_t pid) {
    int s = 0;
    waitpid(pid, &s, 0);
    return WIFEXITED(s) ? WEXITSTATUS(s) : -1;
  };
  const std::string cli = KESTRUNE_CLI_PATH;
  const std::string csv = f.home.Path("cli.csv");
  EXPECT_EQ(status(spawn({cli, "--home", f.home.Root(), "collect", "--list", list, "--out", csv})),
            0);
  EXPECT_TRUE(FileExists(csv));
  EXPECT_EQ(status(spawn({cli, "--home", f.home.Root(), "collect"})), 2);

  // Ctrl-C once the run is under way: slow answers keep it going long enough.
  f.market.SetDelayMs(300);
  const std::string hung = f.home.Path("hung.csv");
  pid_t pid = spawn({cli, "--home", f.home.Root(), "collect", "--list", list, "--out", hung});
  std::string seen;
  for (int i = 0; i < 200 && seen.find("开始下载") == std::string::npos; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ReadFileBytes(errFile, seen);
  }
  ASSERT_NE(seen.find("开始下载"), std::string::npos);
  kill(pid, SIGINT);
  EXPECT_EQ(status(pid), 130);
  EXPECT_FALSE(FileExists(hung));
}

TEST(ConsoleLogTest, PrintsUtf8WithoutCrOrControlCharacters) {
  std::FILE* out = std::tmpfile();
  ConsoleLog log(out);
  log.Append(GBK("标题\x1b[2J") + "\r\n");
  EXPECT_EQ(ReadAll(out), "标题?[2J\n");
  std::fclose(out);
}

}  // namespace
}  // namespace kestrune
