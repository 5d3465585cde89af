/*
 * Exercises the configuration store, which maps each category to an .ini file in one folder, and
 * the in-memory ini text class. Most tests write a file by hand or through the store, then compare
 * values read back, or the exact bytes on disk. Changes stay in memory until Flush or until the
 * store goes, so a test has to flush before it looks at the file. Opening a second store on the
 * same folder shows what was really saved.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <thread>

#include "core/config/auto_save_mem_ini_file.h"
#include "core/config/ini_file_configuration.h"
#include "platform/exception.h"
#include "support/temp_folder.h"

using korvandi::test::TTempFolder;
using korvandi::test::ReadWholeFile;

namespace korvandi {
namespace {

using test::TTempFolder;
using V = std::vector<std::string>;

class IniFileConfiguration : public ::testing::Test {
protected:
    // Each call makes a new store over the same folder, so values read through a second one come
    // from the files and not from the first one's memory.
    TRef<IConfiguration> Open() { return MakeRef<TIniFileConfiguration>(fFolder.Path()); }

    TTempFolder fFolder;
};

TEST_F(IniFileConfiguration, QuotedValuesSurviveTheFile) {
    // Quotes are added where reading would otherwise change the value: a blank or tab at an end
    // would be trimmed, and a pair of outer quotes would be stripped. So "q" with its quotes is
    // stored with a second pair, while a single quote character or a tab inside the text needs
    // none.
    const struct {
        const char* value;
        const char* stored; // line in the file
    } cases[] = {
        {" x ", "K0=\" x \""}, {"\"q\"", "K1=\"\"q\"\""}, {"plain text", "K2=plain text"}, {"", "K3="},
        {"\"", "K4=\""},       {"a\tb", "K5=a\tb"},       {"tab\t", "K6=\"tab\t\""},
    };
    {
        auto config = Open();
        for (size_t i = 0; i < std::size(cases); ++i) {
            config->WriteString("cat", "S", "K" + std::to_string(i), cases[i].value);
            EXPECT_EQ(config->ReadString("cat", "S", "K" + std::to_string(i), "d"), cases[i].value);
        }
        config->Flush();
    }
    const std::string file = fFolder.Read("cat.ini");
    for (const auto& c : cases)
        EXPECT_NE(file.find(std::string(c.stored) + "\r\n"), std::string::npos) << c.stored;
    auto config = Open();
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(config->ReadString("cat", "S", "K" + std::to_string(i), "d"), cases[i].value);
}

TEST_F(IniFileConfiguration, ReadsHandEditedFiles) {
    // The text mixes CRLF, LF and a lone CR after "Studio 1", and each of them ends a line. The
    // orphan line stands before the first section header, so it belongs to no section and is lost.
    fFolder.Write("Korvandi.ini", "orphan=dropped\r\n"
                                  "; comment\n"
                                  "  [ Options ]  \n"
                                  "  Name  =  Studio 1  \r"
                                  "Quoted=\"abc\"\n"
                                  "Dup=first\n"
                                  "dup=second\n"
                                  "no separator line\n"
                                  "[Empty]\n"
                                  "[options]\n"
                                  "Later=merged\n");
    auto config = Open();
    EXPECT_EQ(config->ReadString(ccMain, "OPTIONS", "name", ""), "Studio 1");
    // Keys are compared without regard to case and the first match wins, so "dup=second" never
    // answers a read. The line is still kept, as the section listing below shows.
    EXPECT_EQ(config->ReadString(ccMain, "Options", "Dup", ""), "first");
    EXPECT_EQ(config->ReadString(ccMain, "Options", "Later", ""), "merged");
    EXPECT_EQ(config->ReadString(ccMain, "Options", "orphan", "none"), "none");
    // A stored value equal to the default keeps its quotes; the safe reader drops them.
    EXPECT_EQ(config->ReadString(ccMain, "Options", "Quoted", "\"abc\""), "\"abc\"");
    EXPECT_EQ(config->ReadString(ccMain, "Options", "Quoted", "x"), "abc");
    EXPECT_EQ(config->ReadStringSafe(ccMain, "Options", "Quoted", "\"abc\""), "abc");
    EXPECT_EQ(config->ReadStringSafe(ccMain, "Options", "Missing", "dflt"), "dflt");
    EXPECT_EQ(config->ReadSectionValues(ccMain, "Options"),
              (V{"Name=Studio 1", "Quoted=\"abc\"", "Dup=first", "dup=second", "no separator line",
                 "Later=merged"}));
    // The second header "[options]" adds its line to "Options" instead of starting a section of
    // its own.
    EXPECT_EQ(config->GetSections(ccMain), (V{"Options", "Empty"}));
    EXPECT_TRUE(config->SectionExists(ccMain, "options"));
    // A header with no lines below it is listed by GetSections but does not count as an existing
    // section.
    EXPECT_FALSE(config->SectionExists(ccMain, "Empty"));
    EXPECT_FALSE(config->SectionExists(ccMain, "Nowhere"));
    EXPECT_TRUE(config->ReadSectionValues(ccMain, "Nowhere").empty());

    // Writing replaces in place, appends new keys and sections; comments are gone.
    config->WriteString(ccMain, "options", "NAME", "Studio 2");
    config->WriteString(ccMain, "Options", "New", "1");
    config->WriteString(ccMain, "Added", "K", "v");
    config->Flush();
    // The replaced line takes the key's new spelling, NAME, while the section header keeps its old
    // one. Lines that the store cannot use as key and value are written back too, and each section
    // ends with an empty line.
    EXPECT_EQ(fFolder.Read("Korvandi.ini"), "[Options]\r\nNAME=Studio 2\r\nQuoted=\"abc\"\r\nDup=first\r\n"
                                            "dup=second\r\nno separator line\r\nLater=merged\r\nNew=1\r\n\r\n"
                                            "[Empty]\r\n\r\n[Added]\r\nK=v\r\n\r\n");
}

TEST_F(IniFileConfiguration, TypedValues) {
    fFolder.Write("t.ini", "[V]\nhex1=0x1F\nhex2=$1F\nneg=-12\nbad=12abc\nshort=0x\n"
                           "on1=on\non2=true\noff1=On\noff2=TRUE\noff3=1\noff4=yes\n"
                           "col1=#FF8000\ncol2=255\ncol3=blue\ncol4=#XYZ\npw=plain\n");
    auto config = Open();
    // Both prefixes mark hexadecimal: 1F is 1 * 16 + 15 = 31.
    EXPECT_EQ(config->ReadInteger("t", "V", "hex1", 0), 31);
    EXPECT_EQ(config->ReadInteger("t", "V", "hex2", 0), 31);
    EXPECT_EQ(config->ReadInteger("t", "V", "neg", 0), -12);
    // A number must fill the whole value: "12abc" is not read as 12 but gives the default, and so
    // does a prefix without digits.
    EXPECT_EQ(config->ReadInteger("t", "V", "bad", 7), 7);
    EXPECT_EQ(config->ReadInteger("t", "V", "short", 7), 7);
    EXPECT_EQ(config->ReadInteger("t", "V", "missing", 7), 7);
    for (const char* key : {"on1", "on2"})
        EXPECT_TRUE(config->ReadOnOff("t", "V", key, false)) << key;
    // Case counts here, and a stored word that is not accepted reads as false even though the
    // default is true. The default stands in for a missing key.
    for (const char* key : {"off1", "off2", "off3", "off4"})
        EXPECT_FALSE(config->ReadOnOff("t", "V", key, true)) << key;
    EXPECT_TRUE(config->ReadOnOff("t", "V", "missing", true));
    // The text is in the order red, green, blue, while the number holds red in its lowest byte:
    // FF, 80, 00 becomes 0x0080FF.
    EXPECT_EQ(config->ReadColor("t", "V", "col1", 0), 0x0080FF);
    EXPECT_EQ(config->ReadColor("t", "V", "col2", 0), 255);
    // A word that is neither a number nor starts with "#" gives the default, but bad digits after
    // "#" raise an error.
    EXPECT_EQ(config->ReadColor("t", "V", "col3", 9), 9);
    EXPECT_EQ(config->ReadColor("t", "V", "missing", 9), 9);
    EXPECT_THROW(config->ReadColor("t", "V", "col4", 0), EConvertError);
    EXPECT_EQ(config->ReadPassword("t", "V", "pw", ""), "plain");

    // Passwords are one line however long, so they survive the file.
    const std::string password(120, 'p');
    // 120 bytes make 160 base64 characters, more than the 76 at which MIME encoders break lines. A
    // line break inside the value would cut it off when the file is read again.
    config->WritePassword("t", "V", "pw", password);
    config->WriteInteger("t", "V", "int", -5);
    config->WriteOnOff("t", "V", "flag", true);
    config->WriteColor("t", "V", "colour", 0x0080FF);
    const TFontDesc font{"DejaVu Sans", 11, fsBold | fsItalic, 0x00FF00};
    config->WriteFont("t", "V", "Title", font);
    config->Flush();
    const std::string file = fFolder.Read("t.ini");
    // Three letters p, each 0x70, encode to "cHBw", so this finds the start of the encoded
    // password.
    EXPECT_NE(file.find("pw=base64:cHBw"), std::string::npos);
    EXPECT_NE(file.find("colour=#FF8000\r\n"), std::string::npos);
    // The key is the given name followed by "FontStyle", and the bold and italic bits together
    // make 3.
    EXPECT_NE(file.find("TitleFontStyle=3\r\n"), std::string::npos);

    auto reread = Open();
    EXPECT_EQ(reread->ReadPassword("t", "V", "pw", ""), password);
    EXPECT_EQ(reread->ReadInteger("t", "V", "int", 0), -5);
    EXPECT_EQ(reread->ReadString("t", "V", "flag", ""), "on");
    EXPECT_EQ(reread->ReadColor("t", "V", "colour", 0), 0x0080FF);
    TFontDesc readBack{"Other", 8, 0, 0};
    reread->ReadFont("t", "V", "Title", readBack);
    EXPECT_EQ(readBack, font);
    TFontDesc untouched{"Other", 8, 0, 0};
    // With no font keys stored, the caller's font is left as it was, so the value passed in serves
    // as the default.
    reread->ReadFont("t", "V", "Missing", untouched);
    EXPECT_EQ(untouched, (TFontDesc{"Other", 8, 0, 0}));
}

TEST_F(IniFileConfiguration, MultiSectionReaders) {
    fFolder.Write("m.ini", "[A]\nK=1\nF=a\nFontSize=10\n[B]\nK=2\nFontName=Mono\n[C]\nK=3\n");
    auto config = Open();
    // The last listed section that has the key wins, so A=1, B=2, C=3 gives 3. A section without
    // the key leaves the earlier result alone.
    EXPECT_EQ(config->ReadIntegerEx("m", {"A", "B", "C"}, "K", 0), 3);
    EXPECT_EQ(config->ReadIntegerEx("m", {"A", "X"}, "K", 0), 1);
    EXPECT_EQ(config->ReadIntegerEx("m", {"X", "Y"}, "K", 9), 9);
    EXPECT_EQ(config->ReadStringEx("m", {"A", "B"}, "F", "d"), "a");
    EXPECT_TRUE(config->ReadOnOffEx("m", {"A", "B"}, "Nope", true));
    EXPECT_EQ(config->ReadColorEx("m", {"A", "B"}, "K", 0), 2);
    // The lines are joined in the order the sections are named, and the repeated key K is not
    // merged.
    EXPECT_EQ(config->ReadSectionValuesEx("m", {"B", "A"}),
              (V{"K=2", "FontName=Mono", "K=1", "F=a", "FontSize=10"}));
    TFontDesc font{"Sans", 8, 0, 0};
    // Font fields are looked up one by one: the size 10 comes from A, the name from B, and the
    // rest stays as passed in.
    config->ReadFontEx("m", {"A", "B"}, "", font);
    EXPECT_EQ(font, (TFontDesc{"Mono", 10, 0, 0}));

    // An entry without "=" is left out. The first "=" ends the key, so "New=x=y" stores "x=y".
    config->WriteSectionValues("m", "C", {"K=30", "no separator", "New=x=y"});
    EXPECT_EQ(config->ReadSectionValues("m", "C"), (V{"K=30", "New=x=y"}));
}

TEST_F(IniFileConfiguration, ChangesReachTheDiskOnlyWhenWritten) {
    {
        auto config = Open();
        config->WriteString("late", "S", "K", "v");
        // ConfigExists does not count a category that so far has changes in memory alone.
        EXPECT_FALSE(config->ConfigExists("late"));
        config->Flush();
        EXPECT_TRUE(config->ConfigExists("late"));

        config->DeleteKey("late", "S", "K");
        config->WriteString("late", "S", "Other", "1");
        config->Flush();
        EXPECT_EQ(fFolder.Read("late.ini"), "[S]\r\nOther=1\r\n\r\n");

        config->EraseSection("late", "S");
        config->WriteString("released", "S", "K", "kept"); // written when the store goes
    }
    EXPECT_EQ(fFolder.Read("late.ini"), "");
    EXPECT_EQ(fFolder.Read("released.ini"), "[S]\r\nK=kept\r\n\r\n");

    auto config = Open();
    EXPECT_EQ(config->ReadString("released", "S", "K", ""), "kept");
    // Erasing a category takes effect without a Flush, and the values already loaded are forgotten
    // along with the file.
    config->EraseCategory("released");
    EXPECT_FALSE(config->ConfigExists("released"));
    EXPECT_EQ(config->ReadString("released", "S", "K", "gone"), "gone");
    config->EraseCategory("never-existed");
}

TEST_F(IniFileConfiguration, ReadsWindows1252Files) {
    // In Windows-1252 the byte F6 is o with umlaut and 80 is the euro sign. Neither is valid UTF-8
    // where it stands, and both come back as UTF-8, in two and three bytes.
    fFolder.Write("legacy.ini", "[Stationen]\nName=K\xF6ln \x80\n");
    auto config = Open();
    EXPECT_EQ(config->ReadString("legacy", "stationen", "name", ""), "K\xC3\xB6ln \xE2\x82\xAC");
    // Changing one key rewrites the whole file, so the untouched Name line is saved as UTF-8 as
    // well.
    config->WriteString("legacy", "Stationen", "X", "1");
    config->Flush();
    EXPECT_NE(fFolder.Read("legacy.ini").find("Name=K\xC3\xB6ln \xE2\x82\xAC\r\n"), std::string::npos);
}

TEST_F(IniFileConfiguration, FailuresAreReportedNotFatal) {
    // A category whose file cannot be read raises, and nothing overwrites it.
    std::filesystem::create_directory(fFolder.File("broken.ini"));
    auto config = Open();
    // A directory in the file's place makes reading fail whichever user runs the test, which a
    // permission bit would not do for root.
    EXPECT_THROW(config->ReadString("broken", "S", "K", ""), EOSError);
    EXPECT_THROW(config->WriteString("broken", "S", "K", "v"), EOSError);

    // An unwritable category keeps its changes for a later Flush.
    TRef<IConfiguration> missing = MakeRef<TIniFileConfiguration>(fFolder.File("not-yet"));
    missing->WriteString("cat", "S", "K", "v");
    // The folder does not exist yet, so the write fails. The change must still count as unsaved
    // afterwards, or the second Flush would have nothing to write.
    EXPECT_THROW(missing->Flush(), EOSError);
    std::filesystem::create_directory(fFolder.File("not-yet"));
    missing->Flush();
    EXPECT_EQ(fFolder.Read("not-yet/cat.ini"), "[S]\r\nK=v\r\n\r\n");
}

TEST_F(IniFileConfiguration, WritesKeepLinksAndModes) {
    std::filesystem::create_directory(fFolder.File("real"));
    fFolder.Write("real/target.ini", "[S]\nK=old\n");
    ::chmod(fFolder.File("real/target.ini").c_str(), 0640);
    // A relative link target is resolved from the link's own folder, so this points at
    // real/target.ini.
    std::filesystem::create_symlink("real/target.ini", fFolder.File("linked.ini"));

    auto config = Open();
    EXPECT_EQ(config->ReadString("linked", "S", "K", ""), "old");
    config->WriteString("linked", "S", "K", "new");
    config->Flush();

    // Renaming a new file over the link's own name would turn the link into a plain file and leave
    // the target old. The target must get the new text and keep its mode.
    EXPECT_TRUE(std::filesystem::is_symlink(fFolder.File("linked.ini")));
    EXPECT_EQ(fFolder.Read("real/target.ini"), "[S]\r\nK=new\r\n\r\n");
    struct stat info;
    ASSERT_EQ(::stat(fFolder.File("real/target.ini").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0640u);
    // No temporary file stays behind.
    size_t files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(fFolder.File("real")))
        ++files;
    EXPECT_EQ(files, 1u);
}

TEST_F(IniFileConfiguration, ServesManyThreads) {
    auto config = Open();
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            // Four threads write 200 different keys each, spread over two categories, so a lost
            // write shows as a sum below 800.
            for (int i = 0; i < 200; ++i) {
                const std::string key = "K" + std::to_string(t) + "_" + std::to_string(i);
                config->WriteInteger(i % 2 ? "odd" : "even", "S", key, i);
                EXPECT_EQ(config->ReadInteger(i % 2 ? "odd" : "even", "S", key, -1), i);
            }
        });
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(config->ReadSectionValues("odd", "S").size() + config->ReadSectionValues("even", "S").size(),
              800u);
}

TEST(AutoSaveMemIniFile, ParsesAnyTextWithoutLoss) {
    // The folder does not exist, so the object works on the text from SetText alone.
    TAutoSaveMemIniFile ini("/nonexistent/folder/x.ini");
    // One outer pair of brackets is taken off, so "[[odd]]" names the section "[odd]" and "[]" one
    // with an empty name. A key may be empty as well.
    ini.SetText("[A]\r\nk=v\r\n[B]\nx\n[]\n=empty name\n[[odd]]\nk2 = v2\n");
    EXPECT_EQ(ini.GetSections(), (V{"A", "B", "", "[odd]"}));
    EXPECT_EQ(ini.ReadString("", "", "d"), "empty name");
    EXPECT_EQ(ini.ReadString("[odd]", "k2", ""), "v2");
    // Writing what was read and reading it again changes nothing.
    const std::string written = ini.GetText();
    TAutoSaveMemIniFile again("/nonexistent/folder/y.ini");
    again.SetText(written);
    EXPECT_EQ(again.GetText(), written);
    // Loading text through SetText does not mark the object as changed.
    EXPECT_FALSE(again.GetChanged());
}

} // namespace
} // namespace korvandi
