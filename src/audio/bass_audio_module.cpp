/*
 * Opens sound cards, mixes the sources of each speaker pair and publishes the outputs as devices
 * of the instance. Initialize makes the null output card 0 and opens it; the system's cards are
 * appended on first need, through EnsureCards. Sources play into the mixer of a pair, which is
 * linked as a channel into the mixer of the card's output. Both levels count users: the first user
 * of a pair takes one use of the card, and the last gives it back. fMutex guards cards and counts
 * and is taken again by nested calls, while the system is listed and described without it.
 */
#include "audio/bass_audio_module.h"

#include <fmt/format.h>
#include <fmt/printf.h>

#include <climits>
#include <optional>

#include "audio/bass_devices.h"
#include "audio/bass_file_type_handler.h"
#include "audio/item_source_maker.h"
#include "audio/sound/channel.h"
#include "audio/sound/clocked_device.h"
#include "audio/sound/mixer.h"
#include "audio/sound/portaudio_device.h"
#include "audio/sound/portaudio_input.h"
#include "audio/sound/sound_error.h"
#include "core/base/strings_adapter.h"
#include "core/base/system_log.h"
#include "core/base/translate.h"
#include "core/config/configuration.h"
#include "core/instance/audio_device_list.h"
#include "core/object/client_list.h"
#include "core/object/factory.h"

