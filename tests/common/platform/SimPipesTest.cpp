/*
 * Checks SimPipes, which carries named-pipe calls over Unix-domain sockets kept under a profile
 * folder. A server from CreateServer takes one request per connection with Next, cut to a size the
 * server chooses, and answers it with Reply. A client's Call sends a request, waits for that reply
 * and returns a Windows error code. The tests cover the request and reply cycle, one server per
 * name, separate profiles, turning away another user's clients, and a client that never sends.
 */
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <future>
#include <thread>

#include "TestSupport.h"
#include "platform/WinTypes.h"
#include "platform/sim/SimPipes.h"

using tw::port::sim::SimPipes;

namespace {
// Pipe names keep their Windows form; SocketPath maps each to a socket inside the profile folder.
const char* kPipe = "\\\\.\\pipe\\{test-pipe}";
}

TEST(SimPipes, OneRequestAndOneReplyPerConnection) {
    twtest::TempDir dir;
    SimPipes pipes(dir.path());
    std::string reply;
    EXPECT_EQ(pipes.Call(kPipe, "/x", &reply, 1024), tw::win::kErrorFileNotFound)
        << "no server yet";
    long error = 0;
    auto server = pipes.CreateServer(kPipe, &error);
    ASSERT_NE(server, nullptr) << error;
    // Serves exactly the three calls below. Next with a limit of 8 keeps only the first 8 bytes of
    // a request, so "0123456789" arrives as "01234567".
    std::thread serving([&] {
        for (int i = 0; i < 3; ++i) {
            std::string request;
            ASSERT_EQ(server->Next(&request, 8), 0);
            server->Reply(request.empty() ? "" : "got " + request);
        }
    });
    EXPECT_EQ(pipes.Call(kPipe, "hello", &reply, 1024), 0);
    EXPECT_EQ(reply, "got hello");
    EXPECT_EQ(pipes.Call(kPipe, "0123456789", &reply, 1024), 0);
    EXPECT_EQ(reply, "got 01234567") << "a request is cut at the server's size";
    EXPECT_EQ(pipes.Call(kPipe, "", &reply, 1024), 0);
    EXPECT_EQ(reply, "") << "an empty reply is a reply";
    serving.join();

    // Only one server per name; a socket left by a server that went away is taken over.
    EXPECT_EQ(pipes.CreateServer(kPipe, &error), nullptr);
    EXPECT_EQ(error, tw::win::kErrorAccessDenied);
    // Destroying the server frees its name, so the next CreateServer succeeds; the server it
    // returns is dropped at once.
    server.reset();
    EXPECT_NE(pipes.CreateServer(kPipe, &error), nullptr);

    SimPipes otherMachine(dir / "other");
    EXPECT_EQ(otherMachine.Call(kPipe, "x", &reply, 1024), tw::win::kErrorFileNotFound)
        << "two profiles never see each other's pipes";
}

TEST(SimPipes, AServerTurnsAwayClientsOfAnotherUser) {
    twtest::TempDir dir;
    // The server serves only another user: this process's requests must be turned away unheard.
    pid_t child = fork();
    // The child runs a server that accepts only the user id one above this process's effective id,
    // and writes any request it hears to served.txt.
    if (child == 0) {
        SimPipes pipes(dir.path(), ::geteuid() + 1);
        long error = 0;
        auto server = pipes.CreateServer(kPipe, &error);
        std::string request;
        while (server && server->Next(&request, 1024) == 0) {
            twtest::WriteFile(dir / "served.txt", request);
            server->Reply("served");
        }
        // _exit keeps the forked copy from running the test framework's exit handlers. It is
        // reached when the server cannot be created or Next returns an error.
        _exit(1);
    }
    SimPipes pipes(dir.path());
    std::string reply;
    long rc = tw::win::kErrorFileNotFound;
    // Retries up to 200 times, 10 ms apart (about 2 seconds), while the child has not yet created
    // its socket; any other result ends the loop.
    for (int i = 0; i < 200 && rc == tw::win::kErrorFileNotFound; ++i) {
        rc = pipes.Call(kPipe, "/ii a b", &reply, 1024);
        if (rc == tw::win::kErrorFileNotFound)
            usleep(10000);
    }
    // The child's server never exits on its own, so it is killed and reaped before the checks.
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    EXPECT_NE(rc, 0) << "refused";
    EXPECT_NE(rc, tw::win::kErrorFileNotFound) << "the server was there";
    // served.txt is written only after Next returns a request, so its absence shows the request
    // never reached the server's loop.
    EXPECT_FALSE(twtest::Exists(dir / "served.txt"));
}

TEST(SimPipes, ASilentClientDoesNotHoldTheServerAndNoOtherUserHoldsTheFolder) {
    twtest::TempDir dir;
    SimPipes pipes(dir.path());
    // A folder another user could have made first is not where this machine's pipes live.
    EXPECT_EQ(pipes.SocketPath(kPipe).rfind(dir.path() + "/", 0), 0u) << pipes.SocketPath(kPipe);

    long error = 0;
    auto server = pipes.CreateServer(kPipe, &error);
    ASSERT_NE(server, nullptr) << error;
    std::thread serving([&] {
        // The silent connection is given up inside Next; the request that follows is served.
        std::string request;
        if (server->Next(&request, 64) == 0)
            server->Reply("got " + request);
    });
    // A client of the same user connects and says nothing.
    int silent = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string path = pipes.SocketPath(kPipe);
    std::memcpy(address.sun_path, path.data(), path.size());
    ASSERT_EQ(::connect(silent, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    std::string reply;
    // Call runs on its own thread so the test can limit how long it waits. A server stuck reading
    // the silent connection would keep it blocked past 15 seconds.
    auto answered =
        std::async(std::launch::async, [&] { return pipes.Call(kPipe, "hello", &reply, 1024); });
    ASSERT_EQ(answered.wait_for(std::chrono::seconds(15)), std::future_status::ready)
        << "the silent client held the server";
    EXPECT_EQ(answered.get(), 0);
    EXPECT_EQ(reply, "got hello");
    ::close(silent);
    serving.join();
}
