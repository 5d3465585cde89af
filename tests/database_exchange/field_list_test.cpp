// The field-list rules every CSV-like exchange format shares, and the text
// files they are read from and written to.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <utility>
#include <string>
#include <vector>

#include "core/base/text.h"
#include "database/exchange/db_exchange.h"
#include "support/temp_folder.h"

using namespace korvandi;

namespace {

using TFields = std::vector<std::string>;

TEST(FieldList, SplitsByTheSharedRules) {
    struct TCase {
        std::string Line;
        char Delimiter;
        TFields Fields;
    };
    const TCase cases[] = {
        // Quotes, a doubled quote, two delimiters in a row, a blank between fields.
        {"a, \"b \"\"c\"\"\",,d e", ',', {"a", "b \"c\"", "", "d", "e"}},
        {"", ',', {}},
        {"   \t ", ',', {}},
        {"\"\"", ',', {""}},
        {",", ',', {"", ""}},
        {"a,", ',', {"a", ""}},
        // Blanks after a final delimiter add no field.
        {"a, ", ',', {"a"}},
        {",a", ',', {"", "a"}},
        {"a,,", ',', {"a", "", ""}},
        // An unclosed quote runs to the end of the line.
        {"\"open, still", ',', {"open, still"}},
        // Text after a closing quote starts another field.
        {"\"ab\"cd,e", ',', {"ab", "cd", "e"}},
        // A quote inside an unquoted field is kept.
        {"a\"b,c", ',', {"a\"b", "c"}},
        {"10:00|x|ID 7|", '|', {"10:00", "x", "ID", "7", ""}},
        {"a,b", '|', {"a,b"}},
        // NUL separates like a blank and never stops the reading.
        {std::string("a\0b,c", 5), ',', {"a", "b", "c"}},
        {std::string("\0\0,\0", 4), ',', {""}},
        {std::string("\"x\0y\"", 5), ',', {std::string("x\0y", 3)}},
        // UTF-8 passes through.
        {"Grüße,\"Ölmühle, Süd\"", ',', {"Grüße", "Ölmühle, Süd"}},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(SplitFieldList(c.Line, c.Delimiter), c.Fields) << EscapeControlCharacters(c.Line);
}

TEST(FieldList, JoinsByTheSharedRulesAndReadsBackWhatItWrote) {
    struct TCase {
        TFields Fields;
        char Delimiter;
        std::string Line;
    };
    const TCase cases[] = {
        {{"x y", "a\"b", ""}, ',', "\"x y\",\"a\"\"b\","},
        {{""}, ',', "\"\""},
        {{}, ',', ""},
        {{"", ""}, ',', ","},
        {{"a", "b,c", "d|e"}, ',', "a,\"b,c\",d|e"},
        {{"a", "b,c", "d|e"}, '|', "a|b,c|\"d|e\""},
        {{"tab\there", "line\r\nbreak"}, ',', "\"tab\there\",\"line\r\nbreak\""},
        {{std::string("nul\0byte", 8)}, ',', std::string("\"nul\0byte\"", 10)},
        {{"00000042", "Grüße"}, ',', "00000042,Grüße"},
    };
    for (const TCase& c : cases) {
        EXPECT_EQ(JoinFieldList(c.Fields, c.Delimiter), c.Line);
        EXPECT_EQ(SplitFieldList(c.Line, c.Delimiter), c.Fields) << EscapeControlCharacters(c.Line);
    }
}

TEST(FieldList, ALineOfAMegabyteSplitsIntoItsFields) {
    const std::string big(1 << 20, 'x');
    const std::string line = "first," + big + ",\"" + big + "\",last";
    const TFields fields = SplitFieldList(line);
    ASSERT_EQ(fields.size(), 4u);
    EXPECT_EQ(fields[1], big);
    EXPECT_EQ(fields[2], big);
    EXPECT_EQ(fields[3], "last");
}

TEST(ExchangeTextFile, LinesEndAtCROrLFOrBothAndTheLastBreakAddsNoLine) {
    test::TTempFolder folder;
    struct TCase {
        std::string Bytes;
        TFields Lines;
    };
    const TCase cases[] = {
        {"a\r\nb\nc\rd\r\n", {"a", "b", "c", "d"}},
        {"a\n\nb", {"a", "", "b"}},
        {"a\r\r\nb\n", {"a", "", "b"}},
        {"", {}},
        {"\r\n", {""}},
        {"\xEF\xBB\xBFsigned\r\n", {"signed"}},
        {std::string("nul\0inside\nnext", 15), {std::string("nul\0inside", 10), "next"}},
        // Not UTF-8: read as Windows-1252.
        {"caf\xE9 \x80\r\n", {"café €"}},
    };
    for (const TCase& c : cases) {
        const std::string file = folder.WriteFile("lines.txt", c.Bytes);
        EXPECT_EQ(ReadTextFileLines(file), c.Lines) << EscapeControlCharacters(c.Bytes);
    }
}

TEST(ExchangeTextFile, AQuotedFieldKeepsItsLineBreaksAndAnUnclosedQuoteEndsAsPlainLines) {
    struct TCase {
        std::string Text;
        char Delimiter;
        TFields Records;
    };
    const TCase cases[] = {
        {"1,\"a\r\nb\",2\r\n3,\"c\rd\ne\"\r\n", ',', {"1,\"a\r\nb\",2", "3,\"c\rd\ne\""}},
        // A doubled quote does not close the field; a quote inside an unquoted field opens none.
        {"\"x\"\"\n\"\"y\"\nab\"c,d\n", ',', {"\"x\"\"\n\"\"y\"", "ab\"c,d"}},
        // After a closing quote and after a blank a new field may open one.
        {"\"a\"\"b\nc\" \"d\ne\"\n", ',', {"\"a\"\"b\nc\" \"d\ne\""}},
        // The delimiter counts: "|" opens the field in the second case only.
        {"a;\"b\nc\"\n", '|', {"a;\"b", "c\""}},
        {"a|\"b\nc\"\n", '|', {"a|\"b\nc\""}},
        // Unclosed at the end: the lines from that record on, as plain lines.
        {"ok\r\n\"open\r\nnext\nlast", ',', {"ok", "\"open", "next", "last"}},
        {"a\r\r\nb\n\n", ',', {"a", "", "b", ""}},
        {"", ',', {}},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(SplitTextRecords(c.Text, c.Delimiter), c.Records) << EscapeControlCharacters(c.Text);
}

TEST(ExchangeTextFile, WritesUTF8WithCRLFAfterEveryLineAndFailsWithTheSystemsText) {
    test::TTempFolder folder;
    const std::string file = folder.File("out.txt");
    WriteTextFileLines(file, {"Grüße", "", "end"});
    EXPECT_EQ(folder.Read("out.txt"), "Grüße\r\n\r\nend\r\n");
    WriteTextFileLines(file, {});
    EXPECT_EQ(folder.Read("out.txt"), "");

    // A named pipe nobody writes is refused at once instead of holding the import.
    const std::string pipe = folder.File("pipe.txt");
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    const std::pair<std::string, std::string> failures[] = {
        {folder.File("missing.txt"), "No such file or directory"},
        {pipe, "Not a regular file"},
    };
    for (const auto& [name, reason] : failures) {
        for (const bool records : {false, true}) {
            try {
                if (records)
                    ReadTextFileRecords(name, ';');
                else
                    ReadTextFileLines(name);
                ADD_FAILURE() << name << " was read";
            } catch (const std::exception& e) {
                EXPECT_EQ(std::string(e.what()), "Cannot open file \"" + name + "\". " + reason);
            }
        }
    }
    EXPECT_THROW(WriteTextFileLines(folder.File("no/such/folder/out.txt"), {"x"}), std::exception);
}

} // namespace
