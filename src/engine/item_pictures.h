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
// once its file is written. A tag's picture is its src, unless src is missing or a placeholder
// (IsPlaceholderPicture) and data-ks-lazyload, data-src or data-original (first found in this
// order) holds an http, https or scheme-less address; the tag's other addresses stay as they are.
// Each address that stays remote, is removed or names an empty file because its downloads failed
// is counted once (WorkerContext::CountFailedPictures). False when the run was stopped.
bool ProcessDescriptionPictures(ItemRecord& record, std::string_view itemId,
                                const WorkerContext& context, int n, int N,
                                DescriptionMatchers& matchers);

// Sets record.pictures and saves the main and property pictures of the response; one whose
// download failed is still listed, with an empty file, and counted. False when the run was
// stopped.
bool DownloadItemPictures(ItemRecord& record, const XmlDocument& doc, std::string_view itemId,
                          const WorkerContext& context, int n, int N);

// Every character U+4E00..U+9FA5 of text replaced by "%XX" for each of its GBK bytes. The
// matcher is compiled with the character pattern unless it holds it already.
std::string PercentEncodeChinese(std::string_view text, RegexMatcher& matcher);

// True for a src that only holds a tag's place until a script loads its picture: empty, a
// data:, about: or javascript: address, or a file whose name without extension (letter case
// ignored) is spaceball, blank, grey, gray, pixel, 1x1, spacer, transparent, clear or empty, or
// starts with placeholder, loading, lazyload, lazy-load, spaceball or blank.
bool IsPlaceholderPicture(std::string_view address);

inline constexpr std::size_t kMaxDescriptionFolderBytes = 80;

// The title without "/", "\", ".", "%", " ", ":", "\"", "#", "?", "*", "<", ">", "|" and control
// characters, cut to at most kMaxDescriptionFolderBytes bytes at a character boundary; the item id
// (cleaned the same way) when that leaves nothing.
std::string DescriptionFolderName(std::string_view title, std::string_view itemId);

// text with every whole occurrence of the address from (ASCII letter case ignored) replaced by
// to. An occurrence followed by a character that may continue an address (letters, digits and
// "-._~:/?#[]@!$&*+,;=%") is the head of a longer address and stays; so does a from starting with
// "//" (a picture address without scheme) where a ":" precedes it.
std::string ReplaceIgnoringCase(std::string_view text, std::string_view from, std::string_view to);

}  // namespace kestrune
