/*
 * Checks how a list of notes is saved as XML, loaded back, cloned, copied and observed. The
 * fixture owns one fake instance and one list; AddNote fills a list, and Load turns document text
 * into a fresh one. A mark belongs to the list's entry and not to the note, so it travels only
 * where metadata is asked for, and the tests check it apart from title and number. Expected XML is
 * compared as whole strings, which makes attribute order and left-out default values part of the
 * contract.
 */
#include <gtest/gtest.h>

#include <thread>

#include "core/base/errors.h"
#include "support/error_text.h"
#include "support/fake_instance.h"
#include "support/idle.h"
#include "support/note_list.h"
#include "support/temp_folder.h"
#include "support/test_observer.h"
#include "support/test_signal.h"

using namespace korvandi;
using namespace korvandi::test;

namespace {

constexpr const char* kDeclaration = "<?xml version=\"1.0\" encoding=\"utf-8\"?>";

class PersistentListTest : public testing::Test {
protected:
    // Loading creates items by their Class attribute and fails on an id the factory doesn't know,
    // so the note classes are registered before a test body runs.
    void SetUp() override { RegisterNoteClasses(*fInstance->GetFactory()); }
    void TearDown() override {
        // The list is dropped while the instance is still alive, and what is still pending then
        // runs before the members go.
        fList.Reset();
        RunUntilIdle();
    }
    TRef<TNoteList> NewList() { return CreateObject<TNoteList>(fInstance); }
    TRef<TNoteItem> AddNote(TNoteList& iList, const std::string& iTitle, int iNumber, int iMark = 0) {
        auto note = CreateObject<TNoteItem>(fInstance);
        note->SetTitle(iTitle);
        note->SetNumber(iNumber);
        // Add returns the index of the new entry, which is the only way here to reach the metadata
        // that the list made for this note.
        const int index = iList.Add(note);
        iList.Mark(index)->SetMark(iMark);
        return note;
    }
    // Loads a document text into a new list.
    TRef<TNoteList> Load(const std::string& iXML) {
        auto list = NewList();
        // The parsed document is a temporary that lives until the end of this statement, so the
        // list has to take what it needs during the call.
        list->LoadFromXML(LoadXMLFromString(iXML)->GetDocumentElement());
        return list;
    }

    // Has to stay above fList: members are initialised in order, and NewList already needs the
    // instance.
    TRef<TFakeInstance> fInstance = TFakeInstance::Create();
    TRef<TNoteList> fList = NewList();
};

} // namespace

TEST_F(PersistentListTest, SavesTheFixedLayoutAndLoadsItBack) {
    AddNote(*fList, "a", 1, 7);
    // Empty title and number 0 are the defaults, so this note is saved with its Class alone; its
    // mark of 0 leaves a bare Metadata element.
    AddNote(*fList, "", 0);
    const std::string withMetadata =
        std::string(kDeclaration) +
        "<Notes><Note Class=\"TNoteItem\" Title=\"a\" Number=\"1\"><Metadata Mark=\"7\"/>"
        "</Note><Note Class=\"TNoteItem\"><Metadata/></Note></Notes>";
    EXPECT_EQ(fList->GetXMLUTF8(ofNone, true), withMetadata);
    EXPECT_EQ(fList->GetXMLUTF8(ofNone, false),
              std::string(kDeclaration) + "<Notes><Note Class=\"TNoteItem\" Title=\"a\" Number=\"1\"/>"
                                          "<Note Class=\"TNoteItem\"/></Notes>");

    // Saving the loaded copy must give the same text again, so a value lost in either direction
    // shows up.
    auto copy = Load(withMetadata);
    ASSERT_EQ(copy->GetCount(), 2);
    EXPECT_EQ(copy->Note(0)->GetTitle(), "a");
    EXPECT_EQ(copy->Note(0)->GetNumber(), 1);
    EXPECT_EQ(copy->Mark(0)->GetMark(), 7);
    EXPECT_EQ(copy->GetXMLUTF8(ofNone, true), withMetadata);

    auto document = CreateXMLDocument();
    // Only the root's tag changes; both notes stay below it. Placing the element in the document
    // is left to the caller.
    auto renamed = fList->SaveAsXMLRenamed(document, "Other", true);
    EXPECT_EQ(renamed->GetTagName(), "Other");
    EXPECT_EQ(renamed->GetChildNodes().size(), 2u);
    EXPECT_EQ(renamed->GetParentNode(), nullptr); // created, not placed
    EXPECT_EQ(fList->GetClipboardFormatName(), "Korvandi Notes");
    const std::u16string utf16 = fList->GetXMLUTF16(ofNone, false);
    EXPECT_EQ(utf16.rfind(u"<?xml version=\"1.0\" encoding=\"utf-16\"?><Notes>", 0), 0u);
}

