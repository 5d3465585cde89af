/*
 * Builds the row of carts from configuration and drives them as one unit. Setup creates the carts
 * with the wall's own lock and observes each of them, as well as the remote controller when there
 * is one. From then on work arrives through HandleMessage: command texts go to ExecuteCommand, and
 * a cart's start message leads to FireTriggers, which acts on the other carts. A cart's position
 * in fCarts is its identity throughout: it selects the trigger entry, the sender check and the XML
 * child.
 */
#include "playout/cart_wall_control.h"

#include <fmt/printf.h>

#include <cstring>
#include <exception>

#include "core/base/korvandi_reg_expr.h"
#include "core/base/xml_document.h"
#include "core/config/configuration.h"
#include "core/config/enum_config.h"
#include "core/config/remote_controller.h"

namespace korvandi {

namespace {

inline constexpr const char* kKeyPlayerCountX = "PlayerCountX";
inline constexpr const char* kKeyPlayerCountY = "PlayerCountY";
inline constexpr const char* kCartwallPrefix = "CARTWALL";

// The volume commands for the whole wall; each cart reads the same words
// after its own command ID.
inline constexpr const char* kWallVolumePatterns[] = {
    "^CARTWALL VOLUME\\s+(\\d+)%$",
    "^CARTWALL VOLUME\\s+\\+(\\d+)%$",
    "^CARTWALL VOLUME\\s+\\-(\\d+)%$",
    "^CARTWALL VOLUME\\s+((\\-)?\\d+(\\.\\d+)?)$",
};

// Wall options without an entry in the map have no effect on the carts. The default set, for
// instance, holds cwcoSaveWithTemplate, cwcoKeepOpen and cwcoLogging, and yields poLogging alone.
TPlayerControlOptions CartOptionsOf(TCartwallControlOptions iOptions) {
    static constexpr std::pair<TCartwallControlOption, TPlayerControlOption> kMap[] = {
        {cwcoLogging, poLogging},
        {cwcoIndependentPFL, poIndependentPFL},
        {cwcoIndependentPFLEndMon, poIndependentPFLEndMon},
        {cwcoAutoPFLOff, poAutoPFLOff},
        {cwcoAutoFadeOut, poAutoFadeOut},
        {cwcoResetLoop, poResetLoop},
        {cwcoResetHook, poResetHook},
    };
    TPlayerControlOptions result;
    for (const auto& [wall, player] : kMap)
        if (iOptions.Contains(wall)) result.Include(player);
    return result;
}

} // namespace

const TClassInfo TCartWallControl::ClassInfo =
    TClassInfo::Of<TCartWallControl>("TCartWallControl").Queue(TQueueKind::qkDefault);

TCartWallControl::TCartWallControl(const TCreateArgs& iArgs) : TUpdateObject(iArgs) {
    SetChangeMessageType(kMsgCartWallControlChange);
}

TRef<TCartWallControl> TCartWallControl::Create(const TRef<IInstanceData>& iInstance) {
    TRef<TCartWallControl> wall = CreateObject<TCartWallControl>(iInstance);
    wall->Setup();
    return wall;
}

void TCartWallControl::Setup() {
    TCartwallControlOptions options = kDefaultCartwallControlOptions;
    {
        TUpdateBracket bracket(*this);
        if (TRef<IConfiguration> config = GetInstance()->GetConfig()) {
            // Negative sizes become 0, and a 0 in either direction gives a wall without carts.
            // With neither key set the grid is 3 × 1, so the carts have indexes 0 to 2.
            fPlayerCountX = std::max(0, config->ReadInteger(ccMain, kCartwallSection, kKeyPlayerCountX, 3));
            fPlayerCountY = std::max(0, config->ReadInteger(ccMain, kCartwallSection, kKeyPlayerCountY, 1));
            options =
                ReadCartwallControlOptions(*config, ccMain, kCartwallSection, kDefaultCartwallControlOptions);
        }
        // Fixed before the loop because each cart sizes its trigger arrays by the full count,
        // including carts not created yet.
        const int count = fPlayerCountX * fPlayerCountY;
        for (int i = 0; i < count; ++i) {
            fCarts.push_back(TCartPlayerControl::Create(GetInstance(), GetLock(), i, count));
            fCarts.back()->AddObserver(GetMessageHandle());
        }
    }
    SetOptions(options);
    if (TRef<IRemoteController> remote = GetInstance()->GetRemoteController())
        remote->AddObserver(GetMessageHandle());
}

void TCartWallControl::BeforeDestruction() {
    // Marked first, so that HandleMessage ignores whatever still arrives while the carts are being
    // let go.
    MarkDestroying();
    if (TRef<IRemoteController> remote = GetInstance()->GetRemoteController())
        remote->RemoveObserver(GetMessageHandle());
    // The carts move to a local list, which leaves the wall with a player count of 0. They are
    // then released after the bracket has closed, not inside it.
    std::vector<TRef<TCartPlayerControl>> carts;
    {
        TUpdateBracket bracket(*this);
        carts.swap(fCarts);
    }
    for (TRef<TCartPlayerControl>& cart : carts) {
        cart->RemoveObserver(GetMessageHandle());
        cart.Reset();
    }
    TUpdateObject::BeforeDestruction();
}

TRef<ICartPlayerControl> TCartWallControl::GetPlayer(int iIndex) {
    if (iIndex < 0 || iIndex >= GetPlayerCount()) throw Exception(fmt::sprintf(kCartWallIndexError, iIndex));
    return fCarts[static_cast<size_t>(iIndex)];
}

void TCartWallControl::SetPFLMode(bool iValue) {
    TUpdateBracket bracket(*this);
    if (fPFLMode == iValue) return;
    fPFLMode = iValue;
    for (const TRef<TCartPlayerControl>& cart : fCarts)
        cart->SetPFLMode(iValue);
    AddChangeFlags(kAllChangeFlags);
}

void TCartWallControl::SetOptions(TCartwallControlOptions iValue) {
    TUpdateBracket bracket(*this);
    if (fOptions == iValue) return;
    fOptions = iValue;
    fCartOptions = CartOptionsOf(iValue);
    for (const TRef<TCartPlayerControl>& cart : fCarts)
        cart->SetOptions(fCartOptions);
    AddChangeFlags(kAllChangeFlags);
}

void TCartWallControl::CloseAll() {
    TUpdateBracket bracket(*this);
    for (const TRef<TCartPlayerControl>& cart : fCarts)
        if (!IsCartOnAir(cart->GetState())) cart->Close();
}

TRef<IXMLElement> TCartWallControl::SaveAsXML(const TRef<IXMLDocument>& iDocument) {
    // Held across the loop, and since the carts share this lock, the saved element shows the whole
    // wall at one moment.
    TReadLock lock(*GetLock());
    TRef<IXMLElement> wall = iDocument->CreateElement(kCartWallNodeName);
    for (const TRef<TCartPlayerControl>& cart : fCarts)
        wall->AppendChild(cart->SaveAsXML(iDocument));
    return wall;
}

void TCartWallControl::LoadFromXML(const TRef<IXMLNode>& iXML) {
    TUpdateBracket bracket(*this);
    // Runs before reading so that carts beyond the last slot end up empty too: with 3 carts and 2
    // slots, cart 2 is cleared and stays so unless it is on air.
    CloseAll();
    std::vector<TRef<IXMLNode>> slots;
    // Text and comments between the elements are skipped, as they would shift the slots against
    // the cart indexes.
    for (const TRef<IXMLNode>& child : iXML->GetChildNodes())
        if (child->GetNodeType() == ELEMENT_NODE) slots.push_back(child);
    // A slot that cannot be read does not keep the others from loading; the
    // first failure is reported once all were tried.
    std::exception_ptr failure;
    for (size_t i = 0; i < slots.size() && i < fCarts.size(); ++i) {
        try {
            fCarts[i]->LoadFromXML(slots[i]);
        } catch (...) {
            if (!failure) failure = std::current_exception();
        }
    }
    if (failure) std::rethrow_exception(failure);
}

// iStarter must be a valid cart index; HandleMessage checks it. Each state is read afresh before
// its test, so a cart named by several triggers is judged by what the earlier ones left behind.
// Start needs a loaded cart, stop also reaches one that is fading, and fade takes only one that is
// playing.
void TCartWallControl::FireTriggers(int iStarter) {
    TCartPlayerControl& starter = *fCarts[static_cast<size_t>(iStarter)];
    for (int i = 0; i < GetPlayerCount(); ++i) {
        TCartPlayerControl& cart = *fCarts[static_cast<size_t>(i)];
        if (starter.GetStartTrigger(i) && cart.GetState() == psLoaded) cart.Start();
        if (starter.GetStopTrigger(i) && IsCartOnAir(cart.GetState())) cart.Stop();
        if (starter.GetFadeTrigger(i) && cart.GetState() == psPlaying) cart.FadeOut();
    }
}

void TCartWallControl::ExecuteCommand(const std::string& iCommand) {
    if (iCommand == kCmdCartwallCloseAll) {
        CloseAll();
    } else if (iCommand == kCmdCartwallStopAll) {
        // Carts already fading are left to finish their fade.
        for (const TRef<TCartPlayerControl>& cart : fCarts)
            if (cart->GetState() == psPlaying) cart->Stop();
    } else if (iCommand == kCmdCartwallPFLOn) {
        SetPFLMode(true);
    } else if (iCommand == kCmdCartwallPFLOff) {
        SetPFLMode(false);
    } else if (iCommand == kCmdCartwallPFLOnOff) {
        SetPFLMode(!fPFLMode);
    } else {
        // Anything that matches no volume pattern either is ignored without an error.
        TKorvandiRegExpr re;
        for (const char* pattern : kWallVolumePatterns) {
            if (!MatchRegExpr(re, pattern, iCommand)) continue;
            // Each cart applies the same volume words to its own volume.
            const std::string rest = iCommand.substr(std::strlen(kCartwallPrefix));
            for (const TRef<TCartPlayerControl>& cart : fCarts)
                cart->ExecuteCommand(cart->GetCommandID() + rest);
            return;
        }
    }
}

void TCartWallControl::HandleMessage(const TRef<IBaseMessage>& iMessage) {
    TUpdateObject::HandleMessage(iMessage);
    if (IsDestroying()) return;
    const std::string type = iMessage->GetMessageType();
    if (type == kMsgExecute) {
        if (iMessage->GetDataCount() > 0) ExecuteCommand(iMessage->GetData(0).AsString());
    } else if (type == kMsgPlayerControlStart) {
        if (iMessage->GetDataCount() < 3) return;
        const int index = static_cast<int>(iMessage->GetData(2).AsInteger());
        // The range test must come first, as it guards the access to fCarts. The sender is
        // compared as well because an index alone does not prove that the message came from this
        // wall's cart.
        if (index >= 0 && index < GetPlayerCount() &&
            iMessage->GetSender() == fCarts[static_cast<size_t>(index)]->GetObjectID())
            FireTriggers(index);
    }
}

} // namespace korvandi
