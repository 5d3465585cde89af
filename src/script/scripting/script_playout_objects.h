#pragma once

// The playout's objects as scripts hold them: playlists and their items, the
// on-air playlists with their players, and the engine. The adapters follow
// the pattern of script/host/script_core_objects.h (each derives from the
// adapter of its interface's ancestor and lists its methods in slot order);
// RegisterPlayoutScriptObjects hands them to ScriptObjectOf and lets the core
// plug-in declare the functions that return playlists.

#include "core/contracts/database_contracts.h"
#include "playlist/items/cue_data.h"
#include "playlist/items/envelope.h"
#include "playlist/items/inline_data.h"
#include "playout/cart_player_control.h"
#include "playout/cart_wall_control.h"
#include "playout/playback_control.h"
#include "playout/playback_engine.h"
#include "playout/player_control.h"
#include "playout/playlist_player_control.h"
#include "script/host/script_core_objects.h"

namespace korvandi {

// Once per process; later calls do nothing.
void RegisterPlayoutScriptObjects();

class TScriptPlaylistItem : public TScriptPersistentListItem {
public:
    using TScriptPersistentListItem::TScriptPersistentListItem;
    const TScriptMethodTable* FindInterface(const std::string& iGuid) const override;
    TNativeRef GetArtists() { return ScriptObjectOf(I().GetArtists()); }
    std::string GetArtistsString() { return I().GetArtistsString(); }
    std::string GetTitle() { return I().GetTitle(); }
    void SetTitle(const std::string& iValue) { I().SetTitle(iValue); }
    std::string GetComment() { return I().GetComment(); }
    void SetComment(const std::string& iValue) { I().SetComment(iValue); }
    TPlaylistItemType GetItemType() { return I().GetItemType(); }
    void SetItemType(TPlaylistItemType iValue) { I().SetItemType(iValue); }
    TTimeValue GetDuration() { return I().GetDuration(); }
    void SetDuration(TTimeValue iValue) { I().SetDuration(iValue); }
    TTimeValue GetEffectivePlaybackDuration() { return I().GetEffectivePlaybackDuration(); }
    TTimeValue GetEffectivePlaybackEnd() { return I().GetEffectivePlaybackEnd(); }
    TTimeValue GetEffectiveDisplayDuration() { return I().GetEffectiveDisplayDuration(); }
    TTimeValue GetEffectiveDisplayEnd() { return I().GetEffectiveDisplayEnd(); }
    TTimeValue GetHearableDuration() { return I().GetHearableDuration(); }
    std::string GetEndType() { return I().GetEndType(); }
    void SetEndType(const std::string& iValue) { I().SetEndType(iValue); }
    TColor GetColor() { return I().GetColor(); }
    void SetColor(TColor iValue) { I().SetColor(iValue); }
    bool GetColored() { return I().GetColored(); }
    void SetColored(bool iValue) { I().SetColored(iValue); }
    std::string GetDatabase() { return I().GetDatabase(); }
    void SetDatabase(const std::string& iValue) { I().SetDatabase(iValue); }
    std::string GetDatabaseID() { return I().GetDatabaseID(); }
    void SetDatabaseID(const std::string& iValue) { I().SetDatabaseID(iValue); }
    std::string GetPersistentDatabaseID() { return I().GetPersistentDatabaseID(); }
    void SetPersistentDatabaseID(const std::string& iValue) { I().SetPersistentDatabaseID(iValue); }
    std::string GetExternalID() { return I().GetExternalID(); }
    void SetExternalID(const std::string& iValue) { I().SetExternalID(iValue); }
    TNativeRef GetAttributes() { return ScriptObjectOf(I().GetAttributes()); }
    TPlaylistItemCapabilities GetCapabilities() { return I().GetCapabilities(); }
    TPlaylistItemOptions GetOptions() { return I().GetOptions(); }
    void SetOptions(TPlaylistItemOptions iValue) { I().SetOptions(iValue); }
    TTiming GetTiming() { return I().GetTiming(); }
    void SetTiming(TTiming iValue) { I().SetTiming(iValue); }
    TDateTime GetFixTime() { return I().GetFixTime(); }
    void SetFixTime(TDateTime iValue) { I().SetFixTime(iValue); }
    std::string GetXMLNodeName() { return I().GetXMLNodeName(); }
    std::string GetFilteredXML(TPlaylistItemDataFilter iFilter) { return I().GetFilteredXML(iFilter); }
    TNativeRef SaveAsFilteredXML(const TNativeRef& iDocument, TPlaylistItemDataFilter iFilter);
    bool ErrorCheck() { return I().ErrorCheck(); }
    TNativeRef GetVolumeEnvelope() { return ScriptObjectOf(I().GetVolumeEnvelope()); }
    std::string GetIconFilename() { return I().GetIconFilename(); }
    void SetIconFilename(const std::string& iValue) { I().SetIconFilename(iValue); }
    TNativeRef GetIconData() { return ScriptObjectOf(I().GetIconData()); }
    std::string GetSummary() { return I().GetSummary(); }
    bool IsPlayable() { return I().IsPlayable(); }
    bool IsCueable() { return I().IsCueable(); }
    bool IsFile() { return I().IsFile(); }
    TNativeRef AsFile() { return ScriptObjectOf(I().AsFile()); }
    std::bitset<256> GetRegions(TRegion iDefault) { return BitsOf(I().GetRegions(iDefault)); }
    TNativeRef GetStartActions() { return ScriptObjectOf(I().GetStartActions()); }
    TNativeRef GetStopActions() { return ScriptObjectOf(I().GetStopActions()); }
    TTimeValue GetFadeDuration() { return I().GetFadeDuration(); }
    void SetFadeDuration(TTimeValue iValue) { I().SetFadeDuration(iValue); }
    float GetAmplification() { return I().GetAmplification(); }
    void SetAmplification(float iValue) { I().SetAmplification(iValue); }
    TNativeRef BuildSource(const TNativeRef& iDevice, const TNativeRef& iRegionDevices) {
        return ScriptObjectOf(I().BuildSource(NativeOf<IAudioDevice>(iDevice), NativeOf<IAudioDeviceList>(iRegionDevices)));
    }
    TTimeValue GetCuePosition(TCuePositionType iType) { return I().GetCuePosition(iType); }
    void SetCuePosition(TCuePositionType iType, TTimeValue iValue) { I().SetCuePosition(iType, iValue); }
    TNativeRef GetCueData() { return ScriptObjectOf(I().GetCueData()); }
    float GetPitch() { return I().GetPitch(); }
    void SetPitch(float iValue) { I().SetPitch(iValue); }
    float GetTempo() { return I().GetTempo(); }
    void SetTempo(float iValue) { I().SetTempo(iValue); }
    void SetVolumeEnvelope(const TNativeRef& iValue) { I().SetVolumeEnvelope(NativeOf<IEnvelope>(iValue)); }
    TTimeValue GetFadeEnd() { return I().GetFadeEnd(); }
    void AutoSearchPosition(TCuePositionType iType) { I().AutoSearchPosition(iType); }
    using T = TScriptPlaylistItem;

private:
    IPlaylistItem& I() const { return As<IPlaylistItem>(); }
};

class TScriptFilePlaylistItem : public TScriptPlaylistItem {
public:
    using TScriptPlaylistItem::TScriptPlaylistItem;
    const TScriptMethodTable* FindInterface(const std::string& iGuid) const override;
    std::string GetFilename() { return F().GetFilename(); }
    void SetFilename(const std::string& iValue) { F().SetFilename(iValue); }
    TFileLocationType GetLocationType() { return F().GetLocationType(); }
    std::string GetEffectiveFilename() { return F().GetEffectiveFilename(); }
    std::string GetFileTagData(const std::string& iTag) { return F().GetFileTagData(iTag); }
    bool LoadKMD() { return F().LoadKMD(); }
    void SaveKMD() { F().SaveKMD(); }
    TCuePositionTypes UpdateTilde() { return F().UpdateTilde(); }
    TNativeRef GetFileTypeHandler() { return ScriptObjectOf(F().GetFileTypeHandler()); }
    using T = TScriptFilePlaylistItem;

private:
    IFilePlaylistItem& F() const { return As<IFilePlaylistItem>(); }
};

// Items of the kinds with small interfaces of their own: dummy, break,
// silence, command, URL and stream items. The object answers each of those
// interfaces only when the item has it.
class TScriptKindPlaylistItem : public TScriptPlaylistItem {
public:
    using TScriptPlaylistItem::TScriptPlaylistItem;
    const TScriptMethodTable* FindInterface(const std::string& iGuid) const override;
    std::string GetCommand() { return As<ICommandPlaylistItem>().GetCommand(); }
    void SetCommand(const std::string& iValue) { As<ICommandPlaylistItem>().SetCommand(iValue); }
    std::string GetURL() { return As<IURLPlaylistItem>().GetURL(); }
    void SetURL(const std::string& iValue) { As<IURLPlaylistItem>().SetURL(iValue); }
    int GetTimeout() { return As<IStreamPlaylistItem>().GetTimeout(); }
    void SetTimeout(int iValue) { As<IStreamPlaylistItem>().SetTimeout(iValue); }
    using T = TScriptKindPlaylistItem;
    // Whether the item is of one of these kinds.
    static bool Covers(const TRef<IInterface>& iObject);
};

class TScriptContainerPlaylistItem : public TScriptPlaylistItem {
public:
    using TScriptPlaylistItem::TScriptPlaylistItem;
    const TScriptMethodTable* FindInterface(const std::string& iGuid) const override;
    TNativeRef GetPlaylist() { return ScriptObjectOf(C().GetPlaylist()); }
    TTimeValue GetInnerFadeDuration() { return C().GetInnerFadeDuration(); }
    void SetInnerFadeDuration(TTimeValue iValue) { C().SetInnerFadeDuration(iValue); }
    using T = TScriptContainerPlaylistItem;

private:
    IContainerPlaylistItem& C() const { return As<IContainerPlaylistItem>(); }
};

// Its auto-fill method is the native item's auto-fill.
class TScriptRegionContainerPlaylistItem : public TScriptPlaylistItem {
public:
    using TScriptPlaylistItem::TScriptPlaylistItem;
    const TScriptMethodTable* FindInterface(const std::string& iGuid) const override;
    bool HasContent(uint8_t iRegion) { return C().HasContent(iRegion); }
    TNativeRef GetContent(uint8_t iRegion) { return ScriptObjectOf(C().GetContent(iRegion)); }
    TAutoFillMethod GetAutoFillMethod() { return C().GetAutoFill(); }
    void SetAutoFillMethod(TAutoFillMethod iValue) { C().SetAutoFill(iValue); }
    using T = TScriptRegionContainerPlaylistItem;

private:
    IRegionContainerPlaylistItem& C() const { return As<IRegionContainerPlaylistItem>(); }
};

class TScriptPlaylist : public TScriptPersistentList {
public:
    using TScriptPersistentList::TScriptPersistentList;
    const TScriptMethodTable* FindInterface(const std::string& iGuid) const override;
    TNativeRef GetItem(int iIndex) { return ScriptObjectOf(P().GetItem(iIndex)); }
    TNativeRef GetMetadata(int iIndex) { return ScriptObjectOf(P().GetMetadata(iIndex)); }
    TNativeRef GetMetadataOfItem(const TNativeRef& iItem) {
        return ScriptObjectOf(P().GetMetadataOfItem(NativeOf<IPlaylistItem>(iItem)));
    }
    int GetHistoryCount() { return P().GetHistoryCount(); }
    TTimeValue GetDuration() { return P().GetDuration(); }
    TTimeValue GetEffectiveDuration() { return P().GetEffectiveDuration(); }
    TTimeValue GetActiveDuration() { return P().GetActiveDuration(); }
    int InsertFile(int iIndex, const std::string& iFilename) { return P().InsertFile(iIndex, iFilename); }
    int InsertDirectory(int iIndex, const std::string& iDirectory) { return P().InsertDirectory(iIndex, iDirectory); }
    int InsertFiles(int iIndex, const TNativeRef& iFiles) { return P().InsertFiles(iIndex, NativeOf<IStrings>(iFiles)); }
    int InsertFilesEx(int iIndex, const TNativeRef& iFiles, const TNativeRef& iProgressIndicator) {
        return P().InsertFilesEx(iIndex, NativeOf<IStrings>(iFiles), NativeOf<IProgressIndicator>(iProgressIndicator));
    }
    bool ErrorCheck() { return P().ErrorCheck(); }
    void SkipToTime(TDateTime iTime) { P().SkipToTime(iTime); }
    TNativeRef GetNext(const TNativeRef& iItem) { return ScriptObjectOf(P().GetNext(NativeOf<IPlaylistItem>(iItem))); }
    TDateTime GetStartTime(int iIndex, TStartTimeType iType) { return P().GetStartTime(iIndex, iType); }
    TDateTime GetBaseTime() { return P().GetBaseTime(); }
    void SetBaseTime(TDateTime iValue) { P().SetBaseTime(iValue); }
    TDateTime GetBacktimingBaseTime() { return P().GetBacktimingBaseTime(); }
    TDateTime GetEndTime() { return P().GetEndTime(); }
    std::string GetTitle() { return P().GetTitle(); }
    void SetTitle(const std::string& iValue) { P().SetTitle(iValue); }
    int GetTag() { return P().GetTag(); }
    void SetTag(int iValue) { P().SetTag(iValue); }
    int GetRemainingCount() { return P().GetRemainingCount(); }
    std::bitset<256> GetRegions(TRegion iDefault) { return BitsOf(P().GetRegions(iDefault)); }
    void LoadFromFileEx(const std::string& iFilename, const TNativeRef& iReferenceDatabase,
                        const TNativeRef& iProgressIndicator) {
        P().LoadFromFileEx(iFilename, NativeOf<IDatabase>(iReferenceDatabase),
                           NativeOf<IProgressIndicator>(iProgressIndicator));
    }
    using T = TScriptPlaylist;

private:
    IPlaylist& P() const { return As<IPlaylist>(); }
};

// An audio source; a source of several items also answers IMultiAudioSource.
// An item's inline data; the streams are the scripts' TStream objects.
class TScriptInlineData : public TScriptUpdateObject {
public:
    using TScriptUpdateObject::TScriptUpdateObject;
    const TScriptMethodTable* FindInterface(const std::string& iGuid) const override;
    void Assign(const TNativeRef& iValue);
    void Clear() { D().Clear(); }
    bool HasData() { return D().HasData(); }
    std::string GetBase64String() { return D().GetBase64String(); }
    int64_t GetSize() { return D().GetSize(); }
    std::string GetHash() { return D().GetHash(); }
    void SetBase64String(const std::string& iValue) { D().SetBase64String(iValue); }
    void WriteToStream(const TNativeRef& iStream);
    void LoadFromFile(const std::string& iFilename) { D().LoadFromFile(iFilename); }
    void LoadFromStream(const TNativeRef& iStream);
    void LoadFromStreamPersist(const TNativeRef& iPersist);
    using T = TScriptInlineData;

private:
    IInlineData& D() const { return As<IInlineData>(); }
};

class TScriptMultiPlaylistItemMetadata : public TScriptPersistentListItemMetadata {
public:
    using TScriptPersistentListItemMetadata::TScriptPersistentListItemMetadata;
    const TScriptMethodTable* FindInterface(const std::string& iGuid) const override;
    int GetLevel() { return M().GetLevel(); }
    void SetLevel(int iValue) { M().SetLevel(iValue); }
    uint8_t GetRegion() { return M().GetRegion(); }
    void SetRegion(uint8_t iValue) { M().SetRegion(iValue); }
    bool GetExpanded() { return M().GetExpanded(); }
    void SetExpanded(bool iValue) { M().SetExpanded(iValue); }
    TTimeValue GetOffset() { return M().GetOffset(); }
    void SetOffset(TTimeValue iValue) { M().SetOffset(iValue); }
    using T = TScriptMultiPlaylistItemMetadata;

private:
    IMultiPlaylistItemMetadata& M() const { return As<IMultiPlaylistItemMetadata>(); }
};

class TScriptMultiPlaylist : public TScriptPersistentList {
public:
    using TScriptPersistentList::TScriptPersistentList;
    const TScriptMethodTable* FindInterface(const std::string& iGuid) const override;
    TNativeRef GetItem(int iIndex) { return ScriptObjectOf(L().GetItem(iIndex)); }
    TNativeRef GetMetadata(int iIndex) { return ScriptObjectOf(L().GetMetadata(iIndex)); }
    TTimeValue GetDuration() { return L().GetDuration(); }
    std::bitset<256> GetRegions() { return BitsOf(L().GetRegions()); }
    void AddItem(const TNativeRef& iItem, TTimeValue iOffset, bool iExpand, uint8_t iRegion, int iLevel);
    void AddPlaylist(const TNativeRef& iList, TTimeValue iOffset, bool iExpand, uint8_t iRegion, int iLevel,
                     TTimeValue iExtraOffset);
    TNativeRef CreateCueSheet(const std::string& iFilename, TTimeValue iMinCueIn, const std::bitset<256>& iRegions,
                              TPlaylistItemTypes iItemTypes) {
        return ScriptObjectOf(L().CreateCueSheet(iFilename, iMinCueIn, RegionsOf(iRegions), iItemTypes));
    }
    using T = TScriptMultiPlaylist;

private:
    IMultiPlaylist& L() const { return As<IMultiPlaylist>(); }
};

class TScriptAudioSource : public TScriptUpdateObject {
public:
    using TScriptUpdateObject::TScriptUpdateObject;
    const TScriptMethodTable* FindInterface(const std::string& iGuid) const override;
    TNativeRef GetItem() { return ScriptObjectOf(S().GetItem()); }
    uint8_t GetRegion() { return S().GetRegion(); }
    void SetRegion(uint8_t iValue) { S().SetRegion(iValue); }
    TAudioSourceCapabilities GetCapabilities() { return S().GetCapabilities(); }
    TAudioSourceOptions GetOptions() { return S().GetOptions(); }
    void SetOptions(TAudioSourceOptions iValue) { S().SetOptions(iValue); }
    float GetAmplification() { return S().GetAmplification(); }
    void SetAmplification(float iValue) { S().SetAmplification(iValue); }
    float GetVolume() { return S().GetVolume(); }
    void SetVolume(float iValue) { S().SetVolume(iValue); }
    bool GetIsPlaying() { return S().GetIsPlaying(); }
    void Start() { S().Start(); }
    void Pause() { S().Pause(); }
    void Stop() { S().Stop(); }
    void FadeOut(TTimeValue iDuration) { S().FadeOut(iDuration); }
    void Reset(bool iHookMode) { S().Reset(iHookMode); }
    bool CanChangeDevice(const TNativeRef& iDevice, const TNativeRef& iRegionDevices) {
        return S().CanChangeDevice(NativeOf<IAudioDevice>(iDevice), NativeOf<IAudioDeviceList>(iRegionDevices));
    }
    void ChangeDevice(const TNativeRef& iDevice, const TNativeRef& iRegionDevices) {
        S().ChangeDevice(NativeOf<IAudioDevice>(iDevice), NativeOf<IAudioDeviceList>(iRegionDevices));
    }
    void SetCueData(const TNativeRef& iValue) { S().SetCueData(NativeOf<ICueData>(iValue)); }
    TTimeValue GetDuration() { return S().GetDuration(); }
    TTimeValue GetPosition() { return S().GetPosition(); }
    void SetPosition(TTimeValue iValue) { S().SetPosition(iValue); }
    float GetPitch() { return S().GetPitch(); }
    void SetPitch(float iValue) { S().SetPitch(iValue); }
    float GetTempo() { return S().GetTempo(); }
    void SetTempo(float iValue) { S().SetTempo(iValue); }
    void SetVolumeEnvelope(const TNativeRef& iValue) { S().SetVolumeEnvelope(NativeOf<IEnvelope>(iValue)); }
    std::string GetDynamicTitle() { return S().GetDynamicTitle(); }
    bool IsCueable() { return S().IsCueable(); }
    void CueModeOn(TTimeValue iPosition) { S().CueModeOn(iPosition); }
    void CueModeOff() { S().CueModeOff(); }
    TTimeValue GetMinCueIn() { return M().GetMinCueIn(); }
    TTimeValue FindPreviousOffset(TTimeValue iFrom, TTimeValue iBefore) { return M().FindPreviousOffset(iFrom, iBefore); }
    TTimeValue FindNextOffset(TTimeValue iFrom, TTimeValue iBefore) { return M().FindNextOffset(iFrom, iBefore); }
    TTimeValue GetItemOffset(int iIndex) { return M().GetItemOffset(iIndex); }
    void SyncPlaylist(const TNativeRef& iPlaylist) { M().SyncPlaylist(NativeOf<IMultiPlaylist>(iPlaylist)); }
    using T = TScriptAudioSource;

private:
    IAudioSource& S() const { return As<IAudioSource>(); }
    IMultiAudioSource& M() const { return As<IMultiAudioSource>(); }
};

class TScriptEnvelopePoint : public TScriptPersistentListItem {
public:
    using TScriptPersistentListItem::TScriptPersistentListItem;
    const TScriptMethodTable* FindInterface(const std::string& iGuid) const override;
    TTimeValue GetPosition() { return P().GetPosition(); }
    void SetPosition(TTimeValue iValue) { P().SetPosition(iValue); }
    float GetValue() { return P().GetValue(); }
    void SetValue(float iValue) { P().SetValue(iValue); }
    std::string GetTag() { return P().GetTag(); }
    void SetTag(const std::string& iValue) { P().SetTag(iValue); }
    using T = TScriptEnvelopePoint;

private:
    IEnvelopePoint& P() const { return As<IEnvelopePoint>(); }
};

class TScriptEnvelope : public TScriptPersistentList {
public:
    using TScriptPersistentList::TScriptPersistentList;
    const TScriptMethodTable* FindInterface(const std::string& iGuid) const override;
    TNativeRef AddPoint(TTimeValue iPosition, float iValue, const std::string& iTag) {
        return ScriptObjectOf(E().AddPoint(iPosition, iValue, iTag));
    }
    TTimeValue GetPosition(int iIndex) { return E().GetPosition(iIndex); }
    float GetValue(int iIndex) { return E().GetValue(iIndex); }
    void GetSortedPoints(std::vector<double>& oPositions, std::vector<float>& oValues) {
        E().GetSortedPoints(oPositions, oValues);
    }
    float GetValueAtPosition(TTimeValue iPosition, TTimeValue iDuration) {
        return E().GetValueAtPosition(iPosition, iDuration);
    }
    TNativeRef GetItem(int iIndex) { return ScriptObjectOf(E().GetItem(iIndex)); }
    void RemoveByTag(const std::string& iTag) { E().RemoveByTag(iTag); }
    TNativeRef Merge(const TNativeRef& iValue, TTimeValue iDuration);
    using T = TScriptEnvelope;

private:
    IEnvelope& E() const { return As<IEnvelope>(); }
};

// Every cue point: the kinds that add no methods are answered when the point has them.
class TScriptCueDataItem : public TScriptPersistentListItem {
public:
    using TScriptPersistentListItem::TScriptPersistentListItem;
    const TScriptMethodTable* FindInterface(const std::string& iGuid) const override;
    std::string GetDescription() { return As<ICueDataItem>().GetDescription(); }
    TTimeValue GetPosition() { return As<ICueDataItem>().GetPosition(); }
    void SetPosition(TTimeValue iValue) { As<ICueDataItem>().SetPosition(iValue); }
    std::string GetParameters() { return As<ICueDataItem>().GetParameters(); }
    TNativeRef GetArtists() { return ScriptObjectOf(As<ITrackCueDataItem>().GetArtists()); }
    std::string GetArtistsString() { return As<ITrackCueDataItem>().GetArtistsString(); }
    std::string GetTitle() { return As<ITrackCueDataItem>().GetTitle(); }
    void SetTitle(const std::string& iValue) { As<ITrackCueDataItem>().SetTitle(iValue); }
    TCuePositionType GetPositionType() { return As<IBaseMarkerCueDataItem>().GetPositionType(); }
    void SetPositionType(TCuePositionType iValue) { As<IBaseMarkerCueDataItem>().SetPositionType(iValue); }
    using T = TScriptCueDataItem;
};

class TScriptCueData : public TScriptPersistentList {
public:
    using TScriptPersistentList::TScriptPersistentList;
    const TScriptMethodTable* FindInterface(const std::string& iGuid) const override;
    TNativeRef GetItem(int iIndex) { return ScriptObjectOf(As<ICueData>().GetItem(iIndex)); }
    void LoadFromCueSheet(const std::string& iFilename) { As<ICueData>().LoadFromCueSheet(iFilename); }
};

class TScriptRecycleBinPlaylist : public TScriptPlaylist {
public:
    using TScriptPlaylist::TScriptPlaylist;
    const TScriptMethodTable* FindInterface(const std::string& iGuid) const override;
    int GetMaxSize() { return As<IRecycleBinPlaylist>().GetMaxSize(); }
    void SetMaxSize(int iValue) { As<IRecycleBinPlaylist>().SetMaxSize(iValue); }
};

class TScriptActivePlaylist : public TScriptPlaylist {
public:
    using TScriptPlaylist::TScriptPlaylist;
    const TScriptMethodTable* FindInterface(const std::string& iGuid) const override;
    void GetItemPlaybackState(int iIndex, TPlaybackState& oState, int& oPlayerIndex, TTimeValue& oPosition) {
        A().GetItemPlaybackState(iIndex, oState, oPlayerIndex, oPosition);
    }
    bool GetAutomation() { return A().GetAutomation(); }
    void SetAutomation(bool iValue) { A().SetAutomation(iValue); }
    bool GetAutomationPlaying() { return A().GetAutomationPlaying(); }
    void AutomationPlay() { A().AutomationPlay(); }
    void AutomationStop() { A().AutomationStop(); }
    void AutomationNext() { A().AutomationNext(); }
    void AutomationForceNext() { A().AutomationForceNext(); }
    TNativeRef GetSourceControl(int iIndex) { return ScriptObjectOf(A().GetSourceControl(iIndex)); }
    TNativeRef GetActivePlaylistItemMetadata(int iIndex) {
        return ScriptObjectOf(A().GetActivePlaylistItemMetadata(iIndex));
    }
    using T = TScriptActivePlaylist;

private:
    IActivePlaylist& A() const { return As<IActivePlaylist>(); }
};

class TScriptPlaybackControl : public TScriptActivePlaylist {
public:
    using TScriptActivePlaylist::TScriptActivePlaylist;
    const TScriptMethodTable* FindInterface(const std::string& iGuid) const override;
    int GetIndex() { return C().GetIndex(); }
    int GetPlayerCount() { return C().GetPlayerCount(); }
    void SetPlayerCount(int iValue) { C().SetPlayerCount(iValue); }
    TNativeRef GetPlayer(int iIndex) { return ScriptObjectOf(C().GetPlayer(iIndex)); }
    int GetPlayerOfItem(const TNativeRef& iItem) { return C().GetPlayerOfItem(NativeOf<IPlaylistItem>(iItem)); }
    bool IsPlaying() { return C().IsPlaying(); }
    bool PlayerAutoLoad(int iPlayer, bool iAsync) { return C().PlayerAutoLoad(iPlayer, iAsync); }
    void AssistNext() { C().AssistNext(); }
    void AutomationJump(const TNativeRef& iItem) { C().AutomationJump(NativeOf<IPlaylistItem>(iItem)); }
    void AutomationJumpSoft(const TNativeRef& iItem) { C().AutomationJumpSoft(NativeOf<IPlaylistItem>(iItem)); }
    void AutomationBreak() { C().AutomationBreak(); }
    void SwapPlayers(int iPlayer1, int iPlayer2) { C().SwapPlayers(iPlayer1, iPlayer2); }
    void PlayItemDetached(const TNativeRef& iItem, const TNativeRef& iDevice) {
        C().PlayItemDetached(NativeOf<IPlaylistItem>(iItem), NativeOf<IAudioDevice>(iDevice));
    }
    void ReleaseBackgroundSources() { C().ReleaseBackgroundSources(); }
    TNativeRef GetEventList() { return ScriptObjectOf(C().GetEventList()); }
    int GetMaxHistoryCount() { return C().GetMaxHistoryCount(); }
    void SetMaxHistoryCount(int iValue) { C().SetMaxHistoryCount(iValue); }
    TTimeValue GetRemainingDuration() { return C().GetRemainingDuration(); }
    TPlaybackControlOptions GetOptions() { return C().GetOptions(); }
    void SetOptions(TPlaybackControlOptions iValue) { C().SetOptions(iValue); }
    int GetNextIndex() { return C().GetNextIndex(); }
    void MoveToHistory(const TNativeRef& iItem) { C().MoveToHistory(NativeOf<IPlaylistItem>(iItem)); }
    void RecycleFromHistory(const TNativeRef& iItem) { C().RecycleFromHistory(NativeOf<IPlaylistItem>(iItem)); }
    void SkipTo(const TNativeRef& iItem) { C().SkipTo(NativeOf<IPlaylistItem>(iItem)); }
    void LoadFromXMLEx(const TNativeRef& iXML);
    TNativeRef SaveAsXMLEx(const TNativeRef& iDocument);
    using T = TScriptPlaybackControl;

private:
    IPlaybackControl& C() const { return As<IPlaybackControl>(); }
};

class TScriptPlayerControl : public TScriptUpdateObject {
public:
    using TScriptUpdateObject::TScriptUpdateObject;
    const TScriptMethodTable* FindInterface(const std::string& iGuid) const override;
    TPlayerState GetState() { return P().GetState(); }
    TNativeRef GetItem() { return ScriptObjectOf(P().GetItem()); }
    std::string GetCaption() { return P().GetCaption(); }
    void SetCaption(const std::string& iValue) { P().SetCaption(iValue); }
    TColor GetColor() { return P().GetColor(); }
    void SetColor(TColor iValue) { P().SetColor(iValue); }
    bool GetPFL() { return P().GetPFL(); }
    void SetPFL(bool iValue) { P().SetPFL(iValue); }
    TTimeValue GetPosition() { return P().GetPosition(); }
    bool GetIsNext() { return P().GetIsNext(); }
    void SetIsNext(bool iValue) { P().SetIsNext(iValue); }
    bool GetAutoFadeOut() { return P().GetAutoFadeOut(); }
    void SetAutoFadeOut(bool iValue) { P().SetAutoFadeOut(iValue); }
    bool GetHookMode() { return P().GetHookMode(); }
    int GetIndex() { return P().GetIndex(); }
    int GetPlaybackControlIndex() { return P().GetPlaybackControlIndex(); }
    std::string GetCommandID() { return P().GetCommandID(); }
    TNativeRef GetSource() { return ScriptObjectOf(P().GetSource()); }
    TNativeRef GetOnAirSourceControl() { return ScriptObjectOf(P().GetOnAirSourceControl()); }
    TNativeRef GetPFLSourceControl() { return ScriptObjectOf(P().GetPFLSourceControl()); }
    TNativeRef GetPFLSource() { return ScriptObjectOf(P().GetPFLSource()); }
    TTimeValue GetEOFWarning() { return P().GetEOFWarning(); }
    void SetEOFWarning(TTimeValue iValue) { P().SetEOFWarning(iValue); }
    float GetVolume() { return P().GetVolume(); }
    void SetVolume(float iValue) { P().SetVolume(iValue); }
    TPlayerControlOptions GetOptions() { return P().GetOptions(); }
    void SetOptions(TPlayerControlOptions iValue) { P().SetOptions(iValue); }
    bool IsAfterStartNext() { return P().IsAfterStartNext(); }
    bool IsAfterEOFWarning() { return P().IsAfterEOFWarning(); }
    void Open(const TNativeRef& iItem, const TNativeRef& iSourceControl) {
        P().Open(NativeOf<IPlaylistItem>(iItem), NativeOf<ISourceControl>(iSourceControl));
    }
    void Close() { P().Close(); }
    void ReleaseItem() { P().ReleaseItem(); }
    void Start() { P().Start(); }
    void Stop() { P().Stop(); }
    void Pause() { P().Pause(); }
    void Reset() { P().Reset(); }
    void FadeOut() { P().FadeOut(); }
    void CanOpen(const TNativeRef& iItem, bool& ioAccept) { P().CanOpen(NativeOf<IPlaylistItem>(iItem), ioAccept); }
    std::string GetErrorMessage() { return P().GetErrorMessage(); }
    void ExecutePlayerCommand(TPlayerCommand iCommand) { P().ExecutePlayerCommand(iCommand); }
    using T = TScriptPlayerControl;

private:
    IPlayerControl& P() const { return As<IPlayerControl>(); }
};

class TScriptPlaylistPlayerControl : public TScriptPlayerControl {
public:
    using TScriptPlayerControl::TScriptPlayerControl;
    const TScriptMethodTable* FindInterface(const std::string& iGuid) const override;
    TPlaylistItemTypes GetAutoLoadItemTypes() { return As<IPlaylistPlayerControl>().GetAutoLoadItemTypes(); }
    void SetAutoLoadItemTypes(TPlaylistItemTypes iValue) { As<IPlaylistPlayerControl>().SetAutoLoadItemTypes(iValue); }
};

class TScriptCartPlayerControl : public TScriptPlayerControl {
public:
    using TScriptPlayerControl::TScriptPlayerControl;
    const TScriptMethodTable* FindInterface(const std::string& iGuid) const override;
    bool GetPFLMode() { return C().GetPFLMode(); }
    void SetPFLMode(bool iValue) { C().SetPFLMode(iValue); }
    bool GetStartTrigger(int iIndex) { return C().GetStartTrigger(iIndex); }
    bool GetStopTrigger(int iIndex) { return C().GetStopTrigger(iIndex); }
    bool GetFadeTrigger(int iIndex) { return C().GetFadeTrigger(iIndex); }
    void SetStartTrigger(int iIndex, bool iValue) { C().SetStartTrigger(iIndex, iValue); }
    void SetStopTrigger(int iIndex, bool iValue) { C().SetStopTrigger(iIndex, iValue); }
    void SetFadeTrigger(int iIndex, bool iValue) { C().SetFadeTrigger(iIndex, iValue); }
    TNativeRef GetStack() { return ScriptObjectOf(C().GetStack()); }
    int GetStackIndex() { return C().GetStackIndex(); }
    void SetStackIndex(int iValue) { C().SetStackIndex(iValue); }
    using T = TScriptCartPlayerControl;

private:
    ICartPlayerControl& C() const { return As<ICartPlayerControl>(); }
};

class TScriptCartWallControl : public TScriptUpdateObject {
public:
    using TScriptUpdateObject::TScriptUpdateObject;
    const TScriptMethodTable* FindInterface(const std::string& iGuid) const override;
    int GetPlayerCountX() { return W().GetPlayerCountX(); }
    int GetPlayerCountY() { return W().GetPlayerCountY(); }
    int GetPlayerCount() { return W().GetPlayerCount(); }
    TNativeRef GetPlayer(int iIndex) { return ScriptObjectOf(W().GetPlayer(iIndex)); }
    bool GetPFLMode() { return W().GetPFLMode(); }
    void SetPFLMode(bool iValue) { W().SetPFLMode(iValue); }
    TCartwallControlOptions GetOptions() { return W().GetOptions(); }
    void SetOptions(TCartwallControlOptions iValue) { W().SetOptions(iValue); }
    void CloseAll() { W().CloseAll(); }
    TNativeRef SaveAsXML(const TNativeRef& iDocument);
    void LoadFromXML(const TNativeRef& iXML);
    using T = TScriptCartWallControl;

private:
    ICartWallControl& W() const { return As<ICartWallControl>(); }
};

// The engine (the name TScriptEngine is the interpreter's).
class TScriptPlayoutEngine : public TScriptUpdateObject {
public:
    using TScriptUpdateObject::TScriptUpdateObject;
    const TScriptMethodTable* FindInterface(const std::string& iGuid) const override;
    int GetPlaybackControlCount() { return E().GetPlaybackControlCount(); }
    TNativeRef GetPlaybackControl(int iIndex) { return ScriptObjectOf(E().GetPlaybackControl(iIndex)); }
    TNativeRef GetCartwallControl() { return ScriptObjectOf(E().GetCartwallControl()); }
    TNativeRef GetActivePlayers();
    std::string GetDesktopFilename() { return E().GetDesktopFilename(); }
    bool GetModified() { return E().GetModified(); }
    void SetModified(bool iValue) { E().SetModified(iValue); }
    // These reach the desktop's plug-ins, windows among them: from a script
    // on another thread they run on the main thread, which the script waits for.
    void LoadDesktop(const std::string& iFilename);
    void SaveDesktop();
    void SaveDesktopAs(const std::string& iFilename);
    void NewDesktop();
    TNativeRef SaveAsXML(const TNativeRef& iDocument, bool iAsTemplate);
    void LoadFromXML(const TNativeRef& iXML);
    void Initialize();
    void Finalize();
    void AddDesktopPlugin(const TNativeRef& iPlugin);
    void RemoveDesktopPlugin(const TNativeRef& iPlugin);
    // The engine is also the instance's engine info.
    int GetPlayerCount(int iPlaybackControl) { return As<IEngineInfo>().GetPlayerCount(iPlaybackControl); }
    int GetCartPlayerCount() { return As<IEngineInfo>().GetCartPlayerCount(); }
    void SetCartPlayerCount(int iValue) { As<IEngineInfo>().SetCartPlayerCount(iValue); }
    using T = TScriptPlayoutEngine;

private:
    IEngine& E() const { return As<IEngine>(); }
};

} // namespace korvandi
