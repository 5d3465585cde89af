#pragma once

// The "Audio Devices" page of the configuration program: a two-column tree
// ("Player", "Device") of every output a player can be given (the players of
// every playlist, the cart wall and its players, the PFL player and the error
// checking output; each with a playback and a PFL output and one more output
// per region) where the device of each output is chosen from a drop-down list
// in place. Edits go straight into the instance's device mapping; the tree
// holds none, so Rebuild never loses one.
//
// The shape comes from the instance's engine information (the configuration
// window answers it with the counts being edited), the regions from the
// instance's region list (entry 0 is the main output), the devices from the
// instance's device list, which the audio modules filled at start: the
// chooser offers exactly those, in list order, after "(default)".

#include <cstdint>

#include <QTreeWidget>

#include "core/base/enums_player.h"
#include "core/base/interfaced_object.h"
#include "core/object/instance_data.h"

namespace korvandi {

class IAudioDevice;

inline constexpr const char* kDefaultDeviceCaption = "(default)";
inline constexpr const char* kGetDeviceNotOutput = "GetDevice must only be called for ntDevice nodes.";

enum TDeviceNodeKind : uint8_t {
    dnkPlaylist = 0,
    dnkPlayer = 1,
    dnkCartwall = 2,
    dnkCartPlayer = 4,
    dnkOutput = 6,
};

// One row. Only outputs carry a device; their key into the mapping is
// (PlayerType, ParentIndex, Index, Region, PFL).
struct TDeviceNode {
    TDeviceNodeKind Kind = dnkOutput;
    TPlayerType PlayerType = ptOrdinaryPlayer;
    int32_t Index = -1;
    int32_t ParentIndex = -1;
    uint8_t Region = 0;
    bool PFL = false;
};

class TDeviceConfigTreeView final : public QTreeWidget {
    Q_OBJECT
public:
    TDeviceConfigTreeView(QWidget* iOwner, const TRef<IInstanceData>& iInstance);

    // Clears the tree and builds it anew from the instance's counts and regions.
    void Rebuild();
    // The row's record; null for a row of another tree.
    static const TDeviceNode* NodeOf(const QTreeWidgetItem* iItem);
    // The mapped device of an output row; raises kGetDeviceNotOutput for any other row.
    TRef<IAudioDevice> GetDevice(const QTreeWidgetItem* iItem);
    // Maps the output to the device at that position of the instance's
    // device list; -1 removes the mapping ("(default)").
    void AssignDevice(QTreeWidgetItem* iItem, int iDeviceIndex);
    // "(default)" and the display names of the instance's devices.
    QStringList DeviceChoices() const;
    // The chooser's entry of the output's device: its position in the
    // device list plus one, 0 when none is mapped or the device is not listed.
    int ChoiceOf(const QTreeWidgetItem* iItem);

private:
    friend class TDeviceConfigEditLink;
    void OpenChooser(QTreeWidgetItem* iItem);
    QString DeviceCaption(const TDeviceNode& iNode);

    TRef<IInstanceData> fInstance;
};

} // namespace korvandi
