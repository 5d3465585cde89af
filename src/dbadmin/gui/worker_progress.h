#pragma once

// Long work of the database program's windows (saving and exporting hour
// playlists, the library's export and import, deleting items, mass edits)
// runs on the program's worker (TDBWorker) while the progress window shows
// what it posts. The window's own modal loop keeps the program responsive;
// nothing runs the work from inside a processEvents loop. Cancel, Escape and
// the close box only ask the work to stop (WasCanceled): the window waits for
// the step under way and closes when the work returns.

#include <functional>
#include <string>

#include "core/contracts/progress_indicator.h"

namespace korvandi {

// Runs iWork on a worker thread behind a progress window titled iTitle.
// Answers false when the user cancelled; an exception of iWork passes on
// once the window has closed. The indicator the work gets creates no windows:
// its sub-indicators are silent.
bool RunWorkerWithProgress(const std::string& iTitle, const std::function<void(IProgressIndicator&)>& iWork);

// The progress of the program's prompts runs on a worker (RunWorkerWithProgress);
// prompts a test installed answer the progress themselves.
bool RunCancellableWork(const std::string& iTitle, const std::function<void(IProgressIndicator&)>& iWork);

} // namespace korvandi
