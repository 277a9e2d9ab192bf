// kestrune-cli collect killed and run again: the journal beside the package lets the next run go
// on where the killed one was, so no finished item is fetched twice and the package equals that
// of a run that was never stopped; a journal of another list is refused; long lists in batches.
//
// Packages are compared whole, with one exception: main and property picture files are named
// after the time they were written (an MD5 digest of the time in milliseconds), so every run of
// the same list names them differently. Those names (32 hexadecimal digits) are made equal
// before the comparison.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <iterator>
#include <map>
#include <random>
#include <set>

#include "app/collection_session.h"
#include "app/refusal_texts.h"
#include "asked_items.h"
#include "child_process.h"
#include "cli/collect.h"
#include "condition_wait.h"
#include "csv_reader.h"
#include "engine/list_file.h"
#include "engine/run_journal.h"
#include "picture_names.h"
#include "platform/file_faults.h"
#include "sandbox/marketplace.h"
#include "temp_dir.h"
#include "text/files.h"
#include "text/gbk.h"
#include "text/profile.h"

namespace kestrune {
namespace {

std::string Bytes(const std::string& path) {
  std::string text;
  ReadFileBytes(path, text);
  return text;
}

// The size of the journal beside the package out; 0 while there is none.
std::uintmax_t JournalSize(const std::string& out) {
  std::error_code error;
  const std::uintmax_t size = std::filesystem::file_size(JournalPath(out), error);
  return error ? 0 : size;
}

// The item a request of the marketplace was for: the gateway's num_iid, or the id that starts a
// picture's file name ("" for anything else).
std::string ItemOf(const sandbox::RecordedRequest& r) {
  if (r.path == "/router/rest") return GatewayItemId(r);
  const std::size_t slash = r.path.rfind('/');
  const std::size_t underscore = r.path.find('_', slash);
  if (slash == std::string::npos || underscore == std::string::npos) return "";
  return r.path.substr(slash + 1, underscore - slash - 1);
}

struct ResumeFixture {
  TempDir home;
  sandbox::Marketplace market;
  std::string list, out;
  explicit ResumeFixture(int items) : market(Options(items)) {
    EXPECT_TRUE(market.Start());
    EXPECT_TRUE(market.WriteDeployFile(home.Root(), 10, 10));
    EXPECT_TRUE(CreateFolder(home.Path("options")));
    list = ListOf("list.txt", 0, items);
    out = home.Path("out.csv");
  }
  static sandbox::MarketplaceOptions Options(int items) {
    sandbox::MarketplaceOptions o;
    o.itemCount = items;
    return o;
  }
  std::string ListOf(const std::string& name, int from, int count) const {
    std::vector<ItemRow> rows;
    for (int i = from; i < from + count; ++i) {
      const auto& item = market.Items().Items()[static_cast<std::size_t>(i)];
      rows.push_back({item.title, item.price, "http://x/" + item.numIid, item.numIid});
    }
    const std::string path = home.Path(name);
    EXPECT_TRUE(WriteListFile(path, rows));
    return path;
  }
  std::vector<std::string> Args(const std::string& listFile, const std::string& csv,
                                std::vector<std::string> more = {}) const {
    std::vector<std::string> args = {KESTRUNE_CLI_PATH, "--home", home.Root(), "collect",
                                     "--list",          listFile, "--out",     csv};
    args.insert(args.end(), more.begin(), more.end());
    return args;
  }
  int Run(const std::vector<std::string>& args, std::string* err = nullptr) const {
    const std::string errFile = home.Path("stderr.txt");
    const int code = ChildExitCode(StartChild(args, "", errFile));
    if (err) *err = Bytes(errFile);
    return code;
  }
  // The package, its failed list and its picture folder removed, so the next run starts clean.
  void RemovePackage(const std::string& csv) const {
    RemoveFile(csv);
    RemoveFile(FailedListPath(csv));
    std::filesystem::remove_all(std::filesystem::path(csv).replace_extension(""));
  }
  // The items each request of the marketplace since the last clear was for.
  std::set<std::string> ItemsRequested() const {
    std::set<std::string> ids;
    for (const auto& r : market.Requests())
      if (std::string id = ItemOf(r); !id.empty()) ids.insert(id);
    return ids;
  }
};

// Twenty kills at random moments of a 1000-item run, each followed by a run that goes on from
// the journal; the last one finishes. Its package and failed list equal an uninterrupted run's,
// and each run fetched again at most the five items that were under way at the kill before it.
TEST(Resume, TwentyKillsLeaveThePackageOfAnUninterruptedRun) {
  ResumeFixture f(1000);
  const int wantCode = f.Run(f.Args(f.list, f.out));
  ASSERT_TRUE(wantCode == kCollectAllSucceeded || wantCode == kCollectSomeFailed) << wantCode;
  const std::string want = WithoutPictureNames(Bytes(f.out));
  const std::string wantFailed = Bytes(FailedListPath(f.out));
  const std::size_t allRequests = f.market.RequestCount();
  EXPECT_FALSE(FileExists(JournalPath(f.out))) << "a finished run leaves no journal";
  f.RemovePackage(f.out);

  std::mt19937 random(std::random_device{}());
  std::set<std::string> touched;  // every item some earlier run asked anything for
  int kills = 0;
  for (; kills < 20; ++kills) {
    f.market.ClearRequests();
    // Somewhere in the next twentieth of the work, give or take: the marketplace answers only
    // the first `at` requests of this run, so the run cannot get past them however fast it goes,
    // and the kill lands while the five workers stand at any step of their items. Every other
    // kill waits instead for the journal to grow after half of them, so it lands on an entry
    // just written (or, if none is written by then, at the held request).
    const std::size_t at = 1 + random() % (allRequests / 22);
    f.market.SetAnswerLimit(at);
    const ProcessId pid = StartChild(f.Args(f.list, f.out));
    ASSERT_NE(pid, kNoProcess);
    bool ended = false;
    const auto gone = [&] { return ended || (ended = WaitForChild(pid, 0).ended); };
    const auto held = [&] { return f.market.RequestCount() >= at; };
    if (kills % 2 == 0) {
      ASSERT_TRUE(WaitForCondition([&] { return held() || gone(); }, std::chrono::seconds(120)));
    } else {
      ASSERT_TRUE(WaitForCondition([&] { return f.market.RequestCount() >= at / 2 || gone(); },
                                   std::chrono::seconds(120)));
      const std::uintmax_t size = JournalSize(f.out);
      ASSERT_TRUE(WaitForCondition([&] { return JournalSize(f.out) != size || held() || gone(); },
                                   std::chrono::seconds(120)));
    }
    ASSERT_FALSE(ended) << "the run ended by itself before kill " << kills + 1;
    KillChild(pid);
    ASSERT_TRUE(WaitForChild(pid, 60000).ended);
    f.market.SetAnswerLimit(sandbox::Marketplace::kNoAnswerLimit);  // lets the held ones go
    const std::set<std::string> now = f.ItemsRequested();
    std::vector<std::string> again;
    std::set_intersection(now.begin(), now.end(), touched.begin(), touched.end(),
                          std::back_inserter(again));
    EXPECT_LE(again.size(), 5u) << "after kill " << kills;
    touched.insert(now.begin(), now.end());
    ASSERT_FALSE(FileExists(f.out)) << "the run ended before kill " << kills + 1;
  }
  f.market.ClearRequests();
  EXPECT_EQ(f.Run(f.Args(f.list, f.out)), wantCode);
  const std::set<std::string> last = f.ItemsRequested();
  std::vector<std::string> again;
  std::set_intersection(last.begin(), last.end(), touched.begin(), touched.end(),
                        std::back_inserter(again));
  EXPECT_LE(again.size(), 5u);
  EXPECT_LT(last.size(), 1000u - 20u) << "the killed runs left their items in the journal";
  EXPECT_TRUE(WithoutPictureNames(Bytes(f.out)) == want) << "the resumed package differs";
  EXPECT_EQ(Bytes(FailedListPath(f.out)), wantFailed);
  EXPECT_FALSE(FileExists(JournalPath(f.out)));
  // The pictures of items a kill cut short are gone: every main and property picture left in
  // the folder is one the package names.
  const std::string package = Bytes(f.out);
  std::size_t pictures = 0;
  for (const std::string& name : FolderNames(NativePath(f.home.Path("out")))) {
    if (name.size() != 36 || name.substr(32) != ".tbi") continue;
    ++pictures;
    EXPECT_NE(package.find(name.substr(0, 32)), std::string::npos)
        << name << " is named by no record";
  }
  EXPECT_GT(pictures, 0u);
}

// Killed while its workers download four pictures each at once (description pictures too), a
// run leaves no package and nothing half-written that the next run keeps: that run goes on from
// the journal, and its package, pictures and all, equals an uninterrupted run's.
TEST(Resume, KilledWhilePicturesDownloadFourAtATime) {
  ResumeFixture f(60);
  const std::string options = f.home.Path("options/options.ini");
  ASSERT_TRUE(WriteProfileValue(options, "DL_PIC", "download", GBK("真")));
  ASSERT_TRUE(WriteProfileValue(options, "DL_PIC", "parallel", "4"));
  const int wantCode = f.Run(f.Args(f.list, f.out));
  ASSERT_TRUE(wantCode == kCollectAllSucceeded || wantCode == kCollectSomeFailed) << wantCode;
  const std::string want = WithoutPictureNames(Bytes(f.out));
  f.RemovePackage(f.out);

  f.market.SetDelayMs(20);
  f.market.ClearRequests();
  const ProcessId pid = StartChild(f.Args(f.list, f.out));
  ASSERT_NE(pid, kNoProcess);
  // Once more pictures are under way at once than there are workers, and some item is done.
  ASSERT_TRUE(
      WaitForCondition([&] { return f.market.MostPicturesAtOnce() > 5 && JournalSize(f.out) > 0; },
                       std::chrono::seconds(120)));
  KillChild(pid);
  ASSERT_TRUE(WaitForChild(pid, 60000).ended);
  EXPECT_FALSE(FileExists(f.out));
  f.market.SetDelayMs(0);

  EXPECT_EQ(f.Run(f.Args(f.list, f.out)), wantCode);
  const std::string package = Bytes(f.out);
  EXPECT_TRUE(WithoutPictureNames(package) == want) << "the resumed package differs";
  // Every main and property picture is one the package names, with the bytes of its address
  // (the marketplace's pictures carry their path); every description picture is named too.
  std::size_t pictures = 0;
  for (const std::string& name : FolderNames(NativePath(f.home.Path("out")))) {
    if (name.size() != 36 || name.substr(32) != ".tbi") continue;
    ++pictures;
    EXPECT_NE(package.find(name.substr(0, 32)), std::string::npos) << name << " is named by none";
  }
  EXPECT_GT(pictures, 0u);
  std::size_t described = 0;
  for (const auto& e :
       std::filesystem::recursive_directory_iterator(NativePath(f.home.Path("out")))) {
    if (!e.is_regular_file() || e.path().extension() == ".tbi") continue;
    ++described;
    EXPECT_NE(package.find(e.path().filename().string()), std::string::npos)
        << e.path() << " is named by none";
  }
  EXPECT_GT(described, 0u);
}

// A journal of another list (none of whose items the list holds) or of other settings at the
// package's place is refused before any request, and kept; --restart deletes it and collects the
// list.
TEST(Resume, AnotherListsJournalIsRefusedUnlessRestarted) {
  ResumeFixture f(9);
  f.list = f.ListOf("six.txt", 0, 6);
  const std::string other = f.ListOf("other.txt", 6, 3);
  // A run of the other list, stopped after its first item, leaves its journal.
  f.market.SetDelayMs(300);
  const ProcessId pid = StartChild(f.Args(other, f.out));
  ASSERT_TRUE(WaitForOutput(
      [&](std::string& text) { return ReadFileBytes(JournalPath(f.out), text); }, "item"));
  KillChild(pid);
  WaitForChild(pid, 10000);
  // A request the killed child had sent may still wait in its connection after the child is
  // gone (Windows ends a process's sockets late): the marketplace starts again on its port, so
  // nothing of the killed run can reach it any more.
  const int port = f.market.Port();
  f.market.Stop();
  ASSERT_TRUE(f.market.Start(port));
  f.market.SetDelayMs(0);
  const std::string journal = Bytes(JournalPath(f.out));
  f.market.ClearRequests();

  std::string err;
  EXPECT_EQ(f.Run(f.Args(f.list, f.out), &err), kCollectBadSavePath);
  EXPECT_NE(err.find("数据包旁的采集记录属于另一个列表或另一组设置，未开始采集："),
            std::string::npos)
      << err;
  EXPECT_NE(err.find("--restart"), std::string::npos) << err;
  EXPECT_EQ(f.market.RequestCount(), 0u);
  EXPECT_EQ(Bytes(JournalPath(f.out)), journal);
  EXPECT_FALSE(FileExists(f.out));

  EXPECT_EQ(f.Run(f.Args(f.list, f.out, {"--restart"})), kCollectAllSucceeded);
  EXPECT_EQ(f.ItemsRequested().size(), 6u);
  EXPECT_FALSE(FileExists(JournalPath(f.out)));
}

// A 2500-row list with --batches: out-1.csv, out-2.csv and out-3.csv of 1000, 1000 and 500
// items, each equal to the package of its part of the list collected alone; no journal stays.
TEST(Resume, BatchesGiveThePackagesOfTheirPartsCollectedOneByOne) {
  ResumeFixture f(2500);
  EXPECT_EQ(f.Run(f.Args(f.list, f.out)), kCollectNoPackage) << "refused without --batches";
  const int code = f.Run(f.Args(f.list, f.out, {"--batches"}));
  ASSERT_TRUE(code == kCollectAllSucceeded || code == kCollectSomeFailed) << code;
  const int sizes[] = {1000, 1000, 500};
  for (int k = 1; k <= 3; ++k) {
    const std::string batch = BatchPackagePath(f.out, k);
    EXPECT_EQ(batch, f.home.Path("out-" + std::to_string(k) + ".csv"));
    EXPECT_FALSE(FileExists(JournalPath(batch)));
    const std::string got = WithoutPictureNames(Bytes(batch));
    // The same rows alone, into the same place once the batch's package is put aside.
    const std::string part = f.ListOf("part.txt", (k - 1) * 1000, sizes[k - 1]);
    f.RemovePackage(batch);
    const int partCode = f.Run(f.Args(part, batch));
    ASSERT_TRUE(partCode == kCollectAllSucceeded || partCode == kCollectSomeFailed);
    EXPECT_TRUE(WithoutPictureNames(Bytes(batch)) == got) << "batch " << k;
  }
}

// A run in two batches beside out-3.csv and out-4.csv of an older run in four: refused before any
// request, exit 2, naming both and touching nothing; with --replace they go (with their failed
// lists), and the two packages of this run are all that is left.
TEST(Resume, BatchesRefuseAnOlderRunsHigherPackagesUnlessReplaced) {
  ResumeFixture f(1001);
  const std::string three = f.home.Path("out-3.csv"), four = f.home.Path("out-4.csv");
  for (const std::string& path : {three, four, FailedListPath(four)})
    ASSERT_TRUE(WriteFileBytes(path, "older"));
  std::string err;
  EXPECT_EQ(f.Run(f.Args(f.list, f.out, {"--batches"}), &err), kCollectBadSavePath);
  EXPECT_NE(err.find("数据包旁有以前分批采集留下的数据包，这次采集不会替换它：" + three),
            std::string::npos)
      << err;
  EXPECT_NE(err.find(four), std::string::npos) << err;
  EXPECT_EQ(f.market.RequestCount(), 0u);
  for (const std::string& path : {three, four, FailedListPath(four)})
    EXPECT_EQ(Bytes(path), "older") << path;
  EXPECT_FALSE(FileExists(BatchPackagePath(f.out, 1)));

  const int code = f.Run(f.Args(f.list, f.out, {"--batches", "--replace"}), &err);
  ASSERT_TRUE(code == kCollectAllSucceeded || code == kCollectSomeFailed) << code << err;
  for (const std::string& path : {three, four, FailedListPath(four)})
    EXPECT_FALSE(FileExists(path)) << path;
  EXPECT_TRUE(FileExists(BatchPackagePath(f.out, 1)));
  EXPECT_TRUE(FileExists(BatchPackagePath(f.out, 2)));
}

// The item ids of a package's records, in order (column 37 holds num_iid).
std::vector<std::string> PackageIds(const std::string& csv) {
  std::vector<std::string> ids;
  const auto records = ReadCsv(Bytes(csv));
  for (std::size_t i = 3; i < records.size(); ++i) ids.push_back(records[i].at(36));
  return ids;
}

std::vector<std::string> IdsOf(const ResumeFixture& f, int from, int count) {
  std::vector<std::string> ids;
  for (int i = from; i < from + count; ++i)
    ids.push_back(f.market.Items().Items()[static_cast<std::size_t>(i)].numIid);
  return ids;
}

// Two runs of two lists at one package, started at the same instant, fifty times: the run that
// takes the journal first is held at its first request, so the other meets it under way; that
// one refuses at once, before any request, naming the package, and the first ends with one whole
// package of its own list and no journal.
TEST(Resume, TwoRunsAtOnePackageGiveOnePackageAndOneRefusal) {
  ResumeFixture f(6);
  const std::string a = f.ListOf("a.txt", 0, 3), b = f.ListOf("b.txt", 3, 3);
  for (int pair = 0; pair < 50; ++pair) {
    SCOPED_TRACE("pair " + std::to_string(pair));
    f.RemovePackage(f.out);
    f.market.ClearRequests();
    f.market.SetAnswerLimit(0);
    const std::string errA = f.home.Path("a.err"), errB = f.home.Path("b.err");
    const ProcessId pa = StartChild(f.Args(a, f.out), "", errA);
    const ProcessId pb = StartChild(f.Args(b, f.out), "", errB);
    ASSERT_NE(pa, kNoProcess);
    ASSERT_NE(pb, kNoProcess);
    // One of them ends by itself while the other waits for its first answer.
    ChildEnd endA, endB;
    ASSERT_TRUE(WaitForCondition(
        [&] {
          if (!endA.ended) endA = WaitForChild(pa, 0);
          if (!endB.ended) endB = WaitForChild(pb, 0);
          return endA.ended || endB.ended;
        },
        std::chrono::seconds(120)));
    ASSERT_FALSE(endA.ended && endB.ended) << "both ended while every request was held";
    const bool aRefused = endA.ended;
    const ChildEnd& refused = aRefused ? endA : endB;
    EXPECT_EQ(refused.exitCode, kCollectBadSavePath);
    const std::string said = Bytes(aRefused ? errA : errB);
    EXPECT_NE(said.find(std::string(refusals::kPackageInUse) + f.out), std::string::npos) << said;
    const std::size_t held = f.market.RequestCount();
    f.market.SetAnswerLimit(sandbox::Marketplace::kNoAnswerLimit);
    const int code = ChildExitCode(aRefused ? pb : pa);
    EXPECT_EQ(code, kCollectAllSucceeded);
    EXPECT_LE(held, 1u) << "the refused run asked for nothing";
    EXPECT_EQ(PackageIds(f.out), aRefused ? IdsOf(f, 3, 3) : IdsOf(f, 0, 3));
    EXPECT_FALSE(FileExists(JournalPath(f.out)));
    if (HasFailure()) break;
  }
}

// What sits at NAME.journal is never destroyed: a link, a file that is no journal, the list file
// itself, a folder, a FIFO, a read-only journal. Each is refused before any request (exit 2,
// naming it) and left as it was, with --restart too.
TEST(Resume, WhatSitsAtTheJournalsNameIsRefusedBeforeAnyRequestAndKept) {
  ResumeFixture f(3);
  const std::string journal = JournalPath(f.out);
  const std::string notes = f.home.Path("notes.txt");
  const std::string noteText(1000, 'n');
  struct Case {
    const char* what;
    std::function<bool()> make;
    const char* says;
    bool withRestart;
  };
  const Case cases[] = {
      {"a link to a notes file",
       [&] { return WriteFileBytes(notes, noteText) && MakeLink(notes, journal); },
       refusals::kJournalUnusable, true},
      {"a file that is no journal", [&] { return WriteFileBytes(journal, noteText); },
       refusals::kNotJournal, true},
      {"a folder", [&] { return CreateFolder(journal); }, refusals::kJournalUnusable, false},
#ifndef _WIN32
      {"a FIFO", [&] { return MakePipe(journal); }, refusals::kJournalUnusable, false},
#endif
  };
  for (const Case& c : cases) {
    for (bool restart : {false, true}) {
      if (restart && !c.withRestart) continue;
      SCOPED_TRACE(std::string(c.what) + (restart ? " --restart" : ""));
      std::filesystem::remove_all(NativePath(journal));
      RemoveFile(notes);
      if (!c.make()) {
#ifndef _WIN32
        ADD_FAILURE() << "cannot make it here";
#endif
        continue;  // Windows gives links to administrators only
      }
      f.market.ClearRequests();
      std::string err;
      const int code = f.Run(
          f.Args(f.list, f.out,
                 restart ? std::vector<std::string>{"--restart"} : std::vector<std::string>{}),
          &err);
      EXPECT_EQ(code, kCollectBadSavePath) << err;
      EXPECT_NE(err.find(c.says + journal), std::string::npos) << err;
      EXPECT_EQ(f.market.RequestCount(), 0u);
      EXPECT_FALSE(FileExists(f.out));
      if (FileExists(notes)) {
        EXPECT_EQ(Bytes(notes), noteText);
      }
      if (KindOf(NativePath(journal)) == FileKind::kRegular) {
        EXPECT_EQ(Bytes(journal), noteText);
      }
    }
  }
  std::filesystem::remove_all(NativePath(journal));

  // The list file at the journal's name: it is read, then neither replaced nor removed.
  const std::string listThere = f.ListOf("out.journal", 0, 3);
  const std::string listText = Bytes(listThere);
  std::string err;
  EXPECT_EQ(f.Run(f.Args(listThere, f.out), &err), kCollectBadSavePath);
  EXPECT_NE(err.find(refusals::kOwnFile + journal), std::string::npos) << err;
  EXPECT_EQ(Bytes(listThere), listText);
  EXPECT_EQ(f.market.RequestCount(), 0u);
  RemoveFile(listThere);
}

// shop.jan.csv and shop.feb.csv keep their own journals and failed lists: --restart of one
// leaves the other's unfinished run alone.
TEST(Resume, PackagesSharingTheNameBeforeTheirFirstDotKeepTheirOwnJournals) {
  ResumeFixture f(6);
  const std::string jan = f.home.Path("shop.jan.csv"), feb = f.home.Path("shop.feb.csv");
  EXPECT_EQ(JournalPath(jan), f.home.Path("shop.jan.journal"));
  EXPECT_EQ(FailedListPath(feb), f.home.Path("shop.feb.failed.txt"));
  // jan's run is killed after its first item.
  f.market.SetDelayMs(200);
  const ProcessId pid = StartChild(f.Args(f.list, jan));
  ASSERT_TRUE(WaitForOutput(
      [&](std::string& text) { return ReadFileBytes(JournalPath(jan), text); }, "4:item"));
  KillChild(pid);
  WaitForChild(pid, 10000);
  const int port = f.market.Port();
  f.market.Stop();
  ASSERT_TRUE(f.market.Start(port));
  f.market.SetDelayMs(0);
  const std::string janJournal = Bytes(JournalPath(jan));

  EXPECT_EQ(f.Run(f.Args(f.list, feb, {"--restart"})), kCollectAllSucceeded);
  EXPECT_EQ(Bytes(JournalPath(jan)), janJournal);
  f.market.ClearRequests();
  EXPECT_EQ(f.Run(f.Args(f.list, jan)), kCollectAllSucceeded);
  EXPECT_LT(f.ItemsRequested().size(), 6u) << "jan went on from its journal";
  EXPECT_EQ(PackageIds(jan), PackageIds(feb));
}

// A list holding the journal's items in another order (the same shop added again) goes on from
// it, and its package is that of an uninterrupted run of that order; a damaged entry is dropped,
// said in the log with how many items are fetched again, and its item collected anew.
TEST(Resume, AnotherOrderGoesOnAndDamagedEntriesAreSaidAndFetchedAgain) {
  ResumeFixture f(8);
  EXPECT_EQ(f.Run(f.Args(f.list, f.out)), kCollectAllSucceeded);
  std::vector<ItemRow> shuffled;
  ASSERT_TRUE(ReadListFile(f.list, shuffled));
  std::reverse(shuffled.begin(), shuffled.end());
  const std::string reversed = f.home.Path("reversed.txt");
  ASSERT_TRUE(WriteListFile(reversed, shuffled));
  const std::string clean = f.home.Path("clean.csv");
  EXPECT_EQ(f.Run(f.Args(reversed, clean)), kCollectAllSucceeded);
  const std::string want = WithoutPictureNames(Bytes(clean));

  // A journal of the first list in its first order, killed after some items.
  f.RemovePackage(f.out);
  f.market.ClearRequests();
  f.market.SetAnswerLimit(f.market.RequestCount() + 40);
  const ProcessId pid = StartChild(f.Args(f.list, f.out));
  ASSERT_TRUE(
      WaitForCondition([&] { return f.market.RequestCount() >= 40; }, std::chrono::seconds(120)));
  KillChild(pid);
  WaitForChild(pid, 10000);
  f.market.SetAnswerLimit(sandbox::Marketplace::kNoAnswerLimit);
  std::string journal = Bytes(JournalPath(f.out));
  // One item entry's row changed on the disk (a byte of its title).
  const std::size_t item = journal.find("\n4:item");
  ASSERT_NE(item, std::string::npos);
  const std::size_t inRow = journal.find(":ok", item) + 10;
  journal[inRow] = static_cast<char>(journal[inRow] ^ 0x01);
  ASSERT_TRUE(WriteFileBytes(JournalPath(f.out), journal));

  f.market.ClearRequests();
  std::string err;
  EXPECT_EQ(f.Run(f.Args(reversed, f.out), &err), kCollectAllSucceeded) << err;
  EXPECT_NE(err.find("采集记录中有 1 处损坏，已丢弃"), std::string::npos) << err;
  EXPECT_NE(err.find("继续上次未完成的采集：已完成 "), std::string::npos) << err;
  EXPECT_LT(f.ItemsRequested().size(), 8u);
  EXPECT_TRUE(WithoutPictureNames(Bytes(f.out)) == want) << "the package differs";
}

// The failed list is written before the journal goes; a batch of which every item fails writes
// no package but its NAME-k.failed.txt, and the command says some items failed (exit 3); the
// batches' journals stay for a retry.
TEST(Resume, ABatchWithoutPackageStillWritesItsFailedList) {
  ResumeFixture f(4);
  std::vector<ItemRow> rows;
  ASSERT_TRUE(ReadListFile(f.list, rows));
  // Batch 1 (ids that no item has) fails whole; batch 2 is the marketplace's.
  std::vector<ItemRow> list;
  for (int i = 0; i < 1000; ++i)
    list.push_back({"gone " + std::to_string(i), "1.00", "http://x/" + std::to_string(i),
                    std::to_string(900000000 + i)});
  list.insert(list.end(), rows.begin(), rows.end());
  const std::string listFile = f.home.Path("two.txt");
  ASSERT_TRUE(WriteListFile(listFile, list));
  std::string err;
  EXPECT_EQ(f.Run(f.Args(listFile, f.out, {"--batches"}), &err), kCollectSomeFailed) << err;
  const std::string first = BatchPackagePath(f.out, 1), second = BatchPackagePath(f.out, 2);
  EXPECT_FALSE(FileExists(first));
  std::vector<ItemRow> failed;
  ASSERT_TRUE(ReadListFile(FailedListPath(first), failed));
  EXPECT_EQ(failed.size(), 1000u);
  EXPECT_EQ(PackageIds(second), IdsOf(f, 0, 4));
  // Kept, marked done, for a retry of the failed items.
  EXPECT_TRUE(JournalKeptForRetry(JournalPath(first)));
  EXPECT_TRUE(JournalKeptForRetry(JournalPath(second)));
}

}  // namespace
}  // namespace kestrune
