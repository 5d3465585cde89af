// The joystick back end of the program: SDL2's joystick subsystem, without
// its video or event parts. Every call comes from the GUI thread.

#include <SDL2/SDL.h>

#include <fmt/format.h>

#include <map>

#include "platform/exception.h"
#include "remote/hardware/joystick_remote.h"

namespace korvandi {

namespace {

// Owns the opened SDL joystick and closes it on destruction, so the pointer must not be closed
// elsewhere.
class TSDLJoystickDevice final : public IJoystickDevice {
public:
    explicit TSDLJoystickDevice(SDL_Joystick* iJoystick) : fJoystick(iJoystick) {}
    ~TSDLJoystickDevice() override { SDL_JoystickClose(fJoystick); }
    // SDL reports a failure as a negative count, which becomes 0 here.
    int ButtonCount() override { return std::max(0, SDL_JoystickNumButtons(fJoystick)); }
    TPoll Poll(TJoystickButtons& oButtons) override {
        // With joystick events ignored, the state moves on only through this explicit update, so
        // it has to come before the attachment check and the button reads.
        SDL_JoystickUpdate();
        if (!SDL_JoystickGetAttached(fJoystick)) return TPoll::Gone;
        // Bounded by both the device and the caller's array; entries past the count keep their old
        // values.
        const int count = std::min(ButtonCount(), kJoystickButtons);
        for (int i = 0; i < count; ++i)
            oButtons[i] = SDL_JoystickGetButton(fJoystick, i) ? 0x80 : 0;
        return TPoll::Read;
    }

private:
    SDL_Joystick* fJoystick;
};

class TSDLJoystickBackend final : public IJoystickBackend {
public:
    void Initialize() override {
        // Makes repeated calls harmless: a subsystem that already runs is left as it is.
        if (SDL_WasInit(SDL_INIT_JOYSTICK)) return;
        // The states are read by polling; no events are queued.
        SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
        if (SDL_InitSubSystem(SDL_INIT_JOYSTICK) != 0) throw Exception(SDL_GetError());
        SDL_JoystickEventState(SDL_IGNORE);
    }

    std::vector<TJoystickData> ListDevices() override {
        std::vector<TJoystickData> devices;
        // Before Initialize() has succeeded the list is simply empty, without an error.
        if (!SDL_WasInit(SDL_INIT_JOYSTICK)) return devices;
        std::map<std::string, int> seen;
        for (int i = 0; i < SDL_NumJoysticks(); ++i) {
            char text[40] = {};
            SDL_JoystickGetGUIDString(SDL_JoystickGetDeviceGUID(i), text, sizeof text);
            std::string id = fmt::format("{{{}}}", text);
            // Identical devices share a GUID, so the second one gets "#2" and the third "#3" to
            // keep the ids distinct. The first stays without a suffix.
            if (const int n = ++seen[id]; n > 1) id += fmt::format("#{}", n);
            const char* name = SDL_JoystickNameForIndex(i);
            devices.push_back({id, name ? name : "", name ? name : ""});
            // Open() finds a device only through this map, so a device must have been listed
            // before it can be opened.
            fIndices[id] = i;
        }
        return devices;
    }

    std::unique_ptr<IJoystickDevice> Open(const TJoystickData& iDevice) override {
        const auto found = fIndices.find(iDevice.GUID);
        if (found == fIndices.end()) throw Exception(fmt::format("Create: {}", kJoystickNotFound));
        SDL_Joystick* joystick = SDL_JoystickOpen(found->second);
        if (!joystick) throw Exception(fmt::format("Create: {}", SDL_GetError()));
        return std::make_unique<TSDLJoystickDevice>(joystick);
    }

private:
    // The device index of each listed GUID text.
    std::map<std::string, int> fIndices;
};

} // namespace

// Created on first use and kept until the program ends, so the ids listed by one caller can be
// opened by another.
IJoystickBackend& SDLJoystickBackend() {
    static TSDLJoystickBackend backend;
    return backend;
}

} // namespace korvandi
