// Hour templates of the music database: their rows in the templates table,
// and the playlist of one hour built from one of them.

#include <fmt/printf.h>

#include "core/base/date_time_format.h"
#include "core/base/errors.h"
#include "core/base/translate.h"
#include "core/base/xml_document.h"
#include "core/object/base_list.h"
#include "database/db_playlist_generator.h"
#include "database/korvandi_db.h"

namespace korvandi {

TRef<IDBTemplate> TKorvandiDB::CreateTemplate() {
    return CreateDBTemplate(GetInstance());
}

// Raises the translated kInvalidTemplateID message when no row has this ID, so a caller never gets
// a blank template in place of a missing one.
TRef<IDBTemplate> TKorvandiDB::LoadTemplate(int iID) {
    TUpdateBracket bracket(*this);
    CheckConnected();
    TRef<IDBTemplate> result = CreateTemplate();
    TUpdateBracket templateBracket(*result);
    TRef<ISQLPreparedStatement> query =
        Prepared("SELECT name, description, xmldata FROM templates WHERE idx=?");
    query->SetInt(1, iID);
    TRef<ISQLResultSet> rows = query->ExecuteQuery();
    // Next() must come before the columns are read, since it moves the result set onto its first
    // row.
    if (!rows->Next()) throw EMessage(fmt::sprintf(_(kInvalidTemplateID), iID));
    result->SetID(iID);
    result->SetName(rows->GetString(1));
    result->SetDescription(rows->GetString(2));
    const std::string xml = rows->GetString(3);
    // A row written without slots holds no document, or one without an element.
    if (!xml.empty())
        if (const TRef<IXMLElement> root = LoadXMLFromString(xml)->GetDocumentElement()) result->LoadFromXML(root);
    return result;
}

// An ID of 0 inserts a new row; any other value updates the row with that idx and comes back
// unchanged as the result.
int TKorvandiDB::SaveTemplate(int iID, const TRef<IDBTemplate>& iTemplate) {
    TUpdateBracket bracket(*this);
    CheckConnected();
    // The three texts are read before the transaction starts, so it spans only the database
    // statement and not the building of the XML.
    const std::string name = iTemplate->GetName();
    const std::string description = iTemplate->GetDescription();
    const std::string xml = iTemplate->GetXMLUTF8(ofNone, false);
    const int result = InTransaction([&] {
        if (iID != 0) {
            TRef<ISQLPreparedStatement> update =
                Prepared("UPDATE templates SET name=?, description=?, xmldata=? WHERE idx=?");
            update->SetString(1, name);
            update->SetString(2, description);
            update->SetString(3, xml);
            update->SetInt(4, iID);
            update->ExecuteUpdate();
            return iID;
        }
        // The column list leaves out idx, so the database assigns it. The column's name is passed
        // along so that ExecuteInsertStatement can return the new row's ID.
        TRef<ISQLPreparedStatement> insert = PrepareInsertStatement(
            "idx", "INSERT INTO templates (name, description, xmldata) VALUES (?,?,?)");
        insert->SetString(1, name);
        insert->SetString(2, description);
        insert->SetString(3, xml);
        return ExecuteInsertStatement(insert);
    });
    // The ID is set after InTransaction has returned, so a save that raises leaves the template
    // with the ID it had before.
    iTemplate->SetID(result);
    return result;
}

TRef<IPlaylist> TKorvandiDB::GeneratePlaylist(int iTemplateID, TTimeValue iTargetDuration) {
    TUpdateBracket bracket(*this);
    CheckConnected();
    // The hour under way: its playlist is built with what was stored before it as history.
    const TDateTime slot = TruncToHour(GetInstance()->FakeNow());
    // At 14:37 the slot is 14:00. The generator and its call below must get the same slot, as it
    // is both the limit of the history and the hour being filled. The warnings stay in a local
    // reference, so the caller receives the playlist alone.
    TDBPlaylistGenerator generator(GetInstance(), slot, TRef<IKorvandiDB>(this));
    TRef<IStrings> warnings;
    return generator.GeneratePlaylist(iTemplateID, warnings, slot, iTargetDuration);
}

} // namespace korvandi
