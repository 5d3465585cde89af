#pragma once

// Carts and cart walls on the playout test set-up: the test items are
// registered with the factory so stacks can be saved and read back, and a
// note item stands for everything a cart must refuse.

#include <chrono>

#include "core/config/ini_file_configuration.h"
#include "core/object/factory.h"
#include "playlist/playlist.h"
#include "playout/cart_player_control.h"
#include "playout_fixture.h"
#include "support/temp_folder.h"

namespace korvandi::test {

// An item without audio.
class TNoteItem final : public TPlaylistItem {
public:
    static const TClassInfo ClassInfo;
    using TPlaylistItem::TPlaylistItem;
};
inline const TClassInfo TNoteItem::ClassInfo = PlaylistItemClassInfo<TNoteItem>("TNoteItem", "Note", "Note");

class CartTest : public PlayoutTest {
protected:
    CartTest() {
        IFactory& factory = *fInstance->GetFactory();
        factory.RegisterClass(IPlaylistItem::IID, TToneItem::ClassInfo.GetFactoryClass(), 0);
        factory.RegisterClass(IPlaylistItem::IID, TNoteItem::ClassInfo.GetFactoryClass(), 0);
    }
    ~CartTest() override { fInstance->fConfig.Reset(); }

    // A configuration of the "Cartwall" section's keys.
    void Configure(std::initializer_list<std::pair<const char*, int>> iKeys) {
        fInstance->fConfig = MakeRef<TIniFileConfiguration>(fFolder.Path());
        for (const auto& [key, value] : iKeys)
            fInstance->fConfig->WriteInteger(ccMain, kCartwallSection, key, value);
    }

    TRef<TNoteItem> Note() { return CreateObject<TNoteItem>(Instance()); }

    // Whether the cart is in iState once what its build thread does is done.
    bool WaitForState(IPlayerControl& iCart, TPlayerState iState) {
        RunUntilIdle();
        return iCart.GetState() == iState;
    }
    // Whether the cart has loaded stack item iIndex, likewise.
    bool WaitForStackItem(ICartPlayerControl& iCart, int iIndex) {
        RunUntilIdle();
        return iCart.GetState() == psLoaded && iCart.GetStackIndex() == iIndex;
    }
    void Command(const std::string& iCommand) {
        fInstance->fRemote->ExecuteCommand(iCommand);
        RunUntilIdle();
    }

    TTempFolder fFolder;
};

} // namespace korvandi::test
