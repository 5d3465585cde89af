/*
 * Keeps one station's template ids in memory as a week of slots per category, moves them between
 * that grid and the database, and exchanges a single week with an XML document. Load sets up the
 * categories first, because that empties the grid and fixes its size, then the templates, and last
 * the slots. Fill, export and import work on the current category alone, while Save writes all of
 * them. Callers count weekdays from 1 and the arrays from 0, so each access subtracts 1 after its
 * range check or clamp. Edits stay in memory until Save.
 */
#include "dbadmin/template_assignment_grid.h"

#include <algorithm>

#include "core/base/errors.h"
#include "core/base/strings_adapter.h"
#include "core/base/text.h"
#include "core/base/translate.h"
#include "core/base/value_conversions.h"
#include "core/object/base_list.h"
#include "database/korvandi_db.h"

namespace korvandi {

namespace {

TWeekTemplates EmptyWeek() {
    TWeekTemplates week{};
    for (auto& day : week) day.fill(0);
    return week;
}

// Has to pass before a weekday or hour is used as an index: weekday 0 would become index -1, and
// hour 24 lies one past the end.
bool InWeek(int iWeekday, int iHour) {
    return iWeekday >= 1 && iWeekday <= 7 && iHour >= 0 && iHour <= 23;
}

// The attribute as a whole number; iDefault when it is absent or no number.
int AttributeNumber(const TRef<IXMLElement>& iElement, const char* iName, int iDefault) {
    if (!iElement->HasAttribute(iName)) return iDefault;
    int32_t value = 0;
    // Text that TryStrToInt refuses counts like an absent attribute, so the caller's default
    // covers both cases.
    return TryStrToInt(iElement->GetAttribute(iName), value) ? value : iDefault;
}

} // namespace

// Discards all assignments held so far. Names and weeks are replaced together, so one index is
// valid for both lists, and the selection returns to the first category.
void TTemplateAssignmentGrid::SetCategories(std::vector<std::string> iCategories) {
    fCategories = std::move(iCategories);
    fGrid.assign(fCategories.size(), EmptyWeek());
    fCurrentCategory = 0;
}

void TTemplateAssignmentGrid::SetTemplates(const std::vector<std::pair<int32_t, std::string>>& iTemplates) {
    fTemplates.clear();
    for (const auto& [id, name] : iTemplates) {
        TAssignableTemplate entry;
        entry.ID = id;
        entry.IDText = std::to_string(id);
        entry.Name = name;
        // The size before the push is the new entry's position, so the five colours repeat: the
        // sixth entry has position 5, and 5 % 5 gives the first colour again.
        entry.Color = kTemplateColors[fTemplates.size() % kTemplateColors.size()];
        fTemplates.push_back(std::move(entry));
    }
}

void TTemplateAssignmentGrid::Load(IKorvandiDB& iDatabase) {
    TUpdateBracket bracket(iDatabase);
    std::vector<std::string> categories;
    TRef<IStrings> list = iDatabase.GetPlaylistCategories();
    for (int i = 0; i < list->GetCount(); ++i) categories.push_back(list->GetItem(i));
    SetCategories(std::move(categories));

    TRef<ISQLConnection> connection = iDatabase.GetConnection();
    std::vector<std::pair<int32_t, std::string>> templates;
    TRef<ISQLResultSet> rows =
        connection->CreateStatement()->ExecuteQuery("SELECT idx, name FROM templates ORDER BY name");
    while (rows->Next()) templates.emplace_back(rows->GetInt(1), rows->GetString(2));
    SetTemplates(templates);

    const TDBUserLevel level = iDatabase.GetUserLevel();
    fCanEdit = level == ulManager || level == ulAdmin;

    // DISTINCT folds identical rows into one. Rows that give the same slot different templates all
    // arrive, and the one read last stays in the grid.
    TRef<ISQLPreparedStatement> query = connection->PrepareStatement(
        "SELECT DISTINCT ta.weekday, ta.hour, ta.template, ta.category FROM template_assignment ta "
        "JOIN templates t ON t.idx=ta.template WHERE ta.station=?");
    query->SetInt(1, iDatabase.GetStation());
    rows = query->ExecuteQuery();
    while (rows->Next()) {
        // Held in 64 bits until the check below, so that an oversized value is turned away instead
        // of being narrowed to a valid index first.
        const int64_t weekday = rows->GetLong(1);
        const int64_t hour = rows->GetLong(2);
        const int64_t category = rows->GetLong(4);
        // A category is stored as its position in the category list, so with 3 categories only 0
        // to 2 are accepted. Save clears the whole station, so a row skipped here is not written
        // back.
        if (weekday < 1 || weekday > 7 || hour < 0 || hour > 23 || category < 0 || category >= CategoryCount())
            continue;
        fGrid[size_t(category)][size_t(weekday - 1)][size_t(hour)] = rows->GetInt(3);
    }
}

void TTemplateAssignmentGrid::Save(IKorvandiDB& iDatabase) const {
    TUpdateBracket bracket(iDatabase);
    iDatabase.BeginTransaction();
    try {
        TRef<ISQLConnection> connection = iDatabase.GetConnection();
        const uint32_t station = iDatabase.GetStation();
        // The delete shares the transaction with the inserts, so a failing insert also brings the
        // old rows back.
        TRef<ISQLPreparedStatement> clear =
            connection->PrepareStatement("DELETE FROM template_assignment WHERE station=?");
        clear->SetInt(1, station);
        clear->ExecuteUpdate();
        TRef<ISQLPreparedStatement> insert = connection->PrepareStatement(
            "INSERT INTO template_assignment (station, category, weekday, hour, template) VALUES (?,?,?,?,?)");
        // Bound once for all rows; the loop sets only parameters 2 to 5 again before each
        // execution.
        insert->SetInt(1, station);
        for (int category = 0; category < CategoryCount(); ++category)
            for (int weekday = 1; weekday <= 7; ++weekday)
                for (int hour = 0; hour < 24; ++hour) {
                    const int32_t id = fGrid[size_t(category)][size_t(weekday - 1)][size_t(hour)];
                    // An empty slot gets no row. Load starts from zeros, so it reads back as 0,
                    // and so does a negative id.
                    if (id <= 0) continue;
                    insert->SetInt(2, category);
                    insert->SetInt(3, weekday);
                    insert->SetInt(4, hour);
                    insert->SetInt(5, id);
                    insert->ExecuteUpdate();
                }
        iDatabase.CommitTransaction();
    } catch (...) {
        iDatabase.RollbackTransaction();
        throw;
    }
}

void TTemplateAssignmentGrid::SetCurrentCategory(int iCategory) {
    // The inner max keeps the upper bound from falling below the lower one when there are no
    // categories. The result is then 0, which names no week, hence the CategoryCount checks before
    // fGrid is indexed. With 3 categories, 7 becomes 2.
    fCurrentCategory = std::clamp(iCategory, 0, std::max(0, CategoryCount() - 1));
}

// The pointer leads into fTemplates and is valid only until SetTemplates or Load rebuilds that
// list.
const TAssignableTemplate* TTemplateAssignmentGrid::FindTemplate(int32_t iID) const {
    if (iID <= 0) return nullptr;
    for (const TAssignableTemplate& entry : fTemplates)
        if (entry.ID == iID) return &entry;
    return nullptr;
}

int32_t TTemplateAssignmentGrid::Get(int iCategory, int iWeekday, int iHour) const {
    if (iCategory < 0 || iCategory >= CategoryCount() || !InWeek(iWeekday, iHour)) return 0;
    return fGrid[size_t(iCategory)][size_t(iWeekday - 1)][size_t(iHour)];
}

void TTemplateAssignmentGrid::Fill(int iFirstWeekday, int iLastWeekday, int iFirstHour, int iLastHour,
                                   int32_t iID) {
    if (fCurrentCategory >= CategoryCount()) return;
    TWeekTemplates& week = fGrid[size_t(fCurrentCategory)];
    // Clamping happens per bound, so hours 20 to 30 fill 20 to 23. A range whose first value lies
    // above its last writes nothing; the bounds are not swapped.
    for (int weekday = std::max(1, iFirstWeekday); weekday <= std::min(7, iLastWeekday); ++weekday)
        for (int hour = std::max(0, iFirstHour); hour <= std::min(23, iLastHour); ++hour)
            week[size_t(weekday - 1)][size_t(hour)] = iID;
}

TRef<IXMLDocument> TTemplateAssignmentGrid::ExportDocument() const {
    TRef<IXMLDocument> document = CreateXMLDocument();
    TRef<IXMLElement> root = document->CreateElement(kTemplateAssignmentsNode);
    document->SetDocumentElement(root);
    if (fCurrentCategory >= CategoryCount()) return document;
    const TWeekTemplates& week = fGrid[size_t(fCurrentCategory)];
    for (int weekday = 1; weekday <= 7; ++weekday)
        for (int hour = 0; hour < 24; ++hour) {
            const int32_t id = week[size_t(weekday - 1)][size_t(hour)];
            // Empty slots are left out of the document. Importing it clears them all the same,
            // because the import starts from an empty week.
            if (id <= 0) continue;
            TRef<IXMLElement> element = AddXMLTextElement(root, kTemplateAssignmentNode, std::to_string(id));
            element->SetAttribute(kTemplateAssignmentDay, std::to_string(weekday));
            element->SetAttribute(kTemplateAssignmentHour, std::to_string(hour));
        }
    return document;
}

void TTemplateAssignmentGrid::Export(const std::string& iFileName) const {
    SaveXMLToFile(ExportDocument(), iFileName, ofIndent);
}

bool TTemplateAssignmentGrid::ImportDocument(const TRef<IXMLDocument>& iDocument) {
    TRef<IXMLElement> root = iDocument ? iDocument->GetDocumentElement() : nullptr;
    if (!root || root->GetTagName() != kTemplateAssignmentsNode) throw EMessage(_(kInvalidAssignmentFile));
    // Collected apart from the grid and copied in at the end, so an exception on the way leaves
    // the current week as it was.
    TWeekTemplates week = EmptyWeek();
    bool missing = false;
    for (const TRef<IXMLNode>& node : iDocument->SelectNodes("/TemplateAssignments/TemplateAssignment")) {
        TRef<IXMLElement> element = Supports<IXMLElement>(node);
        if (!element) continue;
        // Both defaults, 0 for the day and -1 for the hour, lie outside the week, so an element
        // lacking either attribute is skipped below.
        const int day = AttributeNumber(element, kTemplateAssignmentDay, 0);
        const int hour = AttributeNumber(element, kTemplateAssignmentHour, -1);
        if (!InWeek(day, hour)) continue;
        const std::string text = element->GetText();
        const auto entry = std::find_if(fTemplates.begin(), fTemplates.end(), [&](const TAssignableTemplate& i) {
            // Compared as text, not as a number: "012" does not match the template with id 12 and
            // is reported as missing.
            return SameText(i.IDText, text);
        });
        // An unknown reference only sets the flag and the remaining elements are still imported.
        // If several elements name the same slot, the last one with a known template wins.
        if (entry == fTemplates.end())
            missing = true;
        else
            week[size_t(day - 1)][size_t(hour)] = entry->ID;
    }
    if (fCurrentCategory < CategoryCount()) fGrid[size_t(fCurrentCategory)] = week;
    return missing;
}

bool TTemplateAssignmentGrid::Import(const std::string& iFileName) {
    return ImportDocument(LoadXMLFromFile(iFileName));
}

} // namespace korvandi
