/*
 * Generates and saves playlists hour by hour over a range of days on a worker thread. Start checks
 * the job and hands it to Run on the worker; Run emits events, which are posted through the worker
 * to Deliver and from there reach the sink. fRunning is set by Start and cleared when the Done
 * event is delivered; until then another Start does nothing. fCancel is the stop flag, set by
 * Cancel or by a generator error and looked at after each hour. The selected hours are kept in the
 * configuration as the text of a byte set.
 */
#include "dbadmin/mini_scheduler.h"

#include <algorithm>
#include <cmath>
#include <map>

#include <fmt/printf.h>

#include "core/base/date_time_format.h"
#include "core/base/errors.h"
#include "core/base/string_list.h"
#include "core/base/translate.h"
#include "core/base/value_conversions.h"
#include "core/config/configuration.h"
#include "core/object/base_list.h"
#include "database/db_playlist_generator.h"
#include "database/korvandi_db.h"

namespace korvandi {

namespace {

// A TDateTime counts in days, so an hour is 1/24.
constexpr TDateTime kOneHour = 1.0 / 24;

std::string SectionOf(const std::string& iUniqueID) {
    return fmt::sprintf(kSchedulerSection, iUniqueID);
}

} // namespace

THourSet ReadSchedulerHours(IConfiguration& iConfig, const std::string& iUniqueID) {
    const std::string text =
        iConfig.ReadString("preferences", SectionOf(iUniqueID), kSchedulerHoursKey, kSchedulerDefaultHours);
    THourSet hours;
    try {
        const TByteSet set = StrToByteSet(text);
        // Only members 0 to 23 are taken over; larger numbers in the stored text are ignored.
        for (int hour = 0; hour < 24; ++hour)
            hours.set(static_cast<size_t>(hour), set.test(static_cast<size_t>(hour)));
    } catch (const std::exception&) {
        // A text that cannot be parsed selects every hour rather than none.
        hours.set();
    }
    return hours;
}

void WriteSchedulerHours(IConfiguration& iConfig, const std::string& iUniqueID, const THourSet& iHours) {
    TByteSet set;
    for (int hour = 0; hour < 24; ++hour)
        set.set(static_cast<size_t>(hour), iHours.test(static_cast<size_t>(hour)));
    iConfig.WriteString("preferences", SectionOf(iUniqueID), kSchedulerHoursKey, ByteSetToStr(set));
}

// Counts both end days whole, whatever their time of day: 100.0 to 102.0 gives 102 + 1 - 100 = 3
// days, or 72 steps. The 1e-9 lets a value a hair below midnight count as the day it means. A last
// day before the first gives 0.
int MiniSchedulerSteps(TDateTime iFirstDay, TDateTime iLastDay) {
    const auto days = static_cast<int>(std::lround(std::floor(iLastDay + 1e-9) + 1 - std::floor(iFirstDay + 1e-9)));
    return 24 * std::max(days, 0);
}

TMiniScheduler::TMiniScheduler(TRef<IInstanceData> iInstance, TRef<IKorvandiDB> iDatabase)
    : fInstance(std::move(iInstance)), fDatabase(std::move(iDatabase)) {}

// The worker's procedure holds this, so the thread must have ended before the members go.
TMiniScheduler::~TMiniScheduler() {
    Cancel();
    Wait();
}

// Run looks at fCancel and not at the worker's own flag, so both are set. The hour under way is
// still completed.
void TMiniScheduler::Cancel() {
    fCancel = true;
    fWorker.Cancel();
}

void TMiniScheduler::Wait() {
    fWorker.Wait();
}

void TMiniScheduler::Start(TMiniSchedulerJob iJob, TSink iSink) {
    if (fRunning) return;
    // Checked before any state changes, so after the exception the scheduler can be started with
    // another job.
    if (iJob.Hours.none()) throw EMessage(_(kSelectAtLeastOneHour));
    // Done can be delivered while the earlier thread is still returning. Waiting first keeps
    // fCancel from being reset under it.
    Wait();
    fCancel = false;
    fRunning = true;
    fSink = std::move(iSink);
    fWorker.Start("MiniScheduler", [this, job = std::move(iJob)](TDBWorker& iWorker) {
        Run(job, [this, &iWorker](const TMiniSchedulerEvent& iEvent) {
            // The event is captured by copy, because Run's own object may be gone by the time it
            // is delivered.
            iWorker.Post([this, iEvent] { Deliver(iEvent); });
        });
    });
}

void TMiniScheduler::Deliver(const TMiniSchedulerEvent& iEvent) {
    // Cleared before the sink is called, so that a sink handling Done finds the scheduler no
    // longer running.
    if (iEvent.Kind == TMiniSchedulerEvent::Done) fRunning = false;
    // The sink may show a message box, whose event loop delivers what the
    // worker posts meanwhile; the order stays the posting order.
    if (fSink) fSink(iEvent);
}

// Reports its outcome both as the result and in the closing Done event. An EMessage from
// generating or saving an hour ends the run as GeneratorError; a std::exception that reaches the
// outer handler ends it as Failed, with its text in Done.
TMiniSchedulerEnd TMiniScheduler::Run(const TMiniSchedulerJob& iJob, const TSink& iEmit) {
    const auto line = [&](std::string iText, bool iScroll) {
        TMiniSchedulerEvent event;
        event.Text = std::move(iText);
        event.Scroll = iScroll;
        iEmit(event);
    };
    TMiniSchedulerEnd end = TMiniSchedulerEnd::Finished;
    std::string failure;
    bool canceled = false;
    try {
        // The generator starts at the first selected hour: with hours 6 and 7 that is the first
        // day plus 6/24. The search stops at 23 at the latest. The loop over the slots still
        // begins at midnight.
        int firstHour = 0;
        while (firstHour < 23 && !iJob.Hours.test(static_cast<size_t>(firstHour)))
            ++firstHour;
        TDateTime current = std::floor(iJob.FirstDay + 1e-9);
        // The step count is a multiple of 24, so the integer division gives the exact number of
        // days.
        const TDateTime stop = current + MiniSchedulerSteps(iJob.FirstDay, iJob.LastDay) / 24;
        std::unique_ptr<TDBPlaylistGenerator> generator =
            iJob.SeedSource
                ? std::make_unique<TDBPlaylistGenerator>(fInstance, current + firstHour * kOneHour, fDatabase,
                                                         iJob.SeedSource)
                : std::make_unique<TDBPlaylistGenerator>(fInstance, current + firstHour * kOneHour, fDatabase);
        std::map<int32_t, std::string> names;
        for (const TAssignableTemplate& entry : iJob.Templates)
            names[entry.ID] = entry.Name;

        // The half hour of margin absorbs rounding in the summed hours: 23:00 of the last day
        // still runs, while a value just below the final midnight does not start an extra hour.
        while (current < stop - kOneHour / 2) {
            const TDateTimeParts parts = DecodeDateTime(current);
            // DayOfWeek counts from Sunday (1); the week from Monday.
            const int weekday = (parts.DayOfWeek + 5) % 7 + 1;
            if (iJob.Hours.test(static_cast<size_t>(parts.Hour))) {
                const std::string slotText = FormatDateTime("ddddd t", current);
                // Week is indexed from Monday as 0: a Sunday has DayOfWeek 1, so weekday is (1 +
                // 5) % 7 + 1 = 7 and the index 6.
                const int32_t templateID =
                    iJob.Week[static_cast<size_t>(weekday - 1)][static_cast<size_t>(parts.Hour)];
                // An id below 1 marks a slot without a template, which is only reported as
                // skipped.
                if (templateID >= 1) {
                    line(fmt::sprintf(_(kProcessingSlot), slotText, names[templateID]), true);
                    // Declared outside the try block so that the handler can still report warnings
                    // gathered before the exception.
                    TRef<IStrings> warnings;
                    try {
                        TRef<IPlaylist> playlist =
                            generator->GeneratePlaylist(templateID, warnings, current, iJob.TargetDuration);
                        for (int i = 0; warnings && i < warnings->GetCount(); ++i)
                            line(fmt::sprintf(_(kSchedulerWarning), warnings->GetItem(i)), false);
                        // The preview goes out before saving, so the playlist is shown even when
                        // SavePlaylist then throws.
                        TMiniSchedulerEvent preview;
                        preview.Kind = TMiniSchedulerEvent::Preview;
                        preview.Playlist = playlist;
                        iEmit(preview);
                        fDatabase->SavePlaylist(current, iJob.Category, playlist);
                    } catch (const EMessage& e) {
                        for (int i = 0; warnings && i < warnings->GetCount(); ++i)
                            line(fmt::sprintf(_(kSchedulerWarning), warnings->GetItem(i)), false);
                        TMiniSchedulerEvent error;
                        error.Kind = TMiniSchedulerEvent::Error;
                        error.Text = e.what();
                        iEmit(error);
                        end = TMiniSchedulerEnd::GeneratorError;
                        // Ends the loop through the cancel check below, after this hour's Step
                        // event has gone out.
                        fCancel = true;
                    }
                } else {
                    line(fmt::sprintf(_(kSkippingSlot), slotText), true);
                }
            }
            // Sent for unselected and skipped hours too, so a full run emits as many steps as
            // MiniSchedulerSteps counts.
            TMiniSchedulerEvent step;
            step.Kind = TMiniSchedulerEvent::Step;
            iEmit(step);
            current += kOneHour;
            // Adding hours one by one drifts; midnight is a whole day.
            if (DecodeDateTime(current).Hour == 0) current = std::round(current);
            if (fCancel) {
                canceled = true;
                // Keeps GeneratorError when the stop came from an error instead of the user.
                if (end == TMiniSchedulerEnd::Finished) end = TMiniSchedulerEnd::Canceled;
                line(_(kSchedulerCanceled), true);
                break;
            }
        }
    } catch (const std::exception& e) {
        end = TMiniSchedulerEnd::Failed;
        failure = e.what();
    }
    // This line also follows a failure; the End value of the Done event tells how the run ended.
    if (!canceled) line(_(kSchedulerFinished), true);
    TMiniSchedulerEvent done;
    done.Kind = TMiniSchedulerEvent::Done;
    done.End = end;
    done.Text = failure;
    // Done must come last, since its delivery clears fRunning and allows the next Start.
    iEmit(done);
    return end;
}

} // namespace korvandi
