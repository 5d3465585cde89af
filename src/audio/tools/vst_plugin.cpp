/*
 * Runs LV2 plug-ins as effects on an audio insert and lists the installed ones with their X11
 * editors, using lilv. TBassVSTPlugin holds the configured URI and parameter values, and
 * SetChannel builds a TLv2Effect from them for the insert's format. The effect copies interleaved
 * audio into a buffer per channel, runs its instances and copies the result back. Control values
 * set from outside wait in atomics until the next block, so rendering takes no lock for them.
 * Lookups in the shared lilv world are made under WorldLock.
 */
#include "audio/tools/vst_plugin.h"

#include <fmt/format.h>
#include <lilv/lilv.h>
#include <lv2/core/lv2.h>

#include <lv2/ui/ui.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>

#include "core/base/system_log.h"
#include "core/base/translate.h"
#include "core/config/configuration.h"

namespace korvandi {

namespace {

constexpr const char* kFilenameKey = "Filename";
// The number filled in counts the control inputs in port order, not the LV2 port index.
constexpr const char* kParamKey = "Param{}";
constexpr size_t kNameLength = 80;
// Frames handed to the plug-ins per run; longer blocks go in pieces.
constexpr int kRunFrames = 1024;

// One lilv world for the process, loaded once with every installed bundle.
LilvWorld* World() {
    // A static local is initialized once even when threads race for it. The world is never freed,
    // so plug-in pointers taken from it stay valid while the process runs.
    static LilvWorld* world = [] {
        LilvWorld* w = lilv_world_new();
        lilv_world_load_all(w);
        return w;
    }();
    return world;
}

// A lilv world does no locking of its own, so callers take this before World and hold it while
// they use what they got.
std::mutex& WorldLock() {
    static std::mutex lock;
    return lock;
}

// Frees the node when the scope ends, also when the constructor below raises. It must not be
// copied, as both copies would free the same node.
struct TNodeRef {
    LilvNode* Node;
    explicit TNodeRef(LilvNode* iNode) : Node(iNode) {}
    ~TNodeRef() { lilv_node_free(Node); }
};

} // namespace

// An LV2 plug-in instantiated for one insert point: one instance when its
// audio ports match the channels, one per channel for a mono plug-in.
class TLv2Effect final : public IDSPEffect {
public:
    // Sorts the plug-in's ports by kind, chooses the number of instances, sets the start values,
    // then allocates buffers and connects them. iParams holds values from 0 to 1 in the order of
    // the control inputs.
    TLv2Effect(const std::string& iURI, TAudioFormat iFormat, const std::vector<float>& iParams)
        : fChannels(iFormat.Channels) {
        std::lock_guard lock(WorldLock());
        LilvWorld* world = World();
        TNodeRef uri(lilv_new_uri(world, iURI.c_str()));
        const LilvPlugin* plugin = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(world), uri.Node);
        if (!plugin) throw Exception("no LV2 plug-in \"" + iURI + "\"");
        TNodeRef audio(lilv_new_uri(world, LILV_URI_AUDIO_PORT));
        TNodeRef control(lilv_new_uri(world, LILV_URI_CONTROL_PORT));
        TNodeRef input(lilv_new_uri(world, LILV_URI_INPUT_PORT));
        // LV2 lets a host connect ports with this property to null, so they do not stand in the
        // way of loading.
        TNodeRef optional(lilv_new_uri(world, LV2_CORE__connectionOptional));
        if (LilvNode* name = lilv_plugin_get_name(plugin)) {
            fName = lilv_node_as_string(name);
            lilv_node_free(name);
        }
        const uint32_t ports = lilv_plugin_get_num_ports(plugin);
        std::vector<float> minimum(ports), maximum(ports), defaults(ports);
        lilv_plugin_get_port_ranges_float(plugin, minimum.data(), maximum.data(), defaults.data());
        fPorts.resize(ports);
        for (uint32_t p = 0; p < ports; ++p) {
            const LilvPort* port = lilv_plugin_get_port_by_index(plugin, p);
            TPort& info = fPorts[p];
            const bool in = lilv_port_is_a(plugin, port, input.Node);
            if (lilv_port_is_a(plugin, port, audio.Node)) {
                info.Kind = in ? TPort::AudioIn : TPort::AudioOut;
                (in ? fAudioIns : fAudioOuts)++;
            } else if (lilv_port_is_a(plugin, port, control.Node)) {
                info.Kind = in ? TPort::ControlIn : TPort::ControlOut;
                if (in) {
                    // lilv reports a bound the plug-in does not state as NaN. The range then falls
                    // back to 0 and 1, and a missing default to the lower bound.
                    const float lo = std::isnan(minimum[p]) ? 0.0f : minimum[p];
                    const float hi = std::isnan(maximum[p]) ? 1.0f : maximum[p];
                    const float def = std::isnan(defaults[p]) ? lo : defaults[p];
                    // Links the port to its place in fControls, which is also its parameter
                    // number.
                    info.Control = fControls.size();
                    fControls.push_back({lo, hi, def});
                }
            } else if (!lilv_port_has_property(plugin, port, optional.Node)) {
                // A plug-in may rely on each port that is not optional being connected, so it is
                // refused. An optional port keeps the kind Other and is connected to null further
                // down.
                throw Exception("\"" + iURI + "\" has ports of a kind this host does not feed");
            }
        }
        // For stereo, a plug-in with 2 inputs and 2 outputs runs as one instance and one with 1
        // and 1 as two; 2 inputs with 1 output is refused.
        int instances = 0;
        if (fAudioIns == fChannels && fAudioOuts == fChannels)
            instances = 1;
        else if (fAudioIns == 1 && fAudioOuts == 1)
            instances = fChannels;
        else
            throw Exception(fmt::format("\"{}\" has {} inputs and {} outputs for {} channels", iURI,
                                        fAudioIns, fAudioOuts, fChannels));
        fTargets = std::make_unique<std::atomic<float>[]>(fControls.size());
        // Parameters beyond the end of iParams start at the port's default, so a short or empty
        // list is fine.
        for (size_t i = 0; i < fControls.size(); ++i) {
            fControls[i].Value =
                i < iParams.size() ? FromNormal(fControls[i], iParams[i]) : fControls[i].Default;
            fTargets[i].store(fControls[i].Value, std::memory_order_relaxed);
        }
        // The instances keep raw pointers into fBuffers, fControls and fControlOuts, so all three
        // have their final size before the first port is connected and must not be resized later.
        fBuffers.assign(static_cast<size_t>(fChannels) * 2, std::vector<float>(kRunFrames));
        // Each instance gets its own cells for control outputs, so two mono instances do not write
        // to the same place.
        fControlOuts.assign(ports * static_cast<size_t>(instances), 0.0f);
        for (int n = 0; n < instances; ++n) {
            // The null stands for the list of host features: none are offered to the plug-in.
            LilvInstance* instance = lilv_plugin_instantiate(plugin, iFormat.SampleRate, nullptr);
            if (!instance) throw Exception("\"" + iURI + "\" cannot be instantiated");
            fInstances.push_back(instance);
            // The second instance of a mono plug-in (n = 1) gets buffers 2 and 3. A single stereo
            // instance counts its ports up instead: inputs 0 and 2, outputs 1 and 3.
            int audioIn = 0, audioOut = 0;
            for (uint32_t p = 0; p < ports; ++p) {
                const TPort& info = fPorts[p];
                void* data = nullptr;
                // Channel c's input and output buffers: 2c and 2c + 1.
                const size_t channel = instances == 1 ? 0 : static_cast<size_t>(n);
                if (info.Kind == TPort::AudioIn)
                    data = fBuffers[2 * (channel + static_cast<size_t>(audioIn++))].data();
                else if (info.Kind == TPort::AudioOut)
                    data = fBuffers[2 * (channel + static_cast<size_t>(audioOut++)) + 1].data();
                else if (info.Kind == TPort::ControlIn)
                    data = &fControls[info.Control].Value;
                else if (info.Kind == TPort::ControlOut)
                    data = &fControlOuts[static_cast<size_t>(n) * ports + p];
                lilv_instance_connect_port(instance, p, data);
            }
            // Activation comes after the ports are connected and before the first run, as LV2
            // demands.
            lilv_instance_activate(instance);
        }
    }

