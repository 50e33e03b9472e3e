/*
 * Runs the demo machine's twcmd in web mode through a local tinyproxy process. It checks that a
 * configured proxy carries the traffic to the test service, both without credentials and with
 * Basic authentication. ProxyFixture first starts the service with Serve, then writes a tinyproxy
 * configuration that tunnels only to the service's port and starts the proxy. Config then rewrites
 * config.ini to point at that proxy. Both tests skip when tinyproxy is not installed.
 */
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "DemoFixture.h"
#include "ServiceProcess.h"
#include "TestSupport.h"

namespace {

// Binds a socket to port 0 on the loopback address so the system picks a free port. It then reads
// the chosen port back with getsockname and closes the socket, leaving the port free for
// tinyproxy.
int FreePort() {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    bind(fd, reinterpret_cast<sockaddr*>(&address), size);
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
    close(fd);
    return ntohs(address.sin_port);
}

// The demo machine in web mode, reaching twservice only through a real proxy.
struct ProxyFixture : DemoFixture {
    std::unique_ptr<twtest::ChildProcess> proxy;
    int proxyPort = FreePort();

    void Start(const std::string& proxyAuth) {
        Serve();
        // The service's port is the text after the last colon of its HTTPS address.
        std::string servicePort = service->https().substr(service->https().rfind(':') + 1);
        // ConnectPort limits tunnels to the service's port, and LogLevel Connect records each
        // CONNECT in the log that the tests check. proxyAuth is appended as the last configuration
        // line.
        twtest::WriteFile(dir / "tinyproxy.conf",
                          "Port " + std::to_string(proxyPort) +
                              "\nListen 127.0.0.1\nTimeout 60\nMaxClients 20\nAllow 127.0.0.1\n"
                              "ConnectPort " +
                              servicePort + "\nLogFile \"" + dir / "tinyproxy.log" +
                              "\"\nLogLevel Connect\n" + proxyAuth);
        // -d keeps tinyproxy in the foreground, so the ChildProcess handle stays on the proxy
        // itself.
        proxy = std::make_unique<twtest::ChildProcess>(
            "/usr/bin/tinyproxy", std::vector<std::string>{"-d", "-c", dir / "tinyproxy.conf"});
        // Waits up to 100 times 20 ms, two seconds in all, for the log file to appear as a sign of
        // startup, then 100 ms more before any run.
        for (int i = 0; i < 100 && !twtest::Exists(dir / "tinyproxy.log"); ++i)
            usleep(20000);
        usleep(100000);
    }
    // Kills the proxy only if Start created it.
    ~ProxyFixture() override {
        if (proxy)
            proxy->Kill(SIGKILL);
    }
    // Holds the untouched config.ini, read on the first Config call, so each later call edits the
    // original rather than a previous edit.
    std::string original;
    void Config(const std::string& user) {
        if (original.empty())
            original = twtest::ReadFile(product + "/config.ini");
        std::string config = original;
        // Each replace overwrites exactly the key text of the given length (12, 13 and 15
        // characters) with the new setting. The find must succeed, since replacing at npos throws
        // std::out_of_range.
        config.replace(config.find("PROXY_TYPE=0"), 12, "PROXY_TYPE=2");
        config.replace(config.find("PROXY_SERVER="), 13,
                       "PROXY_SERVER=127.0.0.1:" + std::to_string(proxyPort));
        config.replace(config.find("PROXY_USERNAME="), 15, "PROXY_USERNAME=" + user);
        twtest::WriteFile(product + "/config.ini", config);
    }
};

}  // namespace

TEST_F(ProxyFixture, TheServiceIsReachedThroughANamedProxyWithAndWithoutCredentials) {
    if (!twtest::Exists("/usr/bin/tinyproxy"))
        GTEST_SKIP() << "tinyproxy is not installed (scripts/setup.sh installs it)";
    Start("");
    Config("");
    twtest::ProcessResult r = Twcmd({"/WEB", "/LIST"});
    EXPECT_EQ(r.exitCode, 0) << r.out;
    EXPECT_NE(twtest::ReadFile(dir / "tinyproxy.log").find("CONNECT"), std::string::npos)
        << "the requests went through the proxy";
}

TEST_F(ProxyFixture, AProxyThatWantsCredentialsGetsThem) {
    if (!twtest::Exists("/usr/bin/tinyproxy"))
        GTEST_SKIP() << "tinyproxy is not installed (scripts/setup.sh installs it)";
    Start("BasicAuth admin s3cret-pw\n");
    Config("");
    twtest::ProcessResult denied = Twcmd({"/WEB", "/LIST"});
    // Without a user, the proxy answers 407, which twcmd reports as exit code 110 with the status
    // line on the console.
    EXPECT_EQ(denied.exitCode, 110) << denied.out;
    EXPECT_NE(denied.out.find("Web service returned HTTP status code 407: Proxy Authentication "
                              "Required."),
              std::string::npos)
        << denied.out;

    Config("admin");
    // /sppwd stores the proxy password in a run of its own before the web run uses it.
    EXPECT_EQ(Twcmd({"/sppwd", "s3cret-pw"}).exitCode, 0);
    twtest::ProcessResult r = Twcmd({"/WEB", "/LIST"});
    EXPECT_EQ(r.exitCode, 0) << r.out;
    EXPECT_EQ(twtest::ReadFile(product + "/config.ini").find("s3cret-pw"), std::string::npos)
        << "the password is kept scrambled";
    EXPECT_EQ(Log().find("s3cret-pw"), std::string::npos) << "and never logged";
}
