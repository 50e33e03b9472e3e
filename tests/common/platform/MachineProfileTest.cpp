/*
 * Checks MachineProfile. Locate takes the folder from TARNWELL_MACHINE, or else the "machine"
 * folder beside the programs. When neither works it returns empty and says why. Parse rejects
 * broken JSON and wrong value types with a message that starts with the file path. Keys that are
 * missing take defaults, and unknown keys stay in document(). A platform created for a folder
 * without a profile reports the problem.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include "TestSupport.h"
#include "platform/Platform.h"
#include "platform/sim/MachineProfile.h"

using tw::port::sim::MachineProfile;
using twtest::TempDir;

namespace {

// Sets or clears TARNWELL_MACHINE for one test and puts the old value back.
class ScopedMachineVariable {
public:
    // The old value is saved before it is changed, so the destructor can restore or unset it.
    explicit ScopedMachineVariable(const char* value) {
        if (const char* old = getenv("TARNWELL_MACHINE"))
            old_ = old, hadOld_ = true;
        value ? setenv("TARNWELL_MACHINE", value, 1) : unsetenv("TARNWELL_MACHINE");
    }
    ~ScopedMachineVariable() {
        hadOld_ ? setenv("TARNWELL_MACHINE", old_.c_str(), 1) : unsetenv("TARNWELL_MACHINE");
    }

private:
    std::string old_;
    bool hadOld_ = false;
};

}  // namespace

TEST(MachineProfile, IsFoundByVariableThenBesideThePrograms) {
    TempDir dir;
    std::string programs = dir / "bin";
    std::string problem;
    {
        ScopedMachineVariable none(nullptr);
        // With no variable and no folder the result is empty, and the problem names both the unset
        // variable and the path that was tried.
        EXPECT_EQ(MachineProfile::Locate(programs, &problem), "");
        EXPECT_NE(problem.find("TARNWELL_MACHINE is not set"), std::string::npos);
        EXPECT_NE(problem.find(programs + "/machine"), std::string::npos);
        twtest::MakeProfile(programs + "/machine");
        EXPECT_EQ(MachineProfile::Locate(programs, &problem), programs + "/machine");
    }
    {
        ScopedMachineVariable named((dir / "elsewhere").c_str());
        // The "machine" folder beside the programs exists by now, so this failure shows that a
        // named profile takes precedence and does not fall back.
        EXPECT_EQ(MachineProfile::Locate(programs, &problem), "")
            << "a named profile that is missing is an error";
        EXPECT_NE(problem.find("elsewhere"), std::string::npos);
        twtest::MakeProfile(dir / "elsewhere");
        EXPECT_EQ(MachineProfile::Locate(programs, &problem), dir / "elsewhere");
    }
}

TEST(MachineProfile, BrokenDocumentsNameFileLineAndProblem) {
    struct Case {
        const char* text;
        const char* expected;
    } cases[] = {
        {"{\n  \"os\": {\n    \"major\": 10,\n    \"minor\": ,\n  }\n}",
         "machine.json line 4, column"},
        {"{\"os\": {\"major\": \"ten\"}}",
         "\"os.major\" must be a whole number, not string \"ten\""},
        {"{\"elevated\": 1}", "\"elevated\" must be true or false"},
        {"{\"power\": {\"batteryLifePercent\": 12.5}}",
         "\"power.batteryLifePercent\" must be a whole number"},
        {"{\"devices\": {}}", "\"devices\" must be an array"},
        {"[1, 2]", "must be an object"},
        {"", "line 1, column 1"},
        {"{\"os\": {\"major\": 10e325}}", "number overflow"},
    };
    for (const Case& c : cases) {
        MachineProfile profile;
        std::string problem;
        EXPECT_FALSE(profile.Parse(c.text, "/p/machine.json", &problem)) << c.text;
        EXPECT_NE(problem.find(c.expected), std::string::npos) << problem;
        // Every problem begins with the path given to Parse.
        EXPECT_EQ(problem.rfind("/p/machine.json", 0), 0u) << problem;
    }
}

TEST(MachineProfile, MissingKeysTakeTheirDefaultsAndUnknownKeysAreKept) {
    MachineProfile profile;
    std::string problem;
    ASSERT_TRUE(profile.Parse(R"({"os": {"major": 6, "minor": 1, "servicePack": "Service Pack 1"},
                                  "elevated": false, "myNote": "kept"})",
                              "machine.json", &problem))
        << problem;
    tw::port::OsVersionInfo os = profile.OsVersion();
    EXPECT_EQ(os.major, 6);
    EXPECT_EQ(os.minor, 1);
    EXPECT_EQ(os.servicePack, "Service Pack 1");
    EXPECT_EQ(os.build, 19045);
    EXPECT_EQ(os.userDefaultUILanguage, 1033);
    EXPECT_FALSE(profile.Elevated());
    EXPECT_EQ(profile.Power().batteryFlag, 128);
    // The unknown key "myNote" survives unchanged in the parsed document.
    EXPECT_EQ(profile.document()["myNote"], "kept");
}

TEST(MachineProfile, APlatformWithoutAProfileSaysWhy) {
    TempDir dir;
    // The folder does not exist, so Problem must name the missing machine.json.
    auto platform = tw::port::Platform::CreateForProfile(dir / "nothing-here");
    EXPECT_NE(platform->Problem().find("machine.json"), std::string::npos) << platform->Problem();
}
