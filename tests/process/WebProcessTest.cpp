#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "DemoFixture.h"
#include "ServiceProcess.h"
#include "TestSupport.h"

namespace {

// The demo machine in web mode against twservice serving the demo repository.
struct WebFixture : DemoFixture {
    std::unique_ptr<twtest::ServiceProcess> service;

    void Serve(std::vector<std::string> options = {}, bool trusted = true) {
        service.reset();
        options.insert(options.end(), {"--url-file", product + "/TarnwellWebServiceUrls.dat"});
        service = std::make_unique<twtest::ServiceProcess>(repository, dir.path(), options);
        ASSERT_FALSE(service->https().empty());
        std::filesystem::remove(machine + "/trusted-roots.pem");
        if (trusted)
            twtest::WriteFile(machine + "/trusted-roots.pem",
                              twtest::ReadFile(service->certificate()));
    }
};

}  // namespace

TEST_F(WebFixture, TheServiceDecidesTheExitCode) {
    struct Case {
        std::vector<std::string> options;
        bool trusted;
        int exitCode;
        const char* output;
    } cases[] = {
        {{}, true, 0, "5 Driver(s) found:"},
        {{"--disabled"}, true, 120, "  120"},
        {{"--download-denied"}, true, 170, "  170"},
        {{"--version-blocked"}, true, 150, "  150"},
        {{"--exception", "SystemOperatingSystemNotFound"}, true, 131, "  131"},
        {{"--exception", "InvalidParameter"}, true, 110, "Invalid parameter"},
        {{}, false, 110, "Could not connect to web service"},
    };
    for (const Case& c : cases) {
        Serve(c.options, c.trusted);
        twtest::ProcessResult r = Twcmd({"/WEB", "/LIST"});
        EXPECT_EQ(r.exitCode, c.exitCode) << r.out << r.err;
        EXPECT_NE(r.out.find(c.output), std::string::npos) << c.output << "\n" << r.out;
    }
}

TEST_F(WebFixture, UnknownSystemsAndMachinesWithoutAConnection) {
    Serve();
    twtest::WriteFile(repository + "/html/xml/twmain.xml",
                      "<TARNWELL><SYSTEMS><SYSTEM><WMI1>VB-9999</WMI1></SYSTEM></SYSTEMS>"
                      "</TARNWELL>");
    Serve();  // the catalog is zipped at start
    EXPECT_EQ(Twcmd({"/WEB", "/LIST"}).exitCode, 130);

    nlohmann::json doc = nlohmann::json::parse(twtest::ReadFile(machine + "/machine.json"));
    doc["internetConnected"] = false;
    twtest::WriteFile(machine + "/machine.json", doc.dump());
    EXPECT_EQ(Twcmd({"/WEB", "/LIST"}).exitCode, 100);
}

TEST_F(WebFixture, DriversAreDownloadedCheckedAndInstalledAndTheCatalogIsCached) {
    Serve();
    twtest::ProcessResult r = Twcmd({"/WEB", "/DRV"});
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("Download finished."), std::string::npos) << r.out;
    EXPECT_EQ(twtest::Count(twtest::ReadFile(machine + "/events.log"), "\tDriverInstall\t"), 5u);
    std::string registry = twtest::ReadFile(machine + "/registry.reg");
    size_t at = registry.find("\"XmlCatalogHash\"=\"");
    ASSERT_NE(at, std::string::npos) << registry;
    std::string hash = registry.substr(at + 18, 32);
    EXPECT_TRUE(twtest::Exists(
        machine + "/drives/C/ProgramData/Veyra/Tarnwell/download/xml/cache/" + hash + ".zip"));

    twtest::ProcessResult again = Twcmd({"/WEB", "/LIST"});
    EXPECT_NE(again.out.find("0 Driver(s) found."), std::string::npos) << again.out;
    // The second run sent the hash of its cache, and the service answered without a catalog.
    EXPECT_NE(twtest::ReadFile(machine + "/registry.reg").find(hash), std::string::npos);
}

TEST_F(WebFixture, APackageThatFailsTheTransferCheckIsNeverInstalled) {
    // Over plain HTTP a package needs a matching check value; the LAN package's is wrong.
    const std::string xml = repository + "/html/xml/1001010.xml";
    std::string text = twtest::ReadFile(xml);
    text.replace(text.find("<CRC></CRC>"), 11, "<CRC>00000000000000000000000000000000</CRC>");
    twtest::WriteFile(xml, text);
    Serve({"--http-port", "0", "--plain-downloads"});
    twtest::ProcessResult r = Twcmd({"/WEB", "/DRV"});
    EXPECT_EQ(r.exitCode, 40) << r.out;
    EXPECT_EQ(twtest::ReadFile(machine + "/events.log").find("PCI\\VEN_8086&DEV_1502&SUBSYS"),
              std::string::npos)
        << "the LAN driver was not installed";
}