TEST_F(PersistentListTest, FilesCarryNoMetadataAndLoadBack) {
    TTempFolder folder;
    const std::string file = folder.File("notes.xml");
    // A box carries a list of its own, so the file nests one list inside another.
    auto inner = CreateObject<TBoxItem>(fInstance);
    AddNote(*inner->Inner(), "inside", 3, 9);
    AddNote(*fList, "a", 1, 7);
    fList->Add(inner);
    fList->SaveToFile(file);
    const std::string text = folder.Read("notes.xml");
    EXPECT_EQ(text.rfind(kDeclaration, 0), 0u);
    EXPECT_NE(text.find("\n  <Note"), std::string::npos) << text; // indented
    EXPECT_EQ(text.find("Mark=\"7\""), std::string::npos) << text;

    auto loaded = NewList();
    loaded->LoadFromFile(file);
    ASSERT_EQ(loaded->GetCount(), 2);
    // The mark was 7 when the list was saved; since the file left it out, the loaded entry starts
    // at 0.
    EXPECT_EQ(loaded->Mark(0)->GetMark(), 0);
    auto box = dynamic_cast<TBoxItem*>(loaded->GetListItem(1).Get());
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->Inner()->Note(0)->GetTitle(), "inside");
}

TEST_F(PersistentListTest, BadDocumentsFailClearly) {
    AddNote(*fList, "kept", 1);
    TTempFolder folder;
    folder.Write("broken.xml", "<Notes>\n<Note Class=\"TNoteItem\">\n<</Notes>");
    // A declaration without a root element is reported with a fixed text of its own, not as a
    // parser error.
    folder.Write("empty.xml", "<?xml version=\"1.0\"?>");
    const std::string broken = folder.File("broken.xml"), empty = folder.File("empty.xml");

    EXPECT_EQ(ErrorText([&] { fList->LoadFromFile(broken); }).rfind("XML Error", 0), 0u);
    EXPECT_NE(ErrorText([&] { fList->LoadFromFile(broken); }).find("Line 3"), std::string::npos);
    EXPECT_EQ(ErrorText([&] { fList->LoadFromFile(empty); }), kNotAValidXMLFile);
    EXPECT_EQ(fList->Note(0)->GetTitle(), "kept"); // parsed before the list changes

    // Class ids are exact: the items before the unknown one stay.
    const std::string wrongCase = "<Notes><Note Class=\"TNoteItem\" Title=\"x\"/><Note Class=\"tnoteitem\"/>"
                                  "<Note Class=\"TNoteItem\"/></Notes>";
    auto partly = NewList();
    EXPECT_EQ(ErrorText([&] { partly->LoadFromXML(LoadXMLFromString(wrongCase)->GetDocumentElement()); }),
              "Unknown class: tnoteitem");
    // The first note is added, the second throws, and the third is never reached. A failed load
    // therefore isn't rolled back once the document has parsed.
    ASSERT_EQ(partly->GetCount(), 1);
    EXPECT_EQ(partly->Note(0)->GetTitle(), "x");
}