namespace korvandi {

const TClassInfo TBassAudioModule::ClassInfo = TClassInfo::Of<TBassAudioModule>("TBassAudioModule");

namespace {

constexpr const char* kBassCategory = "bass";
constexpr const char* kGeneralSection = "General";
constexpr const char* kDeviceSection = "Device %d";
constexpr int kDefaultSamplerate = 44100;
constexpr int kDefaultBufferSize = 500;
constexpr const char* kNullCardName = TNullDevice::kName;
// What the decoder plays besides the classic formats, in place of add-ons.
constexpr const char* kExtensions[] = {".mp3", ".mp2", ".mus", ".00",  ".01",   ".02",   ".03",
                                       ".mpa", ".ogg", ".wav", ".aif", ".flac", ".opus", ".m4a"};

// The integer of a key; none when it is missing or not an integer.
std::optional<int> ReadOptionalInteger(IConfiguration& iConfig, const char* iKey) {
    // Each read passes a different default. A missing key returns both defaults, which differ, so
    // the result is none; a stored 500 comes back the same twice. Even a stored INT32_MIN is told
    // apart from a missing key this way.
    const int32_t low = iConfig.ReadInteger(kBassCategory, kGeneralSection, iKey, INT32_MIN);
    const int32_t high = iConfig.ReadInteger(kBassCategory, kGeneralSection, iKey, INT32_MAX);
    if (low != high) return std::nullopt;
    return low;
}

std::string PairName(int iPair) {
    switch (iPair) {
    case 0:
        return Translate("default");
    case 1:
        return Translate("front (1/2)");
    case 2:
        return Translate("rear (3/4)");
    case 3:
        return Translate("sub/center (5/6)");
    default:
        // The pair's two channels counted from one: pair 4 gives "7/8", pair 5 gives "9/10".
        return fmt::format("{}/{}", 2 * iPair - 1, 2 * iPair);
    }
}

std::string OutputName(const TSoundCard& iCard, int iPair) {
    return fmt::format("{} - {}", iCard.Name, PairName(iPair));
}

} // namespace

TSoundCardProvider DefaultSoundCards() {
    TSoundCardProvider provider;
    provider.List = [] {
        std::vector<TSoundCard> cards;
        try {
            // The channel count is held between 1 and kMaxChannels because the speaker pairs and
            // the output's format are derived from it.
            for (const TOutputDeviceInfo& info : TPortAudioDevice::List())
                cards.push_back({info.Name, std::clamp(info.Channels, 1, kMaxChannels), 0, info.Default});
        } catch (const std::exception& e) {
            // A failed listing is logged and yields no cards instead of an exception, so the probe
            // still completes and the null output remains.
            SystemLogError(e.what());
        }
        return cards;
    };
    // The buffer length of a card ("BufferSize") sets nothing here: sources
    // decode ahead by a fixed stretch, and the mixer applies volumes and fades
    // as it renders, so no buffer of each stream delays them; the card itself
    // runs at PortAudio's low latency.
    provider.Open = [](const TSoundCard& iCard, TAudioFormat iFormat, int /*iBufferMs*/) {
        // The update period is the block a card renders at once.
        const std::optional<int> period = BassLibraryConfig().UpdatePeriod;
        // Turns milliseconds into frames: 20 ms at 48000 Hz is 960 frames. The result stays
        // between one frame and one second. An empty optional is never greater than 0, so a period
        // that is not set gives 0, like a zero or negative one; the null output then uses 480
        // frames.
        const int block =
            period > 0 ? std::clamp(static_cast<int>(SecondsToFrames(*period / 1000.0, iFormat.SampleRate)),
                                    1, iFormat.SampleRate)
                       : 0;
        std::unique_ptr<IOutputDevice> device;
        if (iCard.Name == kNullCardName)
            device =
                std::make_unique<TNullDevice>(TClockedDeviceOptions{iFormat, block > 0 ? block : 480, 0});
        else
            device = std::make_unique<TPortAudioDevice>(iCard.Name, iFormat, block);
        // Started before it is handed over, so OpenCard receives a running output. If Start
        // raises, the unique_ptr drops the device.
        device->Start();
        return device;
    };
    provider.ListInputs = [] {
        std::vector<TSoundCard> inputs;
        try {
            // Recording takes one or two channels: an input with eight is opened with two. Its
            // default rate is kept for OpenInput.
            for (const TOutputDeviceInfo& info : TPortAudioInput::List())
                inputs.push_back({info.Name, std::clamp(info.Channels, 1, 2), info.DefaultSampleRate});
        } catch (const std::exception& e) {
            SystemLogError(e.what());
        }
        return inputs;
    };
    provider.OpenInput = [](const TSoundCard& iInput) -> std::shared_ptr<ISampleSource> {
        // An input that was listed with a rate of zero or less is opened at kDefaultSamplerate.
        auto input = std::make_shared<TPortAudioInput>(
            iInput.Name,
            TAudioFormat{iInput.SampleRate > 0 ? iInput.SampleRate : kDefaultSamplerate, iInput.Channels});
        input->Start();
        return input;
    };
    provider.Describe = [](const TSoundCard& iCard) {
        // The null output is no PortAudio device, so its facts are put together here.
        if (iCard.Name == kNullCardName) return TOutputDeviceFacts{{}, iCard.Channels, kDefaultSamplerate};
        return TPortAudioDevice::Describe(iCard.Name);
    };
    return provider;
}

TBassAudioModule::TBassAudioModule(const TCreateArgs& iArgs)
    : TUpdateObject(iArgs), fProvider(DefaultSoundCards()), fDeviceList(TStringsAdapter::CreateEmpty()),
      fPlugins(TStringsAdapter::CreateEmpty()) {}

TBassAudioModule::~TBassAudioModule() = default;

std::string TBassAudioModule::GetDescription() {
    return Translate("Sound Card Audio");
}
std::string TBassAudioModule::GetVersion() {
    return Translate("built-in");
}
TRef<IStrings> TBassAudioModule::GetCommandList() {
    return TStringsAdapter::CreateEmpty();
}

TBassAudioModule::TCard TBassAudioModule::ConfiguredCard(const TSoundCard& iInfo, int iNumber,
                                                          IConfiguration* iConfig) {
    TCard card;
    card.Info = iInfo;
    card.Speakers = iInfo.Channels;
    // One slot for each pair and slot 0 for the whole output: six channels give 6 / 2 + 1 = 4
    // slots, a mono card has slot 0 alone. CheckSpeakers relies on the same bound.
    card.Mixers.resize(static_cast<size_t>(card.Speakers / 2 + 1));
    if (iConfig) {
        // Settings belong to the position in the card list, not to the card's name: card 1 reads
        // "Device 1" whichever card that is in this run.
        const std::string section = fmt::sprintf(kDeviceSection, iNumber);
        card.Samplerate = iConfig->ReadInteger(kBassCategory, section, "Samplerate", kDefaultSamplerate);
        card.BufferSize = iConfig->ReadInteger(kBassCategory, section, "BufferSize", kDefaultBufferSize);
        for (int o = 0; o < EnumCount<TBassDeviceOption>; ++o) {
            const auto option = static_cast<TBassDeviceOption>(o);
            // Floating point is the one option that is on when its key is missing, which matches
            // the set used without a configuration below.
            if (iConfig->ReadOnOff(kBassCategory, section, BassDeviceOptionKey(option), option == bdoSampleFloat))
                card.Options.Include(option);
        }
    } else {
        card.Options = {bdoSampleFloat};
    }
    // OpenCard passes both values on as they are, so zero and negative settings are replaced here.
    if (card.Samplerate <= 0) card.Samplerate = kDefaultSamplerate;
    if (card.BufferSize <= 0) card.BufferSize = kDefaultBufferSize;
    return card;
}

namespace {
std::atomic<TBassAudioScriptRegistrar> gScriptRegistrar{nullptr};
} // namespace

// Takes effect at the next Initialize, which reads the pointer; a module already initialized is
// not touched. Null means that there is nothing to call.
void SetBassAudioScriptRegistrar(TBassAudioScriptRegistrar iRegistrar) {
    gScriptRegistrar.store(iRegistrar, std::memory_order_release);
}

void TBassAudioModule::Initialize() {
    const TRef<IInstanceData> instance = GetInstance();
    {
        std::lock_guard lock(fMutex);
        const TRef<IConfiguration> config = instance->GetConfig();
        // Comes before the null output is opened, because the default provider reads UpdatePeriod
        // from these settings when it opens a card.
        if (config) ApplyGeneralConfig(config);
        fCards.clear();
        fRecordDevices.clear();
        fDeviceList->Clear();
        // Must be the first entry: device number 0 is the null output, and ProbeCards numbers the
        // cards it finds after it.
        fCards.push_back(ConfiguredCard({kNullCardName, 2}, 0, config.Get()));

        if (TRef<IClientList> clients = instance->GetClients()) {
            // Finalize removes the module through the same cast, and fPublished remembers that
            // there is something to remove.
            clients->Add(static_cast<IBassManager*>(this));
            fPublished = true;
        }

        // Silence, stream and infinite silence items build their sources through
        // the maker; file items of any audio format find the file type handler.
        if (IFactory* factory = instance->GetFactory()) {
            RegisterItemSourceMaker(*factory);
            RegisterBassFileTypeHandler(*factory);
            if (TBassAudioScriptRegistrar registrar = gScriptRegistrar.load(std::memory_order_acquire))
                registrar(*factory);
        }

        if (TRef<IStrings> extensions = instance->GetSupportedFileExtensions())
            for (const char* extension : kExtensions)
                extensions->Add(extension);

        // The null output stays open for the life of the module.
        OpenCard(0);
    }
    // Until this call EnsureCards returns without probing. It stands outside the block above
    // because the probe's lock comes before fMutex in the order of locks.
    fProbe.Open();
    // The callback keeps a strong reference to the module, until Finalize sets an empty one in its
    // place.
    if (const TRef<IAudioDeviceList> devices = instance->GetAudioDevices())
        devices->SetFill(this, [module = TRef<TBassAudioModule>(this)] { module->EnsureCards(); });
}

// Call it without holding fMutex. ProbeCards takes that mutex inside the probe's lock, so the
// opposite order could leave two threads waiting for each other.
void TBassAudioModule::EnsureCards() {
    fProbe.Run([this] { ProbeCards(); });
}

void TBassAudioModule::ProbeCards() {
    // Asked without the module's lock: players of the null output go on meanwhile.
    const std::vector<TSoundCard> found = fProvider.List();
    // A provider without ListInputs simply offers no recording devices.
    const std::vector<TSoundCard> inputs = fProvider.ListInputs ? fProvider.ListInputs() : std::vector<TSoundCard>{};
    const TRef<IInstanceData> instance = GetInstance();
    struct TOutput {
        int Device, Pair;
        std::string CardName, Name;
    };
    // Gathered as plain values under the lock, so the device objects can be created and inserted
    // after it is released.
    std::vector<TOutput> outputs;
    {
        std::lock_guard lock(fMutex);
        const TRef<IConfiguration> config = instance->GetConfig();
        // The number is read before the card is added, so with the null output in place the first
        // card found becomes 1.
        for (const TSoundCard& info : found)
            fCards.push_back(ConfiguredCard(info, static_cast<int>(fCards.size()), config.Get()));
        for (const TSoundCard& info : inputs)
            fRecordDevices.push_back({info, 0, nullptr});

        // The default card's outputs first, then the others in card order.
        const int defaultCard = ChooseDefaultCard();
        // Cards 0, 1 and 2 with 2 as the default are ordered 2, 0, 1.
        std::vector<int> order;
        for (int d = 0; d < static_cast<int>(fCards.size()); ++d)
            if (d != defaultCard) order.push_back(d);
        if (defaultCard >= 0) order.insert(order.begin(), defaultCard);
        for (const int d : order) {
            const TCard& card = fCards[d];
            // The upper end is included: a stereo card gives two outputs, pair 0 for the whole
            // card and pair 1 for its front speakers.
            for (int pair = 0; pair <= card.Speakers / 2; ++pair)
                outputs.push_back({d, pair, card.Info.Name, OutputName(card.Info, pair)});
        }
        // The module's own list stays in card order.
        for (int d = 0; d < static_cast<int>(fCards.size()); ++d)
            for (int pair = 0; pair <= fCards[d].Speakers / 2; ++pair)
                fDeviceList->AddObject(OutputName(fCards[d].Info, pair), static_cast<uint32_t>(d * 65536 + pair));
    }

    // The outputs lead the instance's device list, before devices other
    // modules added meanwhile (the encoder); they join it once the module's
    // lock is let go: the list takes its own lock and those of the devices in
    // it (an encoder's among them, which calls the module under its lock).
    if (const TRef<IAudioDeviceList> devices = instance->GetAudioDevices()) {
        // The growing position keeps the gathered order, so pair 0 of the default card ends up at
        // the head of the list.
        int at = 0;
        for (const TOutput& output : outputs)
            devices->Insert(at++, TRef<IInterface>(TBassNativeAudioDevice::Create(
                                      instance, TRef<IBassManager>(this), output.Device, output.Pair,
                                      output.CardName, output.Name)));
    }
}

// Returns the card whose outputs lead the list. Called by ProbeCards with fMutex held, after the
// cards found have been added.
int TBassAudioModule::ChooseDefaultCard() {
    if (fCards.empty()) return -1;
    // Starts behind the null output, which is the fallback and not a candidate.
    for (int d = 1; d < static_cast<int>(fCards.size()); ++d) {
        if (!fCards[d].Info.Default) continue;
        // Opened once and closed: a default the system names but cannot
        // play (no hardware behind it) would fail every player.
        try {
            // OpenCard raises when the card cannot be opened. With bdoKeepOpen set, the trial
            // leaves the output open without users, and the next OpenCard takes it over.
            OpenCard(d);
            CloseCard(d);
            return d;
        } catch (const std::exception& e) {
            SystemLog(lcWarning,
                      fmt::sprintf(Translate(kDefaultOutputFailed), fCards[d].Info.Name, e.what()));
            // No other card is tried: after a failed default the null output leads the list.
            return 0;
        }
    }
    SystemLog(lcWarning, Translate(kNoDefaultOutput));
    return 0;
}

void TBassAudioModule::ApplyGeneralConfig(const TRef<IConfiguration>& iConfig) {
    // Filled completely before it is stored, so another thread reads either the old settings or
    // the new ones, never a mixture.
    TBassLibraryConfig library;
    library.NetworkBuffer = ReadOptionalInteger(*iConfig, "NetworkBuffer");
    library.NetworkPreBuffer = ReadOptionalInteger(*iConfig, "NetworkPreBuffer");
    library.NetworkConnectionTimeout = ReadOptionalInteger(*iConfig, "NetworkConnectionTimeout");
    library.NetworkReadTimeout = ReadOptionalInteger(*iConfig, "NetworkReadTimeout");
    library.UpdatePeriod = ReadOptionalInteger(*iConfig, "UpdatePeriod");
    library.UpdateThreads = ReadOptionalInteger(*iConfig, "UpdateThreads");
    // Built from the module's version and not read from the configuration.
    library.UserAgent = kUserAgentPrefix + GetVersion();
    SetBassLibraryConfig(std::move(library));
}

// The probe is closed before fMutex is taken. A probe under way needs that mutex to finish, so
// waiting for it with the mutex held would block both threads.
void TBassAudioModule::Finalize() {
    // A probe under way ends first; none starts after.
    fProbe.Close();
    if (const TRef<IAudioDeviceList> devices = GetInstance()->GetAudioDevices()) devices->SetFill(this, {});
    std::lock_guard lock(fMutex);
    if (fPublished)
        if (TRef<IClientList> clients = GetInstance()->GetClients())
            clients->Remove(static_cast<IBassManager*>(this));
    fPublished = false;
    // Dropped whatever their counts say. The inputs are shared pointers, so a reader that still
    // holds one keeps it alive.
    for (TRecordDevice& device : fRecordDevices)
        device.Input.reset();
    // Gives back the use that Initialize took; the null output stays open while others still count
    // on it. The other cards are left to their holders, and the card list is kept so that late
    // releases still find their card.
    if (!fCards.empty() && fCards[0].Users > 0) CloseCard(0);
    SetBassLibraryConfig({});
}

// Needs fMutex held, and the reference is good only that long: ProbeCards appends to fCards, which
// may move its elements.
TBassAudioModule::TCard& TBassAudioModule::Card(int iDevice) {
    // Negative numbers are refused like numbers past the last card.
    if (iDevice < 0 || iDevice >= static_cast<int>(fCards.size()))
        throw Exception(fmt::sprintf(kInvalidDevice, iDevice));
    return fCards[static_cast<size_t>(iDevice)];
}

void TBassAudioModule::CheckSpeakers(const TCard& iCard, int iSpeakers) {
    // Both ends are allowed: a card with eight channels accepts 0 to 4.
    if (iSpeakers < 0 || iSpeakers > iCard.Speakers / 2)
        throw Exception(fmt::sprintf(kInvalidSpeakerIndex, iSpeakers));
}

int TBassAudioModule::GetMaxDevice() {
    EnsureCards();
    std::lock_guard lock(fMutex);
    // The highest number, not the count: the null output and two cards give 2. Before Initialize
    // the list is empty, and the lower limit turns -1 into 0.
    return std::max(static_cast<int>(fCards.size()) - 1, 0);
}

int TBassAudioModule::GetDeviceSamplerate(int iDevice) {
    NeedCard(iDevice);
    std::lock_guard lock(fMutex);
    return Card(iDevice).Samplerate;
}
void TBassAudioModule::SetDeviceSamplerate(int iDevice, int iValue) {
    NeedCard(iDevice);
    std::lock_guard lock(fMutex);
    // Only stored: an open card keeps its rate until it is opened anew. Zero and negative values
    // select the default.
    Card(iDevice).Samplerate = iValue > 0 ? iValue : kDefaultSamplerate;
}
int TBassAudioModule::GetDeviceBufferSize(int iDevice) {
    NeedCard(iDevice);
    std::lock_guard lock(fMutex);
    return Card(iDevice).BufferSize;
}
void TBassAudioModule::SetDeviceBufferSize(int iDevice, int iValue) {
    NeedCard(iDevice);
    std::lock_guard lock(fMutex);
    Card(iDevice).BufferSize = iValue > 0 ? iValue : kDefaultBufferSize;
}
TBassNativeDeviceOptions TBassAudioModule::GetDeviceOptions(int iDevice) {
    NeedCard(iDevice);
    std::lock_guard lock(fMutex);
    return Card(iDevice).Options;
}
void TBassAudioModule::SetDeviceOptions(int iDevice, TBassNativeDeviceOptions iValue) {
    NeedCard(iDevice);
    std::lock_guard lock(fMutex);
    // CloseCard looks at bdoKeepOpen when the last user leaves, so a change here neither opens nor
    // closes a card by itself.
    Card(iDevice).Options = iValue;
}
TRef<IStrings> TBassAudioModule::GetPlugins() {
    return fPlugins;
}
TRef<IStrings> TBassAudioModule::GetDeviceList() {
    EnsureCards();
    std::lock_guard lock(fMutex);
    // Callers get a copy that they can use without the lock. An entry with the object 131073 is
    // card 2, pair 1, as 2 × 65536 + 1.
    return fDeviceList->Clone();
}

void TBassAudioModule::AcquireDevice(int iDevice, uint32_t /*iExtraFlags*/) {
    NeedCard(iDevice);
    OpenCard(iDevice);
}

void TBassAudioModule::ReleaseDevice(int iDevice) {
    NeedCard(iDevice);
    CloseCard(iDevice);
}

// Either the output is open and one more user is counted, or it raises and the count is unchanged.
// Each success needs one CloseCard.
void TBassAudioModule::OpenCard(int iDevice) {
    std::lock_guard lock(fMutex);
    TCard& card = Card(iDevice);
    // An output without users can still be there because of bdoKeepOpen. It is then reused with
    // the format it was opened with.
    if (card.Users == 0 && !card.Output) {
        try {
            // Opened with all the card's channels, since the mixers of its pairs share this one
            // output.
            card.Output = fProvider.Open(card.Info, {card.Samplerate, card.Speakers}, card.BufferSize);
            if (!card.Output || !card.Output->Mixer())
                throw ESoundError("the output has no mixer", secDriver);
        } catch (const std::exception& e) {
            // An output without a mixer may have been stored above. Left in place, it would pass
            // for an open card at the next call.
            card.Output.reset();
            throw EBassAudio(fmt::sprintf(kInitError, iDevice, card.Samplerate, BassErrorText(e, secDriver)),
                             BassErrorCode(e, secDriver));
        }
    }
    ++card.Users;
}

void TBassAudioModule::CloseCard(int iDevice) {
    std::lock_guard lock(fMutex);
    TCard& card = Card(iDevice);
    // A release without an acquisition must not close a card others hold.
    if (card.Users == 0) return;
    // Two pairs in use hold two uses of the card, so releasing one leaves it playing for the
    // other. With bdoKeepOpen the output goes on running at a count of zero.
    if (--card.Users == 0 && !card.Options.Contains(bdoKeepOpen)) {
        card.Output->Stop();
        card.Output.reset();
    }
}

// Checks the upper end only; callers deal with negative numbers before they come here.
TBassAudioModule::TRecordDevice& TBassAudioModule::RecordDevice(int iDevice) {
    if (iDevice >= static_cast<int>(fRecordDevices.size()))
        throw Exception(fmt::sprintf(kInvalidRecordDevice, iDevice));
    return fRecordDevices[static_cast<size_t>(iDevice)];
}

void TBassAudioModule::AcquireRecordDevice(int iDevice) {
    EnsureCards();
    std::lock_guard lock(fMutex);
    if (iDevice >= static_cast<int>(fRecordDevices.size()))
        throw Exception(fmt::sprintf(kInvalidRecordDevice, iDevice));
    // A negative number stands for no device. Acquiring and releasing it both do nothing, so such
    // a pair of calls stays balanced.
    if (iDevice < 0) return;
    TRecordDevice& device = RecordDevice(iDevice);
    if (device.Users == 0) {
        try {
            // A provider without OpenInput and one that returns null end in the same error as a
            // device that fails to open.
            device.Input = fProvider.OpenInput ? fProvider.OpenInput(device.Info) : nullptr;
            if (!device.Input) throw ESoundError("the device cannot record", secDriver);
        } catch (const std::exception& e) {
            device.Input.reset();
            throw EBassAudio(fmt::sprintf(kRecordInitError, iDevice, BassErrorText(e, secDriver)),
                             BassErrorCode(e, secDriver));
        }
    }
    // Reached only with a working input, so a failed start counts no user and the next call tries
    // again.
    ++device.Users;
}

void TBassAudioModule::ReleaseRecordDevice(int iDevice) {
    EnsureCards();
    std::lock_guard lock(fMutex);
    if (iDevice >= static_cast<int>(fRecordDevices.size()))
        throw Exception(fmt::sprintf(kInvalidRecordDevice, iDevice));
    if (iDevice < 0) return;
    TRecordDevice& device = RecordDevice(iDevice);
    // A release without an acquisition must not close a device others hold.
    if (device.Users == 0) return;
    // The last release drops the module's hold; a reader that still has the shared pointer keeps
    // the input itself alive.
    if (--device.Users == 0) device.Input.reset();
}

std::shared_ptr<ISampleSource> TBassAudioModule::GetRecordInput(int iDevice) {
    EnsureCards();
    std::lock_guard lock(fMutex);
    // A negative number raises the same error as a device nobody has acquired. A number past the
    // end raises kInvalidRecordDevice from within RecordDevice.
    if (iDevice < 0 || !RecordDevice(iDevice).Input)
        throw EBassAudio(fmt::sprintf(kRecordSetDeviceError, static_cast<int>(secInit), iDevice), secInit);
    return RecordDevice(iDevice).Input;
}

int TBassAudioModule::GetMaxRecordDevice() {
    EnsureCards();
    std::lock_guard lock(fMutex);
    // Gives -1 when there are no recording devices.
    return static_cast<int>(fRecordDevices.size()) - 1;
}

TRef<IStrings> TBassAudioModule::GetRecordDeviceList() {
    EnsureCards();
    std::lock_guard lock(fMutex);
    TRef<IStrings> list = TStringsAdapter::CreateEmpty();
    for (const TRecordDevice& device : fRecordDevices)
        list->Add(device.Info.Name);
    return list;
}

int TBassAudioModule::GetRecordDeviceUsers(int iDevice) {
    EnsureCards();
    std::lock_guard lock(fMutex);
    return iDevice < 0 ? 0 : RecordDevice(iDevice).Users;
}

std::shared_ptr<TMixer> TBassAudioModule::AcquireMixer(int iDevice, int iSpeakers) {
    NeedCard(iDevice);
    std::lock_guard lock(fMutex);
    TCard& card = Card(iDevice);
    CheckSpeakers(card, iSpeakers);
    TPairMixer& pair = card.Mixers[static_cast<size_t>(iSpeakers)];
    // Only the first user builds the mixer; later ones share it. fMutex is held throughout, so two
    // first users cannot build it twice.
    if (pair.Users == 0) {
        // A pair takes one use of the card however many users it has itself. The call stands
        // before the try block because a failed opening has counted nothing that would need
        // closing.
        OpenCard(iDevice);
        try {
            const std::shared_ptr<TMixer> output = card.Output->Mixer();
            if (!output) throw ESoundError("the output is gone", secInit);
            // Pair 0 is the whole output: its sources go to their own pairs there.
            pair.Mixer =
                TMixer::Create({output->Format().SampleRate, iSpeakers == 0 ? output->Format().Channels : 2});
            // Sources see only the pair's mixer, so the latency of the output behind it is handed
            // on.
            pair.Mixer->SetLatency(output->Latency());
            pair.Link = output->AddChannel(pair.Mixer);
            // Set before Play, so the link does not start on other speakers.
            pair.Link->SetSpeakerPair(iSpeakers);
            pair.Link->Play();
        } catch (const std::exception& e) {
            pair.Link.reset();
            pair.Mixer.reset();
            // The card opened for this mixer must not stay open without a user.
            CloseCard(iDevice);
            throw EBassAudio(
                fmt::sprintf(kMixerChannelError, iDevice, iSpeakers, BassErrorText(e, secFormat)),
                BassErrorCode(e, secFormat));
        }
    }
    // Counted last: after a failure the pair still has no users, and the next call builds it anew.
    ++pair.Users;
    return pair.Mixer;
}

void TBassAudioModule::ReleaseMixer(int iDevice, int iSpeakers) {
    NeedCard(iDevice);
    std::lock_guard lock(fMutex);
    TCard& card = Card(iDevice);
    CheckSpeakers(card, iSpeakers);
    TPairMixer& pair = card.Mixers[static_cast<size_t>(iSpeakers)];
    // A release too many is ignored, so it cannot take away a use of the card that another pair
    // holds.
    if (pair.Users == 0) return;
    // With two sources on a pair, the first release only lowers the count from 2 to 1. The second
    // undoes AcquireMixer in reverse: the link goes first, then the mixer, then the use of the
    // card.
    if (pair.Users == 1) {
        pair.Link.reset();
        pair.Mixer.reset();
        CloseCard(iDevice);
    }
    --pair.Users;
}

std::shared_ptr<TMixer> TBassAudioModule::GetDeviceMixer(int iDevice) {
    NeedCard(iDevice);
    std::lock_guard lock(fMutex);
    TCard& card = Card(iDevice);
    // Decided by the output and not by the count, so a card kept open without users still gives
    // its mixer.
    std::shared_ptr<TMixer> mixer = card.Output ? card.Output->Mixer() : nullptr;
    if (!mixer) throw EBassAudio(fmt::sprintf(kSetDeviceError, static_cast<int>(secInit), iDevice), secInit);
    return mixer;
}

std::string TBassAudioModule::GetDeviceName(int iDevice) {
    NeedCard(iDevice);
    std::lock_guard lock(fMutex);
    return Card(iDevice).Info.Name;
}

TOutputDeviceFacts TBassAudioModule::DescribeDevice(int iDevice) {
    NeedCard(iDevice);
    TSoundCard card;
    {
        std::lock_guard lock(fMutex);
        // Copied, because a reference into fCards could become invalid once the lock is released.
        card = Card(iDevice).Info;
    }
    // The system is asked without the module's lock: players go on meanwhile.
    if (!fProvider.Describe) throw Exception(Translate(kNotSupported));
    return fProvider.Describe(card);
}

int TBassAudioModule::GetDeviceUsers(int iDevice) {
    NeedCard(iDevice);
    std::lock_guard lock(fMutex);
    // Counts holds on the card, not sources: a pair's mixer is one, and the null output includes
    // the one taken by Initialize.
    return Card(iDevice).Users;
}
int TBassAudioModule::GetMixerUsers(int iDevice, int iSpeakers) {
    NeedCard(iDevice);
    std::lock_guard lock(fMutex);
    TCard& card = Card(iDevice);
    CheckSpeakers(card, iSpeakers);
    return card.Mixers[static_cast<size_t>(iSpeakers)].Users;
}
bool TBassAudioModule::IsDeviceOpen(int iDevice) {
    NeedCard(iDevice);
    std::lock_guard lock(fMutex);
    // Can be true with no users, when bdoKeepOpen has left the output running.
    return Card(iDevice).Output != nullptr;
}

} // namespace korvandi
