/*
 * Runs scripts through TKorvandiScript, the host that joins a script engine to an instance, and
 * checks what plug-ins, native callers and the scripts themselves see of it. A host attaches its
 * plug-ins when it is built, then takes a file name and a text, compiles and executes, in that
 * order. The recording plug-ins write to one shared event list, so a test can compare a whole
 * sequence of calls. The tests of sleeping and of dates put a virtual clock in place of the
 * process clock and move it by hand, so a sleep of ten minutes costs no real time.
 */
#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <future>
#include <mutex>
#include <thread>

#include "core/base/date_time_format.h"
#include "core/instance/instance_factory.h"
#include "core/object/message_dispatcher.h"
#include "script/host/script_host.h"
#include "script/host/script_imports.h"
#include "script/host/script_plugins.h"
#include "platform/clock.h"
#include "support/idle.h"
#include "support/registered_task.h"
#include "support/null_instance.h"
#include "support/temp_folder.h"

namespace korvandi {
namespace {

// An instance with a factory and a root folder.
class TScriptInstance final : public test::TNullInstanceData {
public:
    explicit TScriptInstance(std::string iRoot) : fRoot(std::move(iRoot)) {}
    IMessageDispatcher* GetMessageDispatcher() override { return &fDispatcher; }
    IFactory* GetFactory() override { return &fFactory; }
    std::string GetRootFolder() override { return fRoot; }

private:
    std::string fRoot;
    TMessageDispatcher fDispatcher;
    // Declared last, so it is built after the root folder and the dispatcher and destroyed before
    // them. It receives the instance while that is still being constructed.
    TFactory fFactory{this};
};

// What the test plug-ins and their import plug-ins were asked to do, in order.
std::vector<std::string>& Events()
{
    // One list for the process, because the factory creates the plug-ins and the test has no
    // chance to hand them a list of its own. SetUp empties it before each fixture test.
    static std::vector<std::string> events;
    return events;
}

class TRecordingImport final : public TScriptImportPlugin {
public:
    explicit TRecordingImport(std::string iName) : fName(std::move(iName)) {}
    // Recorded so that a test can see when the host lets go of its import plug-ins, relative to
    // the detaching of the plug-ins.
    ~TRecordingImport() override { Events().push_back("destroy " + fName); }
    std::string GetName() const override { return fName; }
    void CompileImport(TScriptEngine&) override { Events().push_back("import " + fName); }

private:
    std::string fName;
};

// The number makes each instantiation a class of its own with its own ClassInfo, so one factory
// can hold several. N = 2 gives the name plugin2, the import plug-in import2 and the script
// procedure Say2.
template <int N>
class TRecordingPlugin final : public TBaseScriptPlugin {
public:
    static const TClassInfo ClassInfo;
    explicit TRecordingPlugin(const TCreateArgs& iArgs) : TBaseScriptPlugin(iArgs) {}
    void AddImportPlugins(IKorvandiScript& iScript) override
    {
        Events().push_back("attach " + Name());
        // Ownership passes to the host here, so the import plug-in lives on after Detach and is
        // destroyed by the host.
        iScript.AddImportPlugin(std::make_unique<TRecordingImport>("import" + std::to_string(N)));
    }
    void RegisterFunctions(IKorvandiScript& iScript) override
    {
        Events().push_back("functions " + Name());
        // The declaration is tied to this very object, so the plug-in has to live for as long as
        // the script may call Say.
        iScript.AddMethodOf<&TRecordingPlugin::Say>(this, "procedure Say" + std::to_string(N) + "(const S: string);");
    }
    void Detach() override { Events().push_back("detach " + Name()); }
    void Say(TNativeArgs& ioArgs) { Events().push_back(Name() + " says " + ioArgs.Str(0)); }

private:
    static std::string Name() { return "plugin" + std::to_string(N); }
};

// Each N that a test uses gets its own registered name, such as TRecordingPlugin2.
template <int N>
const TClassInfo TRecordingPlugin<N>::ClassInfo = ScriptPluginClassInfo<TRecordingPlugin<N>>("TRecordingPlugin" + std::to_string(N));

// A class under the plug-in category whose objects are no plug-ins.
class TNotAPlugin final : public TUpdateObject {
public:
    static const TClassInfo ClassInfo;
    explicit TNotAPlugin(const TCreateArgs& iArgs) : TUpdateObject(iArgs) {}
};
const TClassInfo TNotAPlugin::ClassInfo = TClassInfo::Of<TNotAPlugin>("TNotAPlugin").Queue(TQueueKind::qkNone);

class ScriptHost : public ::testing::Test {
protected:
    void SetUp() override { Events().clear(); }
    // A host with its name and text set and nothing compiled, so a test can still add functions to
    // its engine. Plug-in classes must be in the factory before this call, since the constructor
    // is what attaches them.
    std::unique_ptr<TKorvandiScript> Host(const std::string& iText, const std::string& iFile = "main.kvs")
    {
        auto host = std::make_unique<TKorvandiScript>(fInstance);
        host->SetScriptFilename(iFile);
        host->SetScript(iText);
        return host;
    }
    // The text of what the host raised compiling and running the script, or "".
    std::string Run(const std::string& iText, const std::string& iFile = "main.kvs")
    {
        try {
            // The host lives inside the try block and is gone when Run returns, after an error as
            // well. Event lists read after Run therefore end with the detach and destroy entries.
            auto host = Host(iText, iFile);
            host->CompileOrRaise();
            host->ExecuteOrRaise();
        } catch (const std::exception& error) {
            return error.what();
        }
        return {};
    }
    // Declared before the instance, which takes its path, so the folder is still there while the
    // instance is being destroyed.
    test::TTempFolder fRoot;
    TRef<TScriptInstance> fInstance = MakeRef<TScriptInstance>(fRoot.Path());
};

TEST_F(ScriptHost, PluginsAttachDeclareAndDetachInOrder)
{
    // The classes are registered in the order 1, 2 while the script calls Say2 before Say1. The
    // event list can thus tell the order of registration from the order of the calls.
    fInstance->GetFactory()->RegisterClass(IScriptPlugin::IID, TRecordingPlugin<1>::ClassInfo.GetFactoryClass(), 0);
    fInstance->GetFactory()->RegisterClass(IScriptPlugin::IID, TRecordingPlugin<2>::ClassInfo.GetFactoryClass(), 0);
    auto host = Host("begin Say2('a'); Say1('b'); end.");
    // The core plug-in comes first, followed by the two registered here.
    ASSERT_EQ(host->GetScriptPlugins().size(), 3u);
    EXPECT_TRUE(Supports<TCoreScriptPlugin>(host->GetScriptPlugins()[0]));
    std::vector<std::string> imports;
    for (const auto& import : host->GetImportPlugins())
        imports.push_back(import->GetName());
    // The imports of the recording plug-ins follow the built-in ones, in the order in which the
    // plug-ins attached.
    EXPECT_EQ(imports, (std::vector<std::string>{"TPSDllPlugin", "TPSImport_Classes", "TPSImport_DateUtils", "TPSImport_XMLInterface",
                                                 "TPSImport_KorvandiTypes", "TPSImport_KorvandiInterfaces", "import1", "import2"}));
    // Functions are declared only while the host compiles.
    EXPECT_FALSE(host->AddFunction([](TNativeArgs&) {}, "procedure Early;"));
    // Compiling runs through all import plug-ins before the first plug-in registers its functions;
    // the events show both imports ahead of both "functions" entries.
    host->CompileOrRaise();
    host->ExecuteOrRaise();
    EXPECT_FALSE(host->AddFunction([](TNativeArgs&) {}, "procedure Late;"));
    // Destroying the host detaches every plug-in before it destroys the first import plug-in.
    host.reset();
    EXPECT_EQ(Events(), (std::vector<std::string>{"attach plugin1", "attach plugin2", "import import1", "import import2",
                                                  "functions plugin1", "functions plugin2", "plugin2 says a", "plugin1 says b",
                                                  "detach plugin1", "detach plugin2", "destroy import1", "destroy import2"}));
}

TEST_F(ScriptHost, AClassThatIsNoPluginStopsTheHost)
{
    // The good plug-in is registered first, so that the host already has something to undo when
    // the second class turns out not to be a plug-in.
    fInstance->GetFactory()->RegisterClass(IScriptPlugin::IID, TRecordingPlugin<1>::ClassInfo.GetFactoryClass(), 0);
    fInstance->GetFactory()->RegisterClass(IScriptPlugin::IID, TNotAPlugin::ClassInfo.GetFactoryClass(), 0);
    // The throw comes out of the constructor, so the test is left with no host to destroy. The
    // list has no "import" or "functions" entry, as nothing was compiled.
    EXPECT_THROW(TKorvandiScript{fInstance}, EIntfCastError);
    // The plug-in attached before it was let go again.
    EXPECT_EQ(Events(), (std::vector<std::string>{"attach plugin1", "detach plugin1", "destroy import1"}));
}

TEST_F(ScriptHost, IncludesResolveWithoutChangingTheCurrentFolder)
{
    // A folder apart from the instance's root, so each include file exists in one place only:
    // root.inc under the root folder, near.inc beside the script.
    test::TTempFolder scripts;
    fRoot.WriteFile("lib/root.inc", "procedure FromRoot; begin Say('root'); end;");
    scripts.WriteFile("sub/near.inc", "procedure Near; begin Say('near'); end;");
    // Written empty because the text goes to the host directly; what counts is the path, from
    // which relative includes are resolved.
    std::string main = scripts.WriteFile("main.kvs", "");
    fInstance->GetFactory()->RegisterClass(IScriptPlugin::IID, TRecordingPlugin<1>::ClassInfo.GetFactoryClass(), 0);
    std::string before = std::filesystem::current_path().string();
    // The two directives differ on purpose: one has the $rootfolder prefix and no quotes, the
    // other is quoted and relative to the script. Both use backslashes, which must work as folder
    // separators here. Say is defined ahead of them because the included procedures call it.
    EXPECT_EQ(Run("procedure Say(s: string); begin Say1(s); end;\n{$I $rootfolder\\lib\\root.inc}\n{$INCLUDE 'sub\\near.inc'}\n"
                  "begin FromRoot; Near; end.",
                  main),
              "");
    EXPECT_EQ(std::filesystem::current_path().string(), before);
    EXPECT_EQ(Events(), (std::vector<std::string>{"attach plugin1", "import import1", "functions plugin1", "plugin1 says root",
                                                  "plugin1 says near", "detach plugin1", "destroy import1"}));
    // The prefix in other letter case is a name relative to the script.
    EXPECT_EQ(Run("{$I $ROOTFOLDER\\lib\\root.inc}\nbegin end.", main),
              "[Error] " + main + "(1:1): Unable to read include file '$ROOTFOLDER\\lib\\root.inc'\n\r");
}

TEST_F(ScriptHost, CompileAndRunTimeErrorsAsTheHostReportsThem)
{
    // Compile errors are collected, each with its position as (line:column) and ended by \n\r,
    // while a run stops at its first error, given as (line,column). The position of a run-time
    // error is the start of the statement: P(2) passes the test n > 1 and divides by 2 - 2 = 0,
    // and (4,5) is where the assignment begins, not the div. In the date case 2024 is a leap year,
    // but its February still ends at 29.
    struct TCase {
        const char* Text;
        const char* Expected;
    } cases[] = {
        {"begin\n  x := 1;\n  y := 2;\nend.", "[Error] main.kvs(2:3): Unknown identifier 'x'\n\r[Error] main.kvs(3:3): Unknown identifier 'y'\n\r"},
        {"procedure P(n: Integer);\nbegin\n  if n > 1 then\n    n := n div (n - 2);\nend;\nbegin\n  P(2);\nend.",
         "Runtime error: (4,5) Division by zero"},
        // Library functions compile with the core plug-in and fail when called.
        {"procedure Beep(n: Integer); external 'Beep@kernel32.dll';\nbegin\n  Beep(1);\nend.",
         "Runtime error: (3,3) Cannot call external routine 'Beep': library functions are not loaded"},
        {"var d: TDateTime;\nbegin\n  d := EncodeDate(2024, 2, 30);\nend.", "Runtime error: (3,3) 2024-2-30 is not a valid date"},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(Run(c.Text), c.Expected) << c.Text;
}

TEST_F(ScriptHost, ProcMethodsTakeTypedArgumentsCheckedAtTheCall)
{
    // Each routine covers one way of passing values: by value, var and out, const, none, a
    // function result, and a failure inside the routine.
    auto host = Host("var counter: Integer;\n"
                     "function Scale(a: Integer; f: Double): Double; begin Result := a * f; end;\n"
                     "procedure Fill(var s: string; out n: Integer; var b: Boolean); begin s := s + '!'; n := Length(s); b := not b; end;\n"
                     "function Greet(const name: string): string; begin Result := 'hello ' + name; end;\n"
                     "procedure Bump; begin Inc(counter); end;\n"
                     "function Count: Integer; begin Result := counter; end;\n"
                     "procedure Fail(n: Integer);\nbegin\n  counter := 10 div n;\nend;\n"
                     "begin counter := 40; end.");
    // Compiling is enough to look up and call routines; the main block, which sets counter to 40,
    // has not run yet.
    host->CompileOrRaise();
    // An unknown name gives an empty TScriptProc that tests false instead of raising. Only calling
    // it raises, as the last of the bad calls shows.
    EXPECT_FALSE(host->GetProcMethod("NoSuchRoutine"));
    // Routine names are found in any letter case, as in the script language itself.
    TScriptProc scale = host->GetProcMethod("SCALE");
    ASSERT_TRUE(scale);
    EXPECT_EQ(scale.GetSignature().Params.size(), 2u);
    EXPECT_EQ(scale.Call<double>(3, 1.5), 4.5);
    EXPECT_EQ(scale.Call<double>(3, 2), 6.0); // an integer widens to Double
    EXPECT_EQ(host->GetProcMethod("Greet").Call<std::string>("you"), "hello you");

    std::string s = "ab";
    int32_t n = 0;
    bool b = false;
    // The arguments are variables because the routine writes back to them: s becomes "ab!", n its
    // new length 3, and b turns from false to true.
    host->GetProcMethod("Fill").Call(s, n, b);
    EXPECT_EQ(s, "ab!");
    EXPECT_EQ(n, 3);
    EXPECT_TRUE(b);

    // The globals are the main block's once it ran.
    host->ExecuteOrRaise();
    // Bump raises the 40 of the main block to 41, so native calls work on the same globals as the
    // script.
    host->GetProcMethod("Bump").Call();
    EXPECT_EQ(host->GetProcMethod("Count").Call<int>(), 41);

    // Types are checked without the conversions C++ would make silently: a bool is refused for an
    // Integer out parameter, and a temporary string for a var parameter, as there is no variable
    // to write back to. The result type asked for is checked as well, so Call<int> of a Double
    // function fails. The position (9,3) is the assignment in Fail, the ninth line of the script
    // above.
    struct TBadCall {
        std::function<void()> Call;
        const char* Expected;
    } bad[] = {
        {[&] { scale.Call<double>(1); }, "'Scale' takes 2 arguments, not 1"},
        {[&] { scale.Call<double>("x", 1.0); }, "Argument 1 of 'Scale' must be an integer, not a string"},
        {[&] { scale.Call<int>(1, 1.0); }, "'Scale' returns a floating point number, not an integer"},
        {[&] { host->GetProcMethod("Fill").Call(std::string("x"), n, b); }, "Argument 1 of 'Fill' is a var parameter: pass a variable"},
        {[&] { host->GetProcMethod("Fill").Call(s, b, b); }, "Argument 2 of 'Fill' must be an integer, not a Boolean"},
        {[&] { host->GetProcMethod("Count").Call<std::string>(); }, "'Count' returns an integer, not a string"},
        {[&] { host->GetProcMethod("Fail").Call(0); }, "Runtime error: (9,3) Division by zero"},
        {[&] { TScriptProc().Call(); }, "Call of a script routine that does not exist"},
    };
    for (const TBadCall& call : bad) {
        try {
            call.Call();
            ADD_FAILURE() << "no error: " << call.Expected;
        } catch (const std::exception& error) {
            EXPECT_STREQ(error.what(), call.Expected);
        }
    }
    // The host is still usable after the failed calls, and counter kept its value because the
    // division by zero in Fail came before the assignment.
    EXPECT_EQ(host->GetProcMethod("Count").Call<int>(), 41);
}

TEST_F(ScriptHost, ACallFromAnotherThreadWaitsForTheRunningScript)
{
    // The main block appends to the log only after StartCaller returns, so the order of the two
    // entries tells whether the callback waited.
    auto host = Host("var log: string;\n"
                     "procedure Callback; begin log := log + 'callback;'; end;\n"
                     "function GetLog: string; begin Result := log; end;\n"
                     "begin StartCaller; log := log + 'main;'; end.");
    std::mutex mutex;
    std::condition_variable changed;
    bool calling = false;
    std::thread caller;
    // The flag is set before the call and not after it, because the call blocks until the main
    // block is done and could not report in time.
    std::function<void()> callerThread = [&] {
        {
            std::lock_guard lock(mutex);
            calling = true;
        }
        changed.notify_all();
        host->GetProcMethod("Callback").Call();
    };
    // Added before compiling, since the script text names StartCaller.
    host->Engine().AddFunction("procedure StartCaller", [&](TNativeArgs&) {
        caller = std::thread(callerThread);
        // The caller is about to call, or waits for the host: the main block goes on meanwhile.
        std::unique_lock lock(mutex);
        // Waits only until the thread is about to call. Waiting for the call to finish would never
        // end, as the main block is itself inside this function. The condition also covers a
        // notification sent before the wait began.
        changed.wait(lock, [&] { return calling; });
    });
    host->CompileOrRaise();
    host->ExecuteOrRaise();
    // Joined before the log is read, so that the callback has surely run.
    caller.join();
    EXPECT_EQ(host->GetProcMethod("GetLog").Call<std::string>(), "main;callback;");
}

// A script's own queue calls its procedure with each message posted to it:
// a queued one on the dispatch thread in turn, a direct one at once when
// the script posts to it itself. Once the host is gone nothing is called.
TEST_F(ScriptHost, ScriptQueuesCallTheirProcedureUntilTheHostGoes)
{
    struct Case {
        const char* direct;
        std::vector<std::string> calls;
    };
    // The procedure posts the first message again. In a queue, the repeat lines up behind SECOND,
    // giving FIRST, SECOND, FIRST. With a direct handle it runs at once, inside the first call,
    // giving FIRST, FIRST, SECOND.
    for (const Case& c : {Case{"False", {"FIRST", "SECOND", "FIRST"}}, Case{"True", {"FIRST", "FIRST", "SECOND"}}}) {
        // The script sets Reposted before it posts; set afterwards, a direct post would enter the
        // procedure again with the flag still False and never stop.
        auto host = Host(std::string("var H: TMessageHandle; Reposted: Boolean;\n"
                                     "procedure OnMessage(iMessage: IBaseMessage);\n"
                                     "begin\n"
                                     "  Note(iMessage.GetMessageType);\n"
                                     "  if not Reposted then begin\n"
                                     "    Reposted := True; Instance.GetMessageDispatcher.PostMessage(H, iMessage);\n"
                                     "  end;\n"
                                     "end;\n"
                                     "function GetHandle: Integer; begin Result := H; end;\n"
                                     "begin H := Instance.GetMessageDispatcher.CreateQueue(@OnMessage, ") +
                         c.direct + "); end.");
        // Guards calls, which Note fills from the dispatch thread and the test reads from its own.
        std::mutex lock;
        std::vector<std::string> calls;
        host->Engine().AddFunction("procedure Note(const S: string)", [&](TNativeArgs& ioArgs) {
            std::lock_guard guard(lock);
            calls.push_back(ioArgs.Str(0));
        });
        host->CompileOrRaise();
        host->ExecuteOrRaise();
        // The script keeps its handle in a global, so the test fetches it through a function, as
        // an integer, and turns it back into a handle.
        const auto handle = TMessageHandle(host->GetProcMethod("GetHandle").Call<int64_t>());
        ASSERT_NE(handle, 0u);
        IMessageDispatcher& dispatcher = *fInstance->GetMessageDispatcher();
        const std::vector<TRef<IBaseMessage>> messages{TBaseMessage::Create("FIRST", 0), TBaseMessage::Create("SECOND", 0)};
        // Both messages go out in one call, so SECOND is already waiting when the script posts
        // FIRST again.
        dispatcher.SendToAll({handle}, messages);
        test::RunUntilIdle();
        {
            std::lock_guard guard(lock);
            EXPECT_EQ(calls, c.calls) << "direct " << c.direct;
            // Emptied so that the check after the host is gone sees nothing but a possible call
            // for LATE.
            calls.clear();
        }
        host.reset();
        // The test still holds the handle of a queue whose script no longer exists; posting to it
        // must simply lead to no call.
        dispatcher.PostMessage(handle, TBaseMessage::Create("LATE", 0));
        test::RunUntilIdle();
        std::lock_guard guard(lock);
        EXPECT_EQ(calls, std::vector<std::string>{}) << "direct " << c.direct;
    }
    // Matches only part of the message, leaving out the position in front of it.
    EXPECT_NE(Run("begin Instance.GetMessageDispatcher.CreateQueue(nil, False); end.").find("A message procedure is needed"),
              std::string::npos);
}

TEST_F(ScriptHost, DestroyingTheHostEndsARunawayScript)
{
    // Four ways to be stuck: a loop without calls, a loop that calls a routine, a loop inside a
    // routine, and a wait within a library function. Recurse does not call itself; it loops one
    // level down.
    for (const char* loop : {"while True do ;", "repeat Spin until False;", "Recurse;", "Sleep(600000);"}) {
        auto host = Host(std::string("procedure Spin; begin end;\nprocedure Recurse; begin while True do Spin; end;\n"
                                     "begin\n  Started;\n  ") + loop + "\nend.");
        // Tells the test that the main block is running, so the host is destroyed in the middle of
        // a run and not before it.
        std::promise<void> started;
        host->Engine().AddFunction("procedure Started", [&](TNativeArgs&) { started.set_value(); });
        host->CompileOrRaise();
        std::string error;
        // An exception other than EScriptRuntimeError would leave the thread function and end the
        // whole test program.
        std::thread runner([&] {
            try {
                host->ExecuteOrRaise();
            } catch (const EScriptRuntimeError& e) {
                error = e.ErrorText();
            }
        });
        started.get_future().wait();
        // The destructor runs on this thread while the runner is still inside ExecuteOrRaise, so
        // it has to end that run by itself.
        host.reset();
        // Joined before error is read, as the runner writes to it.
        runner.join();
        // ErrorText() is the bare message, without the "Runtime error: (line,column)" prefix that
        // what() carries.
        EXPECT_EQ(error, "Script cancelled") << loop;
    }
}

// A script's Sleep waits on the process clock and ends at once for a cancel
// (also one given before it began, and in a finally block) and at the run's
// time limit, not at its own end; a sleep within the limit ends at its time.
TEST(ScriptSleep, EndsAtOnceForACancelAndAtTheRunsTimeLimit)
{
    TVirtualClock clock;
    TScopedClock scoped(clock);
    // In the finally case the position (5,5) belongs to the second Sleep: the cancel ends the
    // first, the finally block starts, and its own Sleep ends at once too. In "within the limit"
    // the first sleep wakes at 3000 and the second would last until 33000, but the limit cuts it
    // off at 5000.
    struct TCase {
        const char* Name;
        uint64_t Limit;     // the run's time limit (ms; 0: none)
        bool Cancel;        // cancelled once it sleeps
        const char* Body;
        uint64_t Ended;     // when it ends, from its start
        std::string Output; // what it says and the error it ends with
    } cases[] = {
        {"cancel", 0, true, "Sleep(600000);\n  Say('not reached');", 0, "Runtime error: (2,3) Script cancelled"},
        {"cancel in finally", 0, true, "try\n    Sleep(600000);\n  finally\n    Sleep(600000);\n  end;", 0,
         "Runtime error: (5,5) Script cancelled"},
        {"time limit", 5000, false, "Sleep(30000);\n  Say('not reached');", 5000,
         "Runtime error: (2,3) Time limit reached: the script ran longer than 5 s"},
        {"within the limit", 5000, false, "Sleep(3000);\n  Say('woke');\n  Sleep(30000);", 5000,
         "woke\nRuntime error: (4,3) Time limit reached: the script ran longer than 5 s"},
        {"no limit", 0, false, "Sleep(30000);\n  Say('woke');", 30000, "woke\n"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // The clock runs on from case to case, so each end is measured from here.
        const uint64_t begun = clock.Ticks();
        // No instance: its threads would wait on the clock past its end.
        auto host = std::make_unique<TKorvandiScript>(nullptr);
        host->SetScript(std::string("begin\n  ") + c.Body + "\nend.");
        host->Engine().RuntimeLimits.MaxRunMilliseconds = c.Limit;
        std::string output;
        host->Engine().AddFunction("procedure Say(const S: string)", [&](TNativeArgs& a) { output += a.Str(0) + "\n"; });
        // Runs apart from the test's own thread, which has to move the clock while the script
        // sleeps.
        test::TRegisteredTask run([&] {
            try {
                host->CompileOrRaise();
                host->ExecuteOrRaise();
            } catch (const std::exception& e) {
                output += e.what();
            }
        });
        // Lets the script reach its Sleep without moving the time, so it cannot be done yet.
        clock.RunUntilIdle();
        EXPECT_FALSE(run.Done());
        if (c.Cancel) {
            // No step of the clock follows, so a cancelled script must end at the very tick it
            // began: Ended is 0.
            host->Engine().Cancel();
            clock.RunUntilIdle();
        } else {
            // Stops one millisecond short of the end, so an end that comes too early shows as well
            // as one too late: at 4999 the script still runs, at 5000 it is done.
            clock.Step(c.Ended - 1);
            EXPECT_FALSE(run.Done());
            clock.Step(1);
        }
        EXPECT_TRUE(run.Done());
        EXPECT_EQ(clock.Ticks(), begun + c.Ended);
        // Waits for the task before output is read.
        run.Get();
        EXPECT_EQ(output, c.Output);
    }
}

// Now, Date and Time read the process clock (a virtual one here).
TEST(ScriptDates, ScriptsReadTheProcessClock)
{
    // A leap day, one and a half seconds before midnight, so that a single step crosses second,
    // day and month. 29 February 2024 is a Thursday, which is 5 when Sunday counts as 1.
    TVirtualClock clock(1000, *TryEncodeDateTime(2024, 2, 29, 23, 59, 58, 500));
    TScopedClock scoped(clock);
    TScriptEngine engine;
    AddStandardLibrary(engine);
    AddDateLibrary(engine);
    std::string stamp;
    engine.AddFunction("procedure Put(const S: string)", [&](TNativeArgs& a) { stamp = a.Str(0); });
    engine.Compile("begin Put(FormatDateTime('yyyy-mm-dd hh:nn:ss.zzz', Now) + ' ' + FormatDateTime('yyyy-mm-dd', Date) + ' ' +\n"
                   "  FormatDateTime('hh:nn:ss', Time) + ' ' + IntToStr(DayOfWeek(Now))); end.");
    engine.Execute();
    EXPECT_EQ(stamp, "2024-02-29 23:59:58.500 2024-02-29 23:59:58 5");
    // 23:59:58.500 plus 2000 ms is 00:00:00.500 on 1 March, a Friday, so the day of the week
    // becomes 6.
    clock.Step(2000);
    // The compiled script runs again without a new Compile, so the time must be read at each run
    // and not fixed when compiling.
    engine.Execute();
    EXPECT_EQ(stamp, "2024-03-01 00:00:00.500 2024-03-01 00:00:00 6");
}

} // namespace
} // namespace korvandi