TEST_F(PersistentListTest, NodesBetweenItemsThatAreNotElementsAreSkipped) {
    // Comment, processing instruction, CDATA and plain text take no index either: "b" is entry 1,
    // right after "a".
    auto list = Load("<Notes><!-- made by hand --><?note x?><Note Class=\"TNoteItem\" Title=\"a\"/>"
                     "<![CDATA[stray]]>text<Note Class=\"TNoteItem\" Title=\"b\"/></Notes>");
    ASSERT_EQ(list->GetCount(), 2);
    EXPECT_EQ(list->Note(1)->GetTitle(), "b");
}

TEST_F(PersistentListTest, AbsurdlyNestedListsAreRefused) {
#if defined(__SANITIZE_THREAD__)
    // Each level holds its list's lock while loading the next, and ThreadSanitizer's
    // deadlock detector aborts past 64 locks held by one thread.
    GTEST_SKIP() << "deeper lock nesting than ThreadSanitizer tracks";
#endif
    std::string xml;
    for (int i = 0; i < 200; ++i)
        xml += "<Notes><Box Class=\"TBoxItem\">";
    for (int i = 0; i < 200; ++i)
        xml += "</Box></Notes>";
    // The error has to come from the depth check, at 200 levels, before recursion can exhaust the
    // stack.
    EXPECT_EQ(ErrorText([&] { Load(xml); }), kListNestingTooDeep);
    // Nesting within the limit loads.
    xml.clear();
    for (int i = 0; i < 10; ++i)
        xml += "<Notes><Box Class=\"TBoxItem\">";
    for (int i = 0; i < 10; ++i)
        xml += "</Box></Notes>";
    // The count covers the outermost list only, which holds a single box however deep the rest
    // goes.
    EXPECT_EQ(Load(xml)->GetCount(), 1);
}

TEST_F(PersistentListTest, ClonesAreDeepWithOrWithoutMetadata) {
    auto note = AddNote(*fList, "a", 1, 5);
    auto plain = Supports<TNoteList>(fList->Clone(false));
    auto full = Supports<TNoteList>(fList->Clone(true));
    ASSERT_TRUE(plain && full);
    // A clone must own its notes; sharing them would let a change in one list show in the other.
    EXPECT_NE(plain->Note(0), note.Get());
    EXPECT_EQ(plain->Note(0)->GetTitle(), "a");
    EXPECT_EQ(plain->Mark(0)->GetMark(), 0);
    EXPECT_EQ(full->Mark(0)->GetMark(), 5);
    EXPECT_NE(full->Mark(0), fList->Mark(0));

    // Clearing the target before reading the source would empty both here, as they are the same
    // list.
    fList->Copy(fList, true); // a list copied onto itself keeps its items
    EXPECT_EQ(fList->GetCount(), 1);
}

// Two lists copied onto each other from two threads at once: a copy reads its
// source before it takes its own lock, so neither waits for the other, and
// each copy lands whole (every list ends as one of the two, never a mix).
TEST_F(PersistentListTest, ListsCopiedOntoEachOtherAtOnceNeitherBlockNorMix) {
    auto other = NewList();
    AddNote(*fList, "a", 1, 11);
    AddNote(*fList, "b", 2, 12);
    AddNote(*other, "x", 7, 17);
    // The bracket spans the whole walk, so count, notes and marks come from one state of the list.
    // An entry reads title:number:mark, so the first note gives "a:1:11".
    const auto contents = [](TNoteList& iList) {
        TReadBracket read(iList);
        std::vector<std::string> result;
        for (int i = 0; i < iList.GetCount(); ++i)
            result.push_back(iList.Note(i)->GetTitle() + ":" + std::to_string(iList.Note(i)->GetNumber()) + ":" +
                             std::to_string(iList.Mark(i)->GetMark()));
        return result;
    };
    // Taken before the second thread starts. The lists differ in length and in every value, so a
    // half-finished copy matches neither snapshot.
    const std::vector<std::string> first = contents(*fList), second = contents(*other);
    constexpr int kCopies = 200;
    std::thread forth([&] {
        for (int i = 0; i < kCopies; ++i)
            other->Copy(fList, true);
    });
    for (int i = 0; i < kCopies; ++i)
        fList->Copy(other, true);
    forth.join();
    // Which content wins depends on how the threads interleave, so both are accepted for either
    // list.
    for (TNoteList* list : {fList.Get(), other.Get()}) {
        const std::vector<std::string> now = contents(*list);
        EXPECT_TRUE(now == first || now == second) << testing::PrintToString(now);
    }
    // Copied one way only, the list is its source's exact copy.
    other->Copy(fList, true);
    EXPECT_EQ(contents(*other), contents(*fList));
}

