/*
 * Holds source controls that are still playing until their end message comes in through the queue,
 * then lets them go. Adding a control subscribes the queue to it and lists it; the end message,
 * clearing or destruction undoes both. Callers and the message handler share the list, so a lock
 * guards it, and the references taken off it are released outside that lock.
 */
#include "playout/source_liquidator.h"

#include "core/object/base_list.h"
#include "core/object/message_queue.h"
#include "playout/player_control.h"
#include "playout/source_control.h"

namespace korvandi {

TSourceLiquidator::TSourceLiquidator(TRef<IInstanceData> iInstance) : fInstance(std::move(iInstance)) {
    fQueue = std::make_unique<TDefaultMessageQueue>(fInstance, "TSourceLiquidator");
    fQueue->SetOnMessage([this](const TRef<IBaseMessage>& iMessage) { HandleMessage(iMessage); });
}

TSourceLiquidator::~TSourceLiquidator() {
    // The queue goes first (waiting for a running handler), then the kept controls.
    std::vector<TRef<ISourceControl>> kept = Snapshot();
    for (const TRef<ISourceControl>& control : kept)
        fQueue->Unsubscribe(control.Get());
    fQueue.reset();
    kept.clear();
}

void TSourceLiquidator::Add(const TRef<ISourceControl>& iSourceControl) {
    if (!iSourceControl) return;
    // The bracket spans the playing check, the subscription and the listing, so the control's
    // state cannot change between them. Otherwise its end could pass unheard and the entry would
    // stay.
    TUpdateBracket bracket(*iSourceControl);
    if (!iSourceControl->IsPlaying()) return;
    fQueue->Subscribe(iSourceControl.Get());
    std::lock_guard lock(fLock);
    fKept.push_back(iSourceControl);
}

void TSourceLiquidator::AddFromPlayer(const TRef<IPlayerControl>& iPlayer) {
    if (iPlayer) Add(iPlayer->GetOnAirSourceControl());
}

void TSourceLiquidator::FadeOutAll() {
    // A copy is walked so that no source control is called under the list's
    // lock; the references keep every entry alive for the walk.
    std::vector<TRef<ISourceControl>> kept;
    {
        std::lock_guard lock(fLock);
        kept = fKept;
    }
    // Fading takes nothing off the list; an entry leaves when its end message arrives.
    for (const TRef<ISourceControl>& control : kept)
        control->FadeOut();
}

void TSourceLiquidator::Clear() {
    std::vector<TRef<ISourceControl>> kept = Snapshot();
    for (const TRef<ISourceControl>& control : kept)
        fQueue->Unsubscribe(control.Get());
}

int TSourceLiquidator::Count() {
    std::lock_guard lock(fLock);
    return static_cast<int>(fKept.size());
}

std::vector<TRef<ISourceControl>> TSourceLiquidator::Snapshot() {
    std::lock_guard lock(fLock);
    // The exchange leaves the list empty, so an end message handled after this finds no entry and
    // does nothing.
    return std::exchange(fKept, {});
}

void TSourceLiquidator::HandleMessage(const TRef<IBaseMessage>& iMessage) {
    if (iMessage->GetMessageType() != kMsgSourceControlEOF) return;
    TRef<ISourceControl> ended;
    {
        std::lock_guard lock(fLock);
        for (auto it = fKept.begin(); it != fKept.end(); ++it) {
            if ((*it)->GetObjectID() != iMessage->GetSender()) continue;
            ended = std::move(*it);
            fKept.erase(it);
            break;
        }
    }
    // Released here, outside the lock.
    if (ended) fQueue->Unsubscribe(ended.Get());
}

} // namespace korvandi
