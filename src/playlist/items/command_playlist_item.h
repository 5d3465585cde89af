#pragma once

// Item kinds that carry no audio: a break where automation stops, a text
// command run when automation reaches it, and a dummy that stands in with a
// duration of its own. None of them is playable; what automation does with
// them is the playback control's business.
//
//   <PlaylistItem Class="Command"><Title>COMMAND</Title><Type>Command</Type>
//     <Timing>Excluded</Timing><Command>PLAYLIST 1 NEXT</Command></PlaylistItem>

#include "playlist/items/playlist_item.h"

namespace korvandi {

class TBreakPlaylistItem final : public TPlaylistItem, public virtual IBreakPlaylistItem {
public:
    static const TClassInfo ClassInfo;
    explicit TBreakPlaylistItem(const TCreateArgs& iArgs);
};

class TCommandPlaylistItem final : public TPlaylistItem, public virtual ICommandPlaylistItem {
public:
    static const TClassInfo ClassInfo;
    explicit TCommandPlaylistItem(const TCreateArgs& iArgs);

    std::string GetCommand() override { return GetStringLocked(fCommand); }
    void SetCommand(const std::string& iValue) override { SetStringChanged(fCommand, iValue, cdPIItemData); }

protected:
    TRef<IXMLElement> WriteFilteredXML(const TRef<IXMLDocument>& iDocument,
                                       TPlaylistItemDataFilter iFilter) override;
    void AssignContent(const TRef<IPersistentListItem>& iItem) override;
    void LoadXMLContent(const TRef<IXMLNode>& iXML) override;

private:
    std::string fCommand;
};

class TDummyPlaylistItem final : public TPlaylistItem, public virtual IDummyPlaylistItem {
public:
    static const TClassInfo ClassInfo;
    explicit TDummyPlaylistItem(const TCreateArgs& iArgs);

    TPlaylistItemCapabilities GetCapabilities() override {
        return TPlaylistItem::GetCapabilities().Include(picEditDuration);
    }
};

} // namespace korvandi
