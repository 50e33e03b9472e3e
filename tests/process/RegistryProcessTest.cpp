/*
 * Stress tests of the simulated registry shared by separate processes. The tw_regwriter helper
 * writes values under the Stress key of a profile's registry.reg, and the tests read that file
 * back through the RegStore parser. One test runs two writers at once and checks that no value is
 * lost. The other kills a writer at varying moments and checks that the file still parses and
 * holds an unbroken run of values.
 */
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <thread>

#include "TestSupport.h"
#include "platform/sim/RegStore.h"

using namespace tw::port::sim;

namespace {

std::string Writer() {
    return twtest::BinDir() + "/tw_regwriter";
}

// Parse failures are reported with their line and message, but the store is returned either way.
RegStore ParseProfileRegistry(const std::string& profile) {
    RegStore store;
    RegParseError error;
    EXPECT_TRUE(ParseRegText(twtest::ReadFile(profile + "/registry.reg"), &store, &error))
        << "line " << error.line << ": " << error.message;
    return store;
}

}  // namespace

TEST(RegistryProcesses, TwoWritersAtOnceLoseNothing) {
    twtest::TempDir dir;
    std::string profile = twtest::MakeProfile(dir / "m");
    twtest::RunOptions options;
    options.env["TARNWELL_MACHINE"] = profile;
    constexpr int kValuesEach = 500;
    twtest::ChildProcess a(Writer(), {"a", std::to_string(kValuesEach)}, options);
    twtest::ChildProcess b(Writer(), {"b", std::to_string(kValuesEach)}, options);
    // Both writers run concurrently from construction; the waits only collect their exit codes.
    EXPECT_EQ(a.Wait(), 0);
    EXPECT_EQ(b.Wait(), 0);
    RegStore store = ParseProfileRegistry(profile);
    RegKeyNode* key = store.Find("HKEY_LOCAL_MACHINE\\SOFTWARE\\Veyra\\Stress");
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(key->values.size(), 2u * kValuesEach);
    for (int i = 0; i < kValuesEach; ++i) {
        for (const char* prefix : {"a", "b"}) {
            RegValue* v = RegStore::FindValue(*key, prefix + std::to_string(i));
            ASSERT_NE(v, nullptr) << prefix << i;
            // The first two data bytes hold the index in little-endian order. For i = 300 they are
            // 44 and 1, and 44 | (1 << 8) gives 300.
            EXPECT_EQ(v->data[0] | (v->data[1] << 8), i);
        }
    }
}

TEST(RegistryProcesses, AKilledWriterLeavesTheOldOrTheNewFile) {
    twtest::TempDir dir;
    std::string profile = twtest::MakeProfile(dir / "m");
    twtest::RunOptions options;
    options.env["TARNWELL_MACHINE"] = profile;
    int next = 0;
    for (int round = 0; round < 12; ++round) {
        // Each writer starts naming values at next, where the previous writer stopped, and is
        // asked for far more values than it can write before being killed.
        twtest::ChildProcess writer(Writer(), {"v", "100000", std::to_string(next)}, options);
        // Let it write for a moment, then kill it wherever it is.
        std::string last = writer.ReadLine();
        // Delays cycle between 5 and 44 ms: round 0 waits 5 ms, round 5 waits 40 ms and round 6
        // waits 7 ms.
        std::this_thread::sleep_for(std::chrono::milliseconds(5 + (round * 7) % 40));
        writer.Kill(SIGKILL);
        // A process ended by a signal is reported as the negative signal number.
        EXPECT_EQ(writer.Wait(), -SIGKILL);
        ASSERT_FALSE(last.empty());

        RegStore store = ParseProfileRegistry(profile);
        RegKeyNode* key = store.Find("HKEY_LOCAL_MACHINE\\SOFTWARE\\Veyra\\Stress");
        ASSERT_NE(key, nullptr);
        // Values are written in order: whatever survived is an unbroken run from the start.
        int count = static_cast<int>(key->values.size());
        // At least one value beyond those of earlier rounds must have survived the kill.
        EXPECT_GE(count, next + 1);
        for (int i = 0; i < count; ++i)
            ASSERT_NE(RegStore::FindValue(*key, "v" + std::to_string(i)), nullptr) << i;
        next = count;
    }
}