    ~TLv2Effect() override {
        // LV2 wants each activated instance deactivated before it is freed.
        for (LilvInstance* instance : fInstances) {
            lilv_instance_deactivate(instance);
            lilv_instance_free(instance);
        }
    }

    // Works in place on interleaved audio. Control values are taken over once per call, so they
    // stay constant across the pieces of a long block.
    void Process(float* ioInterleaved, int iFrames, int iChannels) override {
        if (iChannels != fChannels) return; // not the format it was made for: leave the signal alone
        // The values an editor set since the last block.
        for (size_t i = 0; i < fControls.size(); ++i)
            fControls[i].Value = fTargets[i].load(std::memory_order_relaxed);
        for (int done = 0; done < iFrames;) {
            // A block of 2500 frames runs as 1024, 1024 and 452, since the buffers hold kRunFrames
            // each.
            const int frames = std::min(kRunFrames, iFrames - done);
            float* block = ioInterleaved + static_cast<size_t>(done) * iChannels;
            // Channel c is read into buffer 2c, and after the run its result is taken from buffer
            // 2c + 1.
            for (int c = 0; c < iChannels; ++c)
                for (int f = 0; f < frames; ++f)
                    fBuffers[2 * static_cast<size_t>(c)][static_cast<size_t>(f)] = block[f * iChannels + c];
            for (LilvInstance* instance : fInstances)
                lilv_instance_run(instance, static_cast<uint32_t>(frames));
            for (int c = 0; c < iChannels; ++c)
                for (int f = 0; f < frames; ++f)
                    block[f * iChannels + c] =
                        fBuffers[2 * static_cast<size_t>(c) + 1][static_cast<size_t>(f)];
            done += frames;
        }
    }

