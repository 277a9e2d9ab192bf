// The console program refuses to start on a broken kestrune.ini and refuses list files that are
// no regular file or too large, with a line on stderr, before any request and without blocking.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <regex>
#include <set>

#include "app/deploy_settings.h"
#include "child_process.h"
#include "cli/command_help.h"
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

// Runs kestrune-cli and keeps what it printed on stdout and stderr, lines ended by "\n".
struct Printed {
  int exitCode = -1;
  std::string out, err;
};
Printed RunPrinting(const TempDir& dir, std::vector<std::string> args) {
  args.insert(args.begin(), KESTRUNE_CLI_PATH);
  Printed p;
  const std::string outFile = dir.Path("help-out.txt"), errFile = dir.Path("help-err.txt");
  p.exitCode = ChildExitCode(StartChild(args, outFile, errFile));
  ReadFileBytes(outFile, p.out);
  ReadFileBytes(errFile, p.err);
  // The console's text streams end lines in the system's way.
  std::erase(p.out, '\r');
  std::erase(p.err, '\r');
  return p;
}

// --help names every command and --home, COMMAND --help every option the command takes (the
// table its usage line is made from), and --version the version; none of them looks at the run
// directory. A wrong option still gets the usage line.
TEST(ConsoleHelp, HelpShowsEveryCommandAndOptionAndVersionTheVersion) {
  TempDir dir;
  const std::string home = dir.Path("never-made");
  Printed p = RunPrinting(dir, {"--help"});
  EXPECT_EQ(p.exitCode, 0);
  EXPECT_EQ(p.out, ProgramHelpText());
  EXPECT_EQ(p.err, "");
  const std::string program = p.out;
  for (const char* shown : {"--home DIR", "--version", "COMMAND --help"})
    EXPECT_NE(program.find(shown), std::string::npos) << shown;
  std::size_t options = 0;
  for (const CommandHelp& command : Commands()) {
    SCOPED_TRACE(command.name);
    EXPECT_NE(program.find(std::string("  ") + command.name + " "), std::string::npos);
    p = RunPrinting(dir, {"--home", home, command.name, "--help"});
    EXPECT_EQ(p.exitCode, 0);
    EXPECT_EQ(p.err, "");
    EXPECT_EQ(p.out.rfind(UsageLine(command), 0), 0u) << p.out;
    for (const CommandOption& option : command.options) {
      const std::string shown =
          std::string(option.name) + (option.value ? " " : "") + (option.value ? option.value : "");
      EXPECT_NE(p.out.find("  " + shown + " "), std::string::npos) << shown;
      ++options;
    }
    p = RunPrinting(dir, {"--home", dir.Root(), command.name, "--no-such-option"});
    EXPECT_EQ(p.exitCode, 2);
    EXPECT_EQ(p.err, UsageLine(command));
  }
  EXPECT_GE(options, 6u);
  // The options of collect that a person is most likely to miss.
  const std::string collect = CommandHelpText(*FindCommand("collect"));
  for (const char* option : {"--list FILE", "--out CSV", "--restart", "--batches"})
    EXPECT_NE(collect.find(option), std::string::npos) << option;
  EXPECT_FALSE(std::filesystem::exists(home));

  p = RunPrinting(dir, {"--version"});
  EXPECT_EQ(p.exitCode, 0);
  EXPECT_EQ(p.out, VersionText());
  EXPECT_TRUE(std::regex_match(p.out, std::regex("kestrune-cli [0-9]+\\.[0-9]+(\\.[0-9]+)*\n")))
      << p.out;
}

