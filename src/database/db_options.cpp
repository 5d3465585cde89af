/*
 * Maps the two option sets to and from their stored on/off texts. The connection's options go
 * through the configuration's generic set functions, while the generator's options are read one by
 * one from the database's config table, with key texts taken from the tables below.
 */
#include "database/db_options.h"

#include "core/base/value_conversions.h"
#include "core/config/enum_config.h"
#include "database/korvandi_db.h"

namespace korvandi {

namespace {

// The entries follow the order of TDBOption. The first text doubles as the stored key, so changing
// it would cut off settings already saved.
constexpr TEnumValueText kDBOptions[] = {
    {"DatabaseButtonInPlayoutWindow", "Show Database button in playout window"},
    {"UseExternalIDs", "Use external IDs for import and export"},
};

constexpr TEnumValueText kDBSchedulerOptions[] = {
    {"ErrorWhenMissing", "Abort scheduling when no matching item can be found for a slot"},
    {"NoErrorsIfOptional", "Suppress errors and warnings for optional items"},
};

} // namespace

KORVANDI_ENUM_TEXTS(TDBOption, kDBOptions, kUnknownOptionText)
KORVANDI_ENUM_TEXTS(TDBSchedulerOption, kDBSchedulerOptions, kUnknownOptionText)

std::string DBOptionKey(TDBOption iOption) {
    return EnumToStr(iOption);
}

std::string DBOptionDisplayName(TDBOption iOption) {
    return EnumToDisplayName(iOption);
}

TDBOptions ReadDBOptions(IConfiguration& iConfig, std::string_view iCategory, std::string_view iSection,
                         TDBOptions iDefault) {
    return ReadOnOffSet(iConfig, iCategory, iSection, iDefault);
}

void WriteDBOptions(IConfiguration& iConfig, std::string_view iCategory, std::string_view iSection,
                    TDBOptions iOptions) {
    WriteOnOffSet(iConfig, iCategory, iSection, iOptions);
}

std::string DBSchedulerOptionKey(TDBSchedulerOption iOption) {
    return EnumToStr(iOption);
}

std::string DBSchedulerOptionDisplayName(TDBSchedulerOption iOption) {
    return EnumToDisplayName(iOption);
}

TDBSchedulerOptions LoadDBSchedulerOptions(IKorvandiDB& iDatabase, TDBSchedulerOptions iDefault) {
    TDBSchedulerOptions result;
    for (int i = 0; i < EnumCount<TDBSchedulerOption>; ++i) {
        const auto option = static_cast<TDBSchedulerOption>(i);
        // The default goes in as text, so a missing row compares like a stored one. A row holding
        // "1" reads as off even for an option in iDefault.
        if (iDatabase.GetConfigValue(DBSchedulerOptionKey(option),
                                     std::string(iDefault.Contains(option) ? kOn : kOff)) == kOn)
            result.Include(option);
    }
    return result;
}

} // namespace korvandi
