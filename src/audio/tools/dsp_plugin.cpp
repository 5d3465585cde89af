/*
 * Runs chains of sound effects over interleaved float blocks and manages the plug-ins that put
 * effects there. TDSPInsert separates two sides: control calls copy the current chain, change the
 * copy and publish it, while Process works on whichever snapshot it loaded. Plug-ins hold the
 * insert point they are attached to and leave the actual work to the DoAttach and DoDetach hooks.
 * The list creates plug-ins from numbered configuration entries, saves them back under the same
 * scheme and passes its own channel on to its items, including those added later.
 */
#include "audio/tools/dsp_plugin.h"

#include <fmt/format.h>

#include <algorithm>

#include "core/base/system_log.h"
#include "core/base/translate.h"
#include "core/config/configuration.h"

namespace korvandi {

namespace {

constexpr const char* kTypeKey = "Type";
constexpr const char* kPriorityKey = "Priority";
// The entry's index fills the braces: DSPPlugin0, DSPPlugin1 and so on.
constexpr const char* kEntryName = "DSPPlugin{}";

// Entry n lives in its own section when the list has none, else under a
// key prefix in the list's section.
void EntryPlace(const std::string& iSection, int iIndex, std::string& oSection, std::string& oPrefix) {
    // For index 2 without a list section, the type is stored in section "DSPPlugin2" under "Type";
    // with list section "Master" it is stored there under "DSPPlugin2Type".
    const std::string name = fmt::format(fmt::runtime(kEntryName), iIndex);
    oSection = iSection.empty() ? name : iSection;
    oPrefix = iSection.empty() ? std::string() : name;
}

} // namespace

// ---- TDSPInsert ------------------------------------------------------------

void TDSPInsert::Process(float* ioInterleaved, int iFrames, int iChannels) {
    // The local pointer holds the snapshot for the whole block. Its reference keeps Publish from
    // freeing a chain that is replaced meanwhile.
    const std::shared_ptr<const TChain> chain = fChain.load(std::memory_order_acquire);
    for (const TEntry& entry : *chain)
        entry.Effect->Process(ioInterleaved, iFrames, iChannels);
}

// Callers must hold fControl, which also guards fRetired.
void TDSPInsert::Publish(std::shared_ptr<const TChain> iChain) {
    // The old chain is parked before the sweep, so it goes at once when no block holds it.
    // Otherwise it stays until a later Publish finds it unused, and its effects live that long
    // too.
    fRetired.push_back(fChain.exchange(std::move(iChain), std::memory_order_acq_rel));
    // A snapshot only we still hold is used by no block any more.
    std::erase_if(fRetired, [](const std::shared_ptr<const TChain>& c) { return c.use_count() == 1; });
}

void TDSPInsert::Add(const std::shared_ptr<IDSPEffect>& iEffect, int iPriority) {
    std::lock_guard lock(fControl);
    auto chain = std::make_shared<TChain>(*fChain.load());
    // Higher priority first; equal priorities in the order they came.
    auto at =
        std::find_if(chain->begin(), chain->end(), [&](const TEntry& e) { return e.Priority < iPriority; });
    // Adding priority 5 to a chain of 10, 5, 0 finds the 0 and inserts before it, behind the
    // existing 5. With no lower entry the new one goes to the end.
    chain->insert(at, {iEffect, iPriority});
    Publish(std::move(chain));
}

// Drops every entry of this effect, even if it was added more than once. A block already running
// on the older snapshot may still call the effect after this returns.
void TDSPInsert::Remove(const std::shared_ptr<IDSPEffect>& iEffect) {
    std::lock_guard lock(fControl);
    auto chain = std::make_shared<TChain>(*fChain.load());
    std::erase_if(*chain, [&](const TEntry& e) { return e.Effect == iEffect; });
    Publish(std::move(chain));
}

// ---- TBaseBassDSPPlugin ----------------------------------------------------

std::string TBaseBassDSPPlugin::GetCaption() {
    return DoGetCaption();
}

void TBaseBassDSPPlugin::LoadConfig(const std::string& iCategory, const std::string& iSection,
                                    const std::string& iPrefix) {
    TUpdateBracket bracket(*this);
    DoLoadConfig(iCategory, iSection, iPrefix);
}

void TBaseBassDSPPlugin::SaveConfig(const std::string& iCategory, const std::string& iSection,
                                    const std::string& iPrefix) {
    TReadLock lock(*fLock);
    DoSaveConfig(iCategory, iSection, iPrefix);
}

void TBaseBassDSPPlugin::DoLoadConfig(const std::string& iCategory, const std::string& iSection,
                                      const std::string& iPrefix) {
    SetPriority(ConfigOf(*GetInstance()).ReadInteger(iCategory, iSection, iPrefix + kPriorityKey, 0));
}

void TBaseBassDSPPlugin::DoSaveConfig(const std::string& iCategory, const std::string& iSection,
                                      const std::string& iPrefix) {
    IConfiguration& config = ConfigOf(*GetInstance());
    // The list's LoadConfig compares this id with the registered classes to decide what to create;
    // DoLoadConfig here does not read it.
    config.WriteString(iCategory, iSection, iPrefix + kTypeKey, GetObjectClassID());
    config.WriteInteger(iCategory, iSection, iPrefix + kPriorityKey, fPriority);
}

void TBaseBassDSPPlugin::Attach(const std::shared_ptr<TDSPInsert>& iChannel) {
    TUpdateBracket bracket(*this);
    if (fChannel) throw Exception(kAlreadyAttached);
    // Set before the hook runs, so that DoAttach can reach the insert point through fChannel.
    fChannel = iChannel;
    DoAttach();
    // Recorded only once DoAttach has returned, and left alone by Detach, so Reattach can find it.
    fLastChannel = fChannel;
}

// Does nothing while attached, or when no earlier Attach has completed.
void TBaseBassDSPPlugin::Reattach() {
    TUpdateBracket bracket(*this);
    if (fChannel) return;
    fChannel = fLastChannel;
    if (fChannel) DoAttach();
}

void TBaseBassDSPPlugin::Detach() {
    TUpdateBracket bracket(*this);
    if (!fChannel) return;
    // The hook must run before the reset, while fChannel still names the insert point to leave.
    DoDetach();
    fChannel.reset();
}

// ---- TBassDSPPluginList ----------------------------------------------------

const TClassInfo TBassDSPPluginList::ClassInfo = ListClassInfo<TBassDSPPluginList>("TBassDSPPluginList");

TRef<IBassDSPPlugin> TBassDSPPluginList::GetItem(int iIndex) {
    return Supports<IBassDSPPlugin>(GetListItem(iIndex));
}

void TBassDSPPluginList::LoadConfig(const std::string& iCategory, const std::string& iSection) {
    TUpdateBracket bracket(*this);
    IConfiguration& config = ConfigOf(*GetInstance());
    IFactory& factory = *GetInstance()->GetFactory();
    for (int n = 0;; ++n) {
        std::string section, prefix;
        EntryPlace(iSection, n, section, prefix);
        const std::string type = config.ReadString(iCategory, section, prefix + kTypeKey, "");
        // The first entry without a type ends the list, so entries must be numbered from 0 without
        // gaps.
        if (type.empty()) break;
        // An entry that fails is logged under its configuration index and skipped, and loading
        // goes on. If entry 1 of 0 to 2 fails, entry 2 directly follows entry 0 in the list.
        try {
            TRef<IBassDSPPlugin> plugin;
            for (const TRef<IFactoryClass>& c : factory.GetClasses(IBassDSPPlugin::IID))
                if (c->GetClassID() == type) {
                    plugin = Supports<IBassDSPPlugin>(c->CreateInstance(GetInstance()));
                    break;
                }
            if (!plugin) throw Exception("Unknown plugin type \"" + type + "\"");
            // Load before Add: ItemAdded attaches the plug-in at once when the list has a channel,
            // and by then its settings must be in place.
            plugin->LoadConfig(iCategory, section, prefix);
            Add(TRef<IInterface>(plugin));
        } catch (const std::exception& e) {
            SystemLogError(fmt::format(fmt::runtime(_(kErrorCreatingDSPPlugin)), n, e.what()));
        }
    }
}

void TBassDSPPluginList::SaveConfig(const std::string& iCategory, const std::string& iSection) {
    TReadLock lock(*fLock);
    const int count = GetCount();
    for (int n = 0; n < count; ++n) {
        std::string section, prefix;
        EntryPlace(iSection, n, section, prefix);
        GetItem(n)->SaveConfig(iCategory, section, prefix);
    }
    // Clears the section just behind the last entry, where LoadConfig will stop. Three items write
    // DSPPlugin0 to DSPPlugin2 and erase DSPPlugin3, so a formerly longer list does not come back.
    if (iSection.empty())
        ConfigOf(*GetInstance()).EraseSection(iCategory, fmt::format(fmt::runtime(kEntryName), count));
}

void TBassDSPPluginList::Attach(const std::shared_ptr<TDSPInsert>& iChannel) {
    TUpdateBracket bracket(*this);
    if (fChannel) throw Exception(kPluginsAlreadyAttached);
    // Kept for ItemAdded as well, which attaches later items to the same channel.
    fChannel = iChannel;
    for (int i = 0; i < GetCount(); ++i)
        GetItem(i)->Attach(fChannel);
}

void TBassDSPPluginList::Detach() {
    TUpdateBracket bracket(*this);
    fChannel.reset();
    for (int i = 0; i < GetCount(); ++i)
        GetItem(i)->Detach();
}

void TBassDSPPluginList::ItemAdding(const TRef<IInterface>& iItem, const TRef<IInterface>& iMetadata,
                                    int iIndex) {
    TBaseList::ItemAdding(iItem, iMetadata, iIndex);
    // Other methods use the result of Supports without testing it, so items lacking the interface
    // must be turned away here.
    if (!Supports<IBassDSPPlugin>(iItem)) throw Exception("Not a DSP plugin");
}

void TBassDSPPluginList::ItemAdded(const TRef<IInterface>& iItem, const TRef<IInterface>& iMetadata,
                                   int iIndex) {
    TBaseList::ItemAdded(iItem, iMetadata, iIndex);
    // Raises when the item is already attached somewhere, since a plug-in has one channel at a
    // time.
    if (fChannel) Supports<IBassDSPPlugin>(iItem)->Attach(fChannel);
}

} // namespace korvandi
