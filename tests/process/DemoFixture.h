#pragma once
// The demo product, repository and machine of examples/, copied for one test.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "DemoCopy.h"
#include "ServiceProcess.h"
#include "TestSupport.h"

struct DemoFixture : ::testing::Test, twtest::DemoCopy {
    static constexpr size_t kMaxOutputBeforeMarker = 4096;
    std::unique_ptr<twtest::ServiceProcess> service;

    twtest::ProcessResult Twcmd(const std::vector<std::string>& args) {
        twtest::RunOptions options;
        options.env["TARNWELL_MACHINE"] = machine;
        return twtest::Run(product + "/twcmd", args, options);
    }
    // (Re)starts twservice on the repository with `options`, the product pointed at it, and
    // unless told otherwise its certificate trusted by the machine.
    void Serve(std::vector<std::string> options = {}, bool trusted = true, bool plainHttp = false) {
        service.reset();
        options.insert(options.end(), {"--url-file", product + "/TarnwellWebServiceUrls.dat"});
        service =
            std::make_unique<twtest::ServiceProcess>(repository, dir.path(), options, plainHttp);
        ASSERT_FALSE(service->https().empty());
        std::filesystem::remove(machine + "/trusted-roots.pem");
        if (trusted)
            twtest::WriteFile(machine + "/trusted-roots.pem",
                              twtest::ReadFile(service->certificate()));
    }
    std::string Log() { return twtest::ReadFile(product + "/twcmd.log.xml"); }
    // Makes the LAN driver's package about `bytes` large (its data does not compress).
    void MakeLanPackageLarge(size_t bytes) {
        std::string big(bytes, '\0');
        std::mt19937 random(4120);
        for (char& c : big)
            c = static_cast<char>(random());
        twtest::MakeZip(repository + "/driver/LAN_I217_1001010.zip",
                        {{"LAN/e1c65x64.inf", "[Version]\nDriverVer=3/14/2014,12.10.30.0\n"},
                         {"LAN/blob.bin", big}});
    }
    // Starts twcmd on the demo machine and reads its output into `out` until a line holds
    // `marker` (null when it never came).
    std::unique_ptr<twtest::ChildProcess> TwcmdUntil(const std::vector<std::string>& args,
                                                     const std::string& marker, std::string* out) {
        twtest::RunOptions options;
        options.env["TARNWELL_MACHINE"] = machine;
        auto run = std::make_unique<twtest::ChildProcess>(product + "/twcmd", args, options);
        for (std::string line; (line = run->ReadLine(60)).find(marker) == std::string::npos;) {
            *out += line + "\n";
            if (line.empty() && out->size() > kMaxOutputBeforeMarker)
                return nullptr;  // the program ended (or went silent) without it
        }
        return run;
    }
    void Registry(const std::string& keysAndValues) {
        twtest::WriteFile(machine + "/registry.reg",
                          "Windows Registry Editor Version 5.00\r\n\r\n" + keysAndValues);
    }
    // The package IDs of the drivers section, in listing order.
    static std::vector<std::string> Listed(const std::string& out) {
        std::vector<std::string> ids;
        size_t start = out.find("Driver(s) found");
        size_t end = out.find("Application(s) found");
        if (start == std::string::npos || end == std::string::npos)
            return ids;
        std::string section = out.substr(start, end - start);
        for (size_t pos = section.find("\n   "); pos != std::string::npos;
             pos = section.find("\n   ", pos + 1)) {
            ids.push_back(section.substr(pos + 4, 7));
        }
        return ids;
    }
};
