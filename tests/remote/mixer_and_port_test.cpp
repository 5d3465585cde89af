/*
 * Exercises mixer and parallel port access both by direct C++ calls and from scripts run through
 * RunScript. Two in-memory fakes take the place of the hardware; each installs itself as the
 * backend in its constructor and takes itself out in its destructor, so it has to be alive while
 * the code under test runs. Results are judged by the fakes' public state, by values read back and
 * by the text of errors raised or logged. One test installs no fake registers and expects the
 * machine itself to have no parallel port.
 */
#include <gtest/gtest.h>

#include <map>

#include "core/base/value_conversions.h"
#include "core/base/xml_document.h"
#include "remote/hardware/mixer_actions.h"
#include "remote/hardware/parallel_port.h"
#include "remote/remote_script_plugins.h"
#include "remote_script_host.h"
#include "rest_fixture.h"

namespace korvandi::test {
namespace {

// Mixer devices that live in the test: per device a list of destinations,
// each a list of lines, the destination's own line first.
class TFakeMixers final : public IMixerSystem {
public:
    struct TLine {
        std::string Name;
        bool Muted = false;
        int Left = 0, Right = 0;
    };
    struct TDevice {
        std::string Name;
        // Indexed by destination, then by source + 1, because entry 0 is the destination's own
        // line.
        std::vector<std::vector<TLine>> Destinations;
    };
    TFakeMixers() { SetMixers(this); }
    ~TFakeMixers() override { SetMixers(nullptr); }
    int GetDeviceCount() override { return int(Devices.size()); }
    std::unique_ptr<IMixerDevice> Open(int iDevice) override {
        // The script test for device 5 compares this text, so changing it breaks that expectation.
        if (iDevice < 0 || size_t(iDevice) >= Devices.size()) throw Exception("No such mixer device");
        // The opened device refers to the entry in Devices rather than copying it, so a mute made
        // through it shows up there. Devices must not be resized while one is open.
        return std::make_unique<TOpened>(Devices[size_t(iDevice)]);
    }
    std::vector<TDevice> Devices;

private:
    struct TOpened final : IMixerDevice {
        explicit TOpened(TDevice& iDevice) : Device(iDevice) {}
        std::string GetProductName() override { return Device.Name; }
        int GetDestinationCount() override { return int(Device.Destinations.size()); }
        std::string GetLineName(int d, int s) override { return Line(d, s).Name; }
        // The destination's own line is no source: Card A's first destination has three entries
        // and reports 2.
        int GetSourceCount(int d) override { return int(Device.Destinations.at(size_t(d)).size()) - 1; }
        bool IsMuted(int d, int s) override { return Line(d, s).Muted; }
        void SetMute(int d, int s, bool v) override { Line(d, s).Muted = v; }
        void GetVolume(int d, int s, int& l, int& r) override {
            l = Line(d, s).Left;
            r = Line(d, s).Right;
        }
        void SetVolume(int d, int s, int l, int r) override {
            Line(d, s).Left = l;
            Line(d, s).Right = r;
        }
        TLine& Line(int d, int s) {
            // Source -1 means the destination's own line and maps to entry 0, so only values below
            // -1 are out of range. The destination is checked first because the last condition
            // indexes with it. Card B's single destination holds one entry, so source 0 needs
            // entry 1 and throws.
            if (d < 0 || size_t(d) >= Device.Destinations.size() || s < -1 ||
                size_t(s + 1) >= Device.Destinations[size_t(d)].size())
                throw Exception("No such mixer line");
            return Device.Destinations[size_t(d)][size_t(s + 1)];
        }
        TDevice& Device;
    };
};

class MixerTest : public RESTTest {
protected:
    MixerTest() {
        // The tests rely on this layout: Card A has two destinations with two sources and one
        // source, Card B one destination without sources. Lines start unmuted at volume 0.
        fMixers.Devices = {{"Card A", {{{"Master"}, {"PCM"}, {"Line"}}, {{"Capture"}, {"Mic"}}}}, {"Card B", {{{"Master"}}}}};
    }
    // Nothing is checked against the fake here; a line that does not exist shows only when the
    // action is executed. The storage test uses this to build an action for a destination Card B
    // lacks.
    template <class T> TRef<T> Action(int32_t iDevice, int32_t iDestination, int32_t iSource) {
        TRef<T> action = CreateObject<T>(Instance());
        action->SetDevice(iDevice);
        action->SetDestination(iDestination);
        action->SetSource(iSource);
        return action;
    }
    // As a member of the derived fixture it is installed after RESTTest is constructed and removed
    // before RESTTest is destroyed.
    TFakeMixers fMixers;
};

TEST_F(MixerTest, ActionsMuteAndUnmuteTheirLine) {
    Action<TMuteMixerAction>(0, 0, -1)->Execute(0, 0);
    // Source 0 of destination 1 is entry [1][1], the "Mic" line.
    Action<TMuteMixerAction>(0, 1, 0)->Execute(0, 0);
    EXPECT_TRUE(fMixers.Devices[0].Destinations[0][0].Muted);
    EXPECT_TRUE(fMixers.Devices[0].Destinations[1][1].Muted);
    EXPECT_FALSE(fMixers.Devices[0].Destinations[0][1].Muted);
    Action<TUnmuteMixerAction>(0, 0, -1)->Execute(0, 0);
    EXPECT_FALSE(fMixers.Devices[0].Destinations[0][0].Muted);
    // A line that does not exist fails the action.
    EXPECT_THROW(Action<TMuteMixerAction>(1, 0, 0)->Execute(0, 0), Exception);
    EXPECT_THROW(Action<TMuteMixerAction>(2, 0, -1)->Execute(0, 0), Exception);
    EXPECT_EQ(TMuteMixerAction::ClassInfo.GetClassID(), "MuteMixer");
    EXPECT_EQ(TUnmuteMixerAction::ClassInfo.GetClassDescription(), "Unmute mixer channel");
}

TEST_F(MixerTest, TheLineIsStoredInThreeElementsReadInAnyOrder) {
    TRef<TMuteMixerAction> action = Action<TMuteMixerAction>(1, 2, -1);
    const std::string saved = action->GetXMLUTF8(ofNone);
    EXPECT_NE(saved.find("<Device>1</Device><Destination>2</Destination><Source>-1</Source>"), std::string::npos) << saved;
    TRef<TUnmuteMixerAction> loaded = CreateObject<TUnmuteMixerAction>(Instance());
    // Element names match by case, so the lowercase device with 9 is ignored and 3 is taken. The
    // missing Destination leaves 0.
    loaded->LoadFromXML(LoadXMLFromString("<Action><Source>-1</Source><device>9</device><Device>3</Device></Action>")
                            ->GetDocumentElement());
    EXPECT_EQ(std::make_tuple(loaded->GetDevice(), loaded->GetDestination(), loaded->GetSource()), std::make_tuple(3, 0, -1));
    TRef<TUnmuteMixerAction> copy = CreateObject<TUnmuteMixerAction>(Instance());
    // The source is a mute action and the target an unmute action: the three numbers carry over
    // between the two classes.
    copy->Assign(TRef<IPersistentListItem>(action));
    EXPECT_EQ(std::make_tuple(copy->GetDevice(), copy->GetDestination(), copy->GetSource()), std::make_tuple(1, 2, -1));
    // Text that is no number raises instead of falling back to a default.
    EXPECT_THROW(loaded->LoadFromXML(LoadXMLFromString("<Action><Source>x</Source></Action>")->GetDocumentElement()),
                 EConvertError);
}

TEST_F(MixerTest, ScriptsReadAndSetMuteAndVolume) {
    EXPECT_EQ(MixerCount(), 2);
    TRef<IMixer> mixer = Mixer(0);
    EXPECT_EQ(mixer->GetProductName(), "Card A");
    EXPECT_EQ(mixer->GetDestinationCount(), 2);
    mixer->Mute(0, 1);
    // Different values left and right, so swapped channels would fail the check below.
    mixer->SetVolume(0, 1, 1000, 2000);
    EXPECT_TRUE(mixer->IsMuted(0, 1));
    int32_t left = 0, right = 0;
    mixer->GetVolume(0, 1, left, right);
    EXPECT_EQ(std::make_pair(left, right), std::make_pair(1000, 2000));
    mixer->Unmute(0, 1);
    EXPECT_FALSE(mixer->IsMuted(0, 1));
    EXPECT_THROW(Mixer(5), Exception);
}

// Registers that read back what was written, as a data register does.
class TFakeRegisters final : public IPortRegisters {
public:
    TFakeRegisters() { SetPortRegisters(this); }
    ~TFakeRegisters() override { SetPortRegisters(nullptr); }
    void Open(uint16_t iAddress) override {
        // The text imitates a system error, and the test below expects it in the log rather than
        // in the exception.
        if (iAddress != 0x378) throw Exception("/dev/parport1: No such file or directory");
    }
    // A register never written reads as 0, since the map creates the missing entry.
    uint8_t Read(uint16_t iAddress) override { return Values[iAddress]; }
    void Write(uint16_t iAddress, uint8_t iValue) override {
        Values[iAddress] = iValue;
        // Keeps the order and number of writes, which Values alone would lose.
        Writes.push_back(iValue);
    }
    std::map<uint16_t, uint8_t> Values;
    std::vector<uint8_t> Writes;
};

TEST_F(RESTTest, ParallelPortRegistersAreReadAndCombinedWrites) {
    // Has to exist before IOPort is called, which opens the address through it.
    TFakeRegisters registers;
    TRef<IIOPort> port = IOPort(0x378);
    port->Write(255);
    EXPECT_EQ(port->Read(), 255);
    // Each combined write reads the register, applies the operator and writes the result once: FF
    // and F0 give F0, F0 xor FF gives 0F, 0F or 80 gives 8F. Writes therefore holds exactly four
    // full values, not the masks.
    port->WriteAND(0xF0);
    EXPECT_EQ(port->Read(), 0xF0);
    port->WriteXOR(0xFF);
    EXPECT_EQ(port->Read(), 0x0F);
    port->WriteOR(0x80);
    EXPECT_EQ(registers.Writes, (std::vector<uint8_t>{0xFF, 0xF0, 0x0F, 0x8F}));

    try {
        // The caller gets one fixed message whatever the cause; the cause goes to the log as an
        // "E:" line.
        IOPort(0x278);
        ADD_FAILURE() << "a port without its device was made";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "Error loading inpout32.dll.");
    }
    EXPECT_EQ(Log(), (std::vector<std::string>{"E: /dev/parport1: No such file or directory"}));
}

TEST_F(RESTTest, ParallelPortsWithoutTheirDevicesRaiseWithTheCauseLogged) {
    // The system's registers: this machine has no parallel port devices.
    for (uint16_t address : {uint16_t(0x378), uint16_t(0x500)})
        EXPECT_THROW(IOPort(address), Exception);
    ASSERT_EQ(Log().size(), 2u);
    // One line per address in loop order, so index 1 belongs to 0x500, printed in hexadecimal.
    EXPECT_EQ(Log()[1], "E: No parallel port at 500h");
}

// The functions reach scripts through the plug-ins the two modules register.
TEST_F(MixerTest, ScriptsCountMixersAndWriteParallelPortRegisters) {
    // Declared before the host, so it is destroyed after it and stays installed while the script
    // holds a port.
    TFakeRegisters registers;
    for (TRef<TBaseModule> module : {TRef<TBaseModule>(CreateObject<TWindowsMixerModule>(Instance())),
                                     TRef<TBaseModule>(CreateObject<TInpOut32Module>(Instance()))})
        module->Initialize();
    auto host = RunScript(Instance(), R"(
function Count: integer; begin Result := MixerCount; end;
function Run(a: word): string;
var p: IIOPort;
begin
  p := IOPort(a);
  p.Write(255);
  Result := IntToStr(p.Read);
  p.WriteAND($F0);
  Result := Result + ' ' + IntToStr(p.Read);
  p.WriteXOR($FF);
  Result := Result + ' ' + IntToStr(p.Read);
  p.WriteOR($80);
  Result := Result + ' ' + IntToStr(p.Read);
end;
begin end.)");
    EXPECT_EQ(host->GetProcMethod("Count").Call<int>(), 2);
    EXPECT_EQ(host->GetProcMethod("Run").Call<std::string>(0x378), "255 240 15 143");
    // No object for a port that cannot be reached: the script's error.
    EXPECT_EQ(RaisedText([&] { host->GetProcMethod("Run").Call<std::string>(0x278); }),
              "Runtime error: (6,3) Error loading inpout32.dll.");
}

TEST_F(MixerTest, ScriptsGetAMixerThroughTheCoreInterfacesIMixer) {
    CreateObject<TWindowsMixerModule>(Instance())->Initialize();
    constexpr const char* kScript = R"(
function Run(d: integer): string;
var m: IMixer; l, r: integer;
begin
  m := Mixer(d);
  m.Mute(0, -1);
  m.SetVolume(0, -1, 100, 200);
  m.GetVolume(0, -1, l, r);
  Result := m.GetProductName + ' ' + IntToStr(m.GetDestinationCount) + ' ' + IntToStr(l) + ' ' + IntToStr(r);
  if m.IsMuted(0, -1) then Result := Result + ' muted';
  m.Unmute(0, 0);
  m.Unmute(0, -1);
  if not m.IsMuted(0, -1) then Result := Result + ' unmuted';
end;
begin end.)";
    auto host = RunScript(Instance(), kScript);
    // "unmuted" depends on the call for source -1; the one for source 0 touches another line.
    EXPECT_EQ(host->GetProcMethod("Run").Call<std::string>(0), "Card A 2 100 200 muted unmuted");
    EXPECT_EQ(RaisedText([&] { host->GetProcMethod("Run").Call<std::string>(5); }), "Runtime error: (5,3) No such mixer device");
}

} // namespace
} // namespace korvandi::test
