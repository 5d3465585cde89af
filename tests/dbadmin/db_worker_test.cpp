// The database program's worker: what a run posts reaches the main thread in
// order and its end comes last with the work's failure; a question to the
// main thread waits for its answer, and a cancel or the worker's end releases
// it unasked; what was not delivered when the worker goes is dropped.

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "core/base/main_thread.h"
#include "dbadmin/db_worker.h"
#include "support/idle.h"

namespace korvandi::test {
namespace {

TEST(DBWorkerTest, PostsArriveInOrderOnTheMainThreadAndTheEndComesLastWithTheFailure) {
    TDBWorker worker("DBWorkerTest");
    const std::thread::id mainThread = std::this_thread::get_id();
    std::vector<std::string> seen;
    std::thread::id workThread;
    std::string failure;
    worker.Start(
        "TestWorker",
        [&](TDBWorker& iWorker) {
            workThread = std::this_thread::get_id();
            for (int i = 1; i <= 3; ++i)
                iWorker.Post([&, i] {
                    EXPECT_EQ(std::this_thread::get_id(), mainThread);
                    seen.push_back("step " + std::to_string(i));
                });
            throw std::runtime_error("disk full");
        },
        [&](std::exception_ptr iError) {
            try {
                std::rethrow_exception(iError);
            } catch (const std::exception& e) {
                failure = e.what();
            }
            seen.push_back("end");
        });
    EXPECT_TRUE(worker.Running());
    ASSERT_TRUE(RunUntilIdle());
    EXPECT_TRUE(seen.empty()) << "nothing runs before the main thread takes it";
    EXPECT_TRUE(worker.Running()) << "running until its end is delivered";
    ASSERT_TRUE(RunMainThreadUntilIdle());
    EXPECT_EQ(seen, (std::vector<std::string>{"step 1", "step 2", "step 3", "end"}));
    EXPECT_EQ(failure, "disk full");
    EXPECT_NE(workThread, mainThread);
    EXPECT_FALSE(worker.Running());
    EXPECT_FALSE(worker.Canceled());
}

TEST(DBWorkerTest, AQuestionWaitsForTheMainThreadAndACancelReleasesItUnasked) {
    for (bool cancel : {false, true}) {
        SCOPED_TRACE(cancel ? "cancelled" : "answered");
        TDBWorker worker("DBWorkerTest");
        bool asked = false;
        bool answered = false;
        bool sawCancel = false;
        worker.Start("TestWorker", [&](TDBWorker& iWorker) {
            answered = iWorker.Call([&] { asked = true; });
            sawCancel = iWorker.Canceled();
        });
        // The worker waits for the answer, not counted as busy.
        ASSERT_TRUE(RunUntilIdle());
        if (cancel) worker.Cancel();
        ASSERT_TRUE(RunMainThreadUntilIdle());
        EXPECT_EQ(asked, !cancel);
        EXPECT_EQ(answered, !cancel);
        EXPECT_EQ(sawCancel, cancel);
        EXPECT_FALSE(worker.Running());
    }
}

TEST(DBWorkerTest, AWorkerThatGoesCancelsWaitsForTheThreadAndDropsWhatItPosted) {
    bool delivered = false;
    bool ended = false;
    bool stoppedEarly = false;
    {
        TDBWorker worker("DBWorkerTest");
        worker.Start(
            "TestWorker",
            [&](TDBWorker& iWorker) {
                iWorker.Post([&] { delivered = true; });
                // A question nobody will answer any more.
                iWorker.Call([] {});
                stoppedEarly = iWorker.Canceled();
            },
            [&](std::exception_ptr) { ended = true; });
        ASSERT_TRUE(RunUntilIdle());
    }
    EXPECT_TRUE(stoppedEarly);
    ASSERT_TRUE(RunMainThreadUntilIdle());
    EXPECT_FALSE(delivered);
    EXPECT_FALSE(ended);
}

} // namespace
} // namespace korvandi::test
