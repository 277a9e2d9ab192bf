#include "engine/run_journal.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <optional>
#include <unordered_set>

#include "engine/framed_fields.h"
#include "engine/save_location.h"
#include "platform/files.h"

namespace kestrune {
namespace {

using framing::Crc32;
using framing::Get;
using framing::kFrameMark;
using framing::Put;
constexpr std::size_t kMaxFrameHeader = 40;
// Far above any entry a run writes (a row is at most some megabytes): a length beyond it is
// damage, not an entry.
constexpr std::size_t kMaxPayload = std::size_t{1} << 30;

void Put(std::string& out, int value) { Put(out, std::to_string(value)); }

bool Get(std::string_view& in, int& value) {
  std::string_view field;
  if (!Get(in, field) || field.empty()) return false;
  const auto [end, ec] = std::from_chars(field.data(), field.data() + field.size(), value);
  return ec == std::errc() && end == field.data() + field.size();
}

// The settings that shape a run's records, as one field.
std::string SettingsPayload(const JournalIdentity& identity) {
  std::string p;
  const RunSettings& s = identity.settings;
  Put(p, s.layout == PackageLayout::k4X ? "4X" : "5X");
  Put(p, s.downloadDescriptionPictures ? 1 : 0);
  Put(p, s.taobaoPicturesOnly ? 1 : 0);
  Put(p, s.adjustPrice ? 1 : 0);
  Put(p, s.pricePercent);
  Put(p, s.priceDecimals);
  Put(p, s.uniformStock ? 1 : 0);
  Put(p, s.stockNumber);
  Put(p, static_cast<int>(s.pictureFailureMode));
  for (const TextReplacement& r : s.replacements) {
    Put(p, r.from);
    Put(p, r.to);
  }
  Put(p, identity.tmallHost);
  if (!identity.since.empty()) Put(p, identity.since);
  return p;
}

std::string RunPayload(const JournalIdentity& identity) {
  std::string p;
  Put(p, "run");
  Put(p, kJournalFormatVersion);
  Put(p, SettingsPayload(identity));
  Put(p, static_cast<int>(identity.rows.size()));
  for (const ItemRow& row : identity.rows) {
    Put(p, row.title);
    Put(p, row.price);
    Put(p, row.address);
    Put(p, row.id);
  }
  // Where the earlier package compared with is, for a run that goes on (not compared: its
  // manifest's digest among the settings is).
  if (!identity.since.empty() && !identity.sincePath.empty()) Put(p, identity.sincePath);
  return p;
}

// A run entry's settings and rows (and the earlier package's path, "" for none); false for
// anything else (another version among them).
bool ParseRun(std::string_view payload, std::string& settings, std::vector<ItemRow>* rows,
              std::string* sincePath = nullptr) {
  std::string_view kind, blob;
  int version = 0, count = 0;
  if (!Get(payload, kind) || kind != "run" || !Get(payload, version) ||
      version != kJournalFormatVersion || !Get(payload, blob) || !Get(payload, count) || count < 0)
    return false;
  settings = std::string(blob);
  for (int i = 0; i < count; ++i) {
    std::string_view title, price, address, id;
    if (!Get(payload, title) || !Get(payload, price) || !Get(payload, address) || !Get(payload, id))
      return false;
    if (rows)
      rows->push_back(
          {std::string(title), std::string(price), std::string(address), std::string(id)});
  }
  std::string_view since;
  if (!payload.empty() && (!Get(payload, since) || since.empty())) return false;
  if (sincePath) sincePath->assign(since);
  return payload.empty();
}

bool ParseItem(std::string_view payload, JournalItem& item) {
  std::string_view kind, id, outcome, row;
  int pictures = 0;
  if (!Get(payload, kind) || kind != "item" || !Get(payload, id) || id.empty() ||
      !Get(payload, outcome) || (outcome != "ok" && outcome != "failed") || !Get(payload, row) ||
      !Get(payload, item.picturesFailed) || !Get(payload, pictures) || pictures < 0)
    return false;
  item.itemId = std::string(id);
  item.succeeded = outcome == "ok";
  item.row = std::string(row);
  item.pictures.clear();
  for (int i = 0; i < pictures; ++i) {
    std::string_view name;
    if (!Get(payload, name)) return false;
    item.pictures.emplace_back(name);
  }
  // A failed item's reason follows (entries of earlier journals end before it), then what the
  // manifest keeps of a succeeded one.
  item.failure = {};
  item.comparison.clear();
  if (!payload.empty()) {
    std::string_view reason, text;
    if (!Get(payload, reason) || !Get(payload, text)) return false;
    item.failure = {std::string(reason), std::string(text)};
  }
  if (!payload.empty()) {
    std::string_view comparison;
    if (!Get(payload, comparison)) return false;
    item.comparison = std::string(comparison);
  }
  return payload.empty();
}

std::string PicturePayload(std::string_view itemId, std::string_view relativePath) {
  std::string p;
  Put(p, "pic");
  Put(p, itemId);
  Put(p, relativePath);
  return p;
}

// The entry the end step appends once the package is written with failed items kept.
constexpr std::string_view kDonePayload = "4:done";

bool IsDonePayload(std::string_view payload) { return payload == kDonePayload; }

bool ParsePicture(std::string_view payload, std::string& name) {
  std::string_view kind, id, path;
  if (!Get(payload, kind) || kind != "pic" || !Get(payload, id) || !Get(payload, path) ||
      !payload.empty())
    return false;
  name = std::string(path);
  return true;
}

enum class FrameRead { kWhole, kTorn, kDamaged };

// Reads the frame at offset. kWhole: payloadEnd is where the next frame starts, payload (when
// given) its bytes. kTorn: the file ends inside what reads as a frame's start. kDamaged:
// anything else.
FrameRead ReadFrame(const AppendFile& file, std::int64_t offset, std::int64_t fileSize,
                    std::int64_t& payloadEnd, std::string* payload) {
  const std::int64_t left = fileSize - offset;
  if (left <= 0) return FrameRead::kTorn;
  std::string head;
  const std::size_t headSize =
      static_cast<std::size_t>(std::min<std::int64_t>(left, kMaxFrameHeader));
  if (!file.ReadAt(offset, headSize, head)) return FrameRead::kDamaged;
  if (head.compare(0, std::min(head.size(), kFrameMark.size()), kFrameMark, 0,
                   std::min(head.size(), kFrameMark.size())) != 0)
    return FrameRead::kDamaged;
  const std::size_t newline = head.find('\n');
  if (newline == std::string::npos)
    return head.size() < kMaxFrameHeader ? FrameRead::kTorn : FrameRead::kDamaged;
  const std::string_view text = std::string_view(head).substr(0, newline);
  const std::size_t space = text.find(' ', kFrameMark.size());
  if (space == std::string_view::npos || text.size() != space + 9) return FrameRead::kDamaged;
  std::size_t size = 0;
  std::uint32_t crc = 0;
  const char* sizeEnd = text.data() + space;
  if (auto [p, ec] = std::from_chars(text.data() + kFrameMark.size(), sizeEnd, size);
      ec != std::errc() || p != sizeEnd || size > kMaxPayload)
    return FrameRead::kDamaged;
  if (auto [p, ec] = std::from_chars(sizeEnd + 1, text.data() + text.size(), crc, 16);
      ec != std::errc() || p != text.data() + text.size())
    return FrameRead::kDamaged;
  const std::int64_t payloadAt = offset + static_cast<std::int64_t>(newline) + 1;
  if (fileSize - payloadAt < static_cast<std::int64_t>(size)) return FrameRead::kTorn;
  std::string bytes;
  if (!file.ReadAt(payloadAt, size, bytes) || Crc32(bytes) != crc) return FrameRead::kDamaged;
  payloadEnd = payloadAt + static_cast<std::int64_t>(size);
  if (payload) *payload = std::move(bytes);
  return FrameRead::kWhole;
}

// The next offset after from where a frame's mark stands; fileSize when there is none.
std::int64_t NextMark(const AppendFile& file, std::int64_t from, std::int64_t fileSize) {
  constexpr std::size_t kWindow = 1 << 16;
  std::string chunk;
  for (std::int64_t at = from; at < fileSize;) {
    const std::size_t size = static_cast<std::size_t>(
        std::min<std::int64_t>(fileSize - at, static_cast<std::int64_t>(kWindow)));
    if (!file.ReadAt(at, size, chunk)) return fileSize;
    const std::size_t found = chunk.find(kFrameMark);
    if (found != std::string::npos) return at + static_cast<std::int64_t>(found);
    if (size < kFrameMark.size() || at + static_cast<std::int64_t>(size) >= fileSize)
      return fileSize;
    at += static_cast<std::int64_t>(size - (kFrameMark.size() - 1));
  }
  return fileSize;
}

// Calls each with every whole frame after the first one (its offset and payload), passing over
// torn and damaged stretches; the number of such stretches.
int ForEachFrame(const AppendFile& file, std::int64_t from, std::int64_t fileSize,
                 const std::function<void(std::int64_t frame, const std::string& payload)>& each) {
  int damaged = 0;
  std::string payload;
  std::int64_t at = from;
  while (at < fileSize) {
    std::int64_t end = 0;
    if (ReadFrame(file, at, fileSize, end, &payload) == FrameRead::kWhole) {
      each(at, payload);
      at = end;
      continue;
    }
    ++damaged;
    at = NextMark(file, at + 1, fileSize);
  }
  return damaged;
}

enum class FirstEntry { kNone, kRun, kOtherJournal, kOther };

// What the file's first entry says: no journal yet (empty, or torn before its first entry was
// whole), a run entry (settings and rows given), another journal, or not a journal at all.
FirstEntry ReadFirstEntry(const AppendFile& file, std::int64_t size, std::string& settings,
                          std::vector<ItemRow>* rows, std::int64_t& next,
                          std::string* sincePath = nullptr) {
  if (size == 0) return FirstEntry::kNone;
  std::string payload;
  switch (ReadFrame(file, 0, size, next, &payload)) {
    case FrameRead::kTorn:
      return FirstEntry::kNone;
    case FrameRead::kDamaged: {
      // A frame whose bytes changed is still a journal's; anything without the mark is not.
      std::string head;
      return file.ReadAt(0, std::min<std::size_t>(kFrameMark.size(), size), head) &&
                     head == kFrameMark
                 ? FirstEntry::kOtherJournal
                 : FirstEntry::kOther;
    }
    case FrameRead::kWhole:
      break;
  }
  return ParseRun(payload, settings, rows, sincePath) ? FirstEntry::kRun
                                                      : FirstEntry::kOtherJournal;
}

bool IsMainOrPropertyPicture(std::string_view name) {
  return name.size() > 4 && name.substr(name.size() - 4) == ".tbi";
}

// What a journal of the same settings holds for the rows: the items taken (first entry of each
// id, pictures all present) and the main and property pictures nobody keeps.
struct ReadBack {
  bool sharesItems = false;
  // The run's end step marked it done (a package written with failed items kept for a retry),
  // and no item was added after that.
  bool done = false;
  std::vector<JournalItem> finished;
  std::vector<std::int64_t> frames;  // of finished, by index
  std::vector<std::string> stray;
  int dropped = 0;
};

ReadBack ReadEntries(const AppendFile& file, std::int64_t from, std::int64_t size,
                     const std::vector<ItemRow>& journalRows, const std::vector<ItemRow>& rows,
                     const std::string& saveDirectory) {
  ReadBack back;
  std::unordered_map<std::string, int> numberOf;
  for (std::size_t i = 0; i < rows.size(); ++i)
    numberOf.emplace(rows[i].id, static_cast<int>(i) + 1);
  for (const ItemRow& row : journalRows)
    if (numberOf.count(row.id)) back.sharesItems = true;
  std::unordered_set<std::string> seen, kept;
  std::unordered_map<std::string, std::size_t> at;  // id -> index in back.finished
  std::vector<std::string> written;
  back.dropped = ForEachFrame(file, from, size, [&](std::int64_t frame, const std::string& p) {
    std::string picture;
    if (ParsePicture(p, picture)) {
      written.push_back(std::move(picture));
      return;
    }
    if (IsDonePayload(p)) {
      back.done = true;
      return;
    }
    JournalItem item;
    if (!ParseItem(p, item)) return;
    back.done = false;
    const auto number = numberOf.find(item.itemId);
    if (number != numberOf.end()) back.sharesItems = true;
    const bool first = seen.insert(item.itemId).second;
    const bool present =
        std::all_of(item.pictures.begin(), item.pictures.end(),
                    [&](const std::string& name) { return FileExists(saveDirectory + name); });
    // A later entry of an item counts only where the one taken had failed: a retry's.
    const auto taken = at.find(item.itemId);
    const bool retried = !first && taken != at.end() && !back.finished[taken->second].succeeded;
    if ((!first && !retried) || number == numberOf.end() || !present) {
      for (std::string& name : item.pictures) written.push_back(std::move(name));
      return;
    }
    item.itemNumber = number->second;
    kept.insert(item.pictures.begin(), item.pictures.end());
    std::string().swap(item.row);
    if (retried) {
      back.finished[taken->second] = std::move(item);
      back.frames[taken->second] = frame;
      return;
    }
    at.emplace(item.itemId, back.finished.size());
    back.finished.push_back(std::move(item));
    back.frames.push_back(frame);
  });
  std::unordered_set<std::string> stray;
  for (std::string& name : written)
    if (IsMainOrPropertyPicture(name) && !kept.count(name) && stray.insert(name).second)
      back.stray.push_back(std::move(name));
  return back;
}

}  // namespace

std::string JournalPath(std::string_view savePath) {
  return PackageCompanionStem(savePath) + ".journal";
}

std::string JournalFrame(std::string_view payload) { return framing::Frame(payload); }

std::string JournalItemPayload(const JournalItem& item) {
  std::string p;
  p.reserve(item.row.size() + 64);
  Put(p, "item");
  Put(p, item.itemId);
  Put(p, item.succeeded ? "ok" : "failed");
  Put(p, item.succeeded ? std::string_view(item.row) : std::string_view());
  Put(p, item.picturesFailed);
  Put(p, static_cast<int>(item.pictures.size()));
  for (const std::string& name : item.pictures) Put(p, name);
  if (!item.succeeded || !item.comparison.empty()) {
    Put(p, item.failure.reason);
    Put(p, item.failure.text);
  }
  if (!item.comparison.empty()) Put(p, item.comparison);
  return p;
}

JournalFinding ExamineJournal(std::string_view journalPath, const JournalIdentity& identity) {
  JournalFinding finding;
  AppendFile file;
  if (!file.OpenToRead(journalPath)) {
    // Something is there that a journal cannot be: a link, a folder, a pipe.
    if (FileExists(journalPath) || IsFolder(journalPath)) finding.match = JournalMatch::kNotJournal;
    return finding;
  }
  const std::int64_t size = file.Size();
  std::string settings;
  std::vector<ItemRow> journalRows;
  std::int64_t next = 0;
  switch (ReadFirstEntry(file, size, settings, &journalRows, next)) {
    case FirstEntry::kNone:
      return finding;
    case FirstEntry::kOther:
      finding.match = JournalMatch::kNotJournal;
      return finding;
    case FirstEntry::kOtherJournal:
      finding.match = JournalMatch::kOtherRun;
      return finding;
    case FirstEntry::kRun:
      break;
  }
  const ReadBack back = ReadEntries(file, next, size, journalRows, identity.rows,
                                    SplitSavePath(journalPath).saveDirectory);
  // A finished run's journal, kept for a retry of its failed items: a run at the package
  // starts anew over it, whatever its list and settings.
  finding.finished = back.done;
  if (back.done) return finding;
  finding.match = JournalMatch::kOtherRun;
  if (settings != SettingsPayload(identity) || !back.sharesItems) return finding;
  finding.match = JournalMatch::kSameRun;
  finding.done = static_cast<int>(back.finished.size());
  finding.left = static_cast<int>(identity.rows.size()) - finding.done;
  return finding;
}

bool JournalRows(std::string_view journalPath, std::vector<ItemRow>& rows, std::string* sincePath) {
  AppendFile file;
  if (!file.OpenToRead(journalPath)) return false;
  std::string settings, since;
  std::vector<ItemRow> read;
  std::int64_t next = 0;
  if (ReadFirstEntry(file, file.Size(), settings, &read, next, &since) != FirstEntry::kRun)
    return false;
  rows = std::move(read);
  if (sincePath) *sincePath = std::move(since);
  return true;
}

namespace {

// Whether the journal open in file is a run's that its end step marked done.
bool ReadsDone(const AppendFile& file, std::string_view path, bool& done) {
  const std::int64_t size = file.Size();
  std::string settings;
  std::vector<ItemRow> rows;
  std::int64_t next = 0;
  if (size < 0 || ReadFirstEntry(file, size, settings, &rows, next) != FirstEntry::kRun)
    return false;
  done = ReadEntries(file, next, size, rows, rows, SplitSavePath(path).saveDirectory).done;
  return true;
}

}  // namespace

bool JournalKeptForRetry(std::string_view path) {
  AppendFile file;
  bool done = false;
  return file.OpenToRead(path) && ReadsDone(file, path, done) && done;
}

bool MarkJournalFileDone(std::string_view path) {
  AppendFile file;
  // Opening for the lock would create a missing file.
  if (!FileExists(path) || file.OpenExclusive(path) != AppendFileOpen::kOpened) return false;
  bool done = false;
  if (!ReadsDone(file, path, done)) return false;
  return done || (file.Append(JournalFrame(kDonePayload)) && file.Sync());
}

RunJournal::~RunJournal() { StopSyncing(); }

JournalOpen RunJournal::Acquire(std::string_view path, const JournalIdentity& identity,
                                bool resume) {
  std::lock_guard<std::mutex> lock(mutex_);
  path_ = std::string(path);
  entries_.clear();
  finished_.clear();
  strayPictures_.clear();
  dropped_ = 0;
  fresh_ = true;
  done_ = false;
  identityPayload_ = RunPayload(identity);
  switch (file_.OpenExclusive(path)) {
    case AppendFileOpen::kOpened:
      break;
    case AppendFileOpen::kLocked:
      return JournalOpen::kLocked;
    case AppendFileOpen::kNotRegular:
    case AppendFileOpen::kFailed:
      return JournalOpen::kUnusable;
  }
  const std::int64_t size = file_.Size();
  created_ = size == 0;
  std::string settings;
  std::vector<ItemRow> journalRows;
  std::int64_t next = 0;
  const FirstEntry first =
      size < 0 ? FirstEntry::kOther : ReadFirstEntry(file_, size, settings, &journalRows, next);
  if (first == FirstEntry::kOther) {
    file_.Close();
    return JournalOpen::kNotJournal;
  }
  if (!resume || first == FirstEntry::kNone) return JournalOpen::kOpened;
  if (first == FirstEntry::kOtherJournal) {
    file_.Close();
    return JournalOpen::kOtherRun;
  }
  ReadBack back =
      ReadEntries(file_, next, size, journalRows, identity.rows, SplitSavePath(path).saveDirectory);
  // A finished run's journal is gone on from only by a retry; any other run starts anew.
  if (back.done && !retry_) return JournalOpen::kOpened;
  if (settings != SettingsPayload(identity) || !back.sharesItems) {
    file_.Close();
    return JournalOpen::kOtherRun;
  }
  fresh_ = false;
  done_ = back.done;
  for (std::size_t i = 0; i < back.finished.size(); ++i) {
    const JournalItem& item = back.finished[i];
    entries_[item.itemId] = Entry{back.frames[i], item.succeeded, {}, item.comparison};
  }
  finished_ = std::move(back.finished);
  strayPictures_ = std::move(back.stray);
  dropped_ = back.dropped;
  return JournalOpen::kOpened;
}

bool RunJournal::MarkDone() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (inMemory_ || !file_.IsOpen()) return false;
  done_ = file_.Append(JournalFrame(kDonePayload)) && file_.Sync();
  return done_;
}

