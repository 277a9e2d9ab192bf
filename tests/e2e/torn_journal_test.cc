// A journal whose last entry was cut by a kill, at every byte of that entry: it reads as that one
// item still to do, and the run that goes on from it fetches that one item again, no other, and
// writes the package of a run never stopped;
// the torn bytes stay where they are (nothing of a journal is cut), and the new entries after
// them read back.
#include <gtest/gtest.h>

#include <mutex>

#include "condition_wait.h"
#include "engine/list_file.h"
#include "picture_names.h"
#include "platform/file_faults.h"
#include "platform/file_steps.h"
#include "run_fixture.h"

namespace kestrune::e2e {
namespace {

// The offset of each entry's frame in a journal's bytes.
std::vector<std::size_t> EntryOffsets(const std::string& journal) {
  std::vector<std::size_t> offsets;
  for (std::size_t at = 0; at < journal.size();) {
    offsets.push_back(at);
    const std::size_t lengthEnd = journal.find(' ', at + 3);
    const std::size_t newline = journal.find('\n', at);
    if (lengthEnd == std::string::npos || newline == std::string::npos) break;
    at = newline + 1 + std::stoul(journal.substr(at + 3, lengthEnd - at - 3));
  }
  return offsets;
}

std::string Bytes(const std::string& path) {
  std::string text;
  ReadFileBytes(path, text);
  return text;
}

TEST(TornJournal, TheCutEntrysItemAloneIsFetchedAgain) {
  E2eRun f;
  f.credentials = f.market->Credentials();
  f.AddItems(0, 3);
  // The session's request over the rows, keeping its journal once the package is written.
  auto request = [&] {
    SessionRequest r;
    r.items = std::make_shared<ConsoleItemList>(f.rows);
    r.savePath = f.savePath;
    r.settings = f.settings;
    r.deploy = f.deploy;
    r.credentials = f.credentials;
    r.keepJournal = true;
    return r;
  };
  auto run = [&] {
    ASSERT_EQ(CollectionSession::Start(request(), f.observer, f.run).refusal,
              SessionRefusal::kNone);
    ASSERT_TRUE(f.run->Wait(std::chrono::seconds(60)));
    ASSERT_EQ(f.run->Outcome().end, SessionEnd::kWritten);
  };
  run();
  const std::string want = WithoutPictureNames(Bytes(f.savePath));
  const std::string journal = Bytes(JournalPath(f.savePath));
  const std::vector<std::size_t> offsets = EntryOffsets(journal);
  std::size_t itemEntries = 0;
  for (std::size_t at : offsets)
    if (journal.find("4:item", at) == journal.find('\n', at) + 1) ++itemEntries;
  ASSERT_EQ(itemEntries, 3u) << "one entry per item besides the run's and the pictures' notes";
  // The item of the last entry: the only one a run from the cut journal may ask for.
  const std::size_t lastAt = offsets.back();
  const std::string last = journal.substr(lastAt);
  std::string lastId;
  for (const ItemRow& row : f.rows)
    if (last.find(row.id) != std::string::npos) lastId = row.id;
  ASSERT_FALSE(lastId.empty());

  // Every cut is read as two items done and one left. A whole run goes on from every cut within
  // the entry's frame line and from cuts spread over its payload: each run writes a package and
  // its files durably, which is too slow to repeat for every byte of a payload.
  const std::size_t frameEnd = journal.find('\n', lastAt) + 1;
  std::set<std::size_t> runAt;
  for (std::size_t cut = lastAt; cut <= frameEnd; ++cut) runAt.insert(cut);
  constexpr std::size_t kPayloadRuns = 12;
  for (std::size_t k = 1; k <= kPayloadRuns; ++k)
    runAt.insert(frameEnd + (journal.size() - 1 - frameEnd) * k / kPayloadRuns);
  for (std::size_t cut = lastAt; cut < journal.size(); ++cut) {
    SCOPED_TRACE("cut at " + std::to_string(cut));
    ASSERT_TRUE(WriteFileBytes(JournalPath(f.savePath), journal.substr(0, cut)));
    const JournalFinding found = CollectionSession::FindJournal(request());
    ASSERT_EQ(found.match, JournalMatch::kSameRun);
    ASSERT_EQ(found.done, 2);
    ASSERT_EQ(found.left, 1);
    if (!runAt.contains(cut)) continue;
    ASSERT_TRUE(RemoveFile(f.savePath));
    f.market->ClearRequests();
    run();
    std::set<std::string> asked;
    for (const auto& r : f.market->Requests())
      if (r.path == "/router/rest")
        asked.insert(r.target.substr(r.target.find("num_iid=") + 8, lastId.size()));
    ASSERT_EQ(asked, std::set<std::string>{lastId});
    ASSERT_TRUE(WithoutPictureNames(Bytes(f.savePath)) == want);
    // The torn end is kept as it was, and the item's entry written whole after it.
    const std::string after = Bytes(JournalPath(f.savePath));
    ASSERT_EQ(after.compare(0, cut, journal, 0, cut), 0);
    ASSERT_GT(after.size(), journal.size());
  }
}

// The file steps of a run as the platform layer makes them, with the size of the journal at each
// of its syncs.
class StepRecorder {
 public:
  struct Step {
    FileStep step;
    std::string path;
    std::int64_t size = -1;  // a sync of the journal: its size then
  };
  explicit StepRecorder(std::string journal) : journal_(NativePath(journal)) {
    ObserveFileSteps([this](FileStep step, const std::string& path) {
      Step s{step, path, -1};
      if (step == FileStep::kFileSynced && path == journal_) s.size = FileSizeOf(path);
      std::lock_guard<std::mutex> lock(mutex_);
      steps_.push_back(std::move(s));
    });
  }
  ~StepRecorder() { ObserveFileSteps({}); }
  std::vector<Step> Steps() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return steps_;
  }

