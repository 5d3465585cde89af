#include <gtest/gtest.h>

#include <filesystem>

#include "app/instance_adapter.h"
#include "core/base/http_client_settings.h"
#include "core/config/configuration.h"
#include "core/config/remote_controller.h"
#include "platform/clock.h"
#include "remote/rest/rest_server.h"
#include "support/temp_folder.h"

namespace korvandi {
namespace {

// A REST remote in the program's configuration: the instance loads it, and
// once the remotes are activated (as the on-air mode does) it answers with
// the instance's own state and hands commands to the instance.
TEST(ProgramInstance, AConfiguredRESTRemoteServesTheInstanceOnceTheRemotesAreActive) {
    test::TTempFolder data;
    std::filesystem::create_directory(data.Path() + "config");
    const auto adapter = MakeKorvandiInstance(data.Path());
    const TRef<IInstanceData> instance = adapter->GetInstance();
    IConfiguration& config = *instance->GetConfig();
    config.WriteString("remote", "Remote0", "Type", "REST");
    config.WriteString("remote", "Remote0", "Port", "0");
    config.WriteString("remote", "Remote0", "User0", "studio");
    config.WriteString("remote", "Remote0", "Password0", RESTPasswordHash("studio", "pw"));
    adapter->Initialize();

    const TRef<IRemoteController> remotes = instance->GetRemoteController();
    ASSERT_EQ(remotes->GetCount(), 1);
    const TRef<IRemote> held = remotes->GetItem(0);
    auto* remote = dynamic_cast<TRESTRemote*>(held.Get());
    ASSERT_NE(remote, nullptr);
    remote->SetBindAddress("127.0.0.1");
    remotes->SetActive(true);
    ASSERT_TRUE(remote->GetActive());
    const std::string base = "http://127.0.0.1:" + std::to_string(remote->GetListeningPort());

    TIdHTTPEx client;
    client.SetUserName("studio");
    client.SetPassword("pw");
    EXPECT_EQ(client.Get(base + "/status/onair"), "0");
    EXPECT_EQ(client.Post(base + "/execute", "command=ON%20AIR", "application/x-www-form-urlencoded"), "ok");
    WaitUntilIdle(TVirtualClock::IdleLimit());
    EXPECT_TRUE(instance->GetOnAir());
    EXPECT_EQ(client.Get(base + "/status/onair"), "1");
    // Without an engine the playlist route fails as the server says.
    EXPECT_THROW(client.Get(base + "/playlist/0/content"), EHTTPProtocolError);
    EXPECT_EQ(client.GetResponseCode(), 500);

    adapter->Finalize();
    EXPECT_EQ(remote->GetListeningPort(), 0);
}

} // namespace
} // namespace korvandi
