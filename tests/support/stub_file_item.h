#pragma once

// A file item for tests that need only the file item's identity and name:
// no handler, no tags, no metadata document. TBase is the item base the
// test wants (TPlaylistItem or TCueablePlaylistItem).

#include <string>

#include "core/playlist_contracts.h"

namespace korvandi::test {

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
    TRef<IFileTypeHandler> GetFileTypeHandler() override { return nullptr; }

private:
    std::string fFilename;
};

} // namespace korvandi::test
