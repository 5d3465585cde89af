/*
 * Runs a Pascal script against a live streaming module and compares what the script sees with the
 * native objects. The fixture compiles and executes one script whose routines each return a value
 * or a caught error as text, and Call runs a routine by name. The script and the tests share the
 * same encoder and connections, so a setter called in the script can be checked on the native
 * side, and the other way round. One test outside the fixture covers a script whose instance has
 * no modules at all.
 */
#include <gtest/gtest.h>

#include "audio/tools/audio_script_plugin.h"
#include "core/object/factory.h"
#include "script/host/script_host.h"
#include "streaming/shoutcast_connection.h"
#include "streaming/streaming_module.h"
#include "streaming/streaming_script_plugin.h"
#include "streaming_fixture.h"

namespace korvandi::test {
namespace {

// Each routine returns what the test checks; a failure inside comes back as
// "ClassName: Message".
constexpr const char* kStreamingScript = R"(
function Caught(E: Exception): string; begin Result := E.ClassName + ': ' + E.Message; end;
function Mount(i: integer): string;
begin
  try
    Result := (Encoder.GetConnections.GetItem(i) as IIcecastEncoderConnection).GetMount;
  except
    on E: Exception do Result := Caught(E);
  end;
end;
function Hostname(i: integer): string;
begin
  Result := (Encoder.GetConnections.GetItem(i) as IBaseShoutcastEncoderConnection).GetHostname;
end;
function Connections: integer; begin Result := Encoder.GetConnections.GetCount; end;
function ConnectState: integer;
begin
  Encoder.Connect(False);
  Result := Ord(Encoder.GetState);
end;
function DisconnectState: integer;
begin
  Encoder.Disconnect;
  Result := Ord(Encoder.GetState);
end;
function SetIcecast(i: integer; m: string): string;
var c: IIcecastEncoderConnection;
begin
  c := Encoder.GetConnections.GetItem(i) as IIcecastEncoderConnection;
  c.SetMount(m);
  c.SetAudioFormat(sfOggVorbis);
  c.SetIncludeItemTypes([pitMusic, pitJingle]);
  c.SetRegions([1, 3]);
  Result := c.GetMount;
end;
function StreamRoundTrip: string;
var l: IEncoderConnectionList; h: HSTREAM;
begin
  l := Encoder.GetConnections;
  h := l.GetEncoderStream;
  l.SetEncoderStream(h);
  Result := IntToStr(Ord(h <> 0)) + ' ' + IntToStr(Ord(l.GetItem(0).GetEncoderStream = h));
  try
    l.SetEncoderStream(h + 1000);
  except
    on E: Exception do Result := Result + ' ' + Caught(E);
  end;
end;
function OutOfRange: string;
begin
  try
    Encoder.GetConnections.GetItem(5);
    Result := 'no error';
  except
    on E: Exception do Result := Caught(E);
  end;
end;
function AudioSide: string;
var d: IBassAudioDevice; m: IBassMixer; l, r: single;
begin
  d := Encoder as IBassAudioDevice;
  m := d.GetMixer;
  Encoder.GetLevel(l, r);
  Result := (d as IAudioDevice).GetID + ' ' + IntToStr(m.GetSamplerate) + ' ' + IntToStr(m.GetChannelCount) + ' '
    + IntToStr(Ord(m.GetChannel = Encoder.GetConnections.GetEncoderStream)) + ' '
    + IntToStr(DefaultBassDeviceOptions) + ' ' + IntToStr(BASS_FILE_LEN) + ' '
    + IntToStr(Ord(effWAV32)) + ' ' + IntToStr(Ord(esmDualMono)) + ' ' + IntToStr(Ord(amJointStereo));
end;
function Devices: string;
var l: IAudioDeviceList; d: IAudioDevice; i: integer;
begin
  Result := '';
  l := Instance.GetAudioDevices;
  for i := 0 to l.GetCount - 1 do begin
    d := l.GetItem(i);
    Result := Result + d.GetID;
    if d is IConfigurableBassAudioDevice then
      Result := Result + ' device ' + IntToStr((d as IConfigurableBassAudioDevice).GetDevice);
    if d is IBassNativeAudioDevice then Result := Result + ' native';
    if d is IBassStreamingEncoder then Result := Result + ' encoder';
    Result := Result + ';';
  end;
  Result := Result + ' ' + IntToStr((Instance.GetModules.GetItem(0) as IBassAudioModule).GetMaxDevice)
    + ' ' + (Instance.GetModules.GetItem(1) as IBassStreamingModule).GetEncoder.GetID;
end;
begin
end.
)";

class StreamingScript : public StreamingTest {
protected:
    void SetUp() override {
        StartModule();
        fInstance->fModules = MakeRef<TModuleList>();
        // The order of the two Add calls matters: the script's Devices routine casts module 0 to
        // IBassAudioModule and module 1 to IBassStreamingModule.
        fInstance->fModules->Add(TRef<IModule>(static_cast<IModule*>(fModule.Get())));
        fStreaming = CreateObject<TBassStreamingModule>(Instance());
        fInstance->fModules->Add(TRef<IModule>(fStreaming.Get()));
        fStreaming->Initialize();
        RunUntilIdle();
        TRef<IEncoderConnectionList> connections = fStreaming->GetEncoder()->GetConnections();
        fIcecast = CreateObject<TIcecastEncoderConnection>(Instance());
        fIcecast->SetMount("/live.ogg");
        fShoutcast = CreateObject<TShoutcastEncoderConnection>(Instance());
        fShoutcast->SetHostname("cast.example");
        // The Icecast connection becomes item 0 and the Shoutcast connection item 1. The tests
        // pass these indexes to the script's routines.
        connections->Add(TRef<IInterface>(static_cast<IEncoderConnection*>(fIcecast.Get())));
        connections->Add(TRef<IInterface>(static_cast<IEncoderConnection*>(fShoutcast.Get())));
        fHost = std::make_unique<TKorvandiScript>(Instance());
        fHost->SetScript(kStreamingScript);
        // The script's main block is empty, so executing it does no streaming work of its own.
        // That happens later, in the routines run through Call.
        fHost->CompileOrRaise();
        fHost->ExecuteOrRaise();
    }
    void TearDown() override {
        // The script host goes before the objects its script works with. Then the encoder
        // disconnects and its connection list is emptied, while the module is still initialised.
        fHost.reset();
        fStreaming->GetEncoder()->Disconnect();
        fStreaming->GetEncoder()->GetConnections()->Clear();
        fIcecast.Reset();
        fShoutcast.Reset();
        RunUntilIdle();
        fStreaming->Finalize();
        fInstance->fModules = nullptr;
        fStreaming.Reset();
    }
    // R has to match the routine's result type, as nothing here converts it. The argument types
    // are deduced, so a caller wraps text in std::string; a bare literal would be passed on as a
    // const char pointer.
    template <class R, class... A> R Call(const std::string& iName, A... iArgs) {
        return fHost->GetProcMethod(iName).Call<R>(iArgs...);
    }

