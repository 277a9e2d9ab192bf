// kestrune-cli as a shell runs it, over loopback against the practice marketplace: what reruns do
// to an earlier package and its failed list, what is refused before any request, leftovers of
// killed writes, and output that nobody reads any more.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <set>
#include <thread>

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif

#include "app/deploy_settings.h"
#include "app/run_directory.h"
#include "asked_items.h"
#include "child_process.h"
#include "cli/collect.h"
#include "csv_reader.h"
#include "engine/list_file.h"
#include "engine/package_format.h"
#include "engine/run_journal.h"
#include "native_path.h"
#include "platform/file_faults.h"
#include "sandbox/certificate.h"
#include "sandbox/marketplace.h"
#include "temp_dir.h"
#include "text/files.h"
#include "text/gbk.h"
#include "text/profile.h"

namespace kestrune {
namespace {

struct Ran {
  int exitCode = -1;  // -1: ended from outside or killed for taking too long
  std::string out, err;
};

struct ConsoleFixture {
  TempDir home;
  sandbox::Marketplace market{Options()};
  ConsoleFixture() {
    EXPECT_TRUE(market.Start());
    EXPECT_TRUE(market.WriteDeployFile(home.Root(), 10, 10));
    EXPECT_TRUE(CreateFolder(home.Path("options")));
  }
  static sandbox::MarketplaceOptions Options() {
    sandbox::MarketplaceOptions o;
    o.itemCount = 4;
    return o;
  }
  std::vector<ItemRow> Rows(int n) const {
    std::vector<ItemRow> rows;
    for (int i = 0; i < n; ++i) {
      const auto& item = market.Items().Items()[static_cast<std::size_t>(i)];
      rows.push_back({item.title, item.price, "http://x/" + item.numIid, item.numIid});
    }
    return rows;
  }
  std::string List(const std::string& name, const std::vector<ItemRow>& rows) const {
    const std::string path = home.Path(name);
    EXPECT_TRUE(WriteListFile(path, rows));
    return path;
  }
  // Runs kestrune-cli --home HOME ARGS... with stdout and stderr into files.
  Ran Run(std::vector<std::string> args) const {
    args.insert(args.begin(), {KESTRUNE_CLI_PATH, "--home", home.Root()});
    const std::string outFile = home.Path("stdout.txt"), errFile = home.Path("stderr.txt");
    Ran ran;
    ran.exitCode = ChildExitCode(StartChild(args, outFile, errFile));
    ReadFileBytes(outFile, ran.out);
    ReadFileBytes(errFile, ran.err);
    return ran;
  }
  std::size_t GatewayRequests() const {
    std::size_t n = 0;
    for (const auto& r : market.Requests()) n += r.path == "/router/rest";
    return n;
  }
};

// Console text as the program writes it to a file: the C runtime's text mode ends each line
// with "\r\n" on Windows.
std::string Lines(std::string text) {
#ifdef _WIN32
  for (std::size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 2))
    text.insert(at, 1, '\r');
#endif
  return text;
}

std::string Bytes(const std::string& path) {
  std::string text;
  EXPECT_TRUE(ReadFileBytes(path, text)) << path;
  return text;
}

std::size_t Count(const std::string& text, const std::string& piece) {
  std::size_t n = 0;
  for (std::size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1))
    ++n;
  return n;
}

// Every record whole, and as many item rows as the run said it collected.
void ExpectWholePackage(const std::string& csv, std::size_t items) {
  std::string error;
  const auto records = ReadCsv(Bytes(csv), &error);
  EXPECT_EQ(error, "") << csv;
  EXPECT_EQ(records.size(), ReadCsv(PackageHeader(PackageLayout::k5X)).size() + items) << csv;
}

// The item ids of the package's rows, in their order.
std::vector<std::string> PackageIds(const std::string& csv) {
  std::vector<std::string> ids;
  const auto records = ReadCsv(Bytes(csv));
  for (std::size_t i = ReadCsv(PackageHeader(PackageLayout::k5X)).size(); i < records.size(); ++i)
    ids.push_back(records[i].at(36));
  return ids;
}

