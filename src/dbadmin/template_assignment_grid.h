#pragma once

// The weekly assignment of hour templates of one station: for every playlist
// category of the connection a week of 7 x 24 hour slots, each naming the
// template (templates.idx) that builds its hour. The grid is read once from
// template_assignment, edited in memory, and written back whole by Save. One
// category's week can be written to and read from an XML file:
//
//   <TemplateAssignments>
//     <TemplateAssignment Day="1" Hour="6">12</TemplateAssignment>
//   </TemplateAssignments>
//
// Day 1 is Monday, 7 Sunday; hours run from 0 to 23. The file names neither
// station nor category nor template names: it only means something against
// the templates table of the same database.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "core/base/xml_document.h"

namespace korvandi {

class IKorvandiDB;

inline constexpr const char* kTemplateAssignmentsNode = "TemplateAssignments";
inline constexpr const char* kTemplateAssignmentNode = "TemplateAssignment";
inline constexpr const char* kTemplateAssignmentDay = "Day";
inline constexpr const char* kTemplateAssignmentHour = "Hour";
inline constexpr const char* kInvalidAssignmentFile = "Invalid input file.";
inline constexpr const char* kMissingAssignedTemplates =
    "The import file contained one or more references to templates that don't exist anymore.";

// The colours template names are drawn in, by their position in name order.
inline constexpr std::array<uint32_t, 5> kTemplateColors = {0xFF0000, 0x008000, 0x800080, 0x808000, 0x000000};

// Template ids of one week: [weekday - 1][hour]; 0 or below is no template.
using TWeekTemplates = std::array<std::array<int32_t, 24>, 7>;

struct TAssignableTemplate {
    int32_t ID = 0;
    // The id as decimal text: imported references are compared with it.
    std::string IDText;
    std::string Name;
    // 0xRRGGBB
    uint32_t Color = 0;
};

class TTemplateAssignmentGrid {
public:
    // Reads categories, templates and the station's assignments inside the
    // connection's update bracket. Rows whose weekday, hour or category lie
    // outside the grid, or whose template is gone, are left out.
    void Load(IKorvandiDB& iDatabase);
    // Replaces every row of the station, all categories, in one transaction;
    // a failure rolls back and is raised again, the grid stays as edited.
    void Save(IKorvandiDB& iDatabase) const;

    // Manager and administrator level: the grid may be changed and saved.
    bool CanEdit() const { return fCanEdit; }

    const std::vector<std::string>& Categories() const { return fCategories; }
    int CategoryCount() const { return static_cast<int>(fGrid.size()); }
    int CurrentCategory() const { return fCurrentCategory; }
    // Clamped to the categories.
    void SetCurrentCategory(int iCategory);

    const std::vector<TAssignableTemplate>& Templates() const { return fTemplates; }
    // The listed template of an id above 0; null otherwise.
    const TAssignableTemplate* FindTemplate(int32_t iID) const;

    // 0 for a slot outside the grid.
    int32_t Get(int iCategory, int iWeekday, int iHour) const;
    const TWeekTemplates& Week(int iCategory) const { return fGrid.at(static_cast<size_t>(iCategory)); }
    // Writes iID (0: none) into the rectangle of weekdays and hours of the
    // current category; the bounds are clamped to the week.
    void Fill(int iFirstWeekday, int iLastWeekday, int iFirstHour, int iLastHour, int32_t iID);

    // The current category's week as a document / into a file, indented.
    TRef<IXMLDocument> ExportDocument() const;
    void Export(const std::string& iFileName) const;
    // Replaces the current category's week with the document's. Raises
    // EMessage "Invalid input file." for another document element (the week
    // stays); answers whether a reference named no listed template.
    bool ImportDocument(const TRef<IXMLDocument>& iDocument);
    // LoadXMLFromFile, then ImportDocument; the loader's errors go through.
    bool Import(const std::string& iFileName);

    // For tests and callers that fill the grid themselves.
    void SetCategories(std::vector<std::string> iCategories);
    void SetTemplates(const std::vector<std::pair<int32_t, std::string>>& iTemplates);

private:
    std::vector<std::string> fCategories;
    std::vector<TWeekTemplates> fGrid;
    std::vector<TAssignableTemplate> fTemplates;
    int fCurrentCategory = 0;
    bool fCanEdit = false;
};

} // namespace korvandi
