/*
 * Runs a Pascal script against four kinds of remote, to check that scripts can find and change
 * them. The fixture adds one remote of each kind to the instance's controller and registers the
 * script plugins, then the test compiles the script and calls its functions by name. One function
 * sets values through the interfaces and returns what it reads back, and the test compares the
 * same values on the C++ objects. The other one gathers the texts of the exceptions raised by a
 * wrong index or a wrong cast.
 */
#include <gtest/gtest.h>

#include "core/object/factory.h"
#include "remote/consoles/console_script_api.h"
#include "remote/consoles/dhd_actions.h"
#include "remote/consoles/dmax_remote.h"
#include "remote/desktop/wm_client_remote.h"
#include "remote/hardware/iowarrior_remote.h"
#include "remote/remote_script_objects.h"
#include "rest_fixture.h"
#include "script/host/script_host.h"

namespace korvandi::test {
namespace {

// Each remote kind, found by its function and cast to its interfaces: every
// cast checks the adapter's method table against the declaration.
constexpr const char* kConsoleScript = R"(
function Caught(E: Exception): string; begin Result := E.ClassName + ': ' + E.Message; end;
function Remotes: string;
var d: IDMAXRemote; w: IWMClientRemote; io: IIOWarriorRemote; r: IRM4200DRemote;
begin
  r := RM4200DRemote(0);
  r.SetHostname('desk.local');
  r.SetTCPPort(2008);
  r.SetLogicOnCommand(7, 'PLAYER 1-1 START');
  d := DMAXRemote(0);
  d.SetCommand(dkPFL, 3, True, 'PFL ON');
  io := IOWarriorRemote(0);
  io.SetSerial('00001234');
  w := WMClientRemote(0);
  w.SetWindowName('Partner');
  Result := r.GetHostname + ':' + IntToStr(r.GetTCPPort) + ' ' + r.GetLogicOnCommand(7) + ' ' + IntToStr(Ord(r.GetCommunicationMode))
    + ' | ' + d.GetCommand(dkPFL, 3, True) + ' ' + (d as IBaseComPortRemote).GetPort + ' ' + IntToStr(DMAX_INPUT_MAX)
    + ' | ' + io.GetSerial + ' ' + IntToStr(io.GetPortOn.GetCount) + ' ' + (io as IRemote).GetCaption
    + ' | ' + w.GetWindowName + ' ' + IntToStr(MAX_RM4200D_ADDRESS);
end;
function Missing: string;
begin
  Result := '';
  try RM4200DRemote(1); except on E: Exception do Result := Result + Caught(E) + #10; end;
  try DMAXRemote(1); except on E: Exception do Result := Result + Caught(E) + #10; end;
  try IOWarriorRemote(1); except on E: Exception do Result := Result + Caught(E) + #10; end;
  try WMClientRemote(1); except on E: Exception do Result := Result + Caught(E) + #10; end;
  try (RM4200DRemote(0) as IIOWarriorRemote).GetSerial; except on E: Exception do Result := Result + Caught(E); end;
end;
begin
end.
)";

class ConsoleScript : public RESTTest {
protected:
    ConsoleScript() {
        fRM4200D = CreateObject<TRM4200DRemote>(Instance());
        fDMAX = CreateObject<TDMAXRemote>(Instance());
        // The script reads this port back through a cast from the D.MAX interface to the one
        // shared by serial port remotes.
        fDMAX->SetPort("COM7");
        fIOWarrior = CreateObject<TIOWarriorRemote>(Instance());
        fWMClient = CreateObject<TWMClientRemote>(Instance());
        // The four share one list, yet the script finds each at index 0: its lookup functions
        // count within their own kind and not over the whole list.
        for (IRemote* remote : {static_cast<IRemote*>(fRM4200D.Get()), static_cast<IRemote*>(fDMAX.Get()),
                                static_cast<IRemote*>(fIOWarrior.Get()), static_cast<IRemote*>(fWMClient.Get())})
            fInstance->fRemote->Add(TRef<IInterface>(remote));
        IFactory& factory = *Instance()->GetFactory();
        // The plugins are registered before a test creates its script host, so that the names the
        // script uses are known when it is compiled.
        for (const TClassInfo* plugin : {&TDHDScriptPlugin::ClassInfo, &TDMAXScriptPlugin::ClassInfo,
                                         &TIOWarriorScriptPlugin::ClassInfo, &TWMClientScriptPlugin::ClassInfo})
            factory.RegisterClass(IScriptPlugin::IID, plugin->GetFactoryClass(), 0);
    }
    ~ConsoleScript() override {
        // The controller holds references too, so it is emptied here, and the messages this causes
        // are run before the instance goes.
        fInstance->fRemote->Clear();
        RunUntilIdle();
    }
    TRef<TRM4200DRemote> fRM4200D;
    TRef<TDMAXRemote> fDMAX;
    TRef<TIOWarriorRemote> fIOWarrior;
    TRef<TWMClientRemote> fWMClient;
};

TEST_F(ConsoleScript, EachRemoteIsFoundByItsFunctionAndChangedThroughItsInterface) {
    TKorvandiScript host(Instance());
    host.SetScript(kConsoleScript);
    host.CompileOrRaise();
    // The script's main block is empty, so this run changes no remote; the work is done by the
    // calls by name that follow.
    host.ExecuteOrRaise();
    const std::string remotes = host.GetProcMethod("Remotes").Call<std::string>();
    // The 0 after the logic command is the ordinal of the communication mode, which the script
    // never sets. Pin count and caption are taken from the C++ object, so the test does not depend
    // on their values.
    EXPECT_EQ(remotes,
              "desk.local:2008 PLAYER 1-1 START 0 | PFL ON COM7 32 | 00001234 " +
                  std::to_string(fIOWarrior->GetPortOn().size()) + " " + fIOWarrior->GetCaption() +
                  " | Partner 4095");
    // Reading the objects directly shows that the script worked on the remotes themselves and not
    // on copies.
    EXPECT_EQ(fRM4200D->GetHostname(), "desk.local");
    EXPECT_EQ(fDMAX->GetCommand(dkPFL, 3, true), "PFL ON");
    EXPECT_EQ(fIOWarrior->GetSerial(), "00001234");
    EXPECT_EQ(fWMClient->GetWindowName(), "Partner");
    // With one remote of each kind, index 1 is the first that fails. The wording differs by lookup
    // function, and the last line comes from casting a remote to an interface it does not have.
    EXPECT_EQ(host.GetProcMethod("Missing").Call<std::string>(),
              "Exception: Unable to locate remote: No such item\n"
              "Exception: Unable to locate remote: No such item\n"
              "Exception: No such remote (1).\n"
              "Exception: No such remote (1).\n"
              "EIntfCastError: Interface not supported");
}

} // namespace
} // namespace korvandi::test