// A run with failed items keeps its journal (a plain run at the package starts anew over it);
// `collect --retry-failed --out CSV` asks only for the failed items, takes the others from the
// journal, and writes the package whole again with every item in list order; a retry that
// fixes nothing leaves the package as it is; once every item is in, the journal goes.
TEST(ConsoleProgram, RetryFailedAsksOnlyForTheFailedItems) {
  ConsoleFixture f;
  const std::vector<ItemRow> rows = f.Rows(4);
  const std::string list = f.List("list.txt", rows);
  const std::string csv = f.home.Path("shop.csv");
  const std::string journal = JournalPath(csv);
  f.market.SetWithheldItems({rows[1].id, rows[3].id});
  Ran ran = f.Run({"collect", "--list", list, "--out", csv});
  ASSERT_EQ(ran.exitCode, 3) << ran.err;
  EXPECT_TRUE(FileExists(journal));
  // A plain run again is a run of its own: every item asked for.
  f.market.ClearRequests();
  ran = f.Run({"collect", "--list", list, "--out", csv});
  ASSERT_EQ(ran.exitCode, 3) << ran.err;
  {
    std::set<std::string> all;
    for (const std::string& id : AskedItemIds(f.market)) all.insert(id);
    EXPECT_EQ(all.size(), 4u);
  }
  const std::string before = Bytes(csv);

  // Still withheld: only the two are asked for, and the package stays as it is.
  f.market.ClearRequests();
  ran = f.Run({"collect", "--retry-failed", "--out", csv});
  EXPECT_EQ(ran.exitCode, 3) << ran.err;
  std::set<std::string> asked;
  for (const std::string& id : AskedItemIds(f.market)) asked.insert(id);
  EXPECT_EQ(asked, (std::set<std::string>{rows[1].id, rows[3].id}));
  EXPECT_EQ(Bytes(csv), before);
  EXPECT_NE(ran.err.find("重试没有新的成功宝贝，数据包保持原样"), std::string::npos) << ran.err;

  // One is back: the package holds it in its place in the list.
  f.market.SetWithheldItems({rows[3].id});
  f.market.ClearRequests();
  ran = f.Run({"collect", "--retry-failed", "--out", csv});
  EXPECT_EQ(ran.exitCode, 3) << ran.err;
  asked.clear();
  for (const std::string& id : AskedItemIds(f.market)) asked.insert(id);
  EXPECT_EQ(asked, (std::set<std::string>{rows[1].id, rows[3].id}));
  ExpectWholePackage(csv, 3);
  EXPECT_EQ(PackageIds(csv), (std::vector<std::string>{rows[0].id, rows[1].id, rows[2].id}));
  std::vector<ItemRow> failed;
  ASSERT_TRUE(ReadListFile(FailedListPath(csv), failed));
  EXPECT_EQ(failed, std::vector<ItemRow>{rows[3]});

  // All back: every item in order, no failed list and no journal left; nothing more to retry.
  f.market.SetWithheldItems({});
  f.market.ClearRequests();
  ran = f.Run({"collect", "--retry-failed", "--out", csv});
  EXPECT_EQ(ran.exitCode, 0) << ran.err;
  EXPECT_EQ(AskedItemIds(f.market), std::multiset<std::string>{rows[3].id});
  EXPECT_EQ(PackageIds(csv),
            (std::vector<std::string>{rows[0].id, rows[1].id, rows[2].id, rows[3].id}));
  EXPECT_FALSE(FileExists(FailedListPath(csv)));
  EXPECT_FALSE(FileExists(journal));
  ran = f.Run({"collect", "--retry-failed", "--out", csv});
  EXPECT_EQ(ran.exitCode, 2);
  EXPECT_NE(ran.err.find("无法重试失败的宝贝"), std::string::npos) << ran.err;
  // --retry-failed takes its list from the journal: a list file with it is a usage error.
  EXPECT_EQ(f.Run({"collect", "--retry-failed", "--list", list, "--out", csv}).exitCode, 2);
}

