/*
 * Turns music items into the lines of Raduga album and rotation files. Both formats get the file
 * name through one helper, which raises an error for an item that is not a file. Album lines are
 * the bare name, while rotation lines add a running number kept in the exporter, so they depend on
 * the order of the calls. The shuffled variants share this formatting with the plain ones.
 */
#include "database/exchange/raduga_exporters.h"

#include <fmt/printf.h>

#include "core/base/errors.h"
#include "core/base/translate.h"

namespace korvandi {

const TClassInfo TRadugaAlbumDBExporter::ClassInfo = DBFilterClassInfo<TRadugaAlbumDBExporter>(
    "TRadugaAlbumDBExporter", "RadugaAlbum", "Raduga Album Exporter", kDBExportTypeDescription);
const TDBFilterTraits TRadugaAlbumDBExporter::Filter = {"ALB", false, "Raduga Album (*.alb)", "", "*.alb", false};
// Differs from the plain album exporter only in its registration data and in answering true to
// IsShuffled.
const TClassInfo TShuffledRadugaAlbumDBExporter::ClassInfo = DBFilterClassInfo<TShuffledRadugaAlbumDBExporter>(
    "TShuffledRadugaAlbumDBExporter", "RadugaAlbumShuffled", "Raduga Album Exporter (shuffled)",
    kDBExportTypeDescription);
const TDBFilterTraits TShuffledRadugaAlbumDBExporter::Filter = {"ALB", false, "Raduga Album - shuffled (*.alb)", "",
                                                                "*.alb", false};
const TClassInfo TRadugaRotationDBExporter::ClassInfo = DBFilterClassInfo<TRadugaRotationDBExporter>(
    "TRadugaRotationDBExporter", "RadugaRotation", "Raduga Rotation Exporter", kDBExportTypeDescription);
const TDBFilterTraits TRadugaRotationDBExporter::Filter = {"ROTATION", true, "Raduga Rotation (*.rotation)", "",
                                                           "*.rotation", false};
const TClassInfo TShuffledRadugaRotationDBExporter::ClassInfo =
    DBFilterClassInfo<TShuffledRadugaRotationDBExporter>("TShuffledRadugaRotationDBExporter",
                                                         "RadugaRotationShuffled",
                                                         "Raduga Rotation Exporter (shuffled)",
                                                         kDBExportTypeDescription);
const TDBFilterTraits TShuffledRadugaRotationDBExporter::Filter = {
    "ROTATION", true, "Raduga Rotation - shuffled (*.rotation)", "", "*.rotation", false};

namespace {

// The file name of a file item; raises for the others.
std::string ExportedFilename(const TRef<IPlaylistItem>& iItem) {
    // The result is null for an item without the file interface, so it has to be tested before the
    // name is read.
    TRef<IFilePlaylistItem> file = Supports<IFilePlaylistItem>(iItem);
    // The pattern is translated first and the title filled in afterwards, so a translation has to
    // keep the %s.
    if (!file) throw EMessage(fmt::sprintf(_(kOnlyFilesSupported), iItem->GetTitle()));
    return file->GetFilename();
}

} // namespace

// The database is not needed, since the line consists of nothing but the item's file name.
std::string TBaseRadugaAlbumDBExporter::FormatLine(const TRef<IKorvandiDB>&, const TRef<IPlaylistItem>& iItem) {
    return ExportedFilename(iItem);
}

// The count is passed in and written before any item is formatted; it does not come from fEntry.
// Three items give "NumberOfEntries=3".
void TBaseRadugaRotationDBExporter::WriteHeader(int iCount, std::vector<std::string>& ioLines) {
    ioLines.push_back("[playlist]");
    ioLines.push_back(fmt::sprintf("NumberOfEntries=%d", iCount));
    ioLines.push_back("NextIndex=1");
}

std::string TBaseRadugaRotationDBExporter::FormatLine(const TRef<IKorvandiDB>&, const TRef<IPlaylistItem>& iItem) {
    // Raised before use, so the first line reads "File1=" and the second "File2=". The number
    // follows the order of the calls, not the item's place in the database, so a shuffled file is
    // still numbered upward from 1.
    ++fEntry;
    return fmt::sprintf("File%d=%s", fEntry, ExportedFilename(iItem));
}

} // namespace korvandi