    // The control values as 0..1 over each port's range.
    std::vector<float> GetParams() const {
        // Reads the targets rather than fControls, so a value set since the last block is already
        // included and the render side's copy is left alone.
        std::vector<float> result;
        for (size_t i = 0; i < fControls.size(); ++i) {
            const TControl& c = fControls[i];
            const float value = fTargets[i].load(std::memory_order_relaxed);
            // The reverse of FromNormal: 12 in a range of -24 to 24 gives 36 / 48 = 0.75. A range
            // without width gives 0 instead of a division by zero.
            result.push_back(c.Maximum > c.Minimum ? (value - c.Minimum) / (c.Maximum - c.Minimum) : 0.0f);
        }
        return result;
    }
    // Control inputs by port index, in the port's own units.
    std::vector<std::pair<uint32_t, float>> GetPortValues() const {
        std::vector<std::pair<uint32_t, float>> result;
        for (uint32_t p = 0; p < fPorts.size(); ++p)
            if (fPorts[p].Kind == TPort::ControlIn)
                result.emplace_back(p, fTargets[fPorts[p].Control].load(std::memory_order_relaxed));
        return result;
    }
    // Takes effect with the next block; ports that are no control input are ignored.
    void SetPortValue(uint32_t iPort, float iValue) {
        // NaN is turned away here because std::clamp would let it through to the plug-in.
        if (iPort >= fPorts.size() || fPorts[iPort].Kind != TPort::ControlIn || std::isnan(iValue)) return;
        const size_t control = fPorts[iPort].Control;
        const TControl& c = fControls[control];
        // std::clamp needs its lower bound first, so the bounds are put in order in case a plug-in
        // declares them reversed.
        fTargets[control].store(std::clamp(iValue, std::min(c.Minimum, c.Maximum), std::max(c.Minimum, c.Maximum)),
                                std::memory_order_relaxed);
    }
    const std::string& Name() const { return fName; }

private:
    // Control has a meaning only for the kind ControlIn, where it indexes fControls and fTargets.
    struct TPort {
        enum { Other, AudioIn, AudioOut, ControlIn, ControlOut } Kind = Other;
        size_t Control = 0;
    };
    // The plug-in reads Value through the pointer it was connected to; after construction only
    // Process writes it.
    struct TControl {
        float Minimum, Maximum, Default;
        float Value = 0;
    };
    // Spreads 0 to 1 over the port's range: 0.75 in -24 to 24 gives 12. Input outside 0 to 1 is
    // clamped first.
    static float FromNormal(const TControl& iControl, float iValue) {
        return iControl.Minimum + std::clamp(iValue, 0.0f, 1.0f) * (iControl.Maximum - iControl.Minimum);
    }