bool RunJournal::Begin() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!file_.IsOpen()) return false;
    // A new journal: written as a whole entry before any item, pushed to the disk once.
    if (fresh_ &&
        (!file_.Truncate(0) || !file_.Append(JournalFrame(identityPayload_)) || !file_.Sync())) {
      file_.Close();
      return false;
    }
    created_ = false;
  }
  StartSyncing();
  return true;
}

void RunJournal::Abandon() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (created_ && file_.IsOpen() && file_.Size() == 0)
    file_.RemoveAndClose();
  else
    file_.Close();
}

JournalOpen RunJournal::Open(std::string_view path, const JournalIdentity& identity, bool resume) {
  const JournalOpen opened = Acquire(path, identity, resume);
  if (opened != JournalOpen::kOpened) return opened;
  if (Begin()) return JournalOpen::kOpened;
  return JournalOpen::kUnusable;
}

void RunJournal::OpenInMemory() {
  std::lock_guard<std::mutex> lock(mutex_);
  inMemory_ = true;
  entries_.clear();
}

void RunJournal::StartSyncing() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (syncing_ || inMemory_ || !toDisk_) return;
  syncing_ = true;
  dirty_ = false;
  syncer_ = std::thread([this] {
    std::unique_lock<std::mutex> lock(mutex_);
    while (syncing_) {
      syncWake_.wait_for(lock, std::chrono::seconds(1), [this] { return !syncing_; });
      if (!dirty_) continue;
      dirty_ = false;
      // Outside the lock: the workers go on appending meanwhile; the file stays open until
      // this thread has ended.
      lock.unlock();
      file_.Sync();
      lock.lock();
    }
  });
}

