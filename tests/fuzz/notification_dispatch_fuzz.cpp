// Feeds the core notification plug-in messages of the types its events
// answer, their data of kinds and counts the bytes choose (integers,
// Booleans, doubles, text, objects, nothing). The script stand-in declares
// every event with its parameter kinds and records each call. Checks: a
// call's values always fit the kinds the procedure declares and their count;
// a message whose data do not fit the event's layout calls nothing.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/config/remote_controller.h"
#include "core/object/base_message.h"
#include "fuzz_support.h"
#include "playlist/items/command_playlist_item.h"
#include "script/scripting/notification_events.h"

using namespace korvandi;
using korvandi::test::Fail;

namespace {

class TRecordingHost final : public INotificationScriptHost {
public:
    TEventRoutine GetEventRoutine(const std::string& iName, const TEventParams& iParams) override {
        return [this, iName, iParams](const TVariantArray& iArguments) {
            if (iArguments.size() != iParams.size()) Fail("an event got another number of values", iName);
            for (size_t i = 0; i < iArguments.size(); ++i)
                if (!VariantFitsParam(iArguments[i], iParams[i])) Fail("an event got a value of another kind", iName);
            ++Calls;
        };
    }
    int Calls = 0;
};

const char* const kTypes[] = {"INSTANCE_ONAIRCHANGE", "PLAYBACKCONTROL_AUTOMATIONON", "PLAYBACKCONTROL_AUTOMATIONOFF",
                              "PLAYERCONTROL_START", "PLAYERCONTROL_STOP", "PLAYERCONTROL_EOFWARNING",
                              "PLAYERCONTROL_STATECHANGE", "PLAYERCONTROL_PFLON", "PLAYERCONTROL_PFLOFF",
                              "PFLSOURCECONTROL_START", "PFLSOURCECONTROL_STOP", "PLAYBACKCONTROL_PLAYLISTEMPTY",
                              "EXECUTE", "PLAYLIST_CHANGE", "TIMER", "RUNTIMEDATA_CHANGE"};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* iData, size_t iSize) {
    test::TFakeInstance& instance = test::OneInstance([](test::TFakeInstance&) {});
    const TRef<IInstanceData> owner(&instance);
    static TRecordingHost host;
    static TRef<TCoreNotificationScriptPlugin> plugin = [&] {
        TRef<TCoreNotificationScriptPlugin> made = CreateObject<TCoreNotificationScriptPlugin>(owner);
        made->BindEvents(host);
        return made;
    }();
    static const TRef<IInterface> item = CreateObject<TDummyPlaylistItem>(owner);

    std::string_view bytes(reinterpret_cast<const char*>(iData), iSize);
    while (bytes.size() >= 2) {
        const std::string type = kTypes[uint8_t(bytes[0]) % std::size(kTypes)];
        const size_t count = uint8_t(bytes[1]) % 7;
        bytes.remove_prefix(2);
        TVariantArray data;
        for (size_t i = 0; i < count && !bytes.empty(); ++i) {
            const uint8_t kind = uint8_t(bytes[0]);
            bytes.remove_prefix(1);
            switch (kind % 7) {
            case 0: data.emplace_back(int32_t(kind / 7) - 2); break;
            case 1: data.emplace_back(bool(kind & 8)); break;
            case 2: data.emplace_back(double(kind) / 3); break;
            case 3: data.emplace_back(std::string(1, char(kind))); break;
            case 4: data.emplace_back(item); break;
            case 5: data.emplace_back(); break;
            default: data.push_back(TVariant::Null()); break;
            }
        }
        const int before = host.Calls;
        // A timer message only counts when it carries the current generation.
        plugin->ReceiveMessage(TBaseMessage::CreateWithData(type, data, 0));
        const int called = host.Calls - before;
        if (called > 1) Fail("one message called more than one event", type);
    }
    return 0;
}
