// Item list files: GBK text, one row per line as title||id||price||address (not the column
// order), lines ended by CR LF, no header and no quoting. The one place that reads and writes
// them, for the list view's import and export and for the console. Files saved by an editor in
// UTF-8 are read too (see ListFileGbkText); what is written is always GBK.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/ports.h"
#include "text/files.h"

namespace kestrune {

// The rows of a list file's bytes. Each line is split at every "||" (by GBK character); the piece
// after the last separator counts only when it is not empty. Lines giving exactly four pieces
// with a non-empty address become rows; every other line is skipped.
std::vector<ItemRow> ParseListFile(std::string_view bytes);

enum class ListFileEncoding { kGbk, kUtf8 };

// A list file's bytes as GBK text. A file that starts with the UTF-8 byte-order mark, or that is
// well-formed UTF-8 holding at least one multi-byte character, is UTF-8: it is converted (the
// mark dropped; a character without a GBK form becomes "?"). Any other file is GBK as it is.
std::string ListFileGbkText(std::string_view bytes, ListFileEncoding* encoding = nullptr);

// The log message (GBK, without date-time) for a list file that was read as UTF-8.
const std::string& Utf8ListFileMessage();

// The file text of rows: one line per row with CR LF (a CR or LF inside a field becomes a blank),
// the half-width and full-width blanks at the very start of the text removed.
std::string ListFileText(const std::vector<ItemRow>& rows);

// A list file is read whole, so it must be a regular file of at most this size (a thousand-row
// list is well under a megabyte); a FIFO or a device is refused without waiting on it.
inline constexpr std::size_t kMaxListFileBytes = 64u << 20;

// The rows of the file, through ListFileGbkText; encoding (when given) says how it was read.
// False (rows untouched) when the file cannot be read, is no regular file or is too large;
// problem (when given) says which.
bool ReadListFile(std::string_view gbkPath, std::vector<ItemRow>& rows,
                  ReadFileResult* problem = nullptr, ListFileEncoding* encoding = nullptr);
// Why a list file was refused, to follow its name in a console line ("cannot be read", ...).
const char* ListFileRefusal(ReadFileResult problem);
// Replaces the file with the rows' text, whole or not at all. False when it cannot be written.
// Where the failed rows of the package at csvPath go: PackageCompanionStem + ".failed.txt".
std::string FailedListPath(std::string_view csvPath);

// Beside a package just written: its failed rows as a list file, so that collecting that file
// tries exactly them again; with no failed rows an older list there is removed, so it cannot be
// taken for this run's. False when the list could not be written or the old one removed.
bool UpdateFailedList(std::string_view csvPath, const std::vector<ItemRow>& failedRows);

bool WriteListFile(std::string_view gbkPath, const std::vector<ItemRow>& rows);
// Adds the rows' lines after what the file already holds, which is kept byte for byte (a last
// line without its line end gets one first); a UTF-8 file is first turned into GBK, so the
// result is read back in one encoding. The file is created when missing. The file is rewritten
// whole; one that exists but cannot be read as a list file is left alone.
bool AppendToListFile(std::string_view gbkPath, const std::vector<ItemRow>& rows);

}  // namespace kestrune