void RunJournal::StopSyncing() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    syncing_ = false;
  }
  syncWake_.notify_all();
  if (syncer_.joinable()) syncer_.join();
}

bool RunJournal::NotePicture(std::string_view itemId, std::string_view relativePath) {
  if (inMemory_) return true;
  const std::string frame = JournalFrame(PicturePayload(itemId, relativePath));
  std::lock_guard<std::mutex> lock(mutex_);
  const bool written = file_.Append(frame);
  dirty_ = dirty_ || written;
  return written;
}

bool RunJournal::Append(const JournalItem& item) {
  if (inMemory_) {
    std::lock_guard<std::mutex> lock(mutex_);
    entries_[item.itemId] =
        Entry{-1, item.succeeded, item.succeeded ? item.row : std::string(), item.comparison};
    return true;
  }
  const std::string frame = JournalFrame(JournalItemPayload(item));
  std::lock_guard<std::mutex> lock(mutex_);
  const std::int64_t at = file_.Size();
  const bool written = at >= 0 && file_.Append(frame);
  dirty_ = dirty_ || written;
  Entry& entry = entries_[item.itemId];
  entry.succeeded = item.succeeded;
  entry.comparison = item.comparison;
  if (written) {
    entry.frame = at;
    std::string().swap(entry.kept);
  } else {
    entry.frame = -1;
    entry.kept = item.succeeded ? item.row : std::string();
  }
  return written;
}

