// What each combination of twcmd's install switches installs on the demo machine, and the exit
// code it ends with.
#include <gtest/gtest.h>

#include <filesystem>

#include "DemoFixture.h"
#include "TestSupport.h"

namespace fs = std::filesystem;

namespace {

using twtest::Count;

struct Installed {
    size_t updates, drivers, applications;
    bool operator==(const Installed& o) const {
        return updates == o.updates && drivers == o.drivers && applications == o.applications;
    }
};

std::ostream& operator<<(std::ostream& out, const Installed& i) {
    return out << i.updates << " update(s), " << i.drivers << " driver(s), " << i.applications
               << " application(s)";
}

}  // namespace

TEST_F(DemoFixture, EachSwitchInstallsItsKindOnceAndTheRestGoesOn) {
    struct Case {
        std::vector<std::string> args;
        bool failingUpdate;  // wusa.exe cannot be started
        Installed installed;  // started, from events.log
        int exitCode;
    } cases[] = {
        {{"/WIN"}, false, {1, 0, 0}, 0},
        {{"/APP"}, false, {0, 0, 2}, 0},
        {{"/DRV"}, false, {0, 5, 0}, 0},
        {{"/WIN", "/APP"}, false, {1, 0, 2}, 0},
        {{"/DRV", "/APP"}, false, {0, 5, 2}, 0},
        {{"/WIN", "/DRV"}, false, {1, 5, 0}, 0},
        {{"/WIN", "/DRV", "/APP"}, false, {1, 5, 2}, 0},
        {{"/WIN"}, true, {1, 0, 0}, 40},
        {{"/WIN", "/APP"}, true, {1, 0, 2}, 40},
        {{"/WIN", "/DRV", "/APP"}, true, {1, 5, 2}, 40},
    };
    const std::string pristine = dir / "pristine";
    fs::copy(machine, pristine, fs::copy_options::recursive);
    for (const Case& c : cases) {
        fs::remove_all(machine);
        fs::copy(pristine, machine, fs::copy_options::recursive);
        if (c.failingUpdate)
            twtest::WriteFile(machine + "/bin/wusa.exe", "not a program");
        twtest::ProcessResult r = Twcmd(c.args);
        const std::string what = testing::PrintToString(c.args) + (c.failingUpdate ? " !" : "");
        const std::string events = twtest::ReadFile(machine + "/events.log");
        Installed installed{Count(events, "\twusa.exe "), Count(events, "\tDriverInstall\t"),
                            Count(events, "2001040/setup.exe\"") +
                                Count(events, "2001010/setup.exe\"")};
        EXPECT_EQ(installed, c.installed) << what << "\n" << r.out;
        EXPECT_EQ(r.exitCode, c.exitCode) << what << "\n" << r.out;
        EXPECT_EQ(Count(r.out, "Failed."), c.failingUpdate ? 1u : 0u) << what << "\n" << r.out;
    }
}