// A rerun that collects nothing (the gateway refuses every key) leaves the earlier package and
// its failed list as they were and says so; a later run without failures removes the failed
// list, which would otherwise be taken for its own.
TEST(ConsoleProgram, Reruns_KeepAGoodPackageAndDropAStaleFailedList) {
  ConsoleFixture f;
  std::vector<ItemRow> rows = f.Rows(2);
  rows.push_back({"gone", "", "http://x/123456789", "123456789"});
  const std::string list = f.List("list.txt", rows);
  const std::string csv = f.home.Path("shirt.csv");
  const std::string failedList = f.home.Path("shirt.failed.txt");

  Ran ran = f.Run({"collect", "--list", list, "--out", csv});
  ASSERT_EQ(ran.exitCode, 3) << ran.err;
  ExpectWholePackage(csv, 2);
  const std::string package = Bytes(csv), failed = Bytes(failedList);
  // The failure by its reason on stdout; stderr is no terminal: the progress comes as plain
  // lines, the last one with the whole run's figures, and never a line redrawn in place.
  EXPECT_EQ(Count(ran.out, "失败 1 个： 宝贝不存在或已下架"), 1u) << ran.out;
  EXPECT_EQ(Count(ran.err, "进度： 宝贝 3/3  成功 2  失败 1  "), 1u) << ran.err;
  EXPECT_EQ(ran.err.find("\033[K"), std::string::npos);

  std::set<std::string> keys;
  for (const CredentialPair& pair : f.market.Credentials()) keys.insert(pair.appKey);
  f.market.SetErrorKeys(keys);
  f.market.ClearRequests();
  ran = f.Run({"collect", "--list", list, "--out", csv});
  EXPECT_EQ(ran.exitCode, 1);
  EXPECT_GT(f.GatewayRequests(), 0u);  // the run went, and was refused
  EXPECT_EQ(ran.out,
            Lines("下载总数： 3\n成功下载： 0\n下载失败： 3\n图片下载失败： 0\n失败宝贝ID： " +
                  rows[0].id + " " + rows[1].id + " 123456789\n" +
                  "失败 3 个： 调用次数超过限制，请稍后再试\n"));
  EXPECT_EQ(Count(ran.err, Lines("  没有采集到任何宝贝，未生成数据包\n")), 1u) << ran.err;
  EXPECT_EQ(Count(ran.err, Lines("  原有的数据包未被替换：" + csv + "\n")), 1u) << ran.err;
  EXPECT_EQ(Bytes(csv), package);
  EXPECT_EQ(Bytes(failedList), failed);

  f.market.SetErrorKeys({});
  ran = f.Run({"collect", "--list", f.List("good.txt", f.Rows(2)), "--out", csv});
  EXPECT_EQ(ran.exitCode, 0) << ran.err;
  EXPECT_EQ(ran.out, Lines("下载总数： 2\n成功下载： 2\n下载失败： 0\n图片下载失败： 0\n数据包： " +
                           csv + "\n"));
  EXPECT_FALSE(FileExists(failedList));
  ExpectWholePackage(csv, 2);
}

