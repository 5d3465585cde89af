/*
 * Renders a playlist as one HTML page in memory and writes it out at the end. The header and
 * footer texts must have been registered before SavePlaylist loads them by name; between them
 * WriteRow adds a table row per item. Text from the playlist passes through HTMLEscape on its way
 * into the page, so markup characters in a title show as text.
 */
#include "playlist/formats/html_playlist_exporter.h"

#include <fmt/format.h>

#include <iterator>

#include "core/base/date_time_format.h"
#include "core/base/item_time.h"
#include "core/base/text.h"
#include "core/base/text_file.h"
#include "core/base/translate.h"
#include "playlist/item_helpers.h"

namespace korvandi {

namespace {

constexpr const char* kHTMLFilter = "Printable HTML File";

// The five col elements match the five cells that WriteRow emits, in the same order, and the item
// classes in the style block are those on its tags, so change them together. The text ends without
// a line break because SavePlaylist adds one.
constexpr const char* kHeaderTemplate =
    "<!DOCTYPE html>\r\n"
    "<html>\r\n"
    "<head>\r\n"
    "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\" />\r\n"
    "<title>%PLAYLISTTITLE%</title>\r\n"
    "<style type=\"text/css\">\r\n"
    "body { font-family: Arial; }\r\n"
    "span.itemtitle { font-weight: bold; }\r\n"
    "tr.item { border: 1px solid #808080; }\r\n"
    "td.itemduration { text-align: right; }\r\n"
    "td.itemramp { text-align: right; }\r\n"
    "td.itemending { text-align: center; }\r\n"
    "table.playlist { table-layout: fixed; border-collapse: collapse; border: 1px solid #808080; }\r\n"
    "</style>\r\n"
    "</head>\r\n"
    "<body>\r\n"
    "<h1>%PLAYLISTTITLE%</h1>\r\n"
    "<table class=\"playlist\" width=\"100%\">\r\n"
    "<colgroup>\r\n"
    "<col width=\"1*\" />\r\n"
    "<col width=\"8*\" />\r\n"
    "<col width=\"3*\" />\r\n"
    "<col width=\"2*\" />\r\n"
    "<col width=\"1*\" />\r\n"
    "</colgroup>";

constexpr const char* kFooterTemplate = "</table>\r\n"
                                        "</body>\r\n"
                                        "</html>";

// Code points, with their entities. The 8-bit code page's upper half is
// Latin-1 for every character here, so the table applies to Unicode text.
struct TEntity {
    char32_t CodePoint;
    const char* Name;
};
// Characters without an entry, such as 216, go into the page unchanged, which works because the
// header declares UTF-8.
constexpr TEntity kEntities[] = {
    {34, "&quot;"},    {38, "&amp;"},     {60, "&lt;"},      {62, "&gt;"},      {94, "&circ;"},
    {96, "&grave;"},   {126, "&tilde;"},  {163, "&pound;"},  {167, "&sect;"},   {176, "&deg;"},
    {178, "&sup2;"},   {179, "&sup3;"},   {180, "&acute;"},  {181, "&micro;"},  {183, "&middot;"},
    {188, "&frac14;"}, {189, "&frac12;"}, {191, "&iquest;"}, {192, "&Agrave;"}, {193, "&Aacute;"},
    {194, "&Acirc;"},  {195, "&Atilde;"}, {196, "&Auml;"},   {197, "&Aring;"},  {198, "&AElig;"},
    {199, "&Ccedil;"}, {200, "&Egrave;"}, {201, "&Eacute;"}, {202, "&Ecirc;"},  {203, "&Euml;"},
    {204, "&Igrave;"}, {205, "&Iacute;"}, {206, "&Icirc;"},  {207, "&Iuml;"},   {209, "&Ntilde;"},
    {210, "&Ograve;"}, {211, "&Oacute;"}, {212, "&Ocirc;"},  {213, "&Otilde;"}, {214, "&Ouml;"},
    {217, "&Ugrave;"}, {218, "&Uacute;"}, {219, "&Ucirc;"},  {220, "&Uuml;"},   {221, "&Yacute;"},
    {223, "&szlig;"},  {224, "&agrave;"}, {225, "&aacute;"}, {226, "&acirc;"},  {227, "&atilde;"},
    {228, "&auml;"},   {229, "&aring;"},  {230, "&aelig;"},  {231, "&ccedil;"}, {232, "&egrave;"},
    {233, "&eacute;"}, {234, "&ecirc;"},  {235, "&euml;"},   {236, "&igrave;"}, {237, "&iacute;"},
    {238, "&icirc;"},  {239, "&iuml;"},   {241, "&ntilde;"}, {242, "&ograve;"}, {243, "&oacute;"},
    {244, "&ocirc;"},  {245, "&otilde;"}, {246, "&ouml;"},   {247, "&divide;"}, {249, "&ugrave;"},
    {250, "&uacute;"}, {251, "&ucirc;"},  {252, "&uuml;"},   {253, "&yacute;"}, {255, "&yuml;"}};
// Stops the build when an entry is lost or added by accident.
static_assert(std::size(kEntities) == 75);

const char* EntityOf(char32_t iCodePoint) {
    // The table ends at 255, so higher code points skip the scan.
    if (iCodePoint > 255) return nullptr;
    for (const TEntity& entity : kEntities)
        if (entity.CodePoint == iCodePoint) return entity.Name;
    return nullptr;
}

std::string ReplaceAll(std::string iText, std::string_view iWhat, std::string_view iWith) {
    // The search resumes behind the inserted text, so a title that itself contains the placeholder
    // is not expanded again and the loop ends. iWhat must not be empty, since an empty pattern
    // would keep matching.
    for (size_t pos = iText.find(iWhat); pos != std::string::npos;
         pos = iText.find(iWhat, pos + iWith.size()))
        iText.replace(pos, iWhat.size(), iWith);
    return iText;
}

// Falls back from the playlist's own title to its base time, if that is above 0, and then to a
// translated word. The result is plain text that the caller has to escape.
std::string PageTitle(IPlaylist& iPlaylist) {
    std::string title = iPlaylist.GetTitle();
    if (!title.empty()) return title;
    const TDateTime baseTime = iPlaylist.GetBaseTime();
    if (baseTime > 0) return FormatDateTime("ddddd t", baseTime);
    return Translate(kUntitledPlaylist);
}

// Appends to ioText, so the page grows in one buffer. The number is the one value that needs no
// escaping.
void WriteRow(IPlaylistItem& iItem, int iNumber, std::string& ioText) {
    const std::string duration = FormatTimeValue("hh:nn:ss", true, iItem.GetEffectivePlaybackDuration());
    const std::string ramp = FormatPlayerRampTime(RampSourceOf(iItem), "nn:ss", "/", false, true, false);
    ioText += "<tr class=\"item\">\r\n";
    ioText += fmt::format("<td class=\"itemposition\">{}</td>\r\n", iNumber);
    ioText += "<td>\r\n";
    ioText += "<span class=\"itemtitle\">" + HTMLEscape(iItem.GetTitle()) + "</span><br />\r\n";
    ioText += "<span class=\"itemartist\">" + HTMLEscape(iItem.GetArtistsString()) + "</span><br />\r\n";
    ioText += "</td>\r\n";
    ioText += "<td class=\"itemduration\">" + HTMLEscape(duration) + "</td>\r\n";
    ioText += "<td class=\"itemramp\">" + HTMLEscape(ramp) + "</td>\r\n";
    ioText += "<td class=\"itemending\">" + HTMLEscape(iItem.GetEndType()) + "</td>\r\n";
    ioText += "</tr>\r\n";
}

} // namespace

// The names and the type must stay the same as in the lookups of SavePlaylist, which find the
// templates by them.
void RegisterPlaylistExportTemplates() {
    RegisterResourceText(kPlaylistExportHeader, kPlaylistExportTemplateType, kHeaderTemplate);
    RegisterResourceText(kPlaylistExportFooter, kPlaylistExportTemplateType, kFooterTemplate);
}

std::string HTMLEscape(std::string_view iText) {
    std::string result;
    result.reserve(iText.size());
    size_t pos = 0;
    while (pos < iText.size()) {
        const size_t start = pos;
        // NextCodePoint moves pos past the character, so start to pos spans its bytes. A two-byte
        // "é" has code point 233 and gives "&eacute;", while a character without an entity is
        // copied byte for byte.
        const char32_t codePoint = NextCodePoint(iText, pos);
        if (const char* entity = EntityOf(codePoint))
            result += entity;
        else
            result.append(iText.substr(start, pos - start));
    }
    return result;
}

const TClassInfo THTMLPlaylistExporter::ClassInfo =
    FileStorageClassInfo<THTMLPlaylistExporter>("THTMLPlaylistExporter", "HTMLExport", "HTML Export", false);
const TFileStorageTraits THTMLPlaylistExporter::Storage = {{"HTML"}, {{kHTMLFilter, "*.html"}}};

void THTMLPlaylistExporter::SavePlaylist(const TRef<IPlaylist>& iPlaylist, const std::string& iFilename,
                                         const TRef<IProgressIndicator>&) {
    // Escaped before it goes into the templates, as it lands inside the title and h1 elements.
    const std::string title = HTMLEscape(PageTitle(*iPlaylist));
    std::string text = ReplaceAll(LoadResourceText(kPlaylistExportHeader, kPlaylistExportTemplateType),
                                  kPlaylistTitlePlaceholder, title) +
                       "\r\n";
    {
        // Keeps the count and the items consistent while rows are added; it ends before the footer
        // and the file access.
        TReadBracket lock(*iPlaylist);
        for (int i = 0, count = iPlaylist->GetCount(); i < count; ++i)
            WriteRow(*iPlaylist->GetItem(i), i + 1, text);
    }
    // The built-in footer has no placeholder, but treating it like the header lets it carry one.
    text += ReplaceAll(LoadResourceText(kPlaylistExportFooter, kPlaylistExportTemplateType),
                       kPlaylistTitlePlaceholder, title) +
            "\r\n";
    // Reached once the page is complete, so an error while building rows leaves an existing file
    // as it was.
    WriteFileAtomic(iFilename, text);
}

} // namespace korvandi
