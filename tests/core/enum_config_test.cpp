#include <gtest/gtest.h>

#include <map>
#include <tuple>

#include "core/enum_config.h"

using namespace korvandi;

namespace {

// The store's value rules in memory: on/off reads only "on" and "true" as on.
class TMemoryStore : public IOptionStore {
public:
    using TKey = std::tuple<std::string, std::string, std::string>;
    std::map<TKey, std::string> Values;

    std::string ReadString(const std::string& c, const std::string& s, const std::string& k,
                           const std::string& d) override {
        const auto it = Values.find({c, s, k});
        return it == Values.end() ? d : it->second;
    }
    void WriteString(const std::string& c, const std::string& s, const std::string& k,
                     const std::string& v) override {
        Values[{c, s, k}] = v;
    }
    bool ReadOnOff(const std::string& c, const std::string& s, const std::string& k, bool d) override {
        const std::string text = ReadString(c, s, k, d ? "on" : "off");
        return text == "on" || text == "true";
    }
    void WriteOnOff(const std::string& c, const std::string& s, const std::string& k, bool v) override {
        WriteString(c, s, k, v ? "on" : "off");
    }
    std::optional<std::string> Stored(const std::string& c, const std::string& s,
                                      const std::string& k) const {
        const auto it = Values.find({c, s, k});
        return it == Values.end() ? std::nullopt : std::optional(it->second);
    }
    void DeleteKey(const std::string& c, const std::string& s, const std::string& k) override {
        Values.erase({c, s, k});
    }
};

template <class TSetType> void CheckOnOffRoundTrip() {
    using E = typename TSetType::TValue;
    TMemoryStore store;
    // Every other value on, so that each key matters.
    TSetType value;
    for (int i = 0; i < EnumCount<E>; i += 2)
        value.Include(static_cast<E>(i));
    WriteOnOffSet(store, "cat", "Sec", value);
    EXPECT_EQ(store.Values.size(), static_cast<size_t>(EnumCount<E>)) << typeid(E).name();
    for (TSetType defaults : {TSetType(), TSetType::All(), value})
        EXPECT_EQ(ReadOnOffSet(store, "cat", "Sec", defaults), value) << typeid(E).name();
}

} // namespace

TEST(EnumConfig, OnOffSetsWriteEveryKeyAndReadBack) {
    CheckOnOffRoundTrip<TKorvandiFeatures>();
    CheckOnOffRoundTrip<TGlobalOptions>();
    CheckOnOffRoundTrip<TFileImportOptions>();
    CheckOnOffRoundTrip<TPlayerControlOptions>();
    CheckOnOffRoundTrip<TPlaybackControlOptions>();
    CheckOnOffRoundTrip<TCartwallControlOptions>();
    CheckOnOffRoundTrip<TFileManagementOptions>();
    CheckOnOffRoundTrip<TLogCategories>();

    TMemoryStore store;
    WritePlayerControlOptions(store, "gui", "Player1", {poAutoLoad, poResetHook});
    EXPECT_EQ(store.Values.size(), 21u);
    EXPECT_EQ(store.Stored("gui", "Player1", "ResetHook"), "on");
    EXPECT_EQ(store.Stored("gui", "Player1", "LoopAudio"), "off");
}

TEST(EnumConfig, OnOffSetsKeepDefaultsForMissingKeys) {
    TMemoryStore store;
    store.WriteString("Korvandi", "Options", "Compat3x", "true");
    store.WriteString("Korvandi", "Options", "SplashScreen", "On"); // only "on" and "true" count
    EXPECT_EQ(ReadGlobalOptions(store, "Korvandi", "Options", {goSplashScreen, goDebugMode}),
              (TGlobalOptions{goDebugMode, goCompat3x}));
    EXPECT_EQ(ReadEngineOptions(store, "Korvandi", "Options", {eoDummy}), TEngineOptions{eoDummy});
}

TEST(EnumConfig, CommaListSets) {
    TMemoryStore store;
    const TPlaylistItemTypes defaults{pitMusic};
    struct TCase {
        const char* Text;
        TPlaylistItemTypes Expected;
    };
    const TCase cases[] = {
        {"music, JINGLE", {pitMusic, pitJingle}},           // letter case ignored, comma and blank
        {"Bed Other", {pitBed, pitOther}},                  // blanks split too
        {"\"Station ID\",StationID,Foo,,", {pitStationID}}, // unknown items are ignored
        {"", {}},
    };
    for (const TCase& c : cases) {
        store.WriteString("c", "S", "Types", c.Text);
        EXPECT_EQ(ReadPlaylistItemTypes(store, "c", "S", defaults, "Types"), c.Expected) << c.Text;
    }
    store.DeleteKey("c", "S", "Types");
    EXPECT_EQ(ReadPlaylistItemTypes(store, "c", "S", defaults, "Types"), defaults);

    WritePlaylistItemTypes(store, "c", "S", defaults, {pitSweeper, pitMusic, pitJingle}, "Types");
    EXPECT_EQ(store.Stored("c", "S", "Types"), "Music,Jingle,Sweeper");
    WritePlaylistItemTypes(store, "c", "S", defaults, defaults, "Types");
    EXPECT_EQ(store.Stored("c", "S", "Types"), std::nullopt);

    WriteCuePositionTypes(store, "c", "S", {}, "Cues");
    EXPECT_EQ(ReadCuePositionTypes(store, "c", "S", {ptCueIn}, "Cues"), TCuePositionTypes{});
    WriteCuePositionTypes(store, "c", "S", {ptAnchor, ptRamp2}, "Cues");
    EXPECT_EQ(store.Stored("c", "S", "Cues"), "Ramp2,Anchor");
    EXPECT_EQ(ReadCuePositionTypes(store, "c", "S", {}, "Cues"), (TCuePositionTypes{ptRamp2, ptAnchor}));
}

TEST(EnumConfig, PlayerCommandAndDefaultDirectory) {
    TMemoryStore store;
    store.WriteString("remote", "Keys", "F1", "StartStop");
    store.WriteString("remote", "Keys", "F2", "startstop");
    EXPECT_EQ(ReadPlayerCommand(store, "remote", "Keys", pcNone, "F1"), pcStartStop);
    EXPECT_EQ(ReadPlayerCommand(store, "remote", "Keys", pcNone, "F2"), pcNone);
    EXPECT_EQ(ReadPlayerCommand(store, "remote", "Keys", pcStop, "F3"), pcStop);
    WritePlayerCommand(store, "remote", "Keys", pcPFLOnOff, "F4");
    EXPECT_EQ(store.Stored("remote", "Keys", "F4"), "PFLOnOff");

    store.WriteString("defaultdirectories", "DefaultDirectories", "OpenPlaylist", "/srv/playlists");
    EXPECT_EQ(ReadDefaultDirectory(store, ddOpenPlaylist, "/home"), "/srv/playlists");
    EXPECT_EQ(ReadDefaultDirectory(store, ddSavePlaylist, "/home"), "/home");
}