// Whatever a run could not use is refused with exit code 2 before anything is asked: not the
// credential list, not the gateway. None of it blocks (a FIFO) or runs on (/dev/zero).
TEST(ConsoleProgram, FilesAndSettingsARunCannotUseAreRefusedBeforeAnyRequest) {
  ConsoleFixture f;
  const std::string list = f.List("list.txt", f.Rows(1));
  const std::string options = OptionsFilePath(f.home.Root());
  const std::string deploy = DeployFilePath(f.home.Root());
  const std::string deployText = Bytes(deploy);
  struct Case {
    const char* what;
    std::string optionsText;  // written to options.ini
    std::string says;
  };
  // Both boxes ticked: their numbers must be usable.
  const std::string tick = "[PR_INFO]\r\np_type=" + GBK("真") + "\r\nn_type=" + GBK("真") + "\r\n";
  const Case cases[] = {
      {"price adjustment without a percentage", tick + "price=\r\nnum=5\r\n",
       "PR_INFO/price in " + options + " is \"\""},
      {"a percentage that is no number", tick + "price=abc\r\nnum=5\r\n",
       "PR_INFO/price in " + options + " is \"abc\""},
      {"a stock that is no number", tick + "price=100\r\nnum=x\r\n",
       "PR_INFO/num in " + options + " is \"x\""},
      {"no failure handling", "[DL_PIC]\r\nfall=7\r\n", "DL_PIC/fall in " + options + " is \"7\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(WriteFileBytes(options, c.optionsText));
    f.market.ClearRequests();
    const Ran ran = f.Run({"collect", "--list", list, "--out", f.home.Path("p.csv")});
    EXPECT_EQ(ran.exitCode, 2);
    EXPECT_NE(ran.err.find(c.says), std::string::npos) << ran.err;
    EXPECT_EQ(f.market.RequestCount(), 0u);
    EXPECT_FALSE(FileExists(f.home.Path("p.csv")));
  }
  ASSERT_TRUE(RemoveFile(options));

  // Settings files that are no regular file.
  struct Odd {
    const char* what;
    std::string file;
    std::function<bool(const std::string&)> make;
  };
  const Odd odd[] = {
      {"options.ini a folder", options,
       [](const std::string& p) { return std::filesystem::create_directory(p); }},
      {"kestrune.ini a folder", deploy,
       [](const std::string& p) { return std::filesystem::create_directory(p); }},
#ifndef _WIN32
      {"options.ini a FIFO", options, [](const std::string& p) { return MakePipe(p); }},
      {"kestrune.ini a FIFO", deploy, [](const std::string& p) { return MakePipe(p); }},
      {"options.ini /dev/zero", options,
       [](const std::string& p) { return MakeLink(EndlessDevice(), p); }},
#endif
  };
  for (const Odd& o : odd) {
    SCOPED_TRACE(o.what);
    ASSERT_TRUE(RemoveFile(o.file));
    ASSERT_TRUE(o.make(o.file));
    f.market.ClearRequests();
    for (const std::vector<std::string>& command :
         {std::vector<std::string>{"collect", "--list", list, "--out", f.home.Path("p.csv")},
          std::vector<std::string>{"add", "single", "http://" + f.market.ItemHost() + "/x",
                                   "--list", f.home.Path("added.txt")}}) {
      // add reads no options.ini.
      if (command[0] == "add" && o.file == options) continue;
      const Ran ran = f.Run(command);
      EXPECT_EQ(ran.exitCode, 2) << command[0];
      EXPECT_NE(ran.err.find(o.file + " 不是普通文件"), std::string::npos) << ran.err;
    }
    EXPECT_EQ(f.market.RequestCount(), 0u);
    std::filesystem::remove(o.file);
    if (o.file == deploy) {
      ASSERT_TRUE(WriteFileBytes(deploy, deployText));
    }
  }

  // A package name that GBK cannot hold would be written as "?"; an empty one is no name.
  const std::string emoji = f.home.Path("shirt\xF0\x9F\x91\x95.csv");
  f.market.ClearRequests();
  Ran ran = f.Run({"collect", "--list", list, "--out", emoji});
  EXPECT_EQ(ran.exitCode, 2);
  EXPECT_NE(ran.err.find(kOutWithoutGbkForm), std::string::npos) << ran.err;
  ran = f.Run({"collect", "--list", list, "--out", f.home.Path("a\xE2\x82\xA9.csv")});  // ₩
  EXPECT_EQ(ran.exitCode, 2);
  ran = f.Run({"collect", "--list", list, "--out", ""});
  EXPECT_EQ(ran.exitCode, 2);
  EXPECT_NE(ran.err.find("请检查保存的文件名是否正确！"), std::string::npos) << ran.err;
  EXPECT_EQ(f.market.RequestCount(), 0u);
  for (const FolderEntry& entry : ListFolder(f.home.Root()))
    EXPECT_EQ(entry.name.find(".csv"), std::string::npos) << entry.name;
}

// ca_file is checked at start and a relative name is one in the run directory (the program runs
// from the test's folder here). Pictures the certificate check refuses are counted on stdout
// after the three counts, as the run's log counts them.
TEST(ConsoleProgram, CaFileIsCheckedAtStartAndFailedPicturesAreCounted) {
  sandbox::MarketplaceOptions o;
  o.itemCount = 3;  // none of them has a picture that fails on purpose
  o.https = true;   // the catalogue mixes http and https pictures
  sandbox::Marketplace market(o);
  ASSERT_TRUE(market.Start());
  TempDir home;
  ASSERT_TRUE(market.WriteDeployFile(home.Root(), 10, 10));  // writes home/sandbox-ca.pem
  ASSERT_TRUE(CreateFolder(home.Path("options")));
  ASSERT_TRUE(
      sandbox::WriteSelfSignedCertificate(home.Path("other.pem"), home.Path("other-key.pem")));
  ASSERT_TRUE(CreateFolder(home.Path("pems")));
  ASSERT_TRUE(WriteFileBytes(home.Path("empty.pem"), ""));
  ASSERT_TRUE(WriteFileBytes(home.Path("garbage.pem"), "-----BEGIN CERTIFICATE-----\nnot base64"));
  ASSERT_FALSE(FileExists("sandbox-ca.pem"));  // not in the folder the program starts in
  std::vector<ItemRow> rows;
  int secure = 0;  // main and property pictures on the https port
  for (const sandbox::CatalogueItem& item : market.Items().Items()) {
    rows.push_back({item.title, item.price, "http://x/" + item.numIid, item.numIid});
    for (const auto& p : item.itemImgs) secure += p.secure;
    for (const auto& p : item.propImgs) secure += p.secure;
  }
  ASSERT_GT(secure, 0);
  const std::string list = home.Path("list.txt");
  ASSERT_TRUE(WriteListFile(list, rows));
  const std::string deploy = DeployFilePath(home.Root());
  struct Case {
    std::string caFile;
    int exitCode;
    int picturesFailed;  // -1: refused before any request
  };
  const Case cases[] = {
      {"sandbox-ca.pem", 0, 0}, {home.Path("sandbox-ca.pem"), 0, 0},
      {"other.pem", 0, secure},  // trusts another authority: every https picture is refused
      {"missing.pem", 2, -1},   {"pems", 2, -1},         // a folder
      {"empty.pem", 2, -1},     {"garbage.pem", 2, -1},  // readable, but no certificate in it
#ifndef _WIN32
      {EndlessDevice(), 2, -1},
#endif
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caFile);
    ASSERT_TRUE(WriteProfileValue(deploy, "deploy", "ca_file", c.caFile));
    market.ClearRequests();
    const std::string csv = home.Path("p.csv");
    RemoveFile(csv);
    const std::string outFile = home.Path("stdout.txt"), errFile = home.Path("stderr.txt");
    const int exitCode = ChildExitCode(StartChild(
        {KESTRUNE_CLI_PATH, "--home", home.Root(), "collect", "--list", list, "--out", csv},
        outFile, errFile));
    std::string out, err;
    ReadFileBytes(outFile, out);
    ReadFileBytes(errFile, err);
    EXPECT_EQ(exitCode, c.exitCode) << err;
    if (c.picturesFailed < 0) {
      EXPECT_NE(err.find(deploy + " 的 [deploy] 中 ca_file 是 \"" + c.caFile +
                         "\"，应当是可以读取的证书文件"),
                std::string::npos)
          << err;
      EXPECT_EQ(market.RequestCount(), 0u);
      EXPECT_EQ(out, "");
      continue;
    }
    const std::string n = std::to_string(c.picturesFailed);
    EXPECT_EQ(out, Lines("下载总数： 3\n成功下载： 3\n下载失败： 0\n图片下载失败： " + n +
                         "\n数据包： " + csv + "\n"));
    EXPECT_NE(err.find("  下载失败的图片： " + n + " 张"), std::string::npos) << err;
    ExpectWholePackage(csv, 3);
  }
}