bool RunJournal::ForEachRow(const std::vector<ItemRow>& rows,
                            const std::function<bool(std::string_view row)>& put) const {
  std::lock_guard<std::mutex> lock(mutex_);
  const std::int64_t size = inMemory_ ? 0 : file_.Size();
  std::string payload;
  for (const ItemRow& row : rows) {
    const auto found = entries_.find(row.id);
    if (found == entries_.end() || !found->second.succeeded) continue;
    const Entry& entry = found->second;
    if (entry.frame < 0) {
      if (!entry.kept.empty() && !put(entry.kept)) return false;
      continue;
    }
    // Read back and checked again: bytes changed on the disk since never reach the package.
    std::int64_t end = 0;
    JournalItem item;
    if (ReadFrame(file_, entry.frame, size, end, &payload) != FrameRead::kWhole ||
        !ParseItem(payload, item) || item.itemId != row.id || !item.succeeded ||
        (!item.row.empty() && !put(item.row)))
      return false;
  }
  return true;
}

std::string RunJournal::ComparisonOf(const std::string& itemId) const {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto found = entries_.find(itemId);
  return found == entries_.end() ? std::string() : found->second.comparison;
}

bool RunJournal::Sync() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (inMemory_ || !toDisk_) return true;
  if (!file_.IsOpen() || !file_.Sync()) return false;
  dirty_ = false;
  return true;
}

