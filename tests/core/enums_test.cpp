/*
 * Checks the two kinds of text that enumerations carry, plus the bit sets built from them. Name
 * texts must convert back to the same value, whatever the language; display texts go through the
 * translation catalogue. CheckAll unpacks a list of enumeration types and runs one generic round
 * trip on each, while the later tests pin single texts, letter case, out-of-range ordinals,
 * colours and masks. The catalogue test changes process-wide state, the environment and the
 * locale, and sets the locale back before it ends.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>

#include "core/base/enums.h"
#include "core/base/translate.h"
#include "support/message_catalogue.h"

using namespace korvandi;
using namespace korvandi::test;

namespace {

// Empty carrier for a pack of types: an object of it costs nothing and lets CheckAll deduce E...
// from its argument.
template <class... E> struct TEnumList {};

// Every enumeration that has texts.
using TTextEnums =
    TEnumList<TPlaylistItemType, TPlaylistItemState, TPlaylistItemCategory, TPlaylistItemOption,
              TPlaylistItemFlag, TTiming, TAutoFillMethod, TCuePositionType, TPlayerState, TPlaybackState,
              TPlayerCommand, TPlayerControlOption, TPlaybackControlOption, TCartwallControlOption,
              TPlayerType, TStandardActionList, TRepositoryItem, TKorvandiFeature, TGlobalOption,
              TEngineOption, TFileImportOption, TFileManagementOption, TLogCategory, TDefaultDirectory>;

// Walks the ordinals 0 to EnumCount - 1, so it relies on values that start at zero and have no
// gaps.
template <class E> void CheckNameRoundTrip() {
    const char* type = typeid(E).name();
    std::set<std::string> seen;
    for (int i = 0; i < EnumCount<E>; ++i) {
        const E value = static_cast<E>(i);
        const std::string name = EnumToStr(value);
        // A failed ASSERT leaves this function only, so the remaining enumerations in the list are
        // still checked.
        ASSERT_FALSE(name.empty()) << type << " #" << i;
        // insert().second is false for a name already in the set; two values with one name could
        // not both be found again.
        EXPECT_TRUE(seen.insert(name).second) << type << " repeats " << name;
        EXPECT_EQ(FindEnumByName<E>(name), value) << type << " " << name;
        // The fallback is the mirrored ordinal: with 5 values, ordinal 0 gets fallback 4. A parser
        // that merely returned its fallback would therefore yield another name, except at the
        // middle value of an odd count.
        EXPECT_EQ(EnumToStr(StrToEnum(name, static_cast<E>(EnumCount<E> - 1 - i))), name) << type;
    }
    // The first ordinal past the end has an empty name, and the empty name in turn must not lead
    // back to a value.
    const E outside = static_cast<E>(EnumCount<E>);
    EXPECT_EQ(EnumToStr(outside), "") << type;
    EXPECT_EQ(FindEnumByName<E>(""), std::nullopt) << type;
}

// The comma fold runs the checks one after another in list order; the argument serves type
// deduction and is not read.
template <class... E> void CheckAll(TEnumList<E...>) {
    (CheckNameRoundTrip<E>(), ...);
}

} // namespace

TEST(EnumTexts, NameTextsRoundTripOverEveryEnumeration) {
    CheckAll(TTextEnums{});
}

TEST(EnumTexts, NameTextsAndDisplayTextsDiffer) {
    EXPECT_EQ(PlaylistItemTypeToStr(pitStationID), "StationID");
    EXPECT_EQ(PlaylistItemTypeToDisplayName(pitStationID), "Station ID");
    EXPECT_EQ(PlaylistItemTypeToDisplayName(pitUnknown), "(not set)");
    EXPECT_EQ(PlaylistItemTypeToDisplayName(pitCustom3), "Custom 3");
    EXPECT_EQ(PlaylistItemTypeToStr(pitCustom3), "Custom3");
    EXPECT_EQ(PlaybackControlOptionToStr(plcoAllowAutomation), "AllowAutomation");
    EXPECT_EQ(CartwallControlOptionToStr(cwcoIndependentPFLEndMon), "IndependentPFLEndMon");
    EXPECT_EQ(LogCategoryToDisplayName(lcInfo), "Information");
    EXPECT_EQ(GlobalOptionToStr(goCompat3x), "Compat3x");
    // A name text need not follow its enumerator: ptCartPlayer is written as Cartwall, so names
    // cannot be derived from identifiers.
    EXPECT_EQ(PlayerTypeToStr(ptCartPlayer), "Cartwall");
    EXPECT_EQ(PlayerTypeToStr(static_cast<TPlayerType>(4)), "");
    EXPECT_EQ(DefaultDirectoryToStr(ddSchedulerSaveList), "SchedulerSaveList");
}

TEST(EnumTexts, SingleValuesParseWithLetterCase) {
    // Parsing is exact by default: the lower-case word matches nothing and the fallback comes
    // back.
    EXPECT_EQ(StrToPlaylistItemType("music", pitUnknown), pitUnknown);
    EXPECT_EQ(StrToPlaylistItemType("Music", pitUnknown), pitMusic);
    EXPECT_EQ(StrToTiming("hard", timNormal), timNormal);
    EXPECT_EQ(StrToTiming("Hard", timNormal), timHard);
    // Empty text counts as unknown and also gives the fallback.
    EXPECT_EQ(StrToPlaylistItemState("", pisHistory), pisHistory);
    EXPECT_EQ(StrToAutoFillMethod("Silence", afmNone), afmSilence);
    // Ignoring case has to be asked for explicitly.
    EXPECT_EQ(FindEnumByName<TPlaylistItemType>("JINGLE", TNameMatch::IgnoreCase), pitJingle);
}

TEST(EnumTexts, PlayerCommandWordsAreFixedButNoneIsTranslated) {
    EXPECT_EQ(PlayerCommandToDisplayName(pcPFLOnOff), "PFL ON/OFF");
    EXPECT_EQ(PlayerCommandToDisplayName(pcStartPauseStop), "START/PAUSE/STOP");
    EXPECT_EQ(PlayerCommandToDisplayName(pcNone), "(none)");
    EXPECT_EQ(PlayerCommandToStr(pcStartStop), "StartStop");
}

TEST(EnumTexts, DisplayTextsGoThroughTheCatalogue) {
    // The process id keeps test runs that share the temporary folder apart.
    const auto folder =
        std::filesystem::temp_directory_path() / ("korvandi-enums-" + std::to_string(getpid()));
    // gettext looks for language/LC_MESSAGES/domain.mo below the chosen folder. PFL ON/OFF has an
    // entry on purpose: without it, the check that command words stay untranslated would pass even
    // if they were looked up.
    WriteCatalogue(folder / "de" / "LC_MESSAGES" / "Korvandi.mo", {{"Station ID", "Senderkennung"},
                                                                   {"Custom %d", "Eigener Typ %d"},
                                                                   {"(none)", "(keiner)"},
                                                                   {"PFL ON/OFF", "VORHOEREN AN/AUS"}});
    {
        // gettext ignores LANGUAGE while the locale is plain C, so another locale name is needed
        // for the German catalogue to be chosen.
        TScopedEnv all("LC_ALL", "C.UTF-8");
        TScopedEnv language("LANGUAGE", "de");
        SelectTranslationDomain(folder.string());
        EXPECT_EQ(PlaylistItemTypeToDisplayName(pitStationID), "Senderkennung");
        // The pattern is translated first and the number filled in afterwards: Custom %d becomes
        // Eigener Typ %d, then Eigener Typ 2.
        EXPECT_EQ(PlaylistItemTypeToDisplayName(pitCustom2), "Eigener Typ 2");
        EXPECT_EQ(PlaylistItemTypeToStr(pitStationID), "StationID");
        EXPECT_EQ(PlayerCommandToDisplayName(pcNone), "(keiner)");
        // Command words stay as they are in every language.
        EXPECT_EQ(PlayerCommandToDisplayName(pcPFLOnOff), "PFL ON/OFF");
        // An empty display text must not fetch the catalogue's header.
        EXPECT_EQ(PlaylistItemTypeToDisplayName(static_cast<TPlaylistItemType>(40)), "");
    }
    // Changing environment variables does not by itself change the locale of a running process, so
    // it is set back here; the last check relies on that.
    std::setlocale(LC_MESSAGES, "C");
    std::filesystem::remove_all(folder);
    EXPECT_EQ(PlaylistItemTypeToDisplayName(pitStationID), "Station ID");
}

TEST(EnumTexts, OrdinalsOutsideTheListShowQuestionMarksOnlyForOptionSets) {
    EXPECT_EQ(GlobalOptionToDisplayName(static_cast<TGlobalOption>(200)), "???");
    EXPECT_EQ(FeatureToDisplayName(static_cast<TKorvandiFeature>(11)), "???");
    // Ordinal 21 is the first one past the 21 options, whose ordinals run from 0 to 20.
    EXPECT_EQ(PlayerControlOptionToDisplayName(static_cast<TPlayerControlOption>(21)), "???");
    EXPECT_EQ(PlaylistItemTypeToDisplayName(static_cast<TPlaylistItemType>(29)), "");
    EXPECT_EQ(LogCategoryToDisplayName(static_cast<TLogCategory>(7)), "");
    EXPECT_EQ(PlayerCommandToDisplayName(static_cast<TPlayerCommand>(17)), "");
}

TEST(EnumTexts, CuePositionCategoriesAndColours) {
    struct TCase {
        TCuePositionType Type;
        TCuePositionCategory Category;
        // Read from the low byte up: 0x4080FF is red FF, green 80, blue 40, an orange.
        TColor Color;
        const char* Upper;
    };
    // Colours hold red in the lowest byte.
    const TCase cases[] = {
        {ptCueIn, cpcCueIn, 0x00FF00, "CUEIN"},
        {ptRamp2, cpcRamp, 0x00FFFF, "RAMP2"},
        {ptHookFade, cpcHook, 0xFF00FF, "HOOKFADE"},
        {ptOutro, cpcOutro, 0x008080, "OUTRO"},
        {ptStartNext, cpcStartNext, 0xC0DCC0, "STARTNEXT"},
        {ptFadeOut, cpcFadeOut, 0xF0CAA6, "FADEOUT"},
        {ptCueOut, cpcCueOut, 0x0000FF, "CUEOUT"},
        {ptAnchor, cpcMisc, 0x4080FF, "ANCHOR"},
    };
    for (const TCase& c : cases) {
        EXPECT_EQ(GetCuePositionCategory(c.Type), c.Category) << c.Upper;
        // The colour is looked up by category, not by type, so types that share a category share a
        // colour.
        EXPECT_EQ(GetCuePositionColor(GetCuePositionCategory(c.Type)), c.Color) << c.Upper;
        EXPECT_EQ(CuePositionTypeToUpperStr(c.Type), c.Upper);
    }
    EXPECT_EQ(CuePositionTypeToDisplayName(ptHookIn), "Hook In");
}

TEST(EnumSets, MasksFollowOrdinalsAndWidths) {
    // Checked at compile time: a set that changes its width stops the build. 21 options do not fit
    // into 16 bits and take four bytes, while seven log categories fit into one.
    static_assert(sizeof(TPlaylistItemTypes) == 4 && sizeof(TPlayerControlOptions) == 4);
    static_assert(sizeof(TGlobalOptions) == 2 && sizeof(TCuePositionTypes) == 2);
    static_assert(sizeof(TLogCategories) == 1 && sizeof(TFileManagementOptions) == 1);

    TPlaylistItemTypes types{pitMusic, pitJingle, pitCustom4};
    // Each value sets the bit of its ordinal: 1, 7 and 28 give 0x10000082. Reordering the
    // enumeration would change such masks.
    EXPECT_EQ(types.Mask(), (1u << 1) | (1u << 7) | (1u << 28));
    EXPECT_TRUE(types.Contains(pitJingle));
    EXPECT_FALSE(types.Contains(pitUnknown));
    // Both calls change the set in place and return it, so they can be chained.
    types.Exclude(pitJingle).Include(pitBed);
    EXPECT_EQ(types, (TPlaylistItemTypes{pitMusic, pitBed, pitCustom4}));
    EXPECT_EQ(types - TPlaylistItemTypes{pitMusic}, (TPlaylistItemTypes{pitBed, pitCustom4}));
    EXPECT_EQ(TPlayerControlOptions::All().Mask(), (1u << 21) - 1);
    // Bits of values the enumeration does not have are dropped.
    EXPECT_EQ(TLogCategories::FromMask(0xFF).Mask(), 0x7F);
}

TEST(EnumTexts, StandardActionListFileLivesInTheConfigFolder) {
    // A data folder with or without its trailing slash must give the same single delimiter.
    EXPECT_EQ(StandardActionListFileName("/data/", salMenu), "/data/config/MenuActions.kva");
    EXPECT_EQ(StandardActionListFileName("/data", salOnAir), "/data/config/OnAirActions.kva");
    EXPECT_EQ(StandardActionListToDisplayName(salPFLOff), "When PFL output is stopped");
}