// At start the program removes what killed writes left in the places it writes, and nothing else.
TEST(ConsoleProgram, LeftoversOfKilledWritesGoAtStart) {
  ConsoleFixture f;
  const std::string list = f.List("list.txt", f.Rows(1));
  ASSERT_TRUE(CreateFolder(f.home.Path("out")));
  ASSERT_TRUE(CreateFolder(f.home.Path("out/shirt")));
  const auto make = [](const std::string& path, bool old) {
    EXPECT_TRUE(WriteFileBytes(path, std::string(1000, 'x'))) << path;
    if (old)
      std::filesystem::last_write_time(
          std::filesystem::path(path),
          std::filesystem::file_time_type::clock::now() - std::chrono::hours(1));
  };
  const std::string gone[] = {
      f.home.Path(".kestrune.ini.0123abcd.tmp"),
      f.home.Path("options/.options.ini.89abcdef.tmp"),
      f.home.Path("out/.shirt.csv.00c0ffee.tmp"),
      f.home.Path("out/shirt/.0123456789abcdef.jpg.fedcba98.tmp"),
  };
  const std::string kept[] = {
      f.home.Path("out/.shirt.csv.0000000g.tmp"),  // not hexadecimal
      f.home.Path("out/shirt.csv.12345678.tmp"),   // not hidden
      f.home.Path("elsewhere.12345678.tmp"),
  };
  for (const std::string& p : gone) make(p, true);
  for (const std::string& p : kept) make(p, true);
  const std::string young = f.home.Path("out/.shirt.csv.abcdef01.tmp");  // a write under way
  make(young, false);

  const Ran ran = f.Run({"collect", "--list", list, "--out", f.home.Path("out/shirt.csv")});
  EXPECT_EQ(ran.exitCode, 0) << ran.err;
  for (const std::string& p : gone) EXPECT_FALSE(FileExists(p)) << p;
  for (const std::string& p : kept) EXPECT_TRUE(FileExists(p)) << p;
  EXPECT_TRUE(FileExists(young));
  ExpectWholePackage(f.home.Path("out/shirt.csv"), 1);
}