void RunJournal::Close() {
  StopSyncing();
  std::lock_guard<std::mutex> lock(mutex_);
  if (file_.IsOpen() && dirty_ && toDisk_) file_.Sync();
  dirty_ = false;
  file_.Close();
}

bool RunJournal::Remove() {
  StopSyncing();
  std::lock_guard<std::mutex> lock(mutex_);
  if (inMemory_ || path_.empty()) return true;
  if (file_.IsOpen()) return file_.RemoveAndClose();
  return DiscardJournalFile(path_) == JournalDiscard::kGone;
}

JournalDiscard DiscardJournalFile(std::string_view path) {
  if (!FileExists(path) && !IsFolder(path)) return JournalDiscard::kGone;
  AppendFile file;
  switch (file.OpenExclusive(path)) {
    case AppendFileOpen::kOpened:
      break;
    case AppendFileOpen::kLocked:
      return JournalDiscard::kLocked;
    case AppendFileOpen::kNotRegular:
    case AppendFileOpen::kFailed:
      return JournalDiscard::kNotJournal;
  }
  std::string settings;
  std::int64_t next = 0;
  if (ReadFirstEntry(file, file.Size(), settings, nullptr, next) == FirstEntry::kOther)
    return JournalDiscard::kNotJournal;
  return file.RemoveAndClose() ? JournalDiscard::kGone : JournalDiscard::kNotJournal;
}

}  // namespace kestrune
