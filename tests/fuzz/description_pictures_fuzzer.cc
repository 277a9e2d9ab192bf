// Hostile descriptions through the description-picture pass, with a downloader that answers from
// the address alone (nothing, a JPEG, a PNG, an error page) and a save folder that cannot be
// created, so nothing reaches the disk. The first input byte chooses the settings. Besides the
// sanitizers, checks that the pass always runs to its end, leaves a description without
// picture addresses ("//" in any of its three forms) as it was, and counts no more failed
// pictures than the description names addresses.
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "doc/regex_matcher.h"
#include "engine/item_pictures.h"
#include "engine/worker_context.h"
#include "text/md5.h"

namespace {

void Check(bool condition) {
  if (!condition) __builtin_trap();
}

class NullLog : public kestrune::OperationLog {
 public:
  void Append(const std::string&) override {}
};

std::string Answer(std::string_view address) {
  switch (kestrune::Md5Hex(address, false)[0] % 4) {
    case 0:
      return "";
    case 1:
      return std::string("\xFF\xD8\xFF\xE0\0\x10JFIF", 10);
    case 2:
      return std::string("\x89PNG\r\n\x1A\n\0\0\0\rIHDR", 16);
    default:
      return "<!DOCTYPE html><html>error</html>";
  }
}

// Every picture address the patterns take, "http://", "https://" or scheme-less, holds "//".
bool HasPictureAddress(std::string_view text) { return text.find("//") != std::string_view::npos; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  static NullLog log;
  static kestrune::RunSettings settings;
  static kestrune::DescriptionMatchers matchers;
  settings.downloadDescriptionPictures = true;
  settings.taobaoPicturesOnly = data[0] & 1;
  constexpr kestrune::PictureFailureMode kModes[] = {
      kestrune::PictureFailureMode::kKeep, kestrune::PictureFailureMode::kDelete,
      kestrune::PictureFailureMode::kRetryThenDelete};
  settings.pictureFailureMode = kModes[(data[0] >> 1) % 3];

  kestrune::WorkerContext ctx;
  ctx.worker = 1;
  ctx.log = &log;
  ctx.settings = &settings;
  ctx.download = [](std::string_view address, const std::function<bool()>&) {
    return Answer(address);
  };
  // Below a file: no folder can be made there, not even by root.
  ctx.saveDirectory = "/dev/null/";
  ctx.csvBaseName = "fuzz";
  std::atomic<int> failed{0};
  ctx.picturesFailed = &failed;

  kestrune::ItemRecord record;
  record.title = "Red / Blue: 2013.";
  record.desc.assign(reinterpret_cast<const char*>(data) + 1, size - 1);
  const std::string before = record.desc;
  Check(kestrune::ProcessDescriptionPictures(record, "1", ctx, 1, 1, matchers));
  if (!HasPictureAddress(before)) Check(record.desc == before);
  int addresses = 0;
  for (std::size_t at = before.find("//"); at != std::string::npos; at = before.find("//", at + 1))
    ++addresses;
  Check(failed.load() >= 0 && failed.load() <= addresses);
  return 0;
}
