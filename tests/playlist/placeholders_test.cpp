// Placeholders are expanded against real items, which live in the playlist
// library; the expander itself is part of the core.
#include "core/instance/placeholders.h"

#include <gtest/gtest.h>

#include <map>

#include "core/base/strings_adapter.h"
#include "playlist/items/cueable_playlist_item.h"
#include "support/fake_instance.h"
#include "support/idle.h"
#include "support/null_instance.h"
#include "support/stub_file_item.h"

using namespace korvandi;
using namespace korvandi::test;

namespace {

// A file item with a fixed path and one known tag, so the file and tag placeholders have exact
// answers without a real file. The path holds two dots on purpose: %3 must cut the last extension
// alone and give "Song.final".
class TTaggedFileItem final : public korvandi::test::TStubFileItem<TCueablePlaylistItem> {
public:
    static const TClassInfo ClassInfo;
    using TStubFileItem::TStubFileItem;
    std::string GetFilename() override { return "/music/Song.final.mp3"; }
    // A tag other than TIT2 answers with an empty text, which is what the %i{TALB} case relies on.
    std::string GetFileTagData(const std::string& iTag) override { return iTag == "TIT2" ? "Tag title" : ""; }
};
const TClassInfo TTaggedFileItem::ClassInfo =
    PlaylistItemClassInfo<TTaggedFileItem>("TTaggedFileItem", "File", "File");

class TBreakItem final : public TPlaylistItem {
public:
    static const TClassInfo ClassInfo;
    using TPlaylistItem::TPlaylistItem;
};
const TClassInfo TBreakItem::ClassInfo = PlaylistItemClassInfo<TBreakItem>("TBreakItem", "Break", "Break");

// Only the runtime data of this instance is read.
class TRuntimeInstance final : public TNullInstanceData {
public:
    IMessageDispatcher* GetMessageDispatcher() override { return nullptr; }
    IFactory* GetFactory() override { return nullptr; }
    // Unknown keys give an empty text, so %R{None} must vanish and leave just the bar before it.
    std::string GetRuntimeData(const std::string& iKey) override {
        return iKey == "Station" ? "Radio One" : "";
    }
};

enum TItemKind { ikFile, ikBreak, ikNone };

// Month, day, minute and second are single digits, so the expected texts also prove the zero
// padding, as in "2009-03-05".
const TDateTime kDate = *TryEncodeDateTime(2009, 3, 5, 14, 7, 9);

// Rows are filled by position, so the field order matters; the defaults let most rows give a
// template and its result alone.
struct TCase {
    std::string Template;
    std::string Expected;
    TItemKind Item = ikFile;
    TDateTime Date = kDate;
    char DecimalSeparator = '.';
};

class PlaceholdersTest : public testing::Test {
protected:
    // The title holds "%Y" itself. "%a - %b" must give "A/B - Song %Y", which shows that inserted
    // values are not expanded a second time.
    PlaceholdersTest() {
        fFile->SetTitle("Song %Y");
        fFile->GetArtists()->Add("A");
        fFile->GetArtists()->Add("B");
        fFile->SetComment("Note");
        fFile->SetDatabaseID("42");
        fFile->SetExternalID("X-1");
        fFile->SetItemType(pitVoice);
        fFile->SetEndType("Fade");
        fFile->GetAttributes()->SetValue("Mood", "calm");
        fFile->SetCuePosition(ptFadeOut, 12.25);
        fBreak->SetTitle("Break");
    }
    // The items go first and pending work runs next, while fInstance, a member, is still alive.
    void TearDown() override {
        fFile.Reset();
        fBreak.Reset();
        RunUntilIdle();
    }
    // The fixed 1.5 comes out as 15000000 for %d and as 1.5 for %e, and "entry" comes out for %g.
    // Without an item %e is empty, although the 1.5 is still passed.
    std::string Expand(const TCase& iCase) {
        TFormatSettings settings = InvariantFormatSettings();
        settings.DecimalSeparator = iCase.DecimalSeparator;
        IPlaylistItem* item = iCase.Item == ikFile    ? fFile.Get()
                              : iCase.Item == ikBreak ? fBreak.Get()
                                                      : nullptr;
        return ExpandVariables(iCase.Template, *fRuntime, item, iCase.Date, 1.5, "entry", settings);
    }