#ifndef _WIN32
// A reader that goes away (kestrune-cli collect ... | head -1 once killed the program): the
// program ends by itself with exit code 1; the package is whole or not there, with no piece of a
// write left beside it.
TEST(ConsoleProgram, AClosedPipeOnStdoutOrStderrEndsTheRunWithOne) {
  ConsoleFixture f;
  const std::string list = f.List("list.txt", f.Rows(4));
  const std::string fifo = f.home.Path("pipe");
  ASSERT_TRUE(MakePipe(fifo));
  for (const bool onStdout : {true, false}) {
    SCOPED_TRACE(onStdout ? "stdout" : "stderr");
    const std::string csv = f.home.Path(onStdout ? "o.csv" : "e.csv");
    // An older package at the path: the stdout case replaces it whole (the counts come after
    // the write), the stderr case stops at the first log line and leaves it as it was.
    const std::string older = "an older package\r\n";
    ASSERT_TRUE(WriteFileBytes(csv, older));
    // The reader opens the pipe, which waits for the program to open it, and closes it at once:
    // every write of the program to it fails from then on.
    std::thread reader([&fifo] {
      const int fd = ::open(fifo.c_str(), O_RDONLY | O_CLOEXEC);
      if (fd >= 0) ::close(fd);
    });
    const std::vector<std::string> args = {KESTRUNE_CLI_PATH, "--home", f.home.Root(), "collect",
                                           "--list",          list,     "--out",       csv};
    const std::string other = f.home.Path("other.txt");
    const ProcessId pid = onStdout ? StartChild(args, fifo, other) : StartChild(args, other, fifo);
    if (pid == kNoProcess) {  // release the reader
      const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
      if (fd >= 0) ::close(fd);
    }
    reader.join();
    ASSERT_NE(pid, kNoProcess);
    const ChildEnd end = WaitForChild(pid, 120000);
    ASSERT_TRUE(end.ended);
    EXPECT_FALSE(end.endedFromOutside);  // not killed by SIGPIPE
    EXPECT_EQ(end.exitCode, 1);
    if (onStdout)
      ExpectWholePackage(csv, 4);
    else
      EXPECT_EQ(Bytes(csv), older);
    for (const FolderEntry& entry : ListFolder(f.home.Root()))
      EXPECT_FALSE(IsWriteLeftoverName(entry.name)) << entry.name;
    std::string said;
    ReadFileBytes(other, said);
    if (onStdout) {
      // The log still reaches stderr, and says why the run ends with 1.
      EXPECT_NE(said.find("the console output cannot be written"), std::string::npos) << said;
    }
  }
}
#endif

}  // namespace
}  // namespace kestrune
