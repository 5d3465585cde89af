#pragma once

// Stands for input while the GUI thread works: an event that posts itself
// again each time it is handled, keeping the longest wait between two of its
// turns (how long a key or click would have waited).

#include <QCoreApplication>
#include <QEvent>
#include <QObject>

#include <algorithm>
#include <chrono>

namespace korvandi::bench {

class TInputProbe final : public QObject {
public:
    void Start() {
        fLast = std::chrono::steady_clock::now();
        QCoreApplication::postEvent(this, new QEvent(QEvent::User));
    }
    void Stop() { fStopped = true; }
    double LongestGapMs() const { return fLongest.count() / 1e6; }

protected:
    bool event(QEvent* iEvent) override {
        if (iEvent->type() != QEvent::User) return QObject::event(iEvent);
        const auto now = std::chrono::steady_clock::now();
        fLongest = std::max(fLongest, now - fLast);
        fLast = now;
        if (!fStopped) QCoreApplication::postEvent(this, new QEvent(QEvent::User));
        return true;
    }

private:
    std::chrono::steady_clock::time_point fLast;
    std::chrono::steady_clock::duration fLongest{0};
    bool fStopped = false;
};

} // namespace korvandi::bench
