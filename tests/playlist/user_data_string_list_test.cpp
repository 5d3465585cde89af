/*
 * Checks how a list of Name=Value lines is turned into XML and read back. Saved and Load wrap the
 * two directions so that the tests can work with plain strings. The tests cover which lines are
 * written, which items are accepted on reading, and which change events a load raises. The last
 * one closes the circle by saving, loading and saving again.
 */
#include <gtest/gtest.h>

#include "playlist/items/user_data_string_list.h"

using namespace korvandi;

namespace {

// The saved element is made the document's root first and its text is then taken from there.
std::string Saved(const TUserDataStringList& iList) {
    TRef<IXMLDocument> document = CreateXMLDocument();
    document->SetDocumentElement(iList.SaveToXML(document));
    return document->GetDocumentElement()->GetXML();
}

void Load(TUserDataStringList& ioList, const std::string& iXML) {
    ioList.LoadFromXML(LoadXMLFromString(iXML)->GetDocumentElement());
}

} // namespace

TEST(UserDataStringListTest, WritesNamedLinesSplitAtTheFirstSeparator) {
    TUserDataStringList list;
    // A line needs a separator with a name before it, so "=orphan" and "NoSeparator" are left out.
    // "Value=a=b" splits into Value and a=b, and "Empty=" is kept with an empty value.
    for (const char* line : {"Label=Acme", "=orphan", "NoSeparator", "Value=a=b", "Empty="})
        list.Add(line);
    EXPECT_EQ(Saved(list), "<Attributes><Item><Name>Label</Name><Value>Acme</Value></Item>"
                           "<Item><Name>Value</Name><Value>a=b</Value></Item>"
                           "<Item><Name>Empty</Name><Value/></Item></Attributes>");
    TUserDataStringList none;
    EXPECT_EQ(Saved(none), "<Attributes/>");
}

TEST(UserDataStringListTest, ReadsCompleteItemsOnly) {
    // An item counts only with a non-empty name and a value element, which may itself be empty.
    // Their order is free, the last of a repeated element wins (A, B with 1, 2 gives B=2), and
    // unknown elements and comments are passed over.
    struct TCase {
        const char* Items;
        const char* Lines;
    } cases[] = {
        {"<Item><Name>Year</Name><Value>1999</Value></Item>", "Year=1999\r\n"},
        {"<Item><Value>1999</Value><Name>Year</Name></Item>", "Year=1999\r\n"},
        {"<Item><Name>Year</Name></Item>", ""},
        {"<Item><Name></Name><Value>x</Value></Item>", ""},
        {"<Item><Name>A</Name><Name>B</Name><Value>1</Value><Value>2</Value></Item>", "B=2\r\n"},
        {"<Item><Name>A</Name><Value/><Extra>z</Extra></Item>", "A=\r\n"},
        {"<Other><Name>A</Name><Value>1</Value></Other><!-- x --><Item><Name>B</Name><Value>2</Value></Item>",
         "B=2\r\n"},
    };
    for (const TCase& c : cases) {
        TUserDataStringList list;
        // This line must be gone after loading, even in the rows that yield nothing, so loading
        // replaces the content and does not add to it.
        list.Add("Old=1");
        Load(list, std::string("<Attributes>") + c.Items + "</Attributes>");
        EXPECT_EQ(list.Text(), c.Lines) << c.Items;
    }
    TUserDataStringList older;
    // The root element may also be called UserData; its items are read in the same way.
    Load(older, "<UserData><Item><Name>A</Name><Value>1</Value></Item></UserData>");
    EXPECT_EQ(older.Text(), "A=1\r\n");
}

TEST(UserDataStringListTest, LoadingAnnouncesOnceAndRoundTripsExactly) {
    TUserDataStringList list;
    // These values would suffer from trimming or poor escaping: only blanks, blanks at both ends,
    // markup characters and a letter outside ASCII.
    for (const char* line : {"Label=Acme", "Blank=  ", "Padded= x ", "Mark=<&>\"", "Unicode=Zoë"})
        list.Add(line);
    const std::string saved = Saved(list);

    TUserDataStringList back;
    std::vector<std::string> events;
    back.OnChanging = [&](TStringListEx&) { events.push_back("changing"); };
    back.OnChange = [&](TStringListEx& l) { events.push_back("change " + std::to_string(l.Count())); };
    back.OnBeginUpdate = [&](TStringListEx&) { events.push_back("begin"); };
    back.OnEndUpdate = [&](TStringListEx&) { events.push_back("end"); };
    back.LoadFromXML(LoadXMLFromString(saved)->GetDocumentElement());
    // Five lines are loaded, but there is a single change event, and by then the count is already
    // 5.
    EXPECT_EQ(events, (std::vector<std::string>{"changing", "begin", "change 5", "end"}));
    EXPECT_EQ(back.Text(), list.Text());
    EXPECT_EQ(Saved(back), saved);

    // The load's events are cleared so that only those of Add remain, which come without begin and
    // end.
    events.clear();
    back.Add("One=1"); // outside a bracket every change is announced
    EXPECT_EQ(events, (std::vector<std::string>{"changing", "change 6"}));
}
