#pragma once

// Whole-file reads and crash-safe whole-file writes.

#include <optional>
#include <functional>
#include <string>
#include <string_view>

namespace korvandi {

// A regular text file as UTF-8 (see TextFileBytesToUTF8), or nullopt when it
// does not exist; raises as ReadRegularFileIfExists (core/base/regular_file.h).
std::optional<std::string> ReadTextFileIfExists(const std::string& iFileName);

// Replaces the file's content so that a crash leaves either the old or the new
// file, never a mix: the bytes go to a temporary file in the same folder, which
// is synced and renamed over the old one. An existing file keeps its mode (and,
// where allowed, its owner); a symbolic link keeps pointing at its target,
// whose content is replaced. Temporary files that earlier saves of the same
// file left when they were killed go first; those of saves still running stay.
// Raises EOSError when the file cannot be written.
void WriteFileAtomic(const std::string& iFileName, std::string_view iBytes);
// Changes a file without touching it in place: a copy is made beside it, with
// its mode and owner, iEdit changes the copy (given its name), and the copy
// is synced and renamed over the file. A reader that has the file open keeps
// reading it as it was. The copy goes when iEdit raises; Raises EOSError when
// the file cannot be read or the copy written.
void EditFileCopyAtomic(const std::string& iFileName, const std::function<void(const std::string&)>& iEdit);

} // namespace korvandi
