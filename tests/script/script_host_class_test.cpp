/*
 * Throws C++ exceptions from a host function and checks which script class each one is caught as.
 * Native types are first mapped to script classes by a free function, outside any engine; the
 * classes are then declared to one engine, each parent before its child; last, a script catches
 * the failures by class and reads their names and messages.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "script_run.h"

namespace korvandi::test {
namespace {

struct TDeviceError : std::runtime_error {
    using std::runtime_error::runtime_error;
};
struct TDeviceLost : TDeviceError {
    using TDeviceError::TDeviceError;
};

const TScriptClass& DeviceClass()
{
    // Static, because DeviceLostClass() keeps a pointer to it as the parent and so needs one
    // address that stays valid.
    static const TScriptClass cls{"EDevice", &StandardClasses().Exception};
    return cls;
}
const TScriptClass& DeviceLostClass()
{
    static const TScriptClass cls{"EDeviceLost", &DeviceClass()};
    return cls;
}

// Native failures of mapped types are caught by their script classes, the
// most derived one whatever the order of the mappings; others stay Exception.
TEST(ScriptHostClasses, NativeFailuresRaiseTheirMappedClasses)
{
    // A thrown TDeviceLost is a TDeviceError too and fits both mappings, yet 'gone' must arrive as
    // EDeviceLost.
    MapNativeException<TDeviceLost>(DeviceLostClass());
    MapNativeException<TDeviceError>(DeviceClass());
    std::string output;
    TScriptEngine engine;
    AddStandardLibrary(engine);
    AddWriteLn(engine, output);
    // The refusal leaves nothing behind: the same class is accepted once EDevice is declared.
    EXPECT_FALSE(engine.AddClass(DeviceLostClass())) << "its parent is not declared yet";
    EXPECT_TRUE(engine.AddClass(DeviceClass()));
    EXPECT_TRUE(engine.AddClass(DeviceLostClass()));
    EXPECT_FALSE(engine.AddClass(DeviceClass())) << "declared twice";
    static const TScriptClass shadow{"ERangeError", &StandardClasses().Exception};
    EXPECT_FALSE(engine.AddClass(shadow)) << "a standard class's name";
    engine.AddFunction("procedure Fail(K: integer)", [](TNativeArgs& a) {
        switch (a.Int(0)) {
        case 0: throw std::runtime_error("plain");
        case 1: throw TDeviceError("busy");
        default: throw TDeviceLost("gone");
        }
    });
    // The handler for EDeviceLost stands first, since the one for EDevice would take that class as
    // well.
    engine.Compile(R"(
var k: integer;
begin
  for k := 0 to 2 do
    try
      Fail(k);
    except
      on E: EDeviceLost do WriteLn('lost ' + E.Message);
      on E: EDevice do WriteLn('device ' + E.ClassName + ' ' + E.Message + ' ' + IntToStr(Ord(E is EDeviceLost)));
      on E: Exception do WriteLn('other ' + E.ClassName + ' ' + E.Message);
    end;
  try
    raise EDeviceLost.Create('raised');
  except
    on E: EDevice do WriteLn(E.ClassName + ' ' + E.Message);
  end;
end.)");
    engine.Execute();
    EXPECT_EQ(output, "other Exception plain\ndevice EDevice busy 0\nlost gone\nEDeviceLost raised\n");
}

} // namespace
} // namespace korvandi::test
