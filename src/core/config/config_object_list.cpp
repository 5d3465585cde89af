/*
 * Turns numbered configuration sections into running objects and back. Loading counts section
 * numbers upward, has the factory make an object for each and sets aside the keys of sections that
 * fail; saving numbers the members afresh from 0 and puts the kept sections after them. Entries
 * added or removed pass through the item hooks: an added member takes the list's switch at once,
 * while a removed one is only queued until the end of the change, when the list knows whether it
 * really left.
 */
#include "core/config/config_object_list.h"

#include <utility>

#include <fmt/format.h>

#include "core/base/class_lookup.h"
#include "core/base/errors.h"
#include "core/base/system_log.h"
#include "core/base/translate.h"
#include "core/config/configuration.h"
#include "core/object/factory.h"

namespace korvandi {

namespace {

constexpr std::string_view kNumberPlaceholder = "%d";

// The section's keys with their values as read: the lines as held keep the
// quotes that writing adds, so they would gain a pair on every save.
TConfigObjectList::TKeys ReadKeys(IConfiguration& iConfig, const std::string& iCategory,
                                  const std::string& iSection) {
    TConfigObjectList::TKeys result;
    for (const std::string& line : iConfig.ReadSectionValues(iCategory, iSection)) {
        // Splits at the first '=', so a value may contain more of them. Only the key is taken from
        // the line, and a line without '=' is dropped and not written back later.
        const size_t separator = line.find('=');
        if (separator == std::string::npos) continue;
        const std::string key = line.substr(0, separator);
        result.emplace_back(key, iConfig.ReadStringSafe(iCategory, iSection, key, ""));
    }
    return result;
}

} // namespace

// The search resumes behind each placeholder in the pattern. For "Remote%d" and 3 it finds the
// placeholder at 6, appends "Remote" and "3", then the empty rest: "Remote3". A pattern without a
// placeholder comes back unchanged, which LoadConfig uses to stop after one section.
std::string FormatSectionName(std::string_view iPattern, int iNumber) {
    const std::string number = std::to_string(iNumber);
    std::string result;
    size_t start = 0;
    for (size_t found; (found = iPattern.find(kNumberPlaceholder, start)) != std::string_view::npos;
         start = found + kNumberPlaceholder.size()) {
        result.append(iPattern.substr(start, found - start));
        result += number;
    }
    result.append(iPattern.substr(start));
    return result;
}

bool TConfigObjectList::GetActive() {
    TReadBracket bracket(*this);
    return fActive.load(std::memory_order_relaxed);
}

void TConfigObjectList::SetActive(bool iValue) {
    TReadBracket bracket(*this);
    // The exchange stores the new value and yields the old one in a single step, so a call that
    // changes nothing ends here without touching the members.
    if (fActive.exchange(iValue, std::memory_order_relaxed) == iValue) return;
    // A member's change message could come back into the list on this thread:
    // walk a copy.
    std::vector<TRef<IConfigObject>> members;
    ForEachEntry([&](const TRef<IInterface>& iItem, const TRef<IInterface>&) {
        if (TRef<IConfigObject> member = Supports<IConfigObject>(iItem)) members.push_back(member);
    });
    for (const TRef<IConfigObject>& member : members)
        member->SetActive(iValue);
}

void TConfigObjectList::ItemAdded(const TRef<IInterface>& iItem, const TRef<IInterface>& iMetadata,
                                  int iIndex) {
    TFactoryObjectList::ItemAdded(iItem, iMetadata, iIndex);
    if (TRef<IConfigObject> member = Supports<IConfigObject>(iItem))
        member->SetActive(fActive.load(std::memory_order_relaxed));
}

void TConfigObjectList::ItemRemoved(const TRef<IInterface>& iItem, const TRef<IInterface>& iMetadata, int iIndex,
                                    bool iClearing) {
    TFactoryObjectList::ItemRemoved(iItem, iMetadata, iIndex, iClearing);
    // The queue holds a reference of its own, so the member can still be switched off in
    // DoEndUpdate after the list has dropped it.
    if (TRef<IConfigObject> member = Supports<IConfigObject>(iItem)) fLeaving.push_back(std::move(member));
}

// The queue is emptied before the first member is switched off, so a further change set off by
// SetActive starts with an empty queue and no member is handled twice. IndexOf spares a member
// that was removed and added again within the same change.
void TConfigObjectList::DoEndUpdate() {
    TFactoryObjectList::DoEndUpdate();
    // A remote dropped from the list while active would otherwise go on
    // listening to its keys, ports or console with nobody owning it.
    for (const TRef<IConfigObject>& member : std::exchange(fLeaving, {}))
        if (IndexOf(member) < 0 && member->GetActive()) member->SetActive(false);
}

// A stored type picks the class by its id. Without one the choice is clear only if a single class
// is registered; with none or several it throws, and LoadConfig then logs the error and keeps the
// section.
TRef<IConfigObject> TConfigObjectList::CreateMember(const std::vector<TRef<IFactoryClass>>& iClasses,
                                                    const std::string& iCategory,
                                                    const std::string& iSection) {
    const std::string type = ConfigOf(*GetInstance()).ReadString(iCategory, iSection, kTypeKey, "");
    TRef<IInterface> object;
    if (!type.empty())
        object = CreateObjectByClassID(
            iClasses, type, [&](const TRef<IFactoryClass>& c) { return c->CreateInstance(GetInstance()); });
    else if (iClasses.size() == 1)
        object = iClasses.front()->CreateInstance(GetInstance());
    else
        throw EMessage(Translate(kTypeNotSpecified));
    TRef<IConfigObject> member = Supports<IConfigObject>(object);
    if (!member) throw EMessage(fmt::format(fmt::runtime(kNotAListItem), type));
    // Settings are loaded before the member joins the list, because ItemAdded may activate it: a
    // member stored as disabled must know that before the switch arrives, or it would start first.
    member->LoadConfig(iCategory, iSection);
    return member;
}

void TConfigObjectList::LoadConfig(const std::string& iCategory, const std::string& iSectionPattern) {
    TUpdateBracket bracket(*this);
    IConfiguration& config = ConfigOf(*GetInstance());
    const std::vector<TRef<IFactoryClass>> classes = GetInstance()->GetFactory()->GetClasses(GetItemGUID());
    fKeptSections.clear();
    const std::string first = FormatSectionName(iSectionPattern, 0);
    // With Remote0, Remote1 and Remote3 stored, the loop ends at n = 2 and Remote3 is not read.
    for (int n = 0;; ++n) {
        const std::string section = FormatSectionName(iSectionPattern, n);
        // A pattern without a number names one section only.
        if (n > 0 && section == first) break;
        if (!config.SectionExists(iCategory, section)) break;
        // The guard covers one section at a time, so a failure in creating or loading one member
        // does not stop those after it.
        try {
            Add(CreateMember(classes, iCategory, section));
        } catch (const std::exception& e) {
            SystemLogError(fmt::format(fmt::runtime(Translate(kErrorCreatingObject)), section, e.what()));
            fKeptSections.push_back(ReadKeys(config, iCategory, section));
        }
    }
}

void TConfigObjectList::SaveConfig(const std::string& iCategory, const std::string& iSectionPattern) {
    TReadBracket bracket(*this);
    IConfiguration& config = ConfigOf(*GetInstance());
    // Counts only sections that are written, so the numbers have no gaps. If Remote1 of Remote0 to
    // Remote2 failed to load, the two members become Remote0 and Remote1, the kept keys become
    // Remote2, and Remote3 is erased.
    int number = 0;
    ForEachEntry([&](const TRef<IInterface>& iItem, const TRef<IInterface>&) {
        TRef<IConfigObject> member = Supports<IConfigObject>(iItem);
        if (!member) return;
        const std::string section = FormatSectionName(iSectionPattern, number++);
        // The number may have belonged to another object before; erasing first keeps its leftover
        // keys out of this member's settings.
        config.EraseSection(iCategory, section);
        const std::string classID = member->GetObjectClassID();
        if (!classID.empty()) config.WriteString(iCategory, section, kTypeKey, classID);
        member->SaveConfig(iCategory, section);
    });
    for (const TKeys& keys : fKeptSections) {
        // A section without keys keeps nothing and no number: an empty
        // section would end the list on the next load, losing those after it.
        if (keys.empty()) continue;
        const std::string section = FormatSectionName(iSectionPattern, number++);
        config.EraseSection(iCategory, section);
        for (const auto& [key, value] : keys)
            config.WriteString(iCategory, section, key, value);
    }
    // A list that became shorter ends here on the next load.
    config.EraseSection(iCategory, FormatSectionName(iSectionPattern, number));
}

} // namespace korvandi