#ifndef _WIN32
// The refusal texts of collect as README's table gives them, as patterns: every backticked text
// of a row's first cell, PATH, FILE, NAME, KEY and VALUE standing for any text and "..." for
// whatever follows.
std::vector<std::regex> ReadmeRefusals() {
  std::string readme;
  EXPECT_TRUE(ReadFileBytes(KESTRUNE_README_PATH, readme));
  const std::size_t section = readme.find("What `collect` says on stderr when it refuses");
  EXPECT_NE(section, std::string::npos);
  std::vector<std::regex> patterns;
  std::size_t at = readme.find("\n|", section);
  while (at != std::string::npos && readme.compare(at, 2, "\n|") == 0) {
    const std::size_t end = readme.find('\n', at + 1);
    const std::string row = readme.substr(at + 1, end - at - 1);
    at = end;
    const std::string cell = row.substr(0, row.find(" | ", 2));
    for (std::size_t open = cell.find('`'); open != std::string::npos;) {
      const std::size_t close = cell.find('`', open + 1);
      if (close == std::string::npos) break;
      const std::string text = cell.substr(open + 1, close - open - 1);
      std::string pattern = "^";
      for (std::size_t i = 0; i < text.size();) {
        bool placeholder = false;
        for (const char* word : {"PATH", "FILE", "NAME", "KEY", "VALUE", "..."}) {
          const std::string w = word;
          if (text.compare(i, w.size(), w) == 0) {
            pattern += w == "..." ? ".*" : ".+";
            i += w.size();
            placeholder = true;
            break;
          }
        }
        if (placeholder) continue;
        const char c = text[i++];
        if (std::string_view("\\^$.|?*+()[]{}").find(c) != std::string_view::npos) pattern += '\\';
        pattern += c;
      }
      patterns.emplace_back(pattern);
      open = cell.find('`', close + 1);
    }
  }
  EXPECT_GT(patterns.size(), 15u);
  return patterns;
}