    int fChannels;
    int fAudioIns = 0, fAudioOuts = 0;
    std::string fName;
    // Indexed by LV2 port number, while fControls and fTargets count control inputs only.
    std::vector<TPort> fPorts;
    std::vector<TControl> fControls;
    // What the control side set; the render side copies them into fControls.
    std::unique_ptr<std::atomic<float>[]> fTargets;
    // Two buffers per channel, input then output, of kRunFrames each.
    std::vector<std::vector<float>> fBuffers;
    std::vector<float> fControlOuts;
    // Owned by the effect and released in its destructor.
    std::vector<LilvInstance*> fInstances;
};

const TClassInfo TBassVSTPlugin::ClassInfo =
    TClassInfo::Of<TBassVSTPlugin>("TBassVSTPlugin").ClassID("VST").Description("LV2 Plugin");

TBassVSTPlugin::TBassVSTPlugin(const TCreateArgs& iArgs) : TBaseBassDSPPlugin(iArgs) {}

TBassVSTPlugin::~TBassVSTPlugin() = default;

// The shared pointer keeps the effect alive for the caller even when SetChannel replaces it
// meanwhile.
std::shared_ptr<IDSPEffect> TBassVSTPlugin::GetVSTHandle() {
    return GetLocked(fEffect);
}

// A running effect has the current values; without one, the stored values are what the next effect
// will start with.
std::vector<float> TBassVSTPlugin::GetParams() {
    TReadLock lock(*fLock);
    return fEffect ? fEffect->GetParams() : fParams;
}

std::vector<std::pair<uint32_t, float>> TBassVSTPlugin::GetPortValues() {
    TReadLock lock(*fLock);
    return fEffect ? fEffect->GetPortValues() : std::vector<std::pair<uint32_t, float>>{};
}

void TBassVSTPlugin::SetPortValue(uint32_t iPort, float iValue) {
    // A read lock is enough: fEffect itself does not change, and the value goes into an atomic.
    TReadLock lock(*fLock);
    if (fEffect) fEffect->SetPortValue(iPort, iValue);
}

// Replaces the effect on each call, even for the same insert, because an effect is bound to one
// plug-in and one format. The old effect's values are kept in fParams and handed to the new one. A
// null channel only detaches.
void TBassVSTPlugin::SetChannel(const std::shared_ptr<TDSPInsert>& iChannel) {
    if (fEffect) {
        fParams = fEffect->GetParams();
        fAttachedChannel->Remove(fEffect);
        fEffect.reset();
    }
    // Remembered before the effect is built, so after a failed load a later change of file can try
    // again on the same insert.
    fAttachedChannel = iChannel;
    if (!iChannel) return;
    try {
        fEffect = std::make_shared<TLv2Effect>(fFilename, iChannel->Format(), fParams);
    } catch (const std::exception& e) {
        // Without its effect the plug-in lets the signal pass unchanged.
        SystemLogError(_(kErrorLoadingVSTPlugin) + std::string(" ") + e.what());
        return;
    }
    iChannel->Add(fEffect, fPriority);
}

