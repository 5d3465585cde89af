#include <gtest/gtest.h>

#include "core/base/text.h"
#include "core/base/xml_document.h"
#include "support/temp_folder.h"

using korvandi::test::TTempFolder;
using korvandi::test::ReadWholeFile;

namespace korvandi {
namespace {

using test::TTempFolder;

std::string ErrorOf(const std::string& iText) {
    try {
        LoadXMLFromString(iText);
    } catch (const EXMLError& e) {
        return e.what();
    }
    return "no error";
}

TEST(XMLDocument, ReadsDocuments) {
    auto document = LoadXMLFromString("<?xml version=\"1.0\"?>\n<Playlist Name=\"a &amp; b\">\n"
                                      "  <Item Class=\"TFileItem\"><Title> Intro </Title></Item>\n"
                                      "  <!-- note -->\n  <Item Class=\"TBreakItem\"/>\n</Playlist>");
    auto root = document->GetDocumentElement();
    ASSERT_TRUE(root);
    EXPECT_EQ(root->GetTagName(), "Playlist");
    EXPECT_EQ(GetElementAttribute(TRef<IXMLNode>(root), "Name"), "a & b");
    EXPECT_EQ(root->GetAttribute("Missing"), "");
    EXPECT_FALSE(root->HasAttribute("name")); // names are exact

    // White space between elements is gone; text inside keeps its blanks.
    const auto children = root->GetChildNodes();
    ASSERT_EQ(children.size(), 3u);
    EXPECT_EQ(children[1]->GetNodeType(), COMMENT_NODE);
    EXPECT_EQ(children[1]->GetNodeValue(), " note ");
    const auto items = root->GetElementsByTagName("Item");
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[1]->GetAttribute("Class"), "TBreakItem");
    EXPECT_EQ(items[0]->GetText(), " Intro ");
    EXPECT_TRUE(items[0]->GetFirstChild()->GetParentNode()->IsSameNode(TRef<IXMLNode>(items[0])));
    EXPECT_TRUE(root->GetParentNode()->IsSameNode(TRef<IXMLNode>(document)));
    EXPECT_EQ(root->GetLastChild()->GetPreviousSibling()->GetNodeName(), "#comment");
    EXPECT_EQ(root->SelectNodes("Item[@Class='TFileItem']/Title").size(), 1u);
    EXPECT_THROW(root->SelectNodes("(("), EXMLError);
    EXPECT_THROW(GetElementAttribute(children[1], "x"), EXMLError);
}

TEST(XMLDocument, ParseErrorsNameLineAndPosition) {
    const struct {
        const char* text;
        const char* message;
    } cases[] = {
        {"<a>\n<b>\n  </c></a>", "XML Error 14, Line 3, Position 5: Start-end tags mismatch"},
        {"<a x=1/>", "XML Error 12, Line 1, Position 6: Error parsing element attribute"},
        {"<\xC3\xA4\xC3\xB6 a='1' a>", "XML Error 12, Line 1, Position 12: Error parsing element attribute"},
        {"<a>&bogus;</a", "XML Error 13, Line 1, Position 13: Error parsing end element tag"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ErrorOf(c.text), c.message) << c.text;
    // A text without an element parses; only files must have one.
    EXPECT_FALSE(LoadXMLFromString("")->GetDocumentElement());
    EXPECT_FALSE(LoadXMLFromString("<!-- only a comment -->")->GetDocumentElement());
}

TEST(XMLDocument, RefusesAbsurdNesting) {
    const auto nested = [](int iDepth) {
        std::string text;
        for (int i = 0; i < iDepth; ++i)
            text += "<a>";
        for (int i = 0; i < iDepth; ++i)
            text += "</a>";
        return text;
    };
    EXPECT_TRUE(LoadXMLFromString(nested(kMaxXMLDepth - 1))->GetDocumentElement());
    const std::string error = ErrorOf(nested(200000));
    EXPECT_EQ(error.rfind("XML Error 100, Line 1, Position 3002:", 0), 0u) << error;
}

TEST(XMLDocument, WritesDeclarationAndLayouts) {
    auto document = CreateXMLDocument();
    auto root = document->CreateElement("Playlist");
    document->SetDocumentElement(root);
    root->SetAttribute("Name", "<A & \"B\">\n");
    AddXMLTextElement(TRef<IXMLNode>(root), "Title", "K\xC3\xB6ln");
    auto item = AddXMLTextElement(TRef<IXMLNode>(root), "Item", "");
    item->SetAttribute("Class", "TBreakItem");

    const std::string flat =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?><Playlist Name=\"&lt;A &amp; &quot;B&quot;"
        ">&#10;\"><Title>K\xC3\xB6ln</Title><Item Class=\"TBreakItem\"/></Playlist>";
    EXPECT_EQ(SaveXMLToUTF8(document, ofNone), flat);
    EXPECT_EQ(SaveXMLToUTF8(document, ofNone), flat); // one declaration however often saved
    EXPECT_EQ(
        SaveXMLToUTF8(document, ofIndent),
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Playlist Name=\"&lt;A &amp; &quot;B&quot;>&#10;\">\n"
        "  <Title>K\xC3\xB6ln</Title>\n  <Item Class=\"TBreakItem\" />\n</Playlist>\n");
    EXPECT_EQ(
        SaveXMLToUTF8(document, ofFlat),
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Playlist Name=\"&lt;A &amp; &quot;B&quot;>&#10;\">\n"
        "<Title>K\xC3\xB6ln</Title>\n<Item Class=\"TBreakItem\" />\n</Playlist>\n");

    const std::u16string wide = SaveXMLToUTF16(document, ofNone);
    EXPECT_EQ(UTF16ToUTF8(wide).rfind("<?xml version=\"1.0\" encoding=\"utf-16\"?><Playlist", 0), 0u);
    auto again = LoadXMLFromString(wide);
    EXPECT_EQ(again->GetDocumentElement()->GetAttribute("Name"), "<A & \"B\">\n");
    EXPECT_EQ(again->GetDocumentElement()->GetElementsByTagName("Title")[0]->GetText(), "K\xC3\xB6ln");
}

TEST(XMLDocument, NodesStayValidWhenMovedOrRemoved) {
    auto document = LoadXMLFromString("<r><a><x/></a><b/></r>");
    auto root = document->GetDocumentElement();
    auto a = root->GetFirstChild();
    auto x = a->GetFirstChild();

    EXPECT_TRUE(root->RemoveChild(a)->IsSameNode(a));
    EXPECT_FALSE(a->GetParentNode());
    EXPECT_FALSE(a->GetNextSibling());
    EXPECT_EQ(document->GetXML(), "<r><b/></r>");
    EXPECT_TRUE(document->SelectNodes("//x").empty());
    EXPECT_TRUE(document->GetElementsByTagName("*").size() == 2);

    root->InsertBefore(a, root->GetFirstChild());
    EXPECT_EQ(document->GetXML(), "<r><a><x/></a><b/></r>");
    root->AppendChild(a); // moves
    EXPECT_EQ(document->GetXML(), "<r><b/><a><x/></a></r>");

    Supports<IXMLElement>(a)->SetText("t");
    EXPECT_EQ(x->GetNodeName(), "x"); // replaced child still usable
    EXPECT_EQ(a->GetXML(), "<a>t</a>");
    a->AppendChild(x);
    EXPECT_EQ(a->GetText(), "t");

    auto clone = a->CloneNode(true);
    EXPECT_FALSE(clone->GetParentNode());
    root->ReplaceChild(clone, root->GetFirstChild());
    EXPECT_EQ(document->GetXML(), "<r><a>t<x/></a><a>t<x/></a></r>");
    EXPECT_EQ(a->CloneNode(false)->GetXML(), "<a/>");

    // Moves that would break the tree, and nodes of other documents, are refused.
    EXPECT_THROW(x->AppendChild(root), EXMLError);
    EXPECT_THROW(a->GetFirstChild()->AppendChild(document->CreateElement("y")), EXMLError);
    EXPECT_THROW(root->AppendChild(CreateXMLDocument()->CreateElement("z")), EXMLError);
    EXPECT_THROW(root->RemoveChild(x), EXMLError);
    EXPECT_THROW(root->AppendChild(document), EXMLError);

    // Loading new content leaves old nodes readable.
    EXPECT_TRUE(document->LoadXML("<new/>"));
    EXPECT_EQ(x->GetNodeName(), "x");
    EXPECT_THROW(document->GetDocumentElement()->AppendChild(x), EXMLError);
    EXPECT_FALSE(document->LoadXML("<broken"));
    EXPECT_EQ(document->GetParseError().Line, 1);
    EXPECT_FALSE(document->GetDocumentElement());
}

TEST(XMLDocument, Files) {
    TTempFolder folder;
    folder.Write("latin.xml", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a t=\"K\xF6ln\"/>");
    folder.Write("cp1252.xml", "<a t=\"\x80\"/>");
    const std::u16string text = u"<?xml version=\"1.0\" encoding=\"utf-16\"?><a t=\"\u00e4\"/>";
    std::string utf16le = "\xFF\xFE";
    for (char16_t unit : text)
        utf16le += {static_cast<char>(unit & 0xFF), static_cast<char>(unit >> 8)};
    folder.Write("utf16.xml", utf16le);
    folder.Write("empty.xml", "<!-- nothing -->");
    folder.Write("bad.xml", "<a>\n<b>\n</a>");

    EXPECT_EQ(LoadXMLFromFile(folder.File("latin.xml"))->GetDocumentElement()->GetAttribute("t"),
              "K\xC3\xB6ln");
    EXPECT_EQ(LoadXMLFromFile(folder.File("cp1252.xml"))->GetDocumentElement()->GetAttribute("t"),
              "\xE2\x82\xAC");
    EXPECT_EQ(LoadXMLFromFile(folder.File("utf16.xml"))->GetDocumentElement()->GetAttribute("t"), "\xC3\xA4");
    try {
        LoadXMLFromFile(folder.File("empty.xml"));
        ADD_FAILURE();
    } catch (const EXMLError& e) {
        EXPECT_STREQ(e.what(), "Not a valid XML file.");
    }
    try {
        LoadXMLFromFile(folder.File("bad.xml"));
        ADD_FAILURE();
    } catch (const EXMLError& e) {
        EXPECT_EQ(std::string(e.what()).rfind("XML Error 14, Line 3,", 0), 0u) << e.what();
    }
    EXPECT_THROW(LoadXMLFromFile(folder.File("missing.xml")), EOSError);
    auto document = CreateXMLDocument();
    EXPECT_FALSE(document->Load(folder.File("missing.xml")));

    document->SetDocumentElement(document->CreateElement("Saved"));
    SaveXMLToFile(document, folder.File("saved.xml"), ofIndent);
    EXPECT_EQ(folder.Read("saved.xml"), "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Saved />\n");
    EXPECT_TRUE(document->Load(folder.File("saved.xml")));
    EXPECT_EQ(document->GetDocumentElement()->GetTagName(), "Saved");
}

} // namespace
} // namespace korvandi