// Every line collect prints on stderr when it refuses a run is one of README's table, and no
// refusal asks anything of the marketplace.
TEST(ConsoleRefusals, EveryRefusalLineIsInTheReadmeTable) {
  const std::vector<std::regex> readme = ReadmeRefusals();
  sandbox::Marketplace market;
  ASSERT_TRUE(market.Start());
  const auto& item = market.Items().Items()[0];
  const std::vector<ItemRow> one = {
      {item.title, item.price, "http://x/" + item.numIid, item.numIid}};
  std::vector<ItemRow> many;
  for (int i = 0; i < 1001; ++i) {
    const std::string id = std::to_string(900000000 + i);
    many.push_back({"t", "", "http://x/" + id, id});
  }
  struct Case {
    const char* what;
    // Changes the fresh home (deployment file, options folder, list.txt) and gives the
    // arguments after "collect".
    std::function<std::vector<std::string>(const TempDir&)> setUp;
  };
  auto out = [](const TempDir& d, const std::string& csv) {
    return std::vector<std::string>{"--list", d.Path("list.txt"), "--out", csv};
  };
  auto deploy = [&](const char* key, const char* value) {
    return [&, key, value](const TempDir& d) {
      EXPECT_TRUE(WriteProfileValue(DeployFilePath(d.Root()), "deploy", key, value));
      return out(d, d.Path("p.csv"));
    };
  };
  const Case cases[] = {
      {"an unknown option", [](const TempDir&) { return std::vector<std::string>{"--frob"}; }},
      {"an empty --out", [&](const TempDir& d) { return out(d, ""); }},
      {"a name GBK cannot hold",
       [&](const TempDir& d) { return out(d, d.Path("\xF0\x9F\x98\x80.csv")); }},
      {"no .csv", [&](const TempDir& d) { return out(d, d.Path("p.txt")); }},
      {"a folder", [&](const TempDir& d) { return out(d, d.Root()); }},
      {"no folder", [&](const TempDir& d) { return out(d, d.Path("missing/p.csv")); }},
      {"the list file",
       [&](const TempDir& d) {
         EXPECT_TRUE(WriteListFile(d.Path("list.csv"), one));
         return std::vector<std::string>{"--list", d.Path("list.csv"), "--out", d.Path("list.csv")};
       }},
      {"a device as list",
       [](const TempDir& d) {
         return std::vector<std::string>{"--list", EndlessDevice(), "--out", d.Path("p.csv")};
       }},
      {"no list",
       [](const TempDir& d) {
         return std::vector<std::string>{"--list", d.Path("missing.txt"), "--out", d.Path("p.csv")};
       }},
      {"kestrune.ini a folder",
       [&](const TempDir& d) {
         RemoveFile(DeployFilePath(d.Root()));
         EXPECT_TRUE(CreateFolder(DeployFilePath(d.Root())));
         return out(d, d.Path("p.csv"));
       }},
      {"an invalid key", deploy("fetch_timeout_seconds", "three")},
      {"an empty key", deploy("gateway_url", "")},
      {"a ca_file without a certificate",
       [&](const TempDir& d) {
         EXPECT_TRUE(WriteFileBytes(d.Path("empty.pem"), ""));
         return deploy("ca_file", "empty.pem")(d);
       }},
      {"no vendor",
       [&](const TempDir& d) {
         RemoveFile(DeployFilePath(d.Root()));
         return out(d, d.Path("p.csv"));
       }},
      {"a percentage a run cannot use",
       [&](const TempDir& d) {
         EXPECT_TRUE(WriteProfileValue(d.Path("options/options.ini"), "PR_INFO", "p_type", "1"));
         EXPECT_TRUE(WriteProfileValue(d.Path("options/options.ini"), "PR_INFO", "price", "x"));
         return out(d, d.Path("p.csv"));
       }},
      {"an empty list",
       [&](const TempDir& d) {
         EXPECT_TRUE(WriteFileBytes(d.Path("list.txt"), ""));
         return out(d, d.Path("p.csv"));
       }},
      {"--since without a manifest",
       [&](const TempDir& d) {
         std::vector<std::string> args = out(d, d.Path("p.csv"));
         args.insert(args.end(), {"--since", d.Path("old.csv")});
         return args;
       }},
      {"--since with a damaged manifest",
       [&](const TempDir& d) {
         EXPECT_TRUE(WriteFileBytes(d.Path("old.manifest"), "K1 3 00000000\nabc"));
         std::vector<std::string> args = out(d, d.Path("p.csv"));
         args.insert(args.end(), {"--since", d.Path("old.csv")});
         return args;
       }},
      {"1001 items",
       [&](const TempDir& d) {
         EXPECT_TRUE(WriteListFile(d.Path("list.txt"), many));
         return out(d, d.Path("p.csv"));
       }},
  };
  std::set<std::string> said;  // every line, to see that the cases said their own
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir d;
    ASSERT_TRUE(market.WriteDeployFile(d.Root(), 5, 5));
    ASSERT_TRUE(CreateFolder(d.Path("options")));
    ASSERT_TRUE(WriteListFile(d.Path("list.txt"), one));
    std::vector<std::string> args = {"--home", d.Root(), "collect"};
    const std::vector<std::string> more = c.setUp(d);
    args.insert(args.end(), more.begin(), more.end());
    market.ClearRequests();
    const Printed p = RunPrinting(d, args);
    EXPECT_NE(p.exitCode, 0);
    EXPECT_EQ(p.out, "");
    EXPECT_EQ(market.RequestCount(), 0u);
    EXPECT_NE(p.err, "");
    std::size_t from = 0;
    while (from < p.err.size()) {
      const std::size_t end = std::min(p.err.find('\n', from), p.err.size());
      const std::string line = p.err.substr(from, end - from);
      from = end + 1;
      if (line.empty()) continue;
      bool found = false;
      for (const std::regex& row : readme) found = found || std::regex_search(line, row);
      EXPECT_TRUE(found) << "not in README's table: " << line;
      said.insert(line);
    }
  }
  for (const char* line :
       {"每次采集数量不超过1000个，如超过，请按帮助拆分为几次分别采集！",
        "宝贝列表为空：列表文件中没有可用的宝贝", "预定信息 加载失败，请重新启动--"})
    EXPECT_EQ(said.count(line), 1u) << line;
}
#endif

}  // namespace
}  // namespace kestrune