void TBassVSTPlugin::IncUpdateState() {
    TBaseBassDSPPlugin::IncUpdateState();
    const uint32_t flags = GetChangeFlags();
    // Tested first because it covers a new priority as well: SetChannel adds the rebuilt effect
    // with the current fPriority.
    if (flags & cdDSPFilename) {
        fParams.clear();
        SetChannel(fAttachedChannel);
    } else if (flags & cdDSPPriority) {
        // The priority is passed only when an effect is added, so a new one takes hold by building
        // and adding the effect again, with its values carried over.
        SetChannel(fAttachedChannel);
    }
}

void TBassVSTPlugin::DoLoadConfig(const std::string& iCategory, const std::string& iSection,
                                  const std::string& iPrefix) {
    TBaseBassDSPPlugin::DoLoadConfig(iCategory, iSection, iPrefix);
    IConfiguration& config = *GetInstance()->GetConfig();
    // Stored straight: through the setter, the change of file would drop
    // the parameters read below.
    fFilename = config.ReadString(iCategory, iSection, iPrefix + kFilenameKey, "");
    std::vector<float> params;
    for (int n = 0;; ++n) {
        std::string text =
            config.ReadString(iCategory, iSection, iPrefix + fmt::format(fmt::runtime(kParamKey), n), "");
        // The keys are numbered without gaps and no count is stored, so the first empty one ends
        // the list.
        if (text.empty()) break;
        // Accepts values written with a decimal comma.
        std::replace(text.begin(), text.end(), ',', '.');
        float value = 0;
        try {
            value = std::stof(text);
        } catch (const std::exception&) {
            // An unreadable value still takes its place as 0, so the ones after it keep their
            // parameter numbers.
            value = 0;
        }
        params.push_back(value);
    }
    fParams = std::move(params);
    if (fAttachedChannel) {
        // The running effect's values give way to the loaded ones.
        if (fEffect) {
            // Removed here and not left to SetChannel, which would first copy the old effect's
            // values over the ones just read.
            fAttachedChannel->Remove(fEffect);
            fEffect.reset();
        }
        SetChannel(fAttachedChannel);
    }
}

void TBassVSTPlugin::DoSaveConfig(const std::string& iCategory, const std::string& iSection,
                                  const std::string& iPrefix) {
    TBaseBassDSPPlugin::DoSaveConfig(iCategory, iSection, iPrefix);
    IConfiguration& config = *GetInstance()->GetConfig();
    config.WriteString(iCategory, iSection, iPrefix + kFilenameKey, fFilename);
    // A plug-in that is not running writes the values it keeps: otherwise
    // another plug-in's values, left in keys this entry takes over after a
    // removal, would be read back as its own.
    const std::vector<float> params = fEffect ? fEffect->GetParams() : fParams;
    // Three values go to Param0 to Param2 and Param3 is deleted. Higher keys from a longer list
    // may remain, but loading stops before them.
    for (size_t n = 0; n < params.size(); ++n)
        config.WriteString(iCategory, iSection, iPrefix + fmt::format(fmt::runtime(kParamKey), n),
                           fmt::format("{}", params[n]));
    // The list of values ends at the first missing key.
    config.DeleteKey(iCategory, iSection, iPrefix + fmt::format(fmt::runtime(kParamKey), params.size()));
}

std::string TBassVSTPlugin::DoGetCaption() {
    TReadLock lock(*fLock);
    // The plug-in's own name is known only while an effect exists; until then the configured URI
    // serves as caption. The cut counts bytes, not characters.
    return fEffect ? fEffect->Name().substr(0, kNameLength) : fFilename;
}

void TBassVSTPlugin::BeforeDestruction() {
    // The insert holds a reference of its own to the effect and would go on running it after this
    // object is gone.
    if (fEffect && fAttachedChannel) fAttachedChannel->Remove(fEffect);
    TBaseBassDSPPlugin::BeforeDestruction();
}

