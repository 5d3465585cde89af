#include <gtest/gtest.h>

#include "remote/rest/rest_routes.h"
#include "remote/rest/rest_server.h"
#include "rest_fixture.h"
#include "support/long_run_rig.h"

namespace korvandi::test {
namespace {

using longrun::TLongRunRig;

// A controller drives the on-air chain over the network: an automation
// playlist on the null card renders what a POST to "/execute" set going.
TEST(RESTEndToEnd, PostedCommandsStartTheItemAndTheCardRendersIt) {
    TLongRunRig rig(10, 2000);
    rig.RigInstance().GetFactory()->RegisterClass(IRESTPlugin::IID,
                                                  TExecuteCommandRESTPlugin::ClassInfo.GetFactoryClass(), 0);
    rig.Control().Add(rig.Tone("A", rig.ToneFile("a.wav", 1000, 0.25f), 1));
    WaitUntilIdle(TVirtualClock::IdleLimit());

    TRef<TRESTRemote> remote = CreateObject<TRESTRemote>(rig.Instance());
    remote->SetBindAddress("127.0.0.1");
    remote->SetPort(0);
    remote->GetUsers()->Add("studio=" + RESTPasswordHash("studio", "pw"));
    remote->SetActive(true);
    ASSERT_TRUE(remote->GetActive());
    rig.Run(100);
    EXPECT_TRUE(rig.Starts().empty());

    const THttpReply reply =
        HttpRequest("POST", "http://127.0.0.1:" + std::to_string(remote->GetListeningPort()) + "/execute",
                    "command=AUTOMATION%201%20ON;AUTOMATION%201%20PLAY",
                    {"Content-Type: application/x-www-form-urlencoded"}, "studio:pw");
    EXPECT_EQ(reply.Body, "ok");
    WaitUntilIdle(TVirtualClock::IdleLimit());
    EXPECT_TRUE(rig.Control().GetAutomation());
    const int64_t posted = rig.Elapsed();
    rig.Run(1500);

    ASSERT_EQ(rig.Starts().size(), 1u);
    EXPECT_EQ(rig.Starts()[0].Title, "A");
    // The item sounds from the block after the command to its end, and only then.
    const std::vector<float> out = rig.Output()->Captured();
    std::vector<float> left;
    for (size_t i = 0; i < out.size(); i += 2)
        left.push_back(out[i]);
    const int64_t first = rig.Starts()[0].Ms;
    EXPECT_GE(first, posted);
    ASSERT_GE(left.size(), static_cast<size_t>(first + 1000 + 10));
    EXPECT_EQ(left[static_cast<size_t>(first) - 1], 0.0f);
    for (int64_t i = first; i < first + 1000; ++i)
        ASSERT_EQ(left[static_cast<size_t>(i)], 0.25f) << "frame " << i;
    EXPECT_EQ(left[static_cast<size_t>(first + 1000)], 0.0f);
    EXPECT_EQ(rig.Executed(), 2);

    remote->SetActive(false);
    remote.Reset();
    rig.Close();
}

} // namespace
} // namespace korvandi::test
