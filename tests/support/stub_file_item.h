#pragma once

// A file item for tests that need only the file item's identity and name:
// no handler, no tags, no metadata document. TBase is the item base the
// test wants (TPlaylistItem or TCueablePlaylistItem).

#include <string>

#include "core/base/interfaced_object.h"
#include "core/contracts/playlist_contracts.h"

namespace korvandi::test {

// What a file item has when no handler class claims its file: a handler
// without capabilities, so callers skip every tag step.
class TStubFileTypeHandler final : public TInterfacedObject, public IFileTypeHandler {
public:
    void SetItem(const TRef<IFilePlaylistItem>&) override {}
    TFileTypeHandlerCapabilities GetCapabilities() override { return {}; }
    void ReadDuration() override {}
    bool ReadTags() override { return false; }
    void WriteTags() override {}
    void ReadNativeTags() override {}
    std::string GetTagData(const std::string&) override { return {}; }
};

template <class TBase> class TStubFileItem : public TBase, public virtual IFilePlaylistItem {
public:
    using TBase::TBase;
    std::string GetFilename() override { return this->GetLocked(fFilename); }
    void SetFilename(const std::string& iValue) override { this->SetStringChanged(fFilename, iValue, 0); }
    TFileLocationType GetLocationType() override { return fltLocal; }
    std::string GetEffectiveFilename() override { return GetFilename(); }
    std::string GetFileTagData(const std::string&) override { return {}; }
    bool LoadKMD() override { return false; }
    void SaveKMD() override {}
    TCuePositionTypes UpdateTilde() override { return {}; }
    TRef<IFileTypeHandler> GetFileTypeHandler() override { return MakeRef<TStubFileTypeHandler>(); }

private:
    std::string fFilename;
};

} // namespace korvandi::test
