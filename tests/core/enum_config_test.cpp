/*
 * Checks how sets of enum values, single commands and default folders are kept as text in a
 * configuration. The fixture runs the read and write functions against an ini-file store in a
 * temporary folder. Tests either write raw text and read it back typed, or write typed values and
 * inspect the raw text through Stored. Between them they fix when a default applies: a missing key
 * yields it, while an empty list does not.
 */
#include <gtest/gtest.h>

#include "core/config/enum_config.h"
#include "core/config/ini_file_configuration.h"
#include "support/temp_folder.h"

using korvandi::test::TTempFolder;
using korvandi::test::ReadWholeFile;

using namespace korvandi;

namespace {

// The real store over a temporary config folder.
class EnumConfig : public ::testing::Test {
protected:
    std::optional<std::string> Stored(std::string_view iCategory, std::string_view iSection,
                                      std::string_view iKey) {
        // The marker serves as the default, so a missing key can be told from one that holds empty
        // text.
        const std::string text = fConfig->ReadString(iCategory, iSection, iKey, kMissing);
        return text == kMissing ? std::nullopt : std::optional(text);
    }
    size_t KeyCount(std::string_view iCategory, std::string_view iSection) {
        return fConfig->ReadSectionValues(iCategory, iSection).size();
    }

    // Needs enum values that run from 0 without gaps, as the loop casts plain indexes. The type's
    // name serves as section, which keeps the sets apart in the one category.
    template <class TSetType> void CheckOnOffRoundTrip() {
        using E = typename TSetType::TValue;
        const std::string section = typeid(E).name();
        // Every other value on, so that each key matters.
        TSetType value;
        for (int i = 0; i < EnumCount<E>; i += 2)
            value.Include(static_cast<E>(i));
        WriteOnOffSet(*fConfig, "cat", section, value);
        EXPECT_EQ(KeyCount("cat", section), static_cast<size_t>(EnumCount<E>)) << section;
        // With each key written, defaults must not matter. An empty and a full default would each
        // expose a value taken from them instead of the store.
        for (TSetType defaults : {TSetType(), TSetType::All(), value})
            EXPECT_EQ(ReadOnOffSet(*fConfig, "cat", section, defaults), value) << section;
    }

    static constexpr const char* kMissing = "<missing>";
    test::TTempFolder fFolder;
    // Must stay below fFolder: members are built in this order, and the path is needed here. They
    // are destroyed in reverse, so the store is released before the folder.
    TRef<IConfiguration> fConfig = MakeRef<TIniFileConfiguration>(fFolder.Path());
};

} // namespace

TEST_F(EnumConfig, OnOffSetsWriteEveryKeyAndReadBack) {
    CheckOnOffRoundTrip<TKorvandiFeatures>();
    CheckOnOffRoundTrip<TGlobalOptions>();
    CheckOnOffRoundTrip<TFileImportOptions>();
    CheckOnOffRoundTrip<TPlayerControlOptions>();
    CheckOnOffRoundTrip<TPlaybackControlOptions>();
    CheckOnOffRoundTrip<TCartwallControlOptions>();
    CheckOnOffRoundTrip<TFileManagementOptions>();
    CheckOnOffRoundTrip<TLogCategories>();

    WritePlayerControlOptions(*fConfig, "gui", "Player1", {poAutoLoad, poResetHook});
    // Only two options are on, yet 21 keys exist, because the off ones are written as well.
    EXPECT_EQ(KeyCount("gui", "Player1"), 21u);
    EXPECT_EQ(Stored("gui", "Player1", "ResetHook"), "on");
    EXPECT_EQ(Stored("gui", "Player1", "LoopAudio"), "off");
}

TEST_F(EnumConfig, OnOffSetsKeepDefaultsForMissingKeys) {
    fConfig->WriteString("Korvandi", "Options", "Compat3x", "true");
    // "On" with a capital reads as off and so overrides the default that has goSplashScreen on.
    // goDebugMode has no key and keeps its default.
    fConfig->WriteString("Korvandi", "Options", "SplashScreen", "On"); // only "on" and "true" count
    EXPECT_EQ(ReadGlobalOptions(*fConfig, "Korvandi", "Options", {goSplashScreen, goDebugMode}),
              (TGlobalOptions{goDebugMode, goCompat3x}));
    EXPECT_EQ(ReadEngineOptions(*fConfig, "Korvandi", "Options", {eoDummy}), TEngineOptions{eoDummy});
}

