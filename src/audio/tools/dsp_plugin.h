#pragma once

// Sound effects that process everything passing one point of a signal path,
// kept in ordered lists that load from and save to the configuration and
// attach to such a point as a whole (the streaming encoder keeps one for its
// master mix and one per connection).
//
// The point is a TDSPInsert: a float-block processor that whoever owns the
// signal (a mixer's insert point, the encoder's pipeline) calls for every
// block. Effects run there in priority order, higher first.

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "audio/sound/sound_types.h"
#include "core/object/base_list.h"
#include "core/object/factory.h"

namespace korvandi {

inline constexpr const char* kAlreadyAttached = "Already attached";
inline constexpr const char* kPluginsAlreadyAttached = "VST plugins are already attached";
inline constexpr const char* kErrorCreatingDSPPlugin = "Error creating DSP plugin {}: {}";

// Change flags of a plug-in.
inline constexpr uint32_t cdDSPPriority = 0x1;
inline constexpr uint32_t cdDSPFilename = 0x2;

// One effect running at an insert point. Process runs on the render side:
// it must not allocate, lock or wait.
class IDSPEffect {
public:
    virtual ~IDSPEffect() = default;
    virtual void Process(float* ioInterleaved, int iFrames, int iChannels) = 0;
};

class TDSPInsert {
public:
    explicit TDSPInsert(TAudioFormat iFormat) : fFormat(iFormat) {}
    TAudioFormat Format() const { return fFormat; }

    // Render side: every effect over the block, in priority order.
    void Process(float* ioInterleaved, int iFrames, int iChannels);

    // Control side.
    void Add(const std::shared_ptr<IDSPEffect>& iEffect, int iPriority);
    void Remove(const std::shared_ptr<IDSPEffect>& iEffect);

private:
    struct TEntry {
        std::shared_ptr<IDSPEffect> Effect;
        int Priority;
    };
    using TChain = std::vector<TEntry>;
    void Publish(std::shared_ptr<const TChain> iChain);

    TAudioFormat fFormat;
    std::mutex fControl;
    // The render side reads a snapshot; replaced ones wait in fRetired until
    // no block uses them, so the render side never frees an effect.
    std::atomic<std::shared_ptr<const TChain>> fChain{std::make_shared<const TChain>()};
    std::vector<std::shared_ptr<const TChain>> fRetired;
};

class IBassDSPPlugin : public virtual IUpdateObject {
public:
    static constexpr TGUID IID = GUID("{7DA02831-C8E6-4142-A96D-AA83C1E196E6}");
    virtual std::string GetCaption() = 0;
    virtual void LoadConfig(const std::string& iCategory, const std::string& iSection,
                            const std::string& iPrefix) = 0;
    virtual void SaveConfig(const std::string& iCategory, const std::string& iSection,
                            const std::string& iPrefix) = 0;
    virtual int GetPriority() = 0;
    virtual void SetPriority(int iValue) = 0;
    // Raises "Already attached" when attached.
    virtual void Attach(const std::shared_ptr<TDSPInsert>& iChannel) = 0;
    // Attaches again to the last channel.
    virtual void Reattach() = 0;
    virtual void Detach() = 0;
};

class TBaseBassDSPPlugin : public TUpdateObject, public virtual IBassDSPPlugin {
public:
    std::string GetCaption() override;
    void LoadConfig(const std::string& iCategory, const std::string& iSection,
                    const std::string& iPrefix) override;
    void SaveConfig(const std::string& iCategory, const std::string& iSection,
                    const std::string& iPrefix) override;
    int GetPriority() override { return GetLocked(fPriority); }
    void SetPriority(int iValue) override { SetChanged(fPriority, iValue, cdDSPPriority); }
    void Attach(const std::shared_ptr<TDSPInsert>& iChannel) override;
    void Reattach() override;
    void Detach() override;

protected:
    explicit TBaseBassDSPPlugin(const TCreateArgs& iArgs) : TUpdateObject(iArgs) {}

    virtual void DoLoadConfig(const std::string& iCategory, const std::string& iSection,
                              const std::string& iPrefix);
    virtual void DoSaveConfig(const std::string& iCategory, const std::string& iSection,
                              const std::string& iPrefix);
    virtual void DoAttach() {}
    virtual void DoDetach() {}
    virtual std::string DoGetCaption() { return GetObjectClassDescription(); }

    std::shared_ptr<TDSPInsert> fChannel;
    std::shared_ptr<TDSPInsert> fLastChannel;
    int fPriority = 0;
};

class IBassDSPPluginList : public virtual IBaseList {
public:
    static constexpr TGUID IID = GUID("{CDD04EBA-691D-4C11-B5A1-D5C884C5939B}");
    virtual TRef<IBassDSPPlugin> GetItem(int iIndex) = 0;
    virtual void LoadConfig(const std::string& iCategory, const std::string& iSection) = 0;
    virtual void SaveConfig(const std::string& iCategory, const std::string& iSection) = 0;
    virtual void Attach(const std::shared_ptr<TDSPInsert>& iChannel) = 0;
    virtual void Detach() = 0;
};

class TBassDSPPluginList : public TBaseList, public virtual IBassDSPPluginList {
public:
    static const TClassInfo ClassInfo;
    explicit TBassDSPPluginList(const TCreateArgs& iArgs) : TBaseList(iArgs) {}

    TRef<IBassDSPPlugin> GetItem(int iIndex) override;
    void LoadConfig(const std::string& iCategory, const std::string& iSection) override;
    void SaveConfig(const std::string& iCategory, const std::string& iSection) override;
    void Attach(const std::shared_ptr<TDSPInsert>& iChannel) override;
    void Detach() override;

protected:
    void ItemAdding(const TRef<IInterface>& iItem, const TRef<IInterface>& iMetadata, int iIndex) override;
    void ItemAdded(const TRef<IInterface>& iItem, const TRef<IInterface>& iMetadata, int iIndex) override;

private:
    std::shared_ptr<TDSPInsert> fChannel;
};

// Registers the LV2 effect class (class id "VST") under IBassDSPPlugin.
void RegisterDSPPluginClasses(IFactory& iFactory);

} // namespace korvandi
