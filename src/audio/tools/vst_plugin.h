#pragma once

// The effect plug-in class of the DSP lists (class id "VST"). On this
// platform the effects are LV2 plug-ins, hosted through lilv: "Filename"
// holds the plug-in's URI, and parameter n is control input port n, stored
// as 0..1 over the port's range. A plug-in that cannot be loaded is logged
// and leaves the signal as it is.

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "audio/tools/dsp_plugin.h"
#include "core/object/module.h"

namespace korvandi {

class TLv2Effect;

inline constexpr const char* kErrorLoadingVSTPlugin = "Error loading LV2 plugin.";

class IBassVSTPlugin : public virtual IBassDSPPlugin {
public:
    static constexpr TGUID IID = GUID("{2D810B70-3239-4210-967F-62BCA6F5364B}");
    virtual std::string GetFilename() = 0;
    virtual void SetFilename(const std::string& iValue) = 0;
    // The running effect; null when the plug-in is detached or did not load.
    virtual std::shared_ptr<IDSPEffect> GetVSTHandle() = 0;
    // The running effect's control inputs by LV2 port index, in the ports'
    // own units (what a plug-in's editor shows); empty when not running.
    virtual std::vector<std::pair<uint32_t, float>> GetPortValues() = 0;
    // What a plug-in's editor changed; nothing when not running.
    virtual void SetPortValue(uint32_t iPort, float iValue) = 0;
};

class TBassVSTPlugin : public TBaseBassDSPPlugin, public virtual IBassVSTPlugin {
public:
    static const TClassInfo ClassInfo;
    explicit TBassVSTPlugin(const TCreateArgs& iArgs);
    ~TBassVSTPlugin() override;

    std::string GetFilename() override { return GetLocked(fFilename); }
    void SetFilename(const std::string& iValue) override { SetChanged(fFilename, iValue, cdDSPFilename); }
    std::shared_ptr<IDSPEffect> GetVSTHandle() override;
    // The stored values, 0..1 (for tests and the configuration dialog).
    std::vector<float> GetParams();
    std::vector<std::pair<uint32_t, float>> GetPortValues() override;
    void SetPortValue(uint32_t iPort, float iValue) override;

protected:
    void DoLoadConfig(const std::string& iCategory, const std::string& iSection,
                      const std::string& iPrefix) override;
    void DoSaveConfig(const std::string& iCategory, const std::string& iSection,
                      const std::string& iPrefix) override;
    void DoAttach() override { SetChannel(fChannel); }
    void DoDetach() override { SetChannel(nullptr); }
    std::string DoGetCaption() override;
    void IncUpdateState() override;
    void BeforeDestruction() override;

private:
    void SetChannel(const std::shared_ptr<TDSPInsert>& iChannel);

    std::string fFilename;
    std::vector<float> fParams;
    std::shared_ptr<TLv2Effect> fEffect;
    std::shared_ptr<TDSPInsert> fAttachedChannel;
};

// The effect plug-in support: registers the effect class under
// IBassDSPPlugin; its configuration dialog comes with the GUI.
class TBassVSTModule final : public TBaseModule {
public:
    static const TClassInfo ClassInfo;
    explicit TBassVSTModule(const TCreateArgs& iArgs) : TBaseModule(iArgs) {}
    std::string GetDescription() override;
    void Initialize() override;
};

// An installed LV2 plug-in, as the plug-in picker lists it.
struct TLv2PluginInfo {
    std::string URI;
    std::string Name;
};
// Every installed LV2 plug-in, by name.
std::vector<TLv2PluginInfo> InstalledLv2Plugins();

// The X11 editor of an installed plug-in, empty URI when it has none.
struct TLv2EditorInfo {
    std::string URI;
    std::string BundlePath;
    std::string BinaryPath;
};
TLv2EditorInfo FindLv2X11Editor(const std::string& iPluginURI);

} // namespace korvandi