    TRef<TBassStreamingModule> fStreaming;
    TRef<TIcecastEncoderConnection> fIcecast;
    TRef<TShoutcastEncoderConnection> fShoutcast;
    std::unique_ptr<TKorvandiScript> fHost;
};

TEST_F(StreamingScript, ConnectionsChainFromTheEncoderAndCastByKind) {
    EXPECT_EQ(Call<int32_t>("Connections"), 2);
    EXPECT_EQ(Call<std::string>("Mount", 0), "/live.ogg");
    // Item 1 is the Shoutcast connection, so the cast to the Icecast interface fails. Mount
    // catches the exception and returns its class and message instead of letting it leave the
    // script.
    EXPECT_EQ(Call<std::string>("Mount", 1), "EIntfCastError: Interface not supported");
    EXPECT_EQ(Call<std::string>("Hostname", 1), "cast.example");
    // The list holds two connections, so index 5 is out of range, and the message has to name the
    // index that was asked for.
    EXPECT_EQ(Call<std::string>("OutOfRange"), "ERangeError: List index out of bounds (5)");
}

TEST_F(StreamingScript, SettersReachTheNativeConnection) {
    EXPECT_EQ(Call<std::string>("SetIcecast", 0, std::string("/other.ogg")), "/other.ogg");
    // The fixture's own reference is read here, not the script's result, which proves that the
    // script changed the same object and not a copy.
    EXPECT_EQ(fIcecast->GetMount(), "/other.ogg");
    EXPECT_EQ(fIcecast->GetAudioFormat(), sfOggVorbis);
    // A script set such as [pitMusic, pitJingle] has to arrive as the native set type, and the
    // region numbers in the same way.
    EXPECT_EQ(fIcecast->GetIncludeItemTypes(), (TPlaylistItemTypes{pitMusic, pitJingle}));
    EXPECT_EQ(fIcecast->GetRegions(), (TRegions{1, 3}));
}

TEST_F(StreamingScript, ConnectAndDisconnectDriveTheEncoder) {
    EXPECT_EQ(Call<int32_t>("ConnectState"), static_cast<int32_t>(esConnected));
    EXPECT_EQ(fStreaming->GetEncoder()->GetState(), esConnected);
    EXPECT_EQ(Call<int32_t>("DisconnectState"), static_cast<int32_t>(esDisconnected));
}

TEST_F(StreamingScript, StreamsAreNumbersThatComeBackToTheSameChannel) {
    // The first 1 says the stream handle is not zero, the second that connection 0 reports the
    // handle the list was just given. Only these four characters are compared, because an error
    // text follows them.
    EXPECT_EQ(Call<std::string>("StreamRoundTrip").substr(0, 4), "1 1 ");
    // The routine also tries the handle plus 1000, which must be refused. The search stops before
    // the end of the message, so the test does not depend on what follows the colon.
    const std::string error = Call<std::string>("StreamRoundTrip");
    EXPECT_NE(error.find("Exception: Invalid handle: "), std::string::npos) << error;
}

TEST_F(StreamingScript, TheEncoderIsAnAudioDeviceWithItsMixer) {
    // After the sample rate come 2 channels, then 1 because the mixer's channel equals the
    // connections' encoder stream. The last five numbers are constants as the script sees them:
    // DefaultBassDeviceOptions 5, BASS_FILE_LEN 3, effWAV32 3, esmDualMono 4 and amJointStereo 2.
    EXPECT_EQ(Call<std::string>("AudioSide"),
              "Encoder " + std::to_string(kRate) + " 2 1 5 3 3 4 2");
}

TEST_F(StreamingScript, DevicesAndModulesCastToTheAudioAndStreamingInterfaces) {
    // Builds natively the text that the script's Devices routine builds, with the same interface
    // checks in the same order, so that a cast which works on one side only shows up as a
    // difference.
    std::string expected;
    for (int i = 0; i < fInstance->fDevices->GetCount(); ++i) {
        TRef<IAudioDevice> device = fInstance->fDevices->GetItem(i);
        expected += device->GetID();
        if (auto configurable = Supports<IConfigurableBassAudioDevice>(device))
            expected += " device " + std::to_string(configurable->GetDevice());
        if (Supports<IBassNativeAudioDevice>(device)) expected += " native";
        if (Supports<IBassStreamingEncoder>(device)) expected += " encoder";
        expected += ";";
    }
    expected += " " + std::to_string(fModule->GetMaxDevice()) + " Encoder";
    // Without this check the two texts could agree even if no device on either side supported the
    // encoder interface.
    EXPECT_NE(expected.find(" encoder;"), std::string::npos);
    EXPECT_EQ(Call<std::string>("Devices"), expected);
}

// Does without the fixture, so the instance has an empty module list and the script plug-ins must
// be registered by hand.
TEST(StreamingScriptAlone, EncoderWithoutTheModuleRaisesTheLookupError) {
    auto instance = MakeRef<TStreamingInstance>();
    instance->fModules = MakeRef<TModuleList>();
    // The streaming declarations build on the audio engine's, whose plug-in comes first.
    for (const TClassInfo* plugin : {&TBassAudioScriptPlugin::ClassInfo, &TBassStreamingScriptPlugin::ClassInfo})
        instance->GetFactory()->RegisterClass(IScriptPlugin::IID, plugin->GetFactoryClass(), 0);
    TKorvandiScript host{TRef<IInstanceData>(instance)};
    host.SetScript(R"(
function Probe: string;
begin
  try Result := (Encoder as IAudioDevice).GetID; except on E: Exception do Result := E.Message; end;
end;
begin end.)");
    host.CompileOrRaise();
    host.ExecuteOrRaise();
    // Compiling and executing succeed without the module. The error comes only when Probe
    // evaluates Encoder, and the script catches it and returns the bare message.
    EXPECT_EQ(host.GetProcMethod("Probe").Call<std::string>(), "Module not found");
}

} // namespace
} // namespace korvandi::test
