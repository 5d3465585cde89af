/*
 * Turns button changes of a game controller into commands. The module's start initializes the back
 * end, fills the shared device list and registers the remote. Activating a remote looks its ID up
 * in that list and opens the device, whose timer then compares each poll with the one before. A
 * changed button goes through the callback to the remote, which runs the command stored at that
 * button's position. The device list has its own lock.
 */
#include "remote/hardware/joystick_remote.h"

#include <fmt/printf.h>

#include <algorithm>
#include <atomic>
#include <cctype>

#include "core/base/system_log.h"
#include "core/base/text.h"
#include "core/base/translate.h"
#include "core/base/value_conversions.h"
#include "core/config/configuration.h"
#include "core/object/factory.h"
#include "core/object/instance_data.h"
#include "platform/exception.h"
#include "remote/serial_remote.h"

namespace korvandi {

const TClassInfo TJoystickRemote::ClassInfo =
    TBaseRemote::RemoteClassInfo<TJoystickRemote>("TJoystickRemote", "Joystick", kJoystickRemoteDescription);
const TClassInfo TWindowsJoystickModule::ClassInfo =
    TClassInfo::Of<TWindowsJoystickModule>("TWindowsJoystickModule");

namespace {

// Null stands for the SDL back end; the pointer is not owned.
std::atomic<IJoystickBackend*> gBackend{nullptr};

} // namespace

IJoystickBackend& JoystickBackend() {
    // Acquire pairs with the release in SetJoystickBackend, so a back end set up before it was
    // installed is seen complete.
    IJoystickBackend* backend = gBackend.load(std::memory_order_acquire);
    return backend ? *backend : SDLJoystickBackend();
}

void SetJoystickBackend(IJoystickBackend* iBackend) {
    gBackend.store(iBackend, std::memory_order_release);
}

bool IsJoystickID(const std::string& iText) {
    // "{" 32 hexadecimal digits "}", perhaps "#" and a number.
    if (iText.size() < 34 || iText[0] != '{' || iText[33] != '}') return false;
    if (!std::all_of(iText.begin() + 1, iText.begin() + 33,
                     [](unsigned char c) { return std::isxdigit(c) != 0; }))
        return false;
    if (iText.size() == 34) return true;
    // The closing brace is at 33, so "#2" makes 36 characters with its digit at 35. A bare "#" (35
    // characters) is refused. Only the form is checked here; whether such a device exists is left
    // to the list.
    return iText[34] == '#' && iText.size() > 35 &&
           std::all_of(iText.begin() + 35, iText.end(), [](unsigned char c) { return std::isdigit(c) != 0; });
}

// --- TJoystickList -------------------------------------------------------------

TJoystickList& TJoystickList::Global() {
    static TJoystickList list;
    return list;
}

void TJoystickList::Fill(IJoystickBackend& iBackend) {
    // Listed before the lock is taken, so readers don't wait for the back end, and the old items
    // stay when it raises.
    std::vector<TJoystickData> items = iBackend.ListDevices();
    std::lock_guard lock(fMutex);
    fItems = std::move(items);
}

std::vector<TJoystickData> TJoystickList::Items() const {
    std::lock_guard lock(fMutex);
    return fItems;
}

int TJoystickList::Count() const {
    std::lock_guard lock(fMutex);
    return static_cast<int>(fItems.size());
}

// The first match is copied out; oDevice is left as it was when there is none.
bool TJoystickList::Find(const std::string& iGUID, TJoystickData& oDevice) const {
    std::lock_guard lock(fMutex);
    for (const TJoystickData& item : fItems)
        if (SameText(item.GUID, iGUID)) {
            oDevice = item;
            return true;
        }
    return false;
}

// --- TDirectJoystick -----------------------------------------------------------

TDirectJoystick::TDirectJoystick(const TJoystickData& iDevice, TButtonChange iOnButtonChange)
    : fData(iDevice), fDevice(JoystickBackend().Open(iDevice)), fOnButtonChange(std::move(iOnButtonChange)) {
    // The state when it opens is the start: buttons held then are not reported.
    fDevice->Poll(fPrevious);
    fTimer = MainThreadLoop().CreateWindow([this] { Poll(); }, kJoystickPollingMs);
}

TDirectJoystick::~TDirectJoystick() {
    // The timer goes before the device and the callback that its Poll uses.
    fTimer.reset();
}

void TDirectJoystick::Poll() {
    // Starting from the last state, bytes the device does not write count as unchanged.
    TJoystickButtons current = fPrevious;
    switch (fDevice->Poll(current)) {
    case IJoystickDevice::TPoll::Gone:
        // Polling goes on while the device is gone, but the loss is logged once, until a
        // successful read clears fGone.
        if (!fGone) SystemLog(lcWarning, fmt::sprintf(_(kJoystickGone), fData.InstanceName));
        fGone = true;
        return;
    case IJoystickDevice::TPoll::Nothing:
        return;
    case IJoystickDevice::TPoll::Read:
        break;
    }
    fGone = false;
    // The new state is stored before the callbacks run, so a change is not reported again when a
    // command raises.
    const TJoystickButtons previous = std::exchange(fPrevious, current);
    // Only zero against non-zero counts: 1 turning into 128 is no change, while 0 turning into 1
    // at index 3 runs "Down4".
    for (int i = 0; i < kJoystickButtons; ++i)
        if ((previous[i] != 0) != (current[i] != 0) && fOnButtonChange) fOnButtonChange(i, current[i] != 0);
}

// --- TJoystickRemote -----------------------------------------------------------

TJoystickRemote::TJoystickRemote(const TCreateArgs& iArgs)
    : TBaseRemote(iArgs), fUpCommands(TStringsAdapter::CreateEmpty()),
      fDownCommands(TStringsAdapter::CreateEmpty()) {}

TJoystickRemote::~TJoystickRemote() = default;

void TJoystickRemote::ButtonChanged(int iButton, bool iPressed) {
    const TRef<TStringsAdapter>& commands = iPressed ? fDownCommands : fUpCommands;
    // The range check is needed because the lists are empty until a configuration is loaded, and
    // callers can get hold of them.
    if (iButton >= 0 && iButton < commands->GetCount()) ExecuteCommand(commands->GetItem(iButton));
}

void TJoystickRemote::DoLoadConfig(const std::string& iCategory, const std::string& iSection) {
    TBaseRemote::DoLoadConfig(iCategory, iSection);
    // Cleared first, so loading again replaces the commands instead of appending to them.
    fUpCommands->Clear();
    fDownCommands->Clear();
    fJoystickID = Config().ReadString(iCategory, iSection, kJoystickIDKey, "");
    fProductName = Config().ReadString(iCategory, iSection, kJoystickProductNameKey, "");
    // Missing keys add empty entries, which keeps positions and numbers in step: "Down3" is at
    // index 2 even when "Down1" and "Down2" are not set.
    for (int n = 1; n <= kJoystickButtons; ++n) {
        fUpCommands->Add(Config().ReadString(iCategory, iSection, fmt::sprintf(kJoystickUpKey, n), ""));
        fDownCommands->Add(Config().ReadString(iCategory, iSection, fmt::sprintf(kJoystickDownKey, n), ""));
    }
}

void TJoystickRemote::DoSaveConfig(const std::string& iCategory, const std::string& iSection) {
    TBaseRemote::DoSaveConfig(iCategory, iSection);
    Config().WriteString(iCategory, iSection, kJoystickIDKey, fJoystickID);
    Config().WriteString(iCategory, iSection, kJoystickProductNameKey, fProductName);
    // Empty commands are not written, as loading reads a missing key as empty; i + 1 turns index 2
    // back into "Down3".
    for (int i = 0; i < fDownCommands->GetCount(); ++i)
        if (const std::string command = fDownCommands->GetItem(i); !command.empty())
            Config().WriteString(iCategory, iSection, fmt::sprintf(kJoystickDownKey, i + 1), command);
    for (int i = 0; i < fUpCommands->GetCount(); ++i)
        if (const std::string command = fUpCommands->GetItem(i); !command.empty())
            Config().WriteString(iCategory, iSection, fmt::sprintf(kJoystickUpKey, i + 1), command);
}

void TJoystickRemote::DoActivate() {
    TBaseRemote::DoActivate();
    // An empty ID fails here too, before the lookup.
    if (!IsJoystickID(fJoystickID)) throw EConvertError(fmt::sprintf(_(kJoystickNoGUID), fJoystickID));
    TJoystickData device;
    if (!TJoystickList::Global().Find(fJoystickID, device))
        throw Exception(fmt::sprintf(kJoystickStepError, "Create", _(kJoystickNotFound)));
    // The callback may hold this because the remote owns the joystick.
    fJoystick = std::make_unique<TDirectJoystick>(
        device, [this](int iButton, bool iPressed) { ButtonChanged(iButton, iPressed); });
}

void TJoystickRemote::DoDeactivate() {
    // Closed before the base class deactivates, the reverse of DoActivate, so no button reaches a
    // half-stopped remote.
    fJoystick.reset();
    TBaseRemote::DoDeactivate();
}

std::string TJoystickRemote::DoGetCaption() {
    return fmt::sprintf(kRemoteCaptionFormat, GetObjectClassDescription(), fProductName);
}

// --- TWindowsJoystickModule ------------------------------------------------------

std::string TWindowsJoystickModule::GetDescription() {
    return _(kJoystickModuleDescription);
}

void TWindowsJoystickModule::Initialize() {
    TBaseModule::Initialize();
    // Without the joystick interface the program still starts, with no devices.
    try {
        JoystickBackend().Initialize();
        TJoystickList::Global().Fill(JoystickBackend());
    } catch (const std::exception& e) {
        SystemLog(lcError, fmt::sprintf(_(kJoystickInitError), e.what()));
    }
    // Outside the try, so the remote is registered even when the back end failed; activating one
    // then ends in "no such device" as long as the list is empty.
    GetInstance()->GetFactory()->RegisterClass(IRemote::IID, TJoystickRemote::ClassInfo.GetFactoryClass(), 0);
}

} // namespace korvandi
