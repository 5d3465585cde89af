#pragma once

// The mini scheduler: fills the stored hour playlists of one playlist
// category for a range of days and a chosen set of hours. Every chosen hour
// takes the template assigned to its weekday and hour, the playlist generator
// builds the hour from it and the result replaces the stored playlist of the
// slot for the connection's station. An hour without a template is skipped
// and keeps what is stored.
//
// A run goes on the program's worker (TDBWorker); what it reports (log
// lines, the playlist just made, progress steps, the end) reaches the owner's
// sink on the main thread, in order. Cancel asks the run to stop after the
// slot it is working on.

#include <atomic>
#include <bitset>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/base/interface.h"
#include "core/base/variant.h"
#include "core/object/instance_data.h"
#include "dbadmin/db_worker.h"
#include "dbadmin/template_assignment_grid.h"

namespace korvandi {

class IConfiguration;
class IKorvandiDB;
class IPlaylist;
class IStrings;

inline constexpr const char* kSchedulerSection = "DBScheduler %s";
inline constexpr const char* kSchedulerHoursKey = "Hours";
inline constexpr const char* kSchedulerDefaultHours = "0-23";
inline constexpr const char* kSelectAtLeastOneHour = "Please select at least one hour.";
inline constexpr const char* kProcessingSlot = "Processing %s with template \"%s\"";
inline constexpr const char* kSkippingSlot = "Skipping %s: no template";
inline constexpr const char* kSchedulerWarning = "Warning: %s";
inline constexpr const char* kSchedulerCanceled = "Canceled.";
inline constexpr const char* kSchedulerFinished = "Finished.";

using THourSet = std::bitset<24>;

// The hours checked last time on the connection (iUniqueID): "Hours" of the
// section "DBScheduler <id>" in "preferences", "0-23" when missing; every
// hour when the value cannot be read.
THourSet ReadSchedulerHours(IConfiguration& iConfig, const std::string& iUniqueID);
void WriteSchedulerHours(IConfiguration& iConfig, const std::string& iUniqueID, const THourSet& iHours);

// What one run does.
struct TMiniSchedulerJob {
    TDateTime FirstDay = 0; // whole days
    TDateTime LastDay = 0;
    THourSet Hours;
    int Category = 0;
    // The category's target duration in seconds.
    double TargetDuration = 0;
    // Template ids of the category's week, [weekday - 1][hour]; 0 is none.
    TWeekTemplates Week{};
    // Template names by id.
    std::vector<TAssignableTemplate> Templates;
    // The generator's seeds; empty seeds from the clock.
    std::function<uint64_t()> SeedSource;
};

enum class TMiniSchedulerEnd {
    // The last slot is done.
    Finished,
    // The user cancelled.
    Canceled,
    // The generator raised a message for a slot; that slot keeps its stored playlist.
    GeneratorError,
    // Any other failure ended the run; its text is in the event.
    Failed
};

struct TMiniSchedulerEvent {
    enum TKind {
        // A line of the log; Scroll: the log shows its last line afterwards.
        Line,
        // The generator's message that ended the run: logged and shown.
        Error,
        // The playlist just made for the slot.
        Preview,
        // One hour step done.
        Step,
        // The run is over (End tells how); nothing follows.
        Done
    };
    TKind Kind = Line;
    std::string Text;
    bool Scroll = false;
    TRef<IPlaylist> Playlist;
    TMiniSchedulerEnd End = TMiniSchedulerEnd::Finished;
};

// The hour steps of a run from FirstDay to LastDay: 24 a day.
int MiniSchedulerSteps(TDateTime iFirstDay, TDateTime iLastDay);

class TMiniScheduler {
public:
    using TSink = std::function<void(const TMiniSchedulerEvent&)>;

    TMiniScheduler(TRef<IInstanceData> iInstance, TRef<IKorvandiDB> iDatabase);
    // Cancels a run under way and waits for it.
    ~TMiniScheduler();
    TMiniScheduler(const TMiniScheduler&) = delete;
    TMiniScheduler& operator=(const TMiniScheduler&) = delete;

    // Main thread: starts the run on the worker; iSink gets its events on the
    // main thread. Raises EMessage "Please select at least one hour." when no
    // hour is chosen.
    void Start(TMiniSchedulerJob iJob, TSink iSink);
    // Any thread: the run stops after the slot it works on.
    void Cancel();
    // Main thread: a run was started and its Done event not yet delivered.
    bool Running() const { return fRunning; }
    // Waits until the worker has ended (its events may still be pending).
    void Wait();

    // The run itself on the calling thread, each event handed to iEmit
    // there; what the worker runs. Answers how it ended.
    TMiniSchedulerEnd Run(const TMiniSchedulerJob& iJob, const TSink& iEmit);

private:
    void Deliver(const TMiniSchedulerEvent& iEvent);

    TRef<IInstanceData> fInstance;
    TRef<IKorvandiDB> fDatabase;
    std::atomic<bool> fCancel{false};
    bool fRunning = false;
    TSink fSink;
    TDBWorker fWorker{"TMiniScheduler"};
};

} // namespace korvandi