    // Members are built in this order: the items below need fInstance, so it must stay above them.
    TRef<TFakeInstance> fInstance = TFakeInstance::Create();
    TRef<TRuntimeInstance> fRuntime = MakeRef<TRuntimeInstance>();
    TRef<IPlaylistItem> fFile = CreateObject<TTaggedFileItem>(fInstance);
    TRef<IPlaylistItem> fBreak = CreateObject<TBreakItem>(fInstance);
};

TEST_F(PlaceholdersTest, ExpandsEveryLetter) {
    // A Friday that belongs to week 53 of 2009, so %W must give the year of the week, 2009, and
    // not the calendar year 2010.
    const TDateTime newYear = *TryEncodeDateTime(2010, 1, 1);
    const TCase cases[] = {
        // Date and time
        {"%Y-%M-%D", "2009-03-05"},
        {"%y|%h:%m:%s", "09|14:07:09"},
        {"%w %W", "53 2009", ikFile, newYear},
        {"%w %W", "10 2009"},
        {"%T{hh:nn}", "14:07"},
        {"%T", "03/05/2009 14:07:09"},
        // Caller and instance
        {"a%tb", "a\tb"},
        {"[%g]", "[entry]"},
        {"%R{Station}|%R{None}", "Radio One|"},
        // Item fields
        {"%a - %b", "A/B - Song %Y"},
        {"%C|%U|%V|%E", "Note|42|X-1|Fade"},
        {"%I|%J", "Voice|Voice Track"},
        {"%u{Mood}|%u{Missing}", "calm|"},
        {"%d|%e", "15000000|1.5"},
        {"%e", "1,5", ikFile, kDate, ','},
        {"%c{FadeOut}|%c{fadeout}|%c{NoSuch}", "12.25||"},
        {"%1|%2|%3|%4", "/music/Song.final.mp3|Song.final.mp3|Song.final|S"},
        {"%i{TIT2}|%i{TALB}", "Tag title|"},
        // Items of another kind, and no item
        {"%c{FadeOut}|%1|%i{TIT2}|%b", "|||Break", ikBreak},
        {"%a|%b|%C|%U|%V|%e|%1|%Y", "|||||||2009", ikNone},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(Expand(c), c.Expected) << c.Template;
}

TEST_F(PlaceholdersTest, TextAroundPlaceholders) {
    // A percent sign stays as text at the end or before a space, tab or line break. Otherwise the
    // next character is taken as the letter, and an unknown one vanishes with the sign: "a%%Y"
    // loses both signs and keeps "Y" as text. The two UTF-8 bytes after the last sign in
    // "%X|%\xC3\xA9|" go together, leaving no stray byte.
    const TCase cases[] = {
        {"no placeholder here", "no placeholder here"},
        {"100%", "100%"},
        {"50% off", "50% off"},
        {"%\t%\n%Y", "%\t%\n2009"},
        {"%%", ""},
        {"a%%Y", "aY"},
        {"%X|%\xC3\xA9|", "||"},
        // A parameter where the letter takes none is dropped; the first "}" ends it.
        {"%Y{ignored}", "2009"},
        {"%T{hh}:nn}", "14:nn}"},
        {"%T{hh\nnn}", "14\n07"},
        // Without a closing brace there is no parameter.
        {"%T{hh", "03/05/2009 14:07:09{hh"},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(Expand(c), c.Expected) << c.Template;
}

TEST_F(PlaceholdersTest, OnePlaceholderAtATime) {
    // The caller's text stands after the letter and the parameter comes last, so "FadeOut" here
    // plays the part of the braces in %c{FadeOut}.
    EXPECT_EQ(ExpandVariable(fFile.Get(), *fRuntime, 'c', "", 0, 0, "FadeOut"), "12.25");
    EXPECT_EQ(ExpandVariable(nullptr, *fRuntime, 'g', "text", 0, 0, ""), "text");
}

} // namespace
