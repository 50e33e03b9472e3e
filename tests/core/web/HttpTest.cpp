/*
 * Runs CHttp::PostRequest and the CTarnwell engine's web-service calls against a test service
 * started as its own process. HttpFixture rebuilds the machine for each step: Machine swaps the
 * ScopedPlatform over a profile whose trusted-roots.pem holds either the service's certificate or
 * nothing, and Failure reduces one SOAP call to text, empty on success. The engine is a
 * process-wide singleton, so each test that initialises it finalises it and removes any callback
 * that points into its own stack.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "ScopedPlatform.h"
#include "ServiceProcess.h"
#include "TestSupport.h"
#include "public/BIOSUpdate.h"
#include "public/Tarnwell.h"
#include "web/Http.h"
#include "web/InternetSession.h"

namespace {

// The SOAP call of the CF5 operation; the test service's reply is expected to contain kAnswer.
const std::string kCall =
    "<?xml version=\"1.0\" encoding=\"Windows-1252\"?><soap:Envelope "
    "xmlns:soap='http://schemas.xmlsoap.org/soap/envelope/'><soap:Body><CF5 "
    "xmlns='https://www.veyra.example/tarnwell/v4.0'></CF5></soap:Body></soap:Envelope>";
const std::string kAnswer = "<CF5Result>4.15.0148</CF5Result>";

// A machine that trusts the service started for the test (or not).
struct HttpFixture : ::testing::Test {
    twtest::TempDir dir;
    std::string profile = twtest::MakeProfile(dir / "m");
    std::unique_ptr<twtest::ScopedPlatform> platform;

    // Resets the platform first so the previous machine is restored before its profile changes.
    // The old pem is removed so that an empty argument leaves no trusted roots at all.
    void Machine(const std::string& trustedPem) {
        platform.reset();
        std::filesystem::remove(profile + "/trusted-roots.pem");
        if (!trustedPem.empty())
            twtest::WriteFile(profile + "/trusted-roots.pem", trustedPem);
        platform = std::make_unique<twtest::ScopedPlatform>(profile);
    }
    static std::string Service(const twtest::ServiceProcess& s) {
        return s.https() + "/Tarnwell/Tarnwell.asmx";
    }
    // The text of the failure, or "" when the call went through.
    static std::string Failure(const std::string& url, std::string* answer = nullptr) {
        try {
            std::string got = CHttp::PostRequest(url, kCall);
            if (answer)
                *answer = got;
            return "";
        } catch (const tarnwell_webservice_exception& e) {
            return "fault " + std::to_string(e.code());
        } catch (const std::exception& e) {
            return e.what();
        }
    }
};

}  // namespace

TEST_F(HttpFixture, PostsToTheServiceItTrustsAndReportsEachKindOfFailure) {
    // The last argument also opens the plain HTTP endpoint, which is used below beside HTTPS.
    twtest::ServiceProcess service(dir.path(), dir.path(), {}, true);
    ASSERT_FALSE(service.https().empty());
    Machine(twtest::ReadFile(service.certificate()));
    std::string answer;
    EXPECT_EQ(Failure(Service(service), &answer), "");
    EXPECT_NE(answer.find(kAnswer), std::string::npos) << answer;
    EXPECT_EQ(Failure(service.http() + "/Tarnwell/Tarnwell.asmx", &answer), "") << "plain HTTP";
    EXPECT_NE(answer.find(kAnswer), std::string::npos);

    // Each failure kind has its own text: a string that is no URL, an ftp URL, and an HTTP status
    // from the service.
    struct Case {
        std::string url;
        std::string failure;
    } cases[] = {
        {"no url at all", "Could not parse Url: 'no url at all'!"},
        {"ftp://127.0.0.1/x", "Unsupported service type! Url: 'ftp://127.0.0.1/x'"},
        {service.https() + "/Tarnwell/Nothing.asmx", "Web service returned HTTP status code 404."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Failure(c.url), c.failure) << c.url;
    EXPECT_EQ(service.Stop(), 0) << "the service ends cleanly on SIGTERM";
    EXPECT_NE(Failure(Service(service)).find("Could not connect to web service: "),
              std::string::npos)
        << "nothing listens any more";
}

TEST_F(HttpFixture, ServiceFaultsArriveAsTheirCodes) {
    const char* names[] = {"SystemOperatingSystemNotFound", "DownloadDenied", "InvalidParameter"};
    // The expected code is the name's index in names, so the list's order must match the codes the
    // client gives those faults.
    for (int code = 0; code < 3; ++code) {
        twtest::ServiceProcess service(dir.path(), dir.path(), {"--exception", names[code]});
        Machine(twtest::ReadFile(service.certificate()));
        EXPECT_EQ(Failure(Service(service)), "fault " + std::to_string(code)) << names[code];
    }
}

TEST_F(HttpFixture, AServerTheMachineDoesNotTrustIsRefusedUnlessAPersonAcceptsIt) {
    twtest::ServiceProcess service(dir.path(), dir.path());
    // With no trusted roots the service's own certificate is refused, and the error text carries
    // the connection error's code.
    Machine("");
    std::string failure = Failure(Service(service));
    EXPECT_EQ(failure.rfind("Could not connect to web service: ", 0), 0u) << failure;
    EXPECT_NE(failure.find("(12045)"), std::string::npos) << failure;

    // The GUI asks; an accepted problem stays accepted for the rest of the process.
    CTarnwell& engine = CTarnwell::Instance();
    engine.Init(ExecutableGui);
    int questions = 0;
    // The question is accepted only for an unknown authority. The acceptance is kept as the ignore
    // flag, so the second call asks nothing.
    engine.SetCertificateQuestion([&](long error, const std::string&) {
        ++questions;
        return error == kInternetInvalidCa;
    });
    EXPECT_EQ(Failure(Service(service)), "");
    EXPECT_EQ(Failure(Service(service)), "");
    EXPECT_EQ(questions, 1);
    EXPECT_EQ(engine.GetInternetSecurityIgnoreFlags(),
              static_cast<uint32_t>(kSecurityIgnoreUnknownCa));
    // Clearing both the question and the stored flags before switching to the command line shows
    // that this mode refuses on its own.
    engine.SetCertificateQuestion(nullptr);
    engine.SetInternetSecurityIgnoreFlags(0);
    engine.Init(ExecutableCommandLine);
    EXPECT_NE(Failure(Service(service)), "") << "the command line never accepts one";
    engine.Finalize();
}

TEST_F(HttpFixture, ANewerVersionStopsTheRunWhenTheFrontEndSaysSo) {
    // The service writes its URL file into dir, and LoadTarnwellWebServiceUrls points the engine
    // at it; the assert confirms that a custom URL is in use.
    twtest::ServiceProcess service(
        std::string(TW_TEST_DEMO_REPOSITORY), dir.path(),
        {"--newest-version", "9.99.9999", "--url-file", dir / "TarnwellWebServiceUrls.dat"});
    twtest::WriteFile(profile + "/machine.json", twtest::kVeyraDesktopJson);
    Machine(twtest::ReadFile(service.certificate()));
    CTarnwell& engine = CTarnwell::Instance();
    engine.Init(ExecutableGui);
    engine.LoadTarnwellWebServiceUrls(dir.path());
    ASSERT_TRUE(engine.IsTarnwellWebServiceCustomUrl());
    // Plays the front end: its return for NewTWVersionAvailable is the answer, where false stops
    // the run with ResultNewVersionStop and true lets it go on; every other message returns true.
    struct Stopper {
        int offers = 0;
        bool answer = false;
        bool Notify(eStatusMessage m, const std::vector<std::string>&) {
            offers += m == NewTWVersionAvailable;
            return m == NewTWVersionAvailable ? answer : true;
        }
    } stopper;
    CTarnwell::TTarnwellMsgCallback<Stopper> callback(&stopper, &Stopper::Notify);
    engine.AddMsgCallback(&callback);
    EXPECT_EQ(engine.GetXMLFromInternet(), ResultNewVersionStop);
    stopper.answer = true;
    EXPECT_EQ(engine.GetXMLFromInternet(), ResultSuccess) << engine.GetLastFailureMessage();
    // Each of the two runs offers the newer version once.
    EXPECT_EQ(stopper.offers, 2);
    // Removed before stopper, a local, goes out of scope, because the engine outlives the test.
    engine.RemoveMsgCallback(&callback);
    engine.Finalize();
}

// A BIOS query that fails or is refused leaves no offer behind, not even one an earlier query
// of the same run brought (it would be offered, and flashed, though the service no longer
// says so); the offer says why there is none.
TEST_F(HttpFixture, ABiosQueryThatFailsLeavesNoEarlierOfferBehind) {
    // A copy of the demo repository, so the BIOS answer can be rewritten without touching the
    // original.
    const std::string repository = dir / "repo";
    std::filesystem::copy(TW_TEST_DEMO_REPOSITORY, repository,
                          std::filesystem::copy_options::recursive);
    twtest::WriteFile(repository + "/bios/VB-4120.xml",
                      "<BIOSPackages><BIOSPackage><PackageID>9001010</PackageID><Name>BIOS</Name>"
                      "<VersionMajor>1</VersionMajor><VersionMinor>20</VersionMinor><Date>20160131"
                      "</Date><Url>@DOWNLOAD@/bios/b.zip</Url><Size>1</Size><UpdateOnReboot>false"
                      "</UpdateOnReboot><MessageBefore/></BIOSPackage></BIOSPackages>");
    twtest::WriteFile(profile + "/machine.json", twtest::kVeyraDesktopJson);
    struct Case {
        std::vector<std::string> options;
        std::string answer;  // the service's BIOS answer, when not the offer
        eNoBiosOffer why;
    } cases[] = {
        {{"--fail-call", "DFv3"}, "", eNoBiosOffer::QueryFailed},
        {{}, "downloaddenied", eNoBiosOffer::DownloadDenied},
    };
    for (const Case& c : cases) {
        const std::string offer = twtest::ReadFile(repository + "/bios/VB-4120.xml");
        CTarnwell& engine = CTarnwell::Instance();
        {
            twtest::ServiceProcess offering(repository, dir.path(),
                                            {"--url-file", dir / "TarnwellWebServiceUrls.dat"});
            Machine(twtest::ReadFile(offering.certificate()));
            engine.Init(ExecutableGui);
            engine.LoadTarnwellWebServiceUrls(dir.path());
            ASSERT_EQ(engine.GetXMLFromInternet(), ResultSuccess) << engine.GetLastFailureMessage();
            ASSERT_NE(engine.GetBIOSUpdate()->GetPackage(), nullptr) << "the first query's offer";
        }
        // For the refusal case the BIOS answer file itself is replaced; the failure case instead
        // passes --fail-call.
        if (!c.answer.empty())
            twtest::WriteFile(repository + "/bios/VB-4120.xml", c.answer);
        std::vector<std::string> options = c.options;
        options.insert(options.end(), {"--url-file", dir / "TarnwellWebServiceUrls.dat"});
        twtest::ServiceProcess failing(repository, dir.path(), options);
        Machine(twtest::ReadFile(failing.certificate()));
        engine.LoadTarnwellWebServiceUrls(dir.path());
        // The run as a whole still succeeds; only the BIOS offer is gone, with the reason the case
        // expects.
        EXPECT_EQ(engine.GetXMLFromInternet(), ResultSuccess) << engine.GetLastFailureMessage();
        EXPECT_EQ(engine.GetBIOSUpdate()->GetPackage(), nullptr) << c.answer;
        EXPECT_EQ(engine.GetBIOSUpdate()->WhyNoOffer(), c.why) << c.answer;
        engine.Finalize();
        // Restores the offer for the next case, whose first query must find it again.
        twtest::WriteFile(repository + "/bios/VB-4120.xml", offer);
    }
}
