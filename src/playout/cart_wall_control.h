#pragma once

// The cart wall: a grid of carts (columns × rows from the "Cartwall"
// configuration section) under one shared lock. It maps its options onto the
// carts' player options, switches PFL mode for all of them, fires the carts'
// triggers when a cart starts, obeys the commands for the whole wall
// ("CARTWALL STOP ALL", "CARTWALL VOLUME 80%" ...) and saves and loads its
// content as a "CartWall" element with one child per cart, in cart order.

#include <vector>

#include "core/base/enums_player.h"
#include "playout/cart_player_control.h"

namespace korvandi {

inline constexpr const char* kMsgCartWallControlChange = "CARTWALLCONTROL_CHANGE";
inline constexpr const char* kCartWallNodeName = "CartWall";
inline constexpr const char* kCartWallIndexError = "CartWall.PlayerControl: index out of bounds (%d)";

inline constexpr const char* kCmdCartwallCloseAll = "CARTWALL CLOSE ALL";
inline constexpr const char* kCmdCartwallStopAll = "CARTWALL STOP ALL";
inline constexpr const char* kCmdCartwallPFLOn = "CARTWALL PFL ON";
inline constexpr const char* kCmdCartwallPFLOff = "CARTWALL PFL OFF";
inline constexpr const char* kCmdCartwallPFLOnOff = "CARTWALL PFL ON/OFF";

// The options the wall starts with (14).
inline constexpr TCartwallControlOptions kDefaultCartwallControlOptions{cwcoSaveWithTemplate, cwcoKeepOpen,
                                                                        cwcoLogging};

class ICartWallControl : public virtual IUpdateObject {
public:
    static constexpr TGUID IID = GUID("{B6410801-D50B-4796-8708-18DCC9DDCE02}");
    virtual int GetPlayerCountX() = 0;
    virtual int GetPlayerCountY() = 0;
    virtual int GetPlayerCount() = 0;
    // Raises kCartWallIndexError outside 0 .. count - 1.
    virtual TRef<ICartPlayerControl> GetPlayer(int iIndex) = 0;
    virtual bool GetPFLMode() = 0;
    virtual void SetPFLMode(bool iValue) = 0;
    virtual TCartwallControlOptions GetOptions() = 0;
    // Replaces every cart's player options by those the wall's options give.
    virtual void SetOptions(TCartwallControlOptions iValue) = 0;
    // Empties every cart that is not on air.
    virtual void CloseAll() = 0;
    // The "CartWall" element, created in iDocument but not placed.
    virtual TRef<IXMLElement> SaveAsXML(const TRef<IXMLDocument>& iDocument) = 0;
    // Empties the wall, then gives each cart the child element at its index.
    virtual void LoadFromXML(const TRef<IXMLNode>& iXML) = 0;
};

class TCartWallControl final : public TUpdateObject, public virtual ICartWallControl {
public:
    static const TClassInfo ClassInfo;
    explicit TCartWallControl(const TCreateArgs& iArgs);

    static TRef<TCartWallControl> Create(const TRef<IInstanceData>& iInstance);

    int GetPlayerCountX() override { return fPlayerCountX; }
    int GetPlayerCountY() override { return fPlayerCountY; }
    int GetPlayerCount() override { return static_cast<int>(fCarts.size()); }
    TRef<ICartPlayerControl> GetPlayer(int iIndex) override;
    bool GetPFLMode() override { return GetLocked(fPFLMode); }
    void SetPFLMode(bool iValue) override;
    TCartwallControlOptions GetOptions() override { return GetLocked(fOptions); }
    void SetOptions(TCartwallControlOptions iValue) override;
    void CloseAll() override;
    TRef<IXMLElement> SaveAsXML(const TRef<IXMLDocument>& iDocument) override;
    void LoadFromXML(const TRef<IXMLNode>& iXML) override;

protected:
    void HandleMessage(const TRef<IBaseMessage>& iMessage) override;
    void BeforeDestruction() override;

private:
    void Setup();
    void FireTriggers(int iStarter);
    void ExecuteCommand(const std::string& iCommand);

    int fPlayerCountX = 3;
    int fPlayerCountY = 1;
    std::vector<TRef<TCartPlayerControl>> fCarts;
    bool fPFLMode = false;
    TCartwallControlOptions fOptions = kDefaultCartwallControlOptions;
    TPlayerControlOptions fCartOptions = kDefaultPlayerControlOptions;
};

} // namespace korvandi
