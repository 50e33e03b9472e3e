/*
 * Checks how the CTarnwell singleton delivers status messages to registered callbacks. Every
 * callback hears each message, the answer of the last one comes back, parameters arrive as text,
 * and a removal, whether from another thread or from inside a call, stops further calls. The
 * engine is one shared instance, so each test removes what it adds. The message name and kind
 * table and the cancel flags are checked here too.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "public/Tarnwell.h"

namespace {

// Records each message with its parameters and returns a fixed answer, so a test can see both what
// arrived and which answer SendStatusMessage passed on.
struct Receiver {
    std::vector<std::pair<int, std::vector<std::string>>> received;
    bool answer = true;
    bool OnMessage(eStatusMessage message, const std::vector<std::string>& parameters) {
        received.emplace_back(message, parameters);
        return answer;
    }
};
using Callback = CTarnwell::TTarnwellMsgCallback<Receiver>;

// Registers callbacks for one test and removes them again.
struct Registered {
    // The engine keeps raw pointers to callbacks that live on the test's stack. Removing them in
    // the destructor keeps later tests from calling destroyed objects.
    std::vector<CTarnwell::CTarnwellMsgCallback*> callbacks;
    ~Registered() {
        for (auto* c : callbacks)
            CTarnwell::Instance().RemoveMsgCallback(c);
    }
    void Add(CTarnwell::CTarnwellMsgCallback* c) {
        CTarnwell::Instance().AddMsgCallback(c);
        callbacks.push_back(c);
    }
};

}  // namespace

TEST(StatusMessages, WithoutACallbackTheAnswerIsTrue) {
    EXPECT_TRUE(CTarnwell::Instance().SendStatusMessage(Update_Installation_Finished, {"x"}));
}

TEST(StatusMessages, EveryCallbackHearsItAndTheLastOneAnswers) {
    Receiver first, second;
    first.answer = true;
    second.answer = false;
    Callback a(&first, &Receiver::OnMessage), b(&second, &Receiver::OnMessage);
    Registered registered;
    registered.Add(&a);
    registered.Add(&b);
    // Both callbacks are called once each, and the send returns false, the answer of second, which
    // was added last.
    EXPECT_FALSE(CTarnwell::Instance().SendStatusMessage(DownloadingXmlCatalogFinished));
    EXPECT_EQ(first.received.size(), 1u);
    EXPECT_EQ(second.received.size(), 1u);
}

TEST(StatusMessages, ParametersArriveAsTextInOrder) {
    Receiver receiver;
    Callback callback(&receiver, &Receiver::OnMessage);
    Registered registered;
    registered.Add(&callback);
    CTarnwell& engine = CTarnwell::Instance();
    // A double is written with six decimals, so 1.5 becomes '1.500000', and 64-bit values keep all
    // their digits. 4294967295u in a 32-bit parameter comes out as -1.
    engine.SendStatusMessage(Download_File_Progress, {1.5, 12, 4096, 5000000000LL, 9000000000LL});
    engine.SendStatusMessage(Download_File_Init, {1, 4294967295u, "pkg.zip"});
    engine.SendStatusMessage(BiosUpdateFailed, {std::string("flash failed"), -3});
    ASSERT_EQ(receiver.received.size(), 3u);
    EXPECT_EQ(receiver.received[0].first, Download_File_Progress);
    EXPECT_EQ(receiver.received[0].second,
              (std::vector<std::string>{"1.500000", "12", "4096", "5000000000", "9000000000"}));
    EXPECT_EQ(receiver.received[1].second, (std::vector<std::string>{"1", "-1", "pkg.zip"}))
        << "a 32-bit file size is written signed";
    EXPECT_EQ(receiver.received[2].second, (std::vector<std::string>{"flash failed", "-3"}));
}

TEST(StatusMessages, ACallbackWithoutMemberAnswersFalse) {
    // A default-constructed callback has no object or member to call, and it answers false.
    Callback empty;
    EXPECT_FALSE(empty.Notify(SetSystemName, {"x"}));
}

TEST(StatusMessages, RemovingACallbackAddedTwiceRemovesTheFirstOnly) {
    Receiver receiver;
    Callback callback(&receiver, &Receiver::OnMessage);
    CTarnwell& engine = CTarnwell::Instance();
    // The same pointer may be registered twice. One removal takes out one registration, so the
    // next send reaches the receiver once rather than twice or not at all.
    engine.AddMsgCallback(&callback);
    engine.AddMsgCallback(&callback);
    engine.RemoveMsgCallback(&callback);
    engine.SendStatusMessage(Download_Finished);
    EXPECT_EQ(receiver.received.size(), 1u);
    engine.RemoveMsgCallback(&callback);
    engine.RemoveMsgCallback(&callback);  // not in the list any more: ignored
    engine.SendStatusMessage(Download_Finished);
    EXPECT_EQ(receiver.received.size(), 1u);
}

TEST(StatusMessages, NamesAndParameterKindsFollowTheTable) {
    struct Case {
        int message;
        const char* name;
        const char* kinds;
    } cases[] = {
        {0, "CheckingInternetConnection", ""},
        {4, "SetSystemName", "T"},
        {7, "Download_Init_Size", "Q"},
        {8, "Download_File_Init", "IIT"},
        {9, "Download_File_Progress", "DIIQQ"},
        {21, "SoftwareInstallationInit", "TII"},
        {29, "HotfixInstallationFailed", "T"},
        {30, "BiosUpdateFailed", "TI"},
        {37, "Update_Installation_Finished", "T"},
        {38, "<unknown>", ""},
        {-1, "<unknown>", ""},
    };
    // Each kinds string has one letter per parameter; 'DIIQQ' fits the five values sent for
    // Download_File_Progress above. Numbers outside the table, such as 38 and -1, give '<unknown>'
    // and no kinds.
    for (const Case& c : cases) {
        EXPECT_STREQ(StatusMessageName(c.message), c.name);
        EXPECT_STREQ(StatusMessageParameterKinds(c.message), c.kinds) << c.message;
    }
}

TEST(EngineFlags, IgnoreCancelKeepsTheEnginesChecksGoingWhileCancelStaysSet) {
    CTarnwell& engine = CTarnwell::Instance();
    // These calls set state on the shared engine, and the ResetCancel at the end keeps the cancel
    // flag from leaking into later tests.
    engine.SetTarnwellStatus(StatusInstalling);
    engine.Cancel();
    engine.SetIgnoreCancel(true);
    EXPECT_FALSE(engine.CheckCancel());
    EXPECT_TRUE(engine.IsCancel());
    EXPECT_EQ(engine.GetTarnwellStatus(), StatusInstalling);
    engine.SetIgnoreCancel(false);
    EXPECT_TRUE(engine.CheckCancel());
    EXPECT_EQ(engine.GetTarnwellStatus(), StatusIdle)
        << "a cancel check that fires makes the engine idle";
    engine.ResetCancel();
    EXPECT_FALSE(engine.CheckCancel());
}

// Messages come from worker and download threads while a front end removes and deletes its
// receiver: once the removal has returned, the receiver is never called again.
TEST(StatusMessages, AReceiverIsNotCalledAfterItsRemovalReturned) {
    struct Watched : CTarnwell::CTarnwellMsgCallback {
        std::chrono::microseconds pause{0};
        std::atomic<bool> removed{false};
        std::atomic<int> calls{0};
        std::atomic<int> callsAfterRemoval{0};
        bool Notify(eStatusMessage, const std::vector<std::string>&) override {
            if (removed)
                ++callsAfterRemoval;
            ++calls;
            std::this_thread::sleep_for(pause);
            return true;
        }
    };
    // A slow receiver before the watched one keeps each message on its way for a while.
    Watched slow;
    // The slow receiver is added first, so it holds each message for 500 microseconds before later
    // receivers get it. Removals therefore often happen while a message is still being delivered.
    slow.pause = std::chrono::microseconds(500);
    CTarnwell::Instance().AddMsgCallback(&slow);
    std::atomic<bool> stop{false};
    std::thread sender([&] {
        while (!stop)
            CTarnwell::Instance().SendStatusMessage(Download_Finished);
    });
    int late = 0;
    for (int round = 0; round < 100; ++round) {
        auto receiver = std::make_unique<Watched>();
        CTarnwell::Instance().AddMsgCallback(receiver.get());
        // Waiting for one call proves the receiver was registered and reached before it is
        // removed.
        while (receiver->calls == 0)
            std::this_thread::yield();
        CTarnwell::Instance().RemoveMsgCallback(receiver.get());
        // removed is set only after RemoveMsgCallback returns, so a call counted in
        // callsAfterRemoval started after the removal had returned. The 1 ms sleep gives a message
        // still on its way time to arrive before the receiver is destroyed at the end of the
        // round.
        receiver->removed = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        late += receiver->callsAfterRemoval;
    }
    stop = true;
    sender.join();
    CTarnwell::Instance().RemoveMsgCallback(&slow);
    EXPECT_EQ(late, 0);
}

TEST(StatusMessages, AReceiverMayRemoveItselfWhileItIsCalled) {
    struct SelfRemoving : CTarnwell::CTarnwellMsgCallback {
        int calls = 0;
        bool Notify(eStatusMessage, const std::vector<std::string>&) override {
            ++calls;
            // Removing itself from inside Notify must neither deadlock nor disturb the send. The
            // second send then finds no receiver, so calls stays 1.
            CTarnwell::Instance().RemoveMsgCallback(this);
            return true;
        }
    } receiver;
    CTarnwell::Instance().AddMsgCallback(&receiver);
    CTarnwell::Instance().SendStatusMessage(Download_Finished);
    CTarnwell::Instance().SendStatusMessage(Download_Finished);
    EXPECT_EQ(receiver.calls, 1);
}
