/*
 * Gives the instance a file manager and a recycle bin that add no behaviour of their own to
 * TUpdateObject. The classes sit in the unnamed namespace, so other code gets them only through
 * the makers and sees just the interfaces.
 */
#include "core/instance_stand_ins.h"

#include "core/playlist_contracts.h"

namespace korvandi {

namespace {

class TStandInFileManager final : public TUpdateObject, public IFileManager {
public:
    static const TClassInfo ClassInfo;
    explicit TStandInFileManager(const TCreateArgs& iArgs) : TUpdateObject(iArgs) {}
};
const TClassInfo TStandInFileManager::ClassInfo = TClassInfo::Of<TStandInFileManager>("TStandInFileManager");

class TStandInRecycleBin final : public TUpdateObject, public IRecycleBinPlaylist {
public:
    static const TClassInfo ClassInfo;
    explicit TStandInRecycleBin(const TCreateArgs& iArgs) : TUpdateObject(iArgs) {}
};
const TClassInfo TStandInRecycleBin::ClassInfo = TClassInfo::Of<TStandInRecycleBin>("TStandInRecycleBin");

} // namespace

namespace instance_services {

TRef<IFileManager> CreateFileManager(const TRef<IInstanceData>& iInstance) {
    return CreateObject<TStandInFileManager>(iInstance);
}
TRef<IRecycleBinPlaylist> CreateRecycleBin(const TRef<IInstanceData>& iInstance) {
    return CreateObject<TStandInRecycleBin>(iInstance);
}

// Ignores both arguments and returns null for every file name, so a caller has to test the result
// before using it.
TRef<IPlaylistItem> CreateItemFromFile(IInstanceData&, const std::string&) {
    return nullptr;
}

} // namespace instance_services

} // namespace korvandi
