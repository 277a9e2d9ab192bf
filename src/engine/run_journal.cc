#include "engine/run_journal.h"

#include <zlib.h>

#include <charconv>
#include <optional>

#include "engine/save_location.h"
#include "platform/files.h"

namespace kestrune {
namespace {

constexpr std::string_view kFrameMark = "K1 ";
constexpr std::size_t kMaxFrameHeader = 40;
// Far above any entry a run writes (a row is at most some megabytes): a length beyond it is
// damage, not an entry.
constexpr std::size_t kMaxPayload = std::size_t{1} << 30;

// CRC-32, the one of zip and PNG.
std::uint32_t Crc32(std::string_view bytes) {
  return static_cast<std::uint32_t>(
      crc32_z(crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>(bytes.data()), bytes.size()));
}

// Fields are length-prefixed: decimal length, ":", the bytes.
void Put(std::string& out, std::string_view field) {
  out += std::to_string(field.size());
  out += ':';
  out += field;
}
void Put(std::string& out, int value) { Put(out, std::to_string(value)); }

bool Get(std::string_view& in, std::string_view& field) {
  const std::size_t colon = in.find(':');
  if (colon == std::string_view::npos || colon == 0 || colon > 12) return false;
  std::size_t size = 0;
  const auto [end, ec] = std::from_chars(in.data(), in.data() + colon, size);
  if (ec != std::errc() || end != in.data() + colon || size > in.size() - colon - 1) return false;
  field = in.substr(colon + 1, size);
  in.remove_prefix(colon + 1 + size);
  return true;
}
bool Get(std::string_view& in, int& value) {
  std::string_view field;
  if (!Get(in, field) || field.empty()) return false;
  const auto [end, ec] = std::from_chars(field.data(), field.data() + field.size(), value);
  return ec == std::errc() && end == field.data() + field.size();
}

std::string IdentityPayload(const JournalIdentity& identity) {
  std::string p;
  Put(p, "run");
  Put(p, kJournalFormatVersion);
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
  Put(p, static_cast<int>(identity.rows.size()));
  for (const ItemRow& row : identity.rows) {
    Put(p, row.title);
    Put(p, row.price);
    Put(p, row.address);
    Put(p, row.id);
  }
  return p;
}

bool ParseItem(std::string_view payload, JournalItem& item, int total) {
  std::string_view kind, outcome, row;
  int pictures = 0;
  if (!Get(payload, kind) || kind != "item" || !Get(payload, item.itemNumber) ||
      item.itemNumber < 1 || item.itemNumber > total || !Get(payload, outcome) ||
      (outcome != "ok" && outcome != "failed") || !Get(payload, row) ||
      !Get(payload, item.picturesFailed) || !Get(payload, pictures) || pictures < 0)
    return false;
  item.succeeded = outcome == "ok";
  item.row = std::string(row);
  item.pictures.clear();
  for (int i = 0; i < pictures; ++i) {
    std::string_view name;
    if (!Get(payload, name)) return false;
    item.pictures.emplace_back(name);
  }
  return payload.empty();
}

// Reads the entry at offset: its payload's offset and size, or none when it is torn or corrupt.
// With payload given, the payload's bytes too.
std::optional<std::pair<std::int64_t, std::size_t>> ReadEntry(const AppendFile& file,
                                                              std::int64_t offset,
                                                              std::int64_t fileSize,
                                                              std::string* payload) {
  const std::int64_t left = fileSize - offset;
  if (left <= 0) return std::nullopt;
  std::string head;
  const std::size_t headSize =
      static_cast<std::size_t>(std::min<std::int64_t>(left, kMaxFrameHeader));
  if (!file.ReadAt(offset, headSize, head)) return std::nullopt;
  const std::size_t newline = head.find('\n');
  if (newline == std::string::npos || head.compare(0, kFrameMark.size(), kFrameMark) != 0)
    return std::nullopt;
  const std::string_view text = std::string_view(head).substr(0, newline);
  const std::size_t space = text.find(' ', kFrameMark.size());
  if (space == std::string_view::npos || text.size() != space + 9) return std::nullopt;
  std::size_t size = 0;
  std::uint32_t crc = 0;
  const char* sizeEnd = text.data() + space;
  if (auto [p, ec] = std::from_chars(text.data() + kFrameMark.size(), sizeEnd, size);
      ec != std::errc() || p != sizeEnd || size > kMaxPayload)
    return std::nullopt;
  if (auto [p, ec] = std::from_chars(sizeEnd + 1, text.data() + text.size(), crc, 16);
      ec != std::errc() || p != text.data() + text.size())
    return std::nullopt;
  const std::int64_t payloadAt = offset + static_cast<std::int64_t>(newline) + 1;
  if (fileSize - payloadAt < static_cast<std::int64_t>(size)) return std::nullopt;
  std::string bytes;
  if (!file.ReadAt(payloadAt, size, bytes) || Crc32(bytes) != crc) return std::nullopt;
  if (payload) *payload = std::move(bytes);
  return std::make_pair(payloadAt, size);
}

}  // namespace

std::string JournalPath(std::string_view savePath) {
  const SaveLocation location = SplitSavePath(savePath);
  return location.saveDirectory + location.csvBaseName + ".journal";
}

std::string JournalFrame(std::string_view payload) {
  char crc[9];
  std::snprintf(crc, sizeof crc, "%08x", Crc32(payload));
  std::string frame(kFrameMark);
  frame += std::to_string(payload.size());
  frame += ' ';
  frame += crc;
  frame += '\n';
  frame += payload;
  return frame;
}

std::string JournalItemPayload(const JournalItem& item) {
  std::string p;
  p.reserve(item.row.size() + 64);
  Put(p, "item");
  Put(p, item.itemNumber);
  Put(p, item.succeeded ? "ok" : "failed");
  Put(p, item.succeeded ? std::string_view(item.row) : std::string_view());
  Put(p, item.picturesFailed);
  Put(p, static_cast<int>(item.pictures.size()));
  for (const std::string& name : item.pictures) Put(p, name);
  return p;
}

JournalMatch ExamineJournal(std::string_view journalPath, const JournalIdentity& identity) {
  if (!FileExists(journalPath)) return JournalMatch::kNone;
  AppendFile file;
  if (!file.Open(journalPath)) return JournalMatch::kNone;
  std::string payload;
  if (!ReadEntry(file, 0, file.Size(), &payload)) return JournalMatch::kNone;
  return payload == IdentityPayload(identity) ? JournalMatch::kSameRun : JournalMatch::kOtherRun;
}

bool RunJournal::Open(std::string_view path, const JournalIdentity& identity, bool resume,
                      std::vector<JournalItem>& finished) {
  std::lock_guard<std::mutex> lock(mutex_);
  finished.clear();
  path_ = std::string(path);
  const int total = static_cast<int>(identity.rows.size());
  entries_.assign(static_cast<std::size_t>(total), Entry{});
  if (!file_.Open(path)) return false;
  const std::string identityPayload = IdentityPayload(identity);
  const std::int64_t size = file_.Size();
  std::string payload;
  const auto first = ReadEntry(file_, 0, size, &payload);
  if (resume && first && payload != identityPayload) {
    file_.Close();
    return false;
  }
  if (resume && first) {
    // The complete entries in the order written; a torn one ends the journal there.
    std::vector<bool> seen(static_cast<std::size_t>(total), false);
    std::int64_t at = first->first + static_cast<std::int64_t>(first->second);
    while (auto entry = ReadEntry(file_, at, size, &payload)) {
      JournalItem item;
      if (!ParseItem(payload, item, total)) break;
      at = entry->first + static_cast<std::int64_t>(entry->second);
      const std::size_t index = static_cast<std::size_t>(item.itemNumber - 1);
      if (seen[index]) continue;  // the first entry of an item counts
      seen[index] = true;
      if (item.succeeded) {
        entries_[index].offset = entry->first;
        entries_[index].size = entry->second;
      }
      std::string().swap(item.row);
      finished.push_back(std::move(item));
    }
    if (at != size && !file_.Truncate(at)) {
      file_.Close();
      return false;
    }
    return true;
  }
  // A new journal: written as a whole entry before any item, pushed to the disk once.
  if (!file_.Truncate(0) || !file_.Append(JournalFrame(identityPayload)) || !file_.Sync()) {
    file_.Close();
    return false;
  }
  return true;
}

void RunJournal::OpenInMemory(int total) {
  std::lock_guard<std::mutex> lock(mutex_);
  inMemory_ = true;
  entries_.assign(static_cast<std::size_t>(total), Entry{});
}

bool RunJournal::Append(const JournalItem& item) {
  const std::size_t index = static_cast<std::size_t>(item.itemNumber - 1);
  if (inMemory_) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (index >= entries_.size()) return false;
    if (item.succeeded) entries_[index].kept = item.row;
    return true;
  }
  const std::string frame = JournalFrame(JournalItemPayload(item));
  std::lock_guard<std::mutex> lock(mutex_);
  if (index >= entries_.size()) return false;
  const std::int64_t at = file_.Size();
  const bool written = at >= 0 && file_.Append(frame);
  if (!item.succeeded) return written;
  Entry& entry = entries_[index];
  if (written) {
    entry.offset = at + static_cast<std::int64_t>(frame.find('\n')) + 1;
    entry.size = frame.size() - static_cast<std::size_t>(entry.offset - at);
  } else {
    entry.offset = -1;
    entry.kept = item.row;
  }
  return written;
}

bool RunJournal::ForEachRow(const std::function<bool(std::string_view row)>& put) const {
  std::lock_guard<std::mutex> lock(mutex_);
  const int total = static_cast<int>(entries_.size());
  std::string payload;
  for (int n = 1; n <= total; ++n) {
    const Entry& entry = entries_[static_cast<std::size_t>(n - 1)];
    if (entry.offset < 0) {
      if (!entry.kept.empty() && !put(entry.kept)) return false;
      continue;
    }
    JournalItem item;
    if (!file_.ReadAt(entry.offset, entry.size, payload) || !ParseItem(payload, item, total) ||
        item.itemNumber != n || !put(item.row))
      return false;
  }
  return true;
}

void RunJournal::Close() {
  std::lock_guard<std::mutex> lock(mutex_);
  file_.Close();
}

bool RunJournal::Remove() {
  std::lock_guard<std::mutex> lock(mutex_);
  file_.Close();
  return path_.empty() || RemoveFile(path_);
}

}  // namespace kestrune
