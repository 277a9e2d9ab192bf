// The pictures of one item: description pictures (found in the description, saved beside it
// and pointed at by file:// addresses), and main and property pictures saved as ".tbi" files
// and listed in the record's picture list.
#pragma once

#include <string>
#include <string_view>

#include "doc/regex_matcher.h"
#include "doc/xml_document.h"
#include "engine/item_record.h"
#include "engine/worker_context.h"

namespace kestrune {

// A worker's matchers for the description pass: the picture-tag and background patterns and
// the Chinese-character test, each compiled once and kept for the worker's life.
struct DescriptionMatchers {
  RegexMatcher tags;
  RegexMatcher backgrounds;
  RegexMatcher chinese;
};

// Rewrites record.desc: saves every picture of its picture tags and background attributes in
// the description picture folder (named after the title, or the item id when nothing of the title
// is left) and handles failed downloads by the picture failure mode. An address is made local only
// once its file is written. False when the run was stopped.
bool ProcessDescriptionPictures(ItemRecord& record, std::string_view itemId,
                                const WorkerContext& context, int n, int N,
                                DescriptionMatchers& matchers);

// Sets record.pictures and saves the main and property pictures of the response. False when the
// run was stopped.
bool DownloadItemPictures(ItemRecord& record, const XmlDocument& doc, std::string_view itemId,
                          const WorkerContext& context, int n, int N);

// Every character U+4E00..U+9FA5 of text replaced by "%XX" for each of its GBK bytes. The
// matcher is compiled with the character pattern unless it holds it already.
std::string PercentEncodeChinese(std::string_view text, RegexMatcher& matcher);

inline constexpr std::size_t kMaxDescriptionFolderBytes = 80;

// The title without "/", "\", ".", "%", " ", ":", "\"", "#", "?", "*", "<", ">", "|" and control
// characters, cut to at most kMaxDescriptionFolderBytes bytes at a character boundary; the item id
// (cleaned the same way) when that leaves nothing.
std::string DescriptionFolderName(std::string_view title, std::string_view itemId);

// text with every occurrence of from (ASCII letter case ignored) replaced by to. A from that
// starts with "//" (a picture address without scheme) is not replaced where a ":" precedes it.
std::string ReplaceIgnoringCase(std::string_view text, std::string_view from, std::string_view to);

}  // namespace kestrune
