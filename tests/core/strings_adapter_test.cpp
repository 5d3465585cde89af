/*
 * Tests the string list behind IStrings: name=value access, comma and line text, sorting, copying,
 * locking and files. CreateEmpty gives an adapter with a list of its own, while Create wraps a
 * TStringList that the test keeps and can inspect directly. Items() copies the entries into a
 * vector, so a whole list is compared in one expectation. The last test checks the dummy progress
 * indicator and uses no list.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <thread>

#include "core/base/strings_adapter.h"
#include "core/base/text.h"
#include "core/contracts/progress_indicator.h"
#include "support/test_signal.h"

using namespace korvandi;

namespace {
std::vector<std::string> Items(IStrings& s) {
    std::vector<std::string> result;
    for (int i = 0; i < s.GetCount(); ++i)
        result.push_back(s.GetItem(i));
    return result;
}
} // namespace

TEST(StringsAdapter, NameValueAccessIgnoresCaseAndEmptyValueRemoves) {
    auto s = TStringsAdapter::CreateEmpty();
    s->Add("a=1");
    s->Add("plain");
    EXPECT_EQ(s->GetValue("A"), "1");
    EXPECT_EQ(s->IndexOfName("A"), 0);
    EXPECT_EQ(s->IndexOf("PLAIN"), 1);
    // An entry without "=" has an empty name, not its whole text as the name.
    EXPECT_EQ(s->GetName(1), "");
    EXPECT_EQ(s->GetValueFromIndex(0), "1");
    // An empty value for a name that is not in the list adds nothing, so the count stays 2.
    s->SetValue("b", "");
    EXPECT_EQ(s->GetCount(), 2);
    s->SetValue("a", "");
    EXPECT_EQ(Items(*s), std::vector<std::string>{"plain"});
    s->SetValue("c", "3");
    EXPECT_EQ(s->GetValue("c"), "3");
}

TEST(StringsAdapter, CommaTextQuotesAndReadsBack) {
    auto s = TStringsAdapter::CreateEmpty();
    s->Add("one");
    s->Add("two words");
    s->Add("a\"b");
    // A blank or a quote in an entry puts it in quotes, and an inner quote is doubled.
    EXPECT_EQ(s->GetCommaText(), "one,\"two words\",\"a\"\"b\"");
    auto back = TStringsAdapter::CreateEmpty();
    back->SetCommaText(s->GetCommaText());
    EXPECT_EQ(Items(*back), Items(*s));

    struct Case {
        const char* text;
        std::vector<std::string> items;
    };
    // Blanks separate entries as commas do, but blanks around a comma add no empty ones. Two
    // commas enclose an empty entry and a trailing comma leaves one at the end, while empty text
    // gives no entry at all.
    for (const Case& c : std::vector<Case>{{"a b,c", {"a", "b", "c"}},
                                           {"a,,b", {"a", "", "b"}},
                                           {"a,", {"a", ""}},
                                           {"  \"x y\" , z", {"x y", "z"}},
                                           {"", {}}}) {
        // The list is reused, so each call must also replace the entries of the case before.
        back->SetCommaText(c.text);
        EXPECT_EQ(Items(*back), c.items) << c.text;
    }
}

// A NUL outside quotes separates like a blank; inside quotes it is kept, and
// an entry holding one writes and reads back.
TEST(StringsAdapter, CommaTextWithNulBytesEnds) {
    using namespace std::string_literals;
    struct Case {
        std::string text;
        std::vector<std::string> items;
    };
    // The s suffix keeps the NULs, which a plain literal would lose. A NUL after the last comma
    // takes the trailing empty entry away: "a,\0" gives one entry where "a," gives two. An
    // unclosed quote runs to the end of the text, so the NUL after "open" belongs to the entry.
    for (const Case& c : std::vector<Case>{{"\0a,b"s, {"a", "b"}},
                                           {"a\0b,c"s, {"a", "b", "c"}},
                                           {"a,\0"s, {"a"}},
                                           {"a\0"s, {"a"}},
                                           {"\0"s, {}},
                                           {",\0"s, {""}},
                                           {"\"x\0y\",z"s, {"x\0y"s, "z"}},
                                           {"\"open\0"s, {"open\0"s}}}) {
        auto list = TStringsAdapter::CreateEmpty();
        list->SetCommaText(c.text);
        EXPECT_EQ(Items(*list), c.items) << EscapeControlCharacters(c.text);
        auto back = TStringsAdapter::CreateEmpty();
        back->SetCommaText(list->GetCommaText());
        EXPECT_EQ(Items(*back), c.items) << EscapeControlCharacters(c.text);
    }
}

TEST(StringsAdapter, TextSplitsAtEveryLineEnd) {
    auto s = TStringsAdapter::CreateEmpty();
    s->SetText("a\r\nb\rc\n\nd\r\n");
    // CR LF, a lone CR and a lone LF each end a line. The doubled \n leaves an empty line, but the
    // final \r\n adds none. GetText ends each line with \r\n, whatever was read.
    EXPECT_EQ(Items(*s), (std::vector<std::string>{"a", "b", "c", "", "d"}));
    EXPECT_EQ(s->GetText(), "a\r\nb\r\nc\r\n\r\nd\r\n");
}

TEST(StringsAdapter, SortedOwnListKeepsOrderAndIgnoresDuplicates) {
    auto s = TStringsAdapter::CreateEmpty();
    s->SetSorted(true);
    for (const char* t : {"b", "C", "a", "B"})
        s->Add(t);
    // "B" equals "b" without case and is dropped, so the first spelling stays. "C" comes after
    // "b", where a comparison by bytes would put it first.
    EXPECT_EQ(Items(*s), (std::vector<std::string>{"a", "b", "C"}));
    EXPECT_TRUE(s->GetSorted());
}

TEST(StringsAdapter, WrappedListIsNeverSortedAndCloneIsAnIndependentCopy) {
    TStringList foreign;
    foreign.SetSorted(true);
    foreign.Add("x", 7);
    // Sorting puts "w" before "x", so "x" and its data 7 move to index 1, where the clone is
    // checked.
    foreign.Add("w", 3);
    auto s = TStringsAdapter::Create(foreign);
    EXPECT_FALSE(s->GetSorted());
    // Changing the flag through the adapter must not reach the wrapped list, which stays sorted.
    s->SetSorted(false);
    EXPECT_TRUE(foreign.Sorted());

    auto clone = s->Clone();
    EXPECT_FALSE(clone->GetSorted());
    EXPECT_EQ(clone->GetData(1), 7u);
    clone->Add("a");
    clone->SetItem(0, "changed");
    EXPECT_EQ(Items(*s), (std::vector<std::string>{"w", "x"}));
    EXPECT_EQ(Items(*clone), (std::vector<std::string>{"changed", "x", "a"}));
}

TEST(StringsAdapter, AddStringsFromItselfDoublesAndAssignFromItselfKeeps) {
    auto s = TStringsAdapter::CreateEmpty();
    s->AddObject("a", 1);
    s->AddObject("b", 2);
    // The list grows while it is its own source, so adding has to stop after the two entries
    // present at the start. Data is copied too: index 3 is the second "b", with 2.
    s->AddStrings(s.Get());
    EXPECT_EQ(Items(*s), (std::vector<std::string>{"a", "b", "a", "b"}));
    EXPECT_EQ(s->GetData(3), 2u);
    // Clearing the target before reading the source would empty the list here.
    s->Assign(s.Get());
    EXPECT_EQ(s->GetCount(), 4);

    auto other = TStringsAdapter::CreateEmpty();
    other->Add("z");
    other->Assign(s.Get());
    EXPECT_EQ(Items(*other), Items(*s));
}

TEST(StringsAdapter, SharedLockIsTheOwnersLock) {
    TStringList list;
    auto lock = TMutex::Create();
    auto s = TStringsAdapter::Create(list, lock);
    // The test holds the lock it passed in, so Add can finish only after EndWrite. An adapter
    // locking a mutex of its own would let Add through early.
    lock->BeginWrite();
    EXPECT_TRUE(korvandi::test::WaitsForRelease([&] { s->Add("x"); }, [&] { lock->EndWrite(); }));
    EXPECT_EQ(list.Count(), 1);
}

TEST(StringsAdapter, FilesRoundTripAndForeignEncodingIsRead) {
    const std::string file = testing::TempDir() + "strings_adapter_test_" + std::to_string(getpid()) + ".txt";
    auto s = TStringsAdapter::CreateEmpty();
    s->SetText("caf\xC3\xA9\nline 2");
    s->SaveToFile(file);
    auto back = TStringsAdapter::CreateEmpty();
    back->LoadFromFile(file);
    EXPECT_EQ(Items(*back), Items(*s));

    // E9 followed by a blank is not valid UTF-8, so the bytes are read as Windows-1252, where 80
    // is the euro sign.
    std::ofstream(file, std::ios::binary) << "caf\xE9 \x80\r\n";
    back->LoadFromFile(file);
    EXPECT_EQ(back->GetItem(0), "caf\xC3\xA9 \xE2\x82\xAC");
    std::remove(file.c_str());
    EXPECT_THROW(back->LoadFromFile(file), Exception);
    // The failed load must keep the entry read before.
    EXPECT_EQ(back->GetCount(), 1);
}

TEST(StringsAdapter, IndexOutOfBoundsRaises) {
    auto s = TStringsAdapter::CreateEmpty();
    EXPECT_THROW(s->GetItem(0), EStringListError);
    EXPECT_THROW(s->Delete(-1), EStringListError);
}

TEST(DummyProgressIndicator, SkipsAndIsNeverCanceled) {
    auto p = TDummyProgressIndicator::Create();
    p->StartProgress();
    EXPECT_EQ(p->SkipRetryAbort("failed"), TSkipRetryAbort::srtSkip);
    EXPECT_FALSE(p->CreateSubIndicator()->WasCanceled());
}
