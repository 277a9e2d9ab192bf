// A journal whose last entry was cut by a kill, at every byte of that entry: the run that goes on
// from it fetches that one item again, no other, and writes the package of a run never stopped;
// the torn bytes stay where they are (nothing of a journal is cut), and the new entries after
// them read back.
#include <gtest/gtest.h>

#include "picture_names.h"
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
  // Runs the session over the rows, keeping its journal once the package is written.
  auto run = [&] {
    auto items = std::make_shared<ConsoleItemList>(f.rows);
    SessionRequest request;
    request.items = items;
    request.savePath = f.savePath;
    request.settings = f.settings;
    request.deploy = f.deploy;
    request.credentials = f.credentials;
    request.keepJournal = true;
    ASSERT_EQ(CollectionSession::Start(std::move(request), f.observer, f.run).refusal,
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
  const std::string last = journal.substr(offsets.back());
  std::string lastId;
  for (const ItemRow& row : f.rows)
    if (last.find(row.id) != std::string::npos) lastId = row.id;
  ASSERT_FALSE(lastId.empty());

  for (std::size_t cut = offsets.back(); cut < journal.size(); ++cut) {
    SCOPED_TRACE("cut at " + std::to_string(cut));
    ASSERT_TRUE(WriteFileBytes(JournalPath(f.savePath), journal.substr(0, cut)));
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

}  // namespace
}  // namespace kestrune::e2e
