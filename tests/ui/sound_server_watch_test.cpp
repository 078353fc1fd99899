// Where the sound server is looked for, and its socket watched appearing, folder by folder.
#include "ui/sound/sound_server_watch.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct SocketsCase {
    const char* pulseServer;
    const char* pulseRuntime;
    const char* xdgRuntime;
    std::vector<std::string> sockets;
};

class ServerSockets : public ::testing::TestWithParam<SocketsCase> {};

TEST_P(ServerSockets, AreThoseLibpulseTries) {
    const SocketsCase& c = GetParam();
    EXPECT_EQ(ui::SoundServerSockets(c.pulseServer, c.pulseRuntime, c.xdgRuntime), c.sockets);
}

INSTANTIATE_TEST_SUITE_P(
    Environments, ServerSockets,
    ::testing::Values(
        SocketsCase{"unix:/srv/sound/native", nullptr, "/run/user/1000", {"/srv/sound/native"}},
        SocketsCase{"/srv/sound/native", nullptr, nullptr, {"/srv/sound/native"}},
        SocketsCase{"{0123abcd}unix:/srv/sound/native", nullptr, nullptr, {"/srv/sound/native"}},
        // Nothing a folder can show: a server on the network, or a list tried in turn.
        SocketsCase{"tcp:sound.example:4713", nullptr, "/run/user/1000", {}},
        SocketsCase{"sound.example", nullptr, "/run/user/1000", {}},
        SocketsCase{"unix:/a/native unix:/b/native", nullptr, nullptr, {}},
        SocketsCase{"",
                    nullptr,
                    "/run/user/1000",
                    {"/run/user/1000/pulse/native", "/var/run/pulse/native"}},
        SocketsCase{nullptr,
                    "/tmp/pulse-own",
                    "/run/user/1000",
                    {"/tmp/pulse-own/native", "/var/run/pulse/native"}},
        // libpulse's own folder under the home folder, whose name it makes up.
        SocketsCase{nullptr, nullptr, nullptr, {}}));

// A folder of the test's own, gone after it.
class SocketAppearing : public ::testing::Test {
protected:
    void SetUp() override {
        char name[] = "/tmp/sagebrand-watch-XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        root_ = name;
    }
    void TearDown() override { fs::remove_all(root_); }

    // A listening socket at path, as a sound server makes it.
    static void Listen(const fs::path& path) {
        const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        ASSERT_GE(fd, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        path.string().copy(address.sun_path, sizeof address.sun_path - 1);
        ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        ASSERT_EQ(listen(fd, 1), 0);
        close(fd); // the file stays, as a crashed server leaves it
    }

    fs::path root_;
};

// The socket's folders do not exist yet: each made is watched in turn, and only the socket
// itself is news.
TEST_F(SocketAppearing, IsToldOnceTheSocketIsMadeBelowFoldersMadeLater) {
    const fs::path socket = root_ / "runtime" / "pulse" / "native";
    ui::SocketWatch watch({socket.string()});
    ASSERT_TRUE(watch.Watching());
    EXPECT_FALSE(watch.SocketChanged());
    fs::create_directory(root_ / "runtime");
    fs::create_directory(root_ / "runtime" / "elsewhere");
    EXPECT_FALSE(watch.SocketChanged());
    fs::create_directory(root_ / "runtime" / "pulse");
    EXPECT_FALSE(watch.SocketChanged());
    std::fclose(std::fopen((root_ / "runtime" / "pulse" / "pid").c_str(), "w"));
    EXPECT_FALSE(watch.SocketChanged());
    Listen(socket);
    EXPECT_TRUE(watch.SocketChanged());
    EXPECT_FALSE(watch.SocketChanged()); // told once
}

// A server started again replaces its socket; one whose folder went away makes it anew. A
// socket there is there whether or not a server answers on it.
TEST_F(SocketAppearing, IsToldAgainWhenTheSocketIsMadeAnew) {
    const fs::path folder = root_ / "pulse", socket = folder / "native";
    fs::create_directory(folder);
    Listen(socket);
    ui::SocketWatch watch({socket.string()});
    ASSERT_TRUE(watch.Watching());
    EXPECT_FALSE(watch.SocketChanged());

    fs::remove(socket);
    EXPECT_FALSE(watch.SocketChanged());
    EXPECT_FALSE(watch.SocketThere());
    Listen(socket);
    EXPECT_TRUE(watch.SocketChanged());
    EXPECT_TRUE(watch.SocketThere());

    fs::remove_all(folder);
    EXPECT_FALSE(watch.SocketChanged());
    fs::create_directory(folder);
    Listen(socket);
    EXPECT_TRUE(watch.SocketChanged());
}

// Two sockets in one folder share the folder's watch: either one made is news.
TEST_F(SocketAppearing, WatchesEverySocketOfTheList) {
    const fs::path user = root_ / "user" / "native", system = root_ / "system";
    ui::SocketWatch watch({user.string(), system.string()});
    ASSERT_TRUE(watch.Watching());
    Listen(system);
    EXPECT_TRUE(watch.SocketChanged());
    fs::create_directory(root_ / "user");
    Listen(user);
    EXPECT_TRUE(watch.SocketChanged());
}

TEST(SocketWatch, WithNothingToWatchLeavesItToTheClock) {
    EXPECT_FALSE(ui::SocketWatch({}).Watching());
}

} // namespace
