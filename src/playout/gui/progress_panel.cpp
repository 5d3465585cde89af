#include "playout/gui/progress_panel.h"

#include <QPainter>

#include <algorithm>

#include "core/base/main_thread.h"
#include "core/config/configuration.h"
#include "core/contracts/audio_contracts.h"
#include "core/contracts/playlist_contracts.h"
#include "core/contracts/playout_contracts.h"
#include "core/object/message_queue.h"
#include "core/object/observable.h"
#include "gui/beat_skip.h"
#include "gui/colors.h"
#include "gui/gui_exceptions.h"
#include "gui/gui_options.h"
#include "platform/clock.h"
#include "playout/cart_player_control.h"
#include "playout/playback_engine.h"
#include "playout/player_control.h"

namespace korvandi {

namespace {

constexpr const char* kGui = "gui";
constexpr const char* kSkin = "skin";

} // namespace

TProgressPanel::TProgressPanel(QWidget* iOwner, const TRef<IEngine>& iEngine,
                               const TRef<IInstanceData>& iInstance)
    : QWidget(iOwner), fEngine(iEngine), fInstance(iInstance), fColors(DefaultOnAirProgressBarColors()) {
    setObjectName("TProgressPanel");
    // Everything is painted from the copy of the last pass.
    setAttribute(Qt::WA_OpaquePaintEvent);
    IConfiguration& config = *fInstance->GetConfig();
    fInterval = std::max(1, config.ReadInteger(kGui, kProgressBarSection, kUpdateIntervalKey, fInterval));
    fOptions = ReadProgressBarOptions(config, kGui, kProgressBarSection, "", fOptions);
    fColors = ReadProgressBarColors(config, kSkin, {kProgressBarSection}, fColors);
    setFixedHeight(kProgressPanelHeight);
    // A player that starts or stops has the bar look at once: between those
    // the bar sleeps until its pixels would change.
    if (IObservable* engine = dynamic_cast<IObservable*>(fEngine.Get())) {
        fQueue = std::make_unique<TVCLMessageQueue>(fInstance, "TProgressPanel");
        fQueue->SetOnMessage([this](const TRef<IBaseMessage>& iMessage) {
            if (IMainThreadWindow* window = fTimer ? fTimer->Window() : nullptr;
                window && iMessage->GetMessageType() == kMsgEngineActivePlayers)
                window->PollAt(TickCount());
        });
        fQueue->Subscribe(engine);
        fObservedEngine = engine;
    }
    fTimer = std::make_unique<TSeenPolling>(*this, [this] { TimerTick(); }, static_cast<uint64_t>(fInterval), true);
}

TProgressPanel::~TProgressPanel() {
    if (fQueue && fObservedEngine) fQueue->Unsubscribe(fObservedEngine);
    fQueue.reset();
    fTimer.reset();
    fEngine.Reset();
}

void TProgressPanel::TimerTick() {
    // The list is copied under the engine's lock: the dispatch thread changes
    // it while players start and stop.
    const std::vector<TRef<IPlayerControl>> active =
        fEngine ? fEngine->GetActivePlayers() : std::vector<TRef<IPlayerControl>>();
    if (fOptions.Contains(pboAutoHide)) setVisible(!active.empty());

    fPlayer.Reset();
    for (const TRef<IPlayerControl>& player : active) {
        if (fOptions.Contains(pboIgnoreCartwall) && IsCartPlayer(player)) continue;
        fPlayer = player;
        break;
    }
    fItem.Reset();
    fSource.Reset();
    fHookMode = false;
    if (fPlayer) {
        // Each read takes the player's own lock; painting reads only the copies.
        fItem = fPlayer->GetItem();
        fSource = fPlayer->GetSource();
        fHookMode = fPlayer->GetHookMode();
    }
    // Painted again only when a pixel of it would change: an idle bar costs
    // nothing, a playing one about one paint a second for a song.
    // Only the strip whose pixels change is painted and sent to the screen.
    fTimes = fPlayer ? ReadProgressBarTimes(fItem, fInstance.Get(), fSource, fHookMode) : std::nullopt;
    const bool switched = (fPlayer != nullptr) != fShowsPlayer;
    fShowsPlayer = fPlayer != nullptr;
    // Besides the engine's word of a start or a stop, the bar looks again
    // within kMaxQuietMs however still it stands.
    const int maxBeats = std::max(0, kMaxQuietMs / fInterval - 1);
    int quietBeats = maxBeats;
    if (isVisible() && fPlayer) {
        ProgressBarFillsInto(fTimes, fOptions, fColors, size(), fNextFills);
        if (switched) {
            update();
        } else if (const QRect changed = ChangedProgressBarRect(fShownFills, fNextFills); !changed.isEmpty()) {
            update(changed);
        }
        // The beats on which no pixel of the moving bar would change go by.
        if (fTimes && fSource) {
            TProgressBarTimes ahead = *fTimes;
            quietBeats = UnchangedBeats(
                [&](double iSeconds) {
                    ahead.Position = fTimes->Position + iSeconds;
                    ProgressBarFillsInto(ahead, fOptions, fColors, size(), fAheadFills);
                    return fAheadFills == fNextFills;
                },
                static_cast<uint64_t>(fInterval), PositionRate(*fSource), maxBeats);
        }
    } else if (isVisible() && switched) {
        update();
    }
    if (IMainThreadWindow* window = fTimer ? fTimer->Window() : nullptr)
        SkipBeats(*window, quietBeats, static_cast<uint64_t>(fInterval));
}

bool TProgressPanel::IsCartPlayer(const TRef<IPlayerControl>& iPlayer) {
    // Asked of every active player ten times a second; the answer for a
    // player never changes, and the question walks its whole class tree.
    for (const auto& [player, cart] : fCartPlayers)
        if (player.Get() == iPlayer.Get()) return cart;
    if (fCartPlayers.size() >= kMaxRememberedPlayers) fCartPlayers.clear();
    const bool cart = Supports<ICartPlayerControl>(iPlayer).Get() != nullptr;
    fCartPlayers.emplace_back(iPlayer, cart);
    return cart;
}

void TProgressPanel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRect area = rect();
    fShownFills.clear();
    if (fShowsPlayer) {
        // The backing store is the bitmap: the fills go straight into it,
        // clipped to what changed.
        ProgressBarFillsInto(fTimes, fOptions, fColors, area.size(), fShownFills);
        DrawProgressBar(fShownFills, area, painter);
        return;
    }
    // Idle: the idle colour framed in the border colour.
    painter.fillRect(area, ToQColor(fColors.Idle));
    painter.setPen(ToQColor(fColors.Border));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(area.adjusted(0, 0, -1, -1));
}

} // namespace korvandi
