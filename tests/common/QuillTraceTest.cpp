/*
 * Checks CCQuillTrace against registry settings in a simulated machine profile. The fixture builds
 * the profile in a temporary folder and installs it with ScopedPlatform. Settings writes DWORD
 * values and the TraceFile string under HKEY_LOCAL_MACHINE, kPrefix and a subkey. Each test writes
 * its settings first, then creates a trace and calls Configure with a key pattern, the module
 * flags and kPrefix. It then writes records and reads the trace file back. The tests cover level
 * filtering and the record columns, file switching with history, pattern expansion with global
 * mode, and disabled tracing.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "QuillTrace.h"
#include "RegKey.h"
#include "ScopedPlatform.h"
#include "ScopedTrace.h"
#include "TestSupport.h"
#include "Version.h"

namespace {

// The root under HKEY_LOCAL_MACHINE where Settings writes and where Configure looks.
constexpr const char* kPrefix = "Software\\Test\\Tracing";

struct TraceFixture : ::testing::Test {
    twtest::TempDir dir;
    twtest::ScopedPlatform platform{twtest::MakeProfile(dir / "machine")};

    std::string Version() {
        char v[16];
        // "%2.2d" prints the minor number with at least two digits, so 4 and 5 give "4.05".
        std::snprintf(v, sizeof v, "%d.%2.2d", TW_VERSION_MAJOR, TW_VERSION_MINOR);
        return v;
    }
    // Writes the trace settings of this test program's module key.
    void Settings(const std::string& subKey,
                  std::initializer_list<std::pair<const char*, uint32_t>> dwords,
                  const std::string& file) {
        CCRegKey key(("HKEY_LOCAL_MACHINE\\" + std::string(kPrefix) + "\\" + subKey).c_str(),
                     tw::win::kKeyAllAccess);
        // A failed ASSERT in this void helper leaves only the helper, so the calling test goes on.
        ASSERT_TRUE(key.Create());
        for (const auto& [name, value] : dwords)
            key.SetDWORDValue(name, value);
        key.SetStringValue("TraceFile", file);
    }
    // The subkey that the pattern "%ModuleName%\\%ModuleVersion%" is expected to resolve to: the
    // test program's name, then the version.
    std::string ModuleKey() { return "tw_port_tests\\" + Version(); }
};

using twtest::Count;

}  // namespace

TEST_F(TraceFixture, Level3WritesEnterLeaveAndInformationButNoInternalFacts) {
    Settings(ModuleKey(), {{"Trace", 1}, {"TraceLevel", 3}}, dir / "t.trc");
    CCQuillTrace trace;
    trace.Configure("%ModuleName%\\%ModuleVersion%", CCQuillTrace::kModuleFlags, kPrefix);
    ASSERT_TRUE(trace.IsEnabled());
    // TraceLevel 3 admits levels 1 to 3 only.
    EXPECT_FALSE(trace.IsOn(4));
    // Levels 1, 2 and 3 appear below as Error, Warning and Info, and the level 4 record is
    // dropped.
    trace.WriteRecord("Enter", "CTarnwell::ScanSystem", 3, "", "%s", "");
    trace.WriteRecord("Internal", "CTarnwell::ScanSystem", 1, "Failed", "err=%d", 5);
    trace.WriteRecord("Internal", "CTarnwell::ScanSystem", 2, "Careful", "%s", "");
    trace.WriteRecord("Internal", "CTarnwell::ScanSystem", 4, "Detail", "%s", "");
    trace.WriteRecord("Leave", "FreeFunction", 3, "", "x=%s", "y");

    std::string bytes = twtest::ReadFile(dir / "t.trc");
    ASSERT_GE(bytes.size(), 2u);
    // The raw first two bytes are the UTF-16LE byte-order mark; ReadTraceFile gives the decoded
    // text for the checks that follow.
    EXPECT_EQ(bytes.substr(0, 2), "\xFF\xFE") << "UTF-16LE with its byte-order mark";
    std::string text = twtest::ReadTraceFile(dir / "t.trc");
    // Four records pass the level filter, so there are four lines. Equal counts of CR LF and LF
    // mean no line ends in a bare LF.
    EXPECT_EQ(Count(text, "\r\n"), 4u);
    EXPECT_EQ(Count(text, "\n"), 4u) << "every line ends in CR LF";
    // "Class::Method" is split into two columns; a name without "::" gets "<global>" as its class.
    EXPECT_NE(text.find("\tInfo\tCTarnwell\tScanSystem\tEnter\t\t"), std::string::npos) << text;
    EXPECT_NE(text.find("\tError\tCTarnwell\tScanSystem\tInternal\tFailed\terr=5"),
              std::string::npos);
    EXPECT_NE(text.find("\tWarning\tCTarnwell\tScanSystem\tInternal\tCareful\t"),
              std::string::npos);
    EXPECT_EQ(text.find("Detail"), std::string::npos);
    EXPECT_NE(text.find("\tInfo\t<global>\tFreeFunction\tLeave\t\tx=y"), std::string::npos);
    char pid[16];
    // The process id column is zero-padded to at least four digits.
    std::snprintf(pid, sizeof pid, "\t%04u\t", static_cast<unsigned>(getpid()));
    EXPECT_NE(text.find(pid), std::string::npos);
}

TEST_F(TraceFixture, SizeSwitchesKeepOneOldFileOrNumberedHistory) {
    struct Case {
        uint32_t keepHistory;
        const char* expectedLast;  // the history file of the third switch
        const char* unexpected;
    } cases[] = {{0, "_000.trace.txt", "_001.trace.txt"}, {1, "_002.trace.txt", "_003.trace.txt"}};
    for (const Case& c : cases) {
        std::string folder = dir / ("h" + std::to_string(c.keepHistory));
        std::filesystem::create_directories(folder);
        Settings(ModuleKey(),
                 {{"Trace", 1},
                  {"TraceLevel", 3},
                  {"TraceLimitSize", 200},
                  {"TraceKeepHistory", c.keepHistory}},
                 folder + "/run_%PID%.trace.txt");
        CCQuillTrace trace;
        trace.Configure("%ModuleName%\\%ModuleVersion%", CCQuillTrace::kModuleFlags, kPrefix);
        char pid[16];
        std::snprintf(pid, sizeof pid, "%04u", static_cast<unsigned>(getpid()));
        std::string base = folder + "/run_" + pid;
        for (int i = 0; i < 4; ++i) {
            // Each 150-character payload pushes the file past the 200 limit. The letters 'a' to
            // 'd' tell the four records apart.
            trace.WriteRecord("Internal", "A::B", 3, "", "%s", std::string(150, 'a' + i).c_str());
        }
        // Records 2, 3 and 4 each found the file above the limit: three switches.
        EXPECT_TRUE(twtest::Exists(base + ".trace.txt")) << c.keepHistory;
        EXPECT_TRUE(twtest::Exists(base + c.expectedLast)) << c.keepHistory;
        EXPECT_FALSE(twtest::Exists(base + c.unexpected)) << c.keepHistory;
        // The current file holds the last record ('d') and the newest history file holds the one
        // before it ('c').
        EXPECT_NE(twtest::ReadTraceFile(base + ".trace.txt").find(std::string(150, 'd')),
                  std::string::npos);
        std::string last = twtest::ReadTraceFile(base + c.expectedLast);
        EXPECT_NE(last.find(std::string(150, 'c')), std::string::npos) << "the newest old content";
    }
}

TEST_F(TraceFixture, KeyPatternAndGlobalMode) {
    Settings("Mod%X\\" + Version(), {{"Trace", 1}, {"TraceLevel", 6}, {"TraceGlobalEnable", 1}},
             dir / "g.trc");
    CCQuillTrace trace;
    // "%%" becomes one '%' and the unknown "%Nope%" vanishes, so the pattern resolves to "Mod%X\\"
    // and the version, the key written above.
    trace.Configure("Mod%%X\\%Nope%%ModuleVersion%", CCQuillTrace::kModuleFlags, kPrefix);
    ASSERT_TRUE(trace.IsEnabled()) << "%% is one percent sign, unknown variables vanish";
    EXPECT_TRUE(trace.IsGlobal());
    trace.WriteRecord("Internal", "C::M", 6, "m", "%s", "t");
    std::string text = twtest::ReadTraceFile(dir / "g.trc");
    // In global mode the record carries a module path column (here starting with '/') and the
    // module name. Level 6 is shown as VerboseCC.
    EXPECT_NE(text.find("\tVerboseCC\t/"), std::string::npos) << "the module path column: " << text;
    EXPECT_NE(text.find("tw_port_tests\tC\tM\tInternal\tm\tt"), std::string::npos) << text;
}

TEST_F(TraceFixture, WithoutTheKeyOrWithTraceZeroNothingIsWritten) {
    CCQuillTrace absent;
    absent.Configure("%ModuleName%\\%ModuleVersion%", CCQuillTrace::kModuleFlags, kPrefix);
    EXPECT_FALSE(absent.IsEnabled());
    // Trace 0 turns tracing off even at level 6.
    Settings(ModuleKey(), {{"Trace", 0}, {"TraceLevel", 6}}, dir / "off.trc");
    CCQuillTrace off;
    off.Configure("%ModuleName%\\%ModuleVersion%", CCQuillTrace::kModuleFlags, kPrefix);
    EXPECT_FALSE(off.IsEnabled());
    EXPECT_EQ(off.GetLevel(), 6) << "the level is read whether or not tracing is on";
    off.WriteRecord("Enter", "A::B", 1, "", "%s", "");
    // A disabled trace does not even create its file.
    EXPECT_FALSE(twtest::Exists(dir / "off.trc"));
}