void RegisterDSPPluginClasses(IFactory& iFactory) {
    iFactory.RegisterClass(IBassDSPPlugin::IID, TBassVSTPlugin::ClassInfo.GetFactoryClass(), 0);
}

// ---- Module ------------------------------------------------------------------

const TClassInfo TBassVSTModule::ClassInfo = TClassInfo::Of<TBassVSTModule>("TBassVSTModule");

std::string TBassVSTModule::GetDescription() {
    return _("LV2 plugin support (lilv)");
}

void TBassVSTModule::Initialize() {
    TBaseModule::Initialize();
    // Without a factory the module still initializes, but the plug-in class is not registered.
    if (IFactory* factory = GetInstance()->GetFactory()) RegisterDSPPluginClasses(*factory);
}

// ---- The installed plug-ins ----------------------------------------------------

std::vector<TLv2PluginInfo> InstalledLv2Plugins() {
    std::vector<TLv2PluginInfo> result;
    {
        // The lock covers the walk through the world; the result holds copied strings, so sorting
        // can do without it.
        std::lock_guard lock(WorldLock());
        const LilvPlugins* plugins = lilv_world_get_all_plugins(World());
        LILV_FOREACH (plugins, i, plugins) {
            const LilvPlugin* plugin = lilv_plugins_get(plugins, i);
            TLv2PluginInfo info;
            // The URI node belongs to the plug-in and must not be freed, whereas the name node
            // below is the caller's to free.
            info.URI = lilv_node_as_uri(lilv_plugin_get_uri(plugin));
            if (LilvNode* name = lilv_plugin_get_name(plugin)) {
                info.Name = lilv_node_as_string(name);
                lilv_node_free(name);
            }
            if (info.Name.empty()) info.Name = info.URI;
            result.push_back(std::move(info));
        }
    }
    std::sort(result.begin(), result.end(), [](const TLv2PluginInfo& a, const TLv2PluginInfo& b) {
        // Plug-ins with the same name are ordered by URI, so the list comes out the same each
        // time.
        return a.Name != b.Name ? a.Name < b.Name : a.URI < b.URI;
    });
    return result;
}

// Returns the first X11 editor whose bundle and binary both resolve to local paths. An unknown
// plug-in or one without such an editor gives an empty result, which callers can tell by the empty
// URI.
TLv2EditorInfo FindLv2X11Editor(const std::string& iPluginURI) {
    std::lock_guard lock(WorldLock());
    LilvWorld* world = World();
    TNodeRef uri(lilv_new_uri(world, iPluginURI.c_str()));
    const LilvPlugin* plugin = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(world), uri.Node);
    if (!plugin) return {};
    TNodeRef x11(lilv_new_uri(world, LV2_UI__X11UI));
    LilvUIs* uis = lilv_plugin_get_uis(plugin);
    TLv2EditorInfo result;
    LILV_FOREACH (uis, i, uis) {
        const LilvUI* ui = lilv_uis_get(uis, i);
        if (!lilv_ui_is_a(ui, x11.Node)) continue;
        // lilv_file_uri_parse gives null for an address that is not a local file. The paths it
        // returns are allocated and are released with lilv_free in either case.
        char* bundle = lilv_file_uri_parse(lilv_node_as_uri(lilv_ui_get_bundle_uri(ui)), nullptr);
        char* binary = lilv_file_uri_parse(lilv_node_as_uri(lilv_ui_get_binary_uri(ui)), nullptr);
        if (bundle && binary) {
            result.URI = lilv_node_as_uri(lilv_ui_get_uri(ui));
            result.BundlePath = bundle;
            result.BinaryPath = binary;
        }
        lilv_free(bundle);
        lilv_free(binary);
        // The URI is filled in only along with both paths, so it also marks that an editor was
        // found.
        if (!result.URI.empty()) break;
    }
    // Frees the list only now, since the UI nodes read above belong to it; the result keeps its
    // own copies.
    lilv_uis_free(uis);
    return result;
}

} // namespace korvandi