 private:
  std::string journal_;
  mutable std::mutex mutex_;
  std::vector<Step> steps_;
};

// The position of the first step after from that matches; npos when none.
std::size_t Find(const std::vector<StepRecorder::Step>& steps, std::size_t from, FileStep step,
                 const std::function<bool(const std::string&)>& path) {
  for (std::size_t i = from; i < steps.size(); ++i)
    if (steps[i].step == step && path(steps[i].path)) return i;
  return std::string::npos;
}

// At the end of a run the journal is on the disk before the package replaces anything; the
// package and then the failed list are each synced, renamed and their folder synced; only then
// is the journal marked done (it stays for a retry of the failed item), so a kill at any moment
// leaves either an unfinished run's journal or both files.
TEST(DurableEnd, PackageAndFailedListAreInPlaceBeforeTheJournalGoes) {
  E2eRun f;
  f.credentials = f.market->Credentials();
  f.AddItems(0, 3);
  f.rows.push_back({"gone", "1.00", "http://x/123456789", "123456789"});  // fails: a failed list
  const std::string journal = NativePath(JournalPath(f.savePath));
  const std::string package = NativePath(f.savePath);
  const std::string failed = NativePath(FailedListPath(f.savePath));
  StepRecorder recorder(JournalPath(f.savePath));
  ASSERT_EQ(f.Start(), SessionRefusal::kNone);
  const RunResult r = f.Finish();
  ASSERT_TRUE(r.outcome && r.outcome->end == SessionEnd::kWritten);
  const auto steps = recorder.Steps();
  const auto is = [](const std::string& want) {
    return [want](const std::string& path) { return path == want; };
  };
  const auto temporaryOf = [](const std::string& target) {
    const std::string name = target.substr(target.find_last_of("/\\") + 1);
    return [name](const std::string& path) {
      return path.find("." + name + ".") != std::string::npos && path.size() > 4 &&
             path.compare(path.size() - 4, 4, ".tmp") == 0;
    };
  };
  const auto any = [](const std::string&) { return true; };
  // The journal's last sync (its whole size) before anything of the package.
  const std::size_t packageSynced = Find(steps, 0, FileStep::kFileSynced, temporaryOf(package));
  ASSERT_NE(packageSynced, std::string::npos);
  bool journalWhole = false;
  for (std::size_t i = 0; i < packageSynced; ++i)
    journalWhole = journalWhole || (steps[i].step == FileStep::kFileSynced &&
                                    steps[i].path == journal && steps[i].size > 0);
  EXPECT_TRUE(journalWhole) << "the journal is not on the disk before the package is written";
  const std::size_t packageRenamed = Find(steps, packageSynced, FileStep::kRenamed, is(package));
  ASSERT_NE(packageRenamed, std::string::npos);
  const std::size_t packageFolder = Find(steps, packageRenamed, FileStep::kFolderSynced, any);
  ASSERT_NE(packageFolder, std::string::npos);
  const std::size_t failedSynced =
      Find(steps, packageFolder, FileStep::kFileSynced, temporaryOf(failed));
  ASSERT_NE(failedSynced, std::string::npos);
  const std::size_t failedRenamed = Find(steps, failedSynced, FileStep::kRenamed, is(failed));
  ASSERT_NE(failedRenamed, std::string::npos);
  const std::size_t failedFolder = Find(steps, failedRenamed, FileStep::kFolderSynced, any);
  ASSERT_NE(failedFolder, std::string::npos);
  // A failed item keeps the journal for a retry: marked done, on the disk, only once both
  // files are in place; a kill before that leaves an unfinished run's journal.
  EXPECT_EQ(Find(steps, 0, FileStep::kRemoved, is(journal)), std::string::npos);
  const std::size_t marked = Find(steps, failedFolder, FileStep::kFileSynced, is(journal));
  ASSERT_NE(marked, std::string::npos) << "the journal was not marked done after the failed list";
  std::vector<ItemRow> rows;
  EXPECT_TRUE(JournalRows(JournalPath(f.savePath), rows));
  EXPECT_TRUE(ExamineJournal(JournalPath(f.savePath), JournalIdentity{rows, {}, {}}).finished);
}

// While a run goes, what it appended reaches the disk within about a second, without waiting
// for the next item: the run is held at a request, and a sync of the journal with its items
// comes all the same.
TEST(DurableEnd, JournalEntriesArePushedToTheDiskWhileTheRunGoes) {
  E2eRun f;
  f.credentials = f.market->Credentials();
  f.AddItems(0, 6);
  StepRecorder recorder(JournalPath(f.savePath));
  // Enough answers for some items, then every request held.
  f.market->SetAnswerLimit(25);
  ASSERT_EQ(f.Start(), SessionRefusal::kNone);
  ASSERT_TRUE(
      WaitForCondition([&] { return f.market->RequestCount() >= 25; }, std::chrono::seconds(60)));
  // The entries written by now (the run can write no more until the marketplace answers).
  const auto entriesWritten = [&] {
    std::string text;
    ReadFileBytes(JournalPath(f.savePath), text);
    return text.find("\n4:item") != std::string::npos;
  };
  ASSERT_TRUE(WaitForCondition(entriesWritten, std::chrono::seconds(60)));
  const auto synced = [&] {
    const std::int64_t size = FileSizeOf(NativePath(JournalPath(f.savePath)));
    for (const auto& step : recorder.Steps())
      if (step.step == FileStep::kFileSynced && step.size == size) return true;
    return false;
  };
  EXPECT_TRUE(WaitForCondition(synced, std::chrono::seconds(30)))
      << "the journal's entries were not pushed to the disk while the run was held";
  f.market->SetAnswerLimit(sandbox::Marketplace::kNoAnswerLimit);
  f.Finish();
}

}  // namespace
}  // namespace kestrune::e2e
