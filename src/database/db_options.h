#pragma once

// The two option sets of the music database: the connection's options, kept
// in the program's configuration under the connection's section, and the
// playlist generator's options, kept in the database's own config table. Each
// option's key is its value name; both are stored as "on" and "off".

#include <string>
#include <string_view>

#include "core/base/enum_set.h"
#include "core/base/enum_text.h"
#include "core/config/configuration.h"

namespace korvandi {

class IKorvandiDB;

enum TDBOption : uint8_t { dboDatabaseButtonInPlayoutWindow, dboUseExternalIDs };
template <> inline constexpr int EnumCount<TDBOption> = dboUseExternalIDs + 1;
using TDBOptions = TSet<TDBOption, 8>;

enum TDBSchedulerOption : uint8_t { dbsoErrorWhenMissing, dbsoNoErrorsIfOptional };
template <> inline constexpr int EnumCount<TDBSchedulerOption> = dbsoNoErrorsIfOptional + 1;
using TDBSchedulerOptions = TSet<TDBSchedulerOption, 8>;

const TEnumTypeInfo& EnumTypeInfo(TDBOption);
const TEnumTypeInfo& EnumTypeInfo(TDBSchedulerOption);

std::string DBOptionKey(TDBOption iOption);
// Translated; "???" for a value outside the set.
std::string DBOptionDisplayName(TDBOption iOption);
// An option is in the result when its key reads "on"; a missing key keeps its membership of iDefault.
TDBOptions ReadDBOptions(IConfiguration& iConfig, std::string_view iCategory, std::string_view iSection,
                         TDBOptions iDefault);
void WriteDBOptions(IConfiguration& iConfig, std::string_view iCategory, std::string_view iSection,
                    TDBOptions iOptions);

std::string DBSchedulerOptionKey(TDBSchedulerOption iOption);
std::string DBSchedulerOptionDisplayName(TDBSchedulerOption iOption);
// An option is in the result exactly when its config row holds "on" (letter
// case counts); a missing row takes its membership of iDefault.
TDBSchedulerOptions LoadDBSchedulerOptions(IKorvandiDB& iDatabase, TDBSchedulerOptions iDefault);

} // namespace korvandi