TEST_F(PersistentListTest, AssignAnnouncesEveryFlagOnceAndHashesFollowTheContent) {
    auto a = CreateObject<TNoteItem>(fInstance), b = CreateObject<TNoteItem>(fInstance);
    a->SetTitle("same");
    TTestObserver observer(*fInstance->GetMessageDispatcher());
    b->AddObserver(observer.Handle());
    // Assign replaces the whole content, so it sends one message with all 32 flag bits set,
    // 4294967295, instead of one for each field.
    b->Assign(a);
    EXPECT_EQ(observer.Got(), std::vector<std::string>{"CHANGE " + std::to_string(0xFFFFFFFFu)});

    const std::string hash = a->GetHash();
    EXPECT_EQ(hash.size(), 32u);
    EXPECT_EQ(hash.find_first_not_of("0123456789ABCDEF"), std::string::npos);
    // Two different objects with equal content hash alike, so the hash can't depend on identity.
    EXPECT_EQ(b->GetHash(), hash);
    EXPECT_EQ(a->Clone()->GetHash(), hash);
    b->SetNumber(2);
    EXPECT_NE(b->GetHash(), hash);
    EXPECT_EQ(a->GetXMLUTF8(ofNone),
              std::string(kDeclaration) + "<Note Class=\"TNoteItem\" Title=\"same\"/>");
}

TEST_F(PersistentListTest, MetadataReportsToItsListUntilTheItemIsGone) {
    TTestObserver observer(*fInstance->GetMessageDispatcher());
    auto note = AddNote(*fList, "a", 1);
    auto busy = AddNote(*fList, "b", 2);
    fList->AddObserver(observer.Handle());
    // These references keep the metadata objects alive after the list has let go of its entries.
    TRef<TNoteMetadata> mark(fList->Mark(0)), busyMark(fList->Mark(1));
    // Metadata has no lock of its own but uses the list's, so one lock guards both.
    EXPECT_EQ(mark->GetLock(), fList->GetLock());

    mark->SetMark(3); // reported directly, in this thread
    // The message names the note by its object id, not the metadata that changed.
    const std::string expected = "LIST_METADATACHANGE " + std::to_string(note->GetObjectID()) + " 4";
    EXPECT_EQ(observer.Got(), std::vector<std::string>{expected});

    // Clear keeps the items found in this set, so the two marks part ways here: one is detached,
    // the other still belongs to an entry.
    fList->busy.insert(busy.Get());
    fList->Clear(); // the busy one stays and keeps reporting
    busyMark->SetMark(1);
    mark->SetMark(4);
    const auto got = observer.Got();
    // One message from the first mark, one from Clear and one from the busy note. If the detached
    // mark still reported, there would be a fourth.
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[2], "LIST_METADATACHANGE " + std::to_string(busy->GetObjectID()) + " 4");

    // A new lock for the list is the new lock of its metadata.
    fList->busy.clear();
    // With the busy set emptied, Clear removes the last note as well, and the next one added gets
    // index 0.
    fList->Clear();
    AddNote(*fList, "c", 3);
    auto lock = TRWMutex::Create();
    fList->SetSharedLock(lock);
    EXPECT_EQ(fList->Mark(0)->GetLock(), lock);
}

TEST_F(PersistentListTest, MetadataOutlivingItsListReportsNowhere) {
    AddNote(*fList, "a", 1);
    TRef<TNoteMetadata> mark(fList->Mark(0));
    // The list goes while its metadata is still referenced. SetMark must then store the value
    // without reaching for the list that is gone.
    fList.Reset();
    mark->SetMark(2);
    EXPECT_EQ(mark->GetMark(), 2);
}
