#pragma once

// What the waveform benchmarks share: a file item of a given length and an
// instance with a data folder, a module list and a factory, where the peak
// cache module and the peak analyzer go.

#include "core/object/factory.h"
#include "core/object/message_dispatcher.h"
#include "core/object/module.h"
#include "playlist/items/cueable_playlist_item.h"
#include "support/fake_instance.h"
#include "support/stub_file_item.h"
#include "support/temp_folder.h"

namespace korvandi::bench {

class TBenchFileItem final : public test::TStubFileItem<TCueablePlaylistItem> {
public:
    static inline const TClassInfo ClassInfo =
        PlaylistItemClassInfo<TBenchFileItem>("TBenchFileItem", "File", "File");
    using TStubFileItem::TStubFileItem;
};

class TPeakCacheInstance final : public test::TNullInstanceData {
public:
    IMessageDispatcher* GetMessageDispatcher() override { return &fDispatcher; }
    IFactory* GetFactory() override { return &fFactory; }
    std::string GetRootFolder() override { return Folder.Path(); }
    TRef<IModuleList> GetModules() override { return Modules; }
    test::TTempFolder Folder;
    TRef<TModuleList> Modules = MakeRef<TModuleList>();

private:
    TMessageDispatcher fDispatcher;
    TFactory fFactory{this};
};

} // namespace korvandi::bench
