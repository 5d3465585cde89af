// Hour templates: their XML with the older forms and the values that do not
// read, copying, and their rows in the music database.

#include <gtest/gtest.h>

#include <cmath>

#include "core/base/date_time_format.h"
#include "core/base/strings_adapter.h"
#include "core/base/xml_document.h"
#include "database/db_template.h"
#include "music_db_fixture.h"
#include "playlist/items/region_container_db_template_item.h"

using namespace korvandi;
using namespace korvandi::test;

namespace {

// The helpers take a slot from XML text to objects and back to text, so most checks compare plain
// strings. The tests that need no rows use only fInstance from the fixture; the last test opens
// the database through Connected().
class DBTemplateTest : public MusicDBFixture {
protected:
    // Errors raised while loading are not caught here, which the tests for unreadable input rely
    // on.
    TRef<IDBTemplate> Read(const std::string& iXML) {
        TRef<IDBTemplate> result = CreateDBTemplate(fInstance);
        result->LoadFromXML(LoadXMLFromString(iXML)->GetDocumentElement());
        return result;
    }
    // The document is held in a local so that it outlives the element whose text is taken from it.
    static std::string XMLOf(const TRef<IDBTemplate>& iTemplate) {
        TRef<IXMLDocument> document = CreateXMLDocument();
        return iTemplate->SaveAsXML(document, false)->GetXML();
    }
    // The slot's element as written again.
    std::string Rewritten(const std::string& iSlot) {
        const std::string xml = XMLOf(Read("<DBTemplate>" + iSlot + "</DBTemplate>"));
        // Cuts off the enclosing tags: "<DBTemplate>" is 12 characters and "</DBTemplate>" is 13.
        // This holds only while the root is written without attributes and with at least one slot
        // inside; a changed root tag needs new numbers here.
        return xml.substr(12, xml.size() - 12 - 13);
    }
};

TEST_F(DBTemplateTest, SlotsReadTheirValuesOrFallBackAndWriteOnlyWhatDiffersFromTheDefaults) {
    struct TCase {
        const char* Read;
        const char* Written;
    };
    // Each row is loaded into a fresh slot, so a value that does not read shows up as the default.
    // Names are matched by case: Timing "hard" and Type "news" are dropped. As an attribute,
    // Optional takes "1" but not "true", while the older child element also takes "on" and "off".
    // Regions are held within 1 to 255, so 0 is written as 1 and 300 as 255. A negative Closer is
    // left out, but a negative Category is kept.
    const TCase cases[] = {
        // Without a class: a random slot of the items in no folder.
        {R"(<DBTemplateItem/>)", R"(<DBTemplateItem Class="Random" Folder="0"/>)"},
        {R"(<DBTemplateItem Class="" Folder="x" Type="Musik"/>)",
         R"(<DBTemplateItem Class="Random" Folder="0"/>)"},
        {R"(<DBTemplateItem Class="Random" Fixed="1" Optional="true" Timing="Soft" FixTime="00:29:30" Opener="12" )"
         R"(Closer="-3" OpenerCloserContainer="1" Folder="4" Type="Jingle"/>)",
         R"(<DBTemplateItem Class="Random" Fixed="1" Timing="Soft" FixTime="00:29:30" Opener="12" )"
         R"(OpenerCloserContainer="1" Folder="4" Type="Jingle"/>)"},
        // A fixed time without hard or soft timing is not written; unknown timing stays normal.
        {R"(<DBTemplateItem Class="Specific" Timing="Normal" FixTime="00:10:00"/>)",
         R"(<DBTemplateItem Class="Specific" Item=""/>)"},
        {R"(<DBTemplateItem Class="Specific" Timing="hard" Item="7"/>)",
         R"(<DBTemplateItem Class="Specific" Item="7"/>)"},
        // Older child elements win over the attributes.
        {R"(<DBTemplateItem Fixed="1" Folder="2"><Fixed>off</Fixed><Optional>on</Optional><Folder>5</Folder>)"
         R"(<Type>News</Type></DBTemplateItem>)",
         R"(<DBTemplateItem Class="Random" Optional="1" Folder="5" Type="News"/>)"},
        {R"(<DBTemplateItem><Attributes><Item><Name>Mood</Name><Value>!~sad</Value></Item></Attributes>)"
         R"(</DBTemplateItem>)",
         R"(<DBTemplateItem Class="Random" Folder="0"><Attributes><Item><Name>Mood</Name><Value>!~sad</Value>)"
         R"(</Item></Attributes></DBTemplateItem>)"},
        {R"(<DBTemplateItem Class="RegionContainer" Timing="Hard" FixTime="00:59:50" Title="Local">)"
         R"(<CategoryMapping Region="0" Category="2"/><CategoryMapping Region="300" Category="3"/></DBTemplateItem>)",
         R"(<DBTemplateItem Class="RegionContainer" Timing="Hard" FixTime="00:59:50" Title="Local">)"
         R"(<CategoryMapping Region="1" Category="2"/><CategoryMapping Region="255" Category="3"/></DBTemplateItem>)"},
        // The category slots: "Category" always, the container's texts and type only when set.
        {R"(<DBTemplateItem Class="CategoryContainer"/>)", R"(<DBTemplateItem Class="CategoryContainer" Category="0"/>)"},
        {R"(<DBTemplateItem Class="CategoryContainer" Category="3" Title="News" Artist="Desk" Type="News" )"
         R"(Optional="1"/>)",
         R"(<DBTemplateItem Class="CategoryContainer" Optional="1" Category="3" Title="News" Artist="Desk" )"
         R"(Type="News"/>)"},
        {R"(<DBTemplateItem Class="CategoryContainer" Category="x" Title="" Type="news"/>)",
         R"(<DBTemplateItem Class="CategoryContainer" Category="0"/>)"},
        {R"(<DBTemplateItem Class="NextFromCategory" Category="-2" Timing="Backtimed"/>)",
         R"(<DBTemplateItem Class="NextFromCategory" Timing="Backtimed" Category="-2"/>)"},
        {R"(<DBTemplateItem Class="AllFromCategory" Category="7" Title="ignored"/>)",
         R"(<DBTemplateItem Class="AllFromCategory" Category="7"/>)"},
    };
    // The whole text is compared, so the order of the attributes counts as well as their values.
    // The input is printed on failure because the rows have no names.
    for (const TCase& c : cases)
        EXPECT_EQ(Rewritten(c.Read), c.Written) << c.Read;
}

TEST_F(DBTemplateTest, FieldsKeepWhatWasReadEvenWhereTheyAreNotWrittenBack) {
    TRef<IDBTemplate> read =
        Read(R"(<DBTemplate><DBTemplateItem Class="Specific" Timing="Normal" FixTime="00:10:00" )"
             R"(Opener="-4"/></DBTemplate>)");
    TRef<IDBTemplateItem> slot = read->GetItem(0);
    EXPECT_EQ(slot->GetOpener(), -4);
    // Times are fractions of a day, so multiplying by 86400 gives seconds: ten minutes come out as
    // 600. Rounding keeps the comparison clear of floating-point error.
    EXPECT_EQ(std::lround(slot->GetFixTime() * 86400), 600);
    // The fixed time is written in one form, and read in that form and in the locale's forms.
    slot->SetTiming(timHard);
    // 29.5 of the day's 1440 minutes is 29 minutes and 30 seconds, or 1770 seconds when read back.
    slot->SetFixTime(29.5 / 1440);
    EXPECT_EQ(DBTemplateFixTimeToStr(slot->GetFixTime()), "00:29:30");
    EXPECT_EQ(std::lround(StrToDBTemplateFixTime("00:29:30") * 86400), 1770);
    // Two parts are read as hours and minutes, so "0:05" is five minutes and not five seconds.
    EXPECT_EQ(std::lround(StrToDBTemplateFixTime("0:05") * 86400), 300);
    // Half a day plus one minute is 12:01:00, which is 43260 seconds. Just after noon, a 12-hour
    // locale that lost its PM marker would give 60 instead.
    const std::string localForm = FormatDateTime(LocaleFormatSettings().LongTimeFormat, 0.5 + 1.0 / 1440);
    EXPECT_EQ(std::lround(StrToDBTemplateFixTime(localForm) * 86400), 43260) << localForm;
    // Text that is no time gives 0 and does not throw.
    EXPECT_EQ(StrToDBTemplateFixTime("half past"), 0);
}

TEST_F(DBTemplateTest, AFilterListIsReplacedOnReadAndAChangeThroughItsViewChangesTheSlot) {
    TRef<IDBTemplate> read =
        Read(R"(<DBTemplate><DBTemplateItem><Attributes><Item><Name>Mood</Name><Value>calm</Value></Item>)"
             R"(</Attributes></DBTemplateItem></DBTemplate>)");
    auto slot = Supports<IRandomDBTemplateItem>(read->GetItem(0));
    ASSERT_NE(slot, nullptr);
    // A second entry is added first so that the next load has something to remove; a read that
    // appended would leave three entries instead of one.
    slot->GetAttributes()->Add("Tempo=fast");
    slot->LoadFromXML(
        LoadXMLFromString(R"(<DBTemplateItem><Attributes><Item><Name>Era</Name><Value>80s</Value>)"
                          R"(</Item></Attributes></DBTemplateItem>)")
            ->GetDocumentElement());
    ASSERT_EQ(slot->GetAttributes()->GetCount(), 1);
    EXPECT_EQ(slot->GetAttributes()->GetItem(0), "Era=80s");
    // The state is taken just before the edit, so the increase can only come from SetValue on the
    // list. The test asks for a larger value, not for a certain step.
    const int32_t state = slot->GetUpdateState();
    slot->GetAttributes()->SetValue("Era", "90s");
    EXPECT_GT(slot->GetUpdateState(), state);
    // Without filters no element is written.
    slot->GetAttributes()->Clear();
    EXPECT_EQ(XMLOf(read), R"(<DBTemplate><DBTemplateItem Class="Random" Folder="0"/></DBTemplate>)");
}

TEST_F(DBTemplateTest, AReadFailsOnAnUnknownClassOrAnOlderFolderThatIsNoNumber) {
    // The inner catch checks the message and rethrows, so the outer macro still sees the exception
    // and also fails if nothing was thrown. An empty class falls back to a random slot, but a
    // wrongly cased one is an error.
    EXPECT_THROW(
        {
            try {
                Read(R"(<DBTemplate><DBTemplateItem Class="random"/></DBTemplate>)");
            } catch (const Exception& e) {
                EXPECT_STREQ(e.what(), "Unknown class: random");
                throw;
            }
        },
        Exception);
    // The older child element is stricter than the attribute: Folder="x" falls back to 0, while
    // "five" as an element throws.
    EXPECT_THROW(Read(R"(<DBTemplate><DBTemplateItem><Folder>five</Folder></DBTemplateItem></DBTemplate>)"),
                 EConvertError);
}

TEST_F(DBTemplateTest, CopiesTakeTheSlotsNameAndDescriptionButNotTheID) {
    TRef<IDBTemplate> source =
        Read(R"(<DBTemplate><DBTemplateItem Class="Specific" Item="3"/></DBTemplate>)");
    source->SetID(9);
    source->SetName("Morning");
    source->SetDescription("Weekdays");
    TRef<IDBTemplate> target = CreateDBTemplate(fInstance);
    // Source and target get different IDs, 9 and 4, so a copied ID could not go unnoticed.
    target->SetID(4);
    // The source is passed as a plain list, yet its name and description must still arrive along
    // with the slots.
    target->Assign(TRef<IBaseList>(source));
    EXPECT_EQ(target->GetName(), "Morning");
    EXPECT_EQ(target->GetDescription(), "Weekdays");
    EXPECT_EQ(target->GetID(), 4);
    EXPECT_EQ(target->GetCount(), 1);
    auto clone = Supports<IDBTemplate>(source->Clone(false));
    EXPECT_EQ(clone->GetName(), "Morning");
    // A clone starts with ID 0, the value the storage test passes to SaveTemplate to get a new
    // row.
    EXPECT_EQ(clone->GetID(), 0);
    EXPECT_EQ(XMLOf(clone), XMLOf(source));
}

// A category that does not read keeps the value the slot had; copies take
// the category and the container's texts.
TEST_F(DBTemplateTest, CategorySlotsKeepAnUnreadableCategoryAndCopyTheirFields) {
    TRef<IDBTemplate> read = Read(
        R"(<DBTemplate><DBTemplateItem Class="CategoryContainer" Category="4" Title="Block" Artist="Desk" )"
        R"(Type="Jingle"/><DBTemplateItem Class="NextFromCategory" Category="2"/></DBTemplate>)");
    auto container = Supports<ICategoryContainerDBTemplateItem>(read->GetItem(0));
    ASSERT_NE(container, nullptr);
    EXPECT_EQ(container->GetCategory(), 4);
    EXPECT_EQ(container->GetItemType(), pitJingle);
    // Loading again into a slot that already has values separates the two rules: the unreadable
    // category leaves 4 in place, while the absent title and type are reset.
    container->LoadFromXML(
        LoadXMLFromString(R"(<DBTemplateItem Class="CategoryContainer" Category="four"/>)")->GetDocumentElement());
    EXPECT_EQ(container->GetCategory(), 4);
    EXPECT_EQ(container->GetTitle(), "");
    EXPECT_EQ(container->GetItemType(), pitUnknown);
    auto next = Supports<INextFromCategoryDBTemplateItem>(read->GetItem(1));
    ASSERT_NE(next, nullptr);
    // Both classes carry a category, but each slot must answer only to its own interface, since
    // the class name is what gets written.
    EXPECT_EQ(Supports<IAllFromCategoryDBTemplateItem>(read->GetItem(1)), nullptr);

    // The load above cleared the title, so the texts are set again to give the copy something to
    // carry. Fixed stands for the fields that other slot classes have too.
    container->SetTitle("Block");
    container->SetArtist("Desk");
    container->SetFixed(true);
    auto clone = Supports<IDBTemplate>(read->Clone(false));
    auto copied = Supports<ICategoryContainerDBTemplateItem>(clone->GetItem(0));
    ASSERT_NE(copied, nullptr);
    EXPECT_EQ(copied->GetCategory(), 4);
    EXPECT_EQ(copied->GetTitle(), "Block");
    EXPECT_EQ(copied->GetArtist(), "Desk");
    EXPECT_TRUE(copied->GetFixed());
    // The category is read through the interface that the category slots share, here on the second
    // slot.
    EXPECT_EQ(Supports<ICategoryDBTemplateItem>(clone->GetItem(1))->GetCategory(), 2);
    EXPECT_EQ(XMLOf(clone), XMLOf(read));
}

TEST_F(DBTemplateTest, TemplatesAreStoredAndLoadedByTheirRow) {
    TKorvandiDBLite& db = Connected();
    TRef<IDBTemplate> hour = Read(
        R"(<DBTemplate><DBTemplateItem Class="Specific" Item="3"/><DBTemplateItem Folder="2"/></DBTemplate>)");
    hour->SetName("Morning");
    hour->SetDescription("Weekdays");
    // Saving under 0 adds a row and puts its new ID into the template itself.
    const int id = db.SaveTemplate(0, hour);
    EXPECT_EQ(hour->GetID(), id);
    // The column is read straight from the database file, so a mistake made alike in saving and
    // loading cannot hide. Searching for the element allows for other text around it.
    EXPECT_NE(QuerySQLite(db.GetFilename(), "SELECT xmldata FROM templates WHERE idx=" + std::to_string(id))
                  .find(XMLOf(hour)),
              std::string::npos);
    hour->SetName("Evening");
    // Saving under an existing ID changes that row and returns the same ID; the count of 1 further
    // down shows that no second row was added.
    EXPECT_EQ(db.SaveTemplate(id, hour), id);
    TRef<IDBTemplate> loaded = db.LoadTemplate(id);
    EXPECT_EQ(loaded->GetID(), id);
    EXPECT_EQ(loaded->GetName(), "Evening");
    EXPECT_EQ(loaded->GetDescription(), "Weekdays");
    EXPECT_EQ(XMLOf(loaded), XMLOf(hour));
    EXPECT_EQ(QuerySQLite(db.GetFilename(), "SELECT COUNT(*) FROM templates"), "1");
    try {
        // The only row so far is the one with this ID, so the next number is sure to be missing.
        db.LoadTemplate(id + 1);
        ADD_FAILURE() << "no error";
    } catch (const EMessage& e) {
        EXPECT_EQ(std::string(e.what()), "Invalid ID: " + std::to_string(id + 1));
    }
    // A row whose document does not parse fails its load, and nothing else.
    RunSQLite(db.GetFilename(),
              "INSERT INTO templates (idx, name, xmldata) VALUES (50, 'Broken', '<DBTemplate>')");
    // Only the failure matters here, not its type. The good row is loaded again afterwards to show
    // that the connection still works.
    EXPECT_ANY_THROW(db.LoadTemplate(50));
    EXPECT_EQ(db.LoadTemplate(id)->GetCount(), 2);
    // A document without an element holds no slots, like an empty row.
    RunSQLite(db.GetFilename(), "INSERT INTO templates (idx, name, xmldata) VALUES (51, 'Blank', ' '), "
                                "(52, 'Note', '<!-- later -->')");
    // Row 51 holds a single space and row 52 only an XML comment; both must load as templates with
    // no slots, unlike the unclosed element in row 50.
    for (const int blank : {51, 52})
        EXPECT_EQ(db.LoadTemplate(blank)->GetCount(), 0) << blank;
}

} // namespace
