/*
 * Answers the calls of a database by running routines of a script file. Each operation asks
 * Routine for its routine by shape; the first such call loads, compiles and runs the script, and
 * later calls reuse it through fScript. A routine is checked against the kinds its caller will
 * pass before it is handed out. A missing optional routine gives an empty TScriptProc, and the
 * caller falls back to a default; a missing required one raises. Items the script returns or puts
 * into playlists are marked with this database's unique id by ItemOf or TagItems.
 */
#include "database/script_database.h"

#include <fmt/printf.h>

#include "core/base/errors.h"
#include "core/base/string_list.h"
#include "core/base/system_log.h"
#include "core/base/translate.h"
#include "core/config/configuration.h"
#include "core/object/base_list.h"
#include "core/object/factory.h"
#include "script/host/script_core_objects.h"

namespace korvandi {

const TClassInfo TScriptDatabase::ClassInfo = TClassInfo::Of<TScriptDatabase>("TScriptDatabase")
                                                  .ClassID(kScriptDatabaseClassID)
                                                  .Description(kScriptDatabaseDescription)
                                                  .TypeDescription(kDatabaseTypeDescription)
                                                  .Queue(TQueueKind::qkDefault);

using TKind = TScriptProc::TKind;

// A routine the database calls: its name, whether the database cannot work
// without it, the kinds it takes and gives, and its declaration for messages.
struct TScriptDatabase::TRoutineShape {
    const char* Name;
    bool Required;
    // When true, a script that fails to load, or a routine that is missing or wrongly declared,
    // raises. When false the caller gets an empty TScriptProc and has to test it before calling.
    std::vector<TKind> Params;
    // TKind::None stands for a procedure.
    TKind Result;
    const char* Declaration;
};

namespace {

using TShape = TScriptDatabase::TRoutineShape;

// The kind of native value a declared script type stands for.
TKind ScriptDBKindOf(const TType* iType) {
    // Several script types share one kind, so a cardinal and an enumeration both satisfy a
    // parameter of kind Integer.
    switch (iType->Kind) {
    case TTypeKind::Integer:
    case TTypeKind::Char:
    case TTypeKind::Enum: return TKind::Integer;
    case TTypeKind::Boolean: return TKind::Boolean;
    case TTypeKind::Float: return TKind::Float;
    case TTypeKind::String: return TKind::String;
    case TTypeKind::Interface: return TKind::Interface;
    case TTypeKind::Set: return TKind::Set;
    // No shape below lists None among its parameters, so a parameter of a type not handled above
    // never matches.
    default: return TKind::None;
    }
}

// Compares the number, passing mode and kind of the parameters in order, then the result. Exact
// types are not compared: a parameter of any interface type passes where the declaration says
// IPlaylist.
bool ScriptDBShapeMatches(const TSignature& iSignature, const TShape& iShape) {
    if (iSignature.Params.size() != iShape.Params.size()) return false;
    for (size_t i = 0; i < iShape.Params.size(); ++i) {
        const TParamInfo& param = iSignature.Params[i];
        // The callers pass plain values, such as a converted slot time, and read nothing back from
        // them, so var and out parameters are refused.
        if (param.Mode == TParamMode::Var || param.Mode == TParamMode::Out) return false;
        if (ScriptDBKindOf(param.Type) != iShape.Params[i]) return false;
    }
    // Where a procedure is expected, a function is refused too, whatever its result type.
    if (iShape.Result == TKind::None) return iSignature.Result == nullptr;
    return iSignature.Result && ScriptDBKindOf(iSignature.Result) == iShape.Result;
}

// Matching uses the kinds, while the declaration is only text for the warning, so the two have to
// be changed together, along with the arguments of the method that makes the call.
const TShape kConnectionAlive{"ConnectionAlive", false, {}, TKind::Boolean, "function ConnectionAlive: Boolean"};
const TShape kConnect{"Connect", false, {}, TKind::None, "procedure Connect"};
const TShape kDisconnect{"Disconnect", false, {}, TKind::None, "procedure Disconnect"};
const TShape kCreatePlaylistItem{"CreatePlaylistItem", true, {TKind::String}, TKind::Interface,
                                 "function CreatePlaylistItem(iID: string): IPlaylistItem"};
const TShape kGetPlaylist{"GetPlaylist", false, {TKind::Interface, TKind::Float}, TKind::None,
                          "procedure GetPlaylist(iPlaylist: IPlaylist; iSlot: TDateTime)"};
const TShape kGetPlaylistByID{"GetPlaylistByID", false, {TKind::String, TKind::Interface}, TKind::None,
                              "procedure GetPlaylistByID(iID: string; iPlaylist: IPlaylist)"};
const TShape kSearchItems{"SearchItems", false, {TKind::String, TKind::Interface}, TKind::None,
                          "procedure SearchItems(iSearchText: string; iPlaylist: IPlaylist)"};
const TShape kSavePlaylistItem{"SavePlaylistItem", true, {TKind::Interface}, TKind::None,
                               "procedure SavePlaylistItem(iItem: IPlaylistItem)"};
// The eight kinds follow the declaration one by one: iParent and iNodeType are both Integer, and
// iDuration is Float.
const TShape kFillDatabaseTree{
    "FillDatabaseTree",
    false,
    {TKind::Interface, TKind::Integer, TKind::Interface, TKind::Integer, TKind::String, TKind::Float, TKind::Boolean,
     TKind::String},
    TKind::None,
    "procedure FillDatabaseTree(iTree: IDatabaseTree; iParent: cardinal; iDatabase: IDatabase; "
    "iNodeType: TDatabaseTreeNodeType; iCaption: string; iDuration: TTimeValue; iExpectChildren: boolean; "
    "iData: string)"};
const TShape kExecuteSQL{"ExecuteSQL", false, {TKind::String}, TKind::None, "procedure ExecuteSQL(iSQL: string)"};
const TShape kReverseLookup{"ReverseLookup", false, {TKind::String}, TKind::Interface,
                            "function ReverseLookup(iFilename: string): IPlaylistItem"};
// Gives no result in spite of its name: DoIdle calls it, while CheckConnection asks
// ConnectionAlive.
const TShape kIsConnected{"IsConnected", false, {}, TKind::None, "procedure IsConnected"};
const TShape kGetCapabilities{"GetCapabilities", false, {}, TKind::Set,
                              "function GetCapabilities: TDatabaseCapabilities"};

} // namespace

TScriptDatabase::TScriptDatabase(const TCreateArgs& iArgs) : TBaseDatabase(iArgs) {}

TScriptDatabase::~TScriptDatabase() = default;

// The id is built from the file name, so items marked before the file name changes keep the old
// id.
std::string TScriptDatabase::GetUniqueID() {
    return kScriptDatabaseUniqueIDPrefix + GetFilename();
}

std::string TScriptDatabase::DoGetCaption() {
    const std::string custom = GetCustomCaption();
    if (!custom.empty()) return custom;
    return "Script (" + fFilename + ")";
}

void TScriptDatabase::DoLoadConfig(const std::string& iCategory, const std::string& iSection) {
    TBaseDatabase::DoLoadConfig(iCategory, iSection);
    SetFilename(Config().ReadString(iCategory, iSection, kScriptDatabaseFilenameKey, ""));
}

void TScriptDatabase::DoSaveConfig(const std::string& iCategory, const std::string& iSection) {
    TBaseDatabase::DoSaveConfig(iCategory, iSection);
    Config().WriteString(iCategory, iSection, kScriptDatabaseFilenameKey, fFilename);
}

// Finds a routine in two stages: first it makes sure the script is loaded, then it looks the name
// up and checks the declaration. Loading happens on demand, so any operation may be the one that
// runs the main block.
TScriptProc TScriptDatabase::Routine(const TRoutineShape& iShape) {
    if (!fScript) {
        try {
            auto script = std::make_unique<TKorvandiScript>(GetInstance());
            TStringList lines;
            lines.LoadFromFile(fFilename);
            script->SetScript(lines.Text());
            script->CompileOrRaise();
            // The main block runs once, so it can set the script's globals up.
            script->ExecuteOrRaise();
            // Assigned last, so fScript never holds a script that did not compile or whose main
            // block failed.
            fScript = std::move(script);
        } catch (const std::exception& e) {
            // The next call tries again.
            if (iShape.Required) throw;
            SystemLog(lcError, fmt::sprintf(_(kErrorCompilingDatabaseScript), fFilename, e.what()));
            return TScriptProc();
        }
    }
    TScriptProc routine = fScript->GetProcMethod(iShape.Name);
    if (routine && !ScriptDBShapeMatches(routine.GetSignature(), iShape)) {
        // Said once: the connect thread asks for some routines every round.
        if (fWarned.insert(iShape.Name).second)
            SystemLog(lcWarning, fmt::sprintf(_(kScriptRoutineWrongDeclaration), iShape.Name, fFilename,
                                              iShape.Declaration));
        // From here a wrongly declared routine counts as missing: an optional one is skipped by
        // its caller, a required one raises below.
        routine = TScriptProc();
    }
    if (!routine && iShape.Required) throw EMessage(fmt::sprintf(_(kMissingScriptRoutine), iShape.Name));
    return routine;
}

// Turns a routine's result into a playlist item marked with this database. Null passes through,
// and the caller decides what it means: DoCreatePlaylistItem raises, DoReverseLookup hands it on.
// iRoutine serves the error message only.
TRef<IPlaylistItem> TScriptDatabase::ItemOf(const TNativeRef& iValue, const char* iRoutine) {
    if (!iValue) return nullptr;
    // The script's value is a wrapper around a native object. A value of another class, or a
    // wrapper around something that is not a playlist item, leaves item null and raises.
    auto* object = dynamic_cast<TScriptCoreObject*>(iValue.Get());
    TRef<IPlaylistItem> item = object ? Supports<IPlaylistItem>(object->Object()) : nullptr;
    if (!item) throw EMessage(fmt::sprintf(_(kScriptRoutineReturnedForeign), iRoutine));
    item->SetDatabase(GetUniqueID());
    return item;
}

// Has to run after the routine has filled the playlist, since it marks only the items present at
// that moment.
void TScriptDatabase::TagItems(IPlaylist& iPlaylist) {
    const std::string database = GetUniqueID();
    for (int i = 0; i < iPlaylist.GetCount(); ++i) iPlaylist.GetItem(i)->SetDatabase(database);
}

bool TScriptDatabase::CheckConnection() {
    if (TScriptProc routine = Routine(kConnectionAlive)) return routine.Call<bool>();
    // Without a ConnectionAlive routine the connection counts as alive.
    return true;
}

void TScriptDatabase::DoConnect() {
    if (TScriptProc routine = Routine(kConnect)) routine.Call();
}

void TScriptDatabase::DoDisconnect() {
    if (TScriptProc routine = Routine(kDisconnect)) routine.Call();
}

void TScriptDatabase::DoIdle() {
    if (TScriptProc routine = Routine(kIsConnected)) routine.Call();
}

TRef<IPlaylistItem> TScriptDatabase::DoCreatePlaylistItem(const std::string& iID) {
    // The shape is required, so Routine raises rather than return an empty routine, and no test is
    // needed before the call.
    TScriptProc routine = Routine(kCreatePlaylistItem);
    TRef<IPlaylistItem> item = ItemOf(routine.Call<TNativeRef>(iID), kCreatePlaylistItem.Name);
    // Callers take the item for granted: an id the script cannot answer is an error.
    if (!item) throw EMessage(fmt::sprintf(_(kScriptRoutineReturnedNoItem), kCreatePlaylistItem.Name, iID));
    return item;
}

void TScriptDatabase::DoSavePlaylistItem(const TRef<IPlaylistItem>& iItem) {
    // Required as well: a script without SavePlaylistItem raises here, so the caller learns that
    // the item was not saved.
    Routine(kSavePlaylistItem).Call(ScriptObjectOf(iItem));
}

TRef<IPlaylist> TScriptDatabase::DoGetPlaylist(TDateTime iSlot, int) {
    // Created before the routine is looked up, so a script without GetPlaylist gives an empty
    // playlist, not null.
    TRef<IPlaylist> playlist = GetInstance()->GetFactory()->CreatePlaylist();
    if (TScriptProc routine = Routine(kGetPlaylist)) {
        routine.Call(ScriptObjectOf(playlist), double(iSlot));
        TagItems(*playlist);
    }
    return playlist;
}

TRef<IPlaylist> TScriptDatabase::DoGetPlaylistByID(const std::string& iID) {
    TRef<IPlaylist> playlist = GetInstance()->GetFactory()->CreatePlaylist();
    if (TScriptProc routine = Routine(kGetPlaylistByID)) {
        // The id comes first and the playlist second, the reverse of GetPlaylist; the order has to
        // follow the shape.
        routine.Call(iID, ScriptObjectOf(playlist));
        TagItems(*playlist);
    }
    return playlist;
}

TRef<IDatabaseSearchHandler> TScriptDatabase::DoSearchItems(const std::string& iSearchString,
                                                            const TRef<IPlaylist>& iResultPlaylist) {
    // The script fills a playlist of its own, so TagItems marks only what this search found and
    // leaves items already in iResultPlaylist alone.
    TRef<IPlaylist> found = GetInstance()->GetFactory()->CreateTemporaryPlaylist();
    if (TScriptProc routine = Routine(kSearchItems)) {
        routine.Call(iSearchString, ScriptObjectOf(found));
        TagItems(*found);
        if (iResultPlaylist && found->GetCount() > 0) iResultPlaylist->Append(found, true);
    }
    // The routine has returned by now and its results are appended. The caller gets a handler even
    // when the script has no SearchItems.
    return CreateObject<TSyncDatabaseSearchHandler>(GetInstance());
}

void TScriptDatabase::DoFillDatabaseTree(const TRef<IDatabaseTree>& iTree, uint32_t iParent,
                                         const TDatabaseNodeData& iParentData) {
    TScriptProc routine = Routine(kFillDatabaseTree);
    if (!routine) return;
    // The numbers are widened to int64_t for the Integer kind, and the script receives this
    // database itself as iDatabase.
    routine.Call(ScriptObjectOf(iTree), int64_t(iParent), ScriptObjectOf(TRef<IDatabase>(this)),
                 int64_t(iParentData.NodeType), iParentData.Caption, iParentData.Duration,
                 iParentData.ExpectChildren, iParentData.Data);
}

void TScriptDatabase::DoExecuteSQL(const std::string& iSQL) {
    if (TScriptProc routine = Routine(kExecuteSQL)) routine.Call(iSQL);
}

TRef<IPlaylistItem> TScriptDatabase::DoReverseLookup(const std::string& iFilename) {
    TScriptProc routine = Routine(kReverseLookup);
    // A script without ReverseLookup answers like one that found no item: null.
    if (!routine) return nullptr;
    return ItemOf(routine.Call<TNativeRef>(iFilename), kReverseLookup.Name);
}

TDatabaseCapabilities TScriptDatabase::GetCapabilities() {
    // Routine may load the script and change fScript and fWarned, so even this query takes the
    // update bracket.
    TUpdateBracket bracket(*this);
    TScriptProc routine = Routine(kGetCapabilities);
    if (!routine) return {};
    const std::bitset<256> bits = routine.Call<std::bitset<256>>();
    TDatabaseCapabilities result;
    // Bit i stands for the capability with ordinal i: a script set holding ordinals 0 and 2
    // includes those two. The script's enumeration must therefore keep the native order; bits from
    // EnumCount upwards are ignored.
    for (int i = 0; i < EnumCount<TDatabaseCapability>; ++i)
        if (bits.test(size_t(i))) result.Include(TDatabaseCapability(i));
    return result;
}

} // namespace korvandi
