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

// Rewrites record.desc: saves every picture of its picture tags and background attributes in
// the description picture folder (named after the title) and handles failed downloads by the
// picture failure mode. Uses first for the two passes and second for the Chinese-character
// test. False when the run was stopped.
bool ProcessDescriptionPictures(ItemRecord& record, const WorkerContext& context, int n, int N,
                                RegexMatcher& first, RegexMatcher& second);

// Sets record.pictures and saves the main and property pictures of the response. False when the
// run was stopped.
bool DownloadItemPictures(ItemRecord& record, const XmlDocument& doc, std::string_view itemId,
                          const WorkerContext& context, int n, int N);

// Every character U+4E00..U+9FA5 of text replaced by "%XX" for each of its GBK bytes.
std::string PercentEncodeChinese(std::string_view text, RegexMatcher& matcher);

// The title without "/", "\", ".", "%", " " and ":".
std::string DescriptionFolderName(std::string_view title);

// text with every occurrence of from (ASCII letter case ignored) replaced by to.
std::string ReplaceIgnoringCase(std::string_view text, std::string_view from, std::string_view to);

}  // namespace kestrune