TEST_F(EnumConfig, CommaListSets) {
    const TPlaylistItemTypes defaults{pitMusic};
    struct TCase {
        const char* Text;
        TPlaylistItemTypes Expected;
    };
    // Quotes hold "Station ID" together as one item, which matches no name; only StationID counts.
    // Empty items are skipped, and empty text gives the empty set, not the default.
    const TCase cases[] = {
        {"music, JINGLE", {pitMusic, pitJingle}},           // letter case ignored, comma and blank
        {"Bed Other", {pitBed, pitOther}},                  // blanks split too
        {"\"Station ID\",StationID,Foo,,", {pitStationID}}, // unknown items are ignored
        {"", {}},
    };
    for (const TCase& c : cases) {
        fConfig->WriteString("c", "S", "Types", c.Text);
        EXPECT_EQ(ReadPlaylistItemTypes(*fConfig, "c", "S", defaults, "Types"), c.Expected) << c.Text;
    }
    fConfig->DeleteKey("c", "S", "Types");
    EXPECT_EQ(ReadPlaylistItemTypes(*fConfig, "c", "S", defaults, "Types"), defaults);

    // The names come out in the set's own order, not in the order listed here.
    WritePlaylistItemTypes(*fConfig, "c", "S", defaults, {pitSweeper, pitMusic, pitJingle}, "Types");
    EXPECT_EQ(Stored("c", "S", "Types"), "Music,Jingle,Sweeper");
    // A set equal to its defaults is not stored, and the key from the write before is removed.
    WritePlaylistItemTypes(*fConfig, "c", "S", defaults, defaults, "Types");
    EXPECT_EQ(Stored("c", "S", "Types"), std::nullopt);

    // This writer takes no defaults. An empty set is stored too, or the read below would return
    // ptCueIn.
    WriteCuePositionTypes(*fConfig, "c", "S", {}, "Cues");
    EXPECT_EQ(ReadCuePositionTypes(*fConfig, "c", "S", {ptCueIn}, "Cues"), TCuePositionTypes{});
    WriteCuePositionTypes(*fConfig, "c", "S", {ptAnchor, ptRamp2}, "Cues");
    EXPECT_EQ(Stored("c", "S", "Cues"), "Ramp2,Anchor");
    EXPECT_EQ(ReadCuePositionTypes(*fConfig, "c", "S", {}, "Cues"), (TCuePositionTypes{ptRamp2, ptAnchor}));
}

TEST_F(EnumConfig, PlayerCommandAndDefaultDirectory) {
    fConfig->WriteString("remote", "Keys", "F1", "StartStop");
    fConfig->WriteString("remote", "Keys", "F2", "startstop");
    // Command names must match exactly. F2 differs only in letter case and yields the default, as
    // does the missing F3.
    EXPECT_EQ(ReadPlayerCommand(*fConfig, "remote", "Keys", pcNone, "F1"), pcStartStop);
    EXPECT_EQ(ReadPlayerCommand(*fConfig, "remote", "Keys", pcNone, "F2"), pcNone);
    EXPECT_EQ(ReadPlayerCommand(*fConfig, "remote", "Keys", pcStop, "F3"), pcStop);
    WritePlayerCommand(*fConfig, "remote", "Keys", pcPFLOnOff, "F4");
    EXPECT_EQ(Stored("remote", "Keys", "F4"), "PFLOnOff");

    // The key is the enum name without its dd prefix; ddSavePlaylist has none here and gets the
    // fallback.
    fConfig->WriteString("defaultdirectories", "DefaultDirectories", "OpenPlaylist", "/srv/playlists");
    EXPECT_EQ(ReadDefaultDirectory(*fConfig, ddOpenPlaylist, "/home"), "/srv/playlists");
    EXPECT_EQ(ReadDefaultDirectory(*fConfig, ddSavePlaylist, "/home"), "/home");
}
