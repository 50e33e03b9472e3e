/*
 * Checks that a named mutex from the machine profile exists only while a holder keeps its handle.
 * The name is scoped to the profile folder: two platforms made on the same folder share it, and
 * one made on another profile never sees it.
 */
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "platform/Platform.h"

TEST(SimSync, ANamedMutexExistsWhileItsHolderHoldsIt) {
    twtest::TempDir dir;
    auto platform = tw::port::Platform::CreateForProfile(twtest::MakeProfile(dir / "m"));
    auto other = tw::port::Platform::CreateForProfile(dir / "m");
    auto elsewhere = tw::port::Platform::CreateForProfile(twtest::MakeProfile(dir / "n"));
    bool existed = true;
    auto first = platform->sync().CreateNamedMutex("Global\\{7792B04F-A36F-4faa-99F5-F3082F7AC5FA}",
                                                   &existed);
    EXPECT_FALSE(existed);
    {
        auto second = other->sync().CreateNamedMutex(
            "Global\\{7792B04F-A36F-4faa-99F5-F3082F7AC5FA}", &existed);
        EXPECT_TRUE(existed);
        elsewhere->sync().CreateNamedMutex("Global\\{7792B04F-A36F-4faa-99F5-F3082F7AC5FA}",
                                           &existed);
        EXPECT_FALSE(existed) << "two profiles never see each other's";
    }
    // Both the first and second handles are now gone, so the next create finds the name absent.
    first.reset();
    auto third =
        other->sync().CreateNamedMutex("Global\\{7792B04F-A36F-4faa-99F5-F3082F7AC5FA}", &existed);
    EXPECT_FALSE(existed);
}
