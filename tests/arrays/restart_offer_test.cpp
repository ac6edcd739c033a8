// Yes and No to a reboot offer on real hardware (the fake driver, which
// needs a restart) and on the simulated adapter (which applies changes at
// once): Enter means No; Yes restarts only where something waits for it,
// and a restart that cannot be requested is said.
#include <gtest/gtest.h>

#include "../tasks/task_test_support.h"
#include "fake_driver.h"
#include "restart/restart_offer.h"
#include "sim_fixture.h"

namespace arvenza::testing {
namespace {

TEST(RestartOffer, DefaultsToNoSoThatEnterNeverRestarts) {
    const Prompt offer = RebootOffer("Confirmation", "Do you want to reboot now?");
    EXPECT_EQ(offer.buttons, PromptButtons::YesNo);
    EXPECT_EQ(offer.defaultAnswer, PromptAnswer::No);

    FakeDriver fake;
    ScriptedUser user;  // no scripted answer: the default, as Enter gives
    int requests = 0;
    EXPECT_EQ(AskToRestart(fake.driver(), user, offer, [&] { return ++requests > 0; }), RestartOutcome::Declined);
    EXPECT_EQ(requests, 0);
    EXPECT_EQ(user.prompts.size(), 1u);
}

TEST(RestartOffer, YesOnRealHardwareRequestsTheRestartAndSaysWhenItCannot) {
    struct Case {
        const char* name;
        bool platformTakesIt;
        RestartOutcome outcome;
    };
    for (const Case c : {Case{"accepted", true, RestartOutcome::Requested},
                         Case{"refused", false, RestartOutcome::NotRequested}}) {
        FakeDriver fake;
        ASSERT_FALSE(fake.driver().AppliesChangesAtOnce()) << c.name;
        ScriptedUser user;
        user.answers = {PromptAnswer::Yes};
        int requests = 0;
        const RestartOutcome outcome = AskToRestart(fake.driver(), user, RebootOffer("Confirmation", "Reboot?"), [&] {
            ++requests;
            return c.platformTakesIt;
        });
        EXPECT_EQ(outcome, c.outcome) << c.name;
        EXPECT_EQ(requests, 1) << c.name;
        if (c.platformTakesIt) {
            EXPECT_EQ(user.prompts.size(), 1u) << c.name;
        } else {
            ASSERT_EQ(user.prompts.size(), 2u) << c.name;
            EXPECT_EQ(user.prompts[1].text, kRestartFailedText) << c.name;
            EXPECT_EQ(user.prompts[1].icon, PromptIcon::Error) << c.name;
        }
    }
    // No request function at all (a front end that cannot restart) is a refusal too.
    FakeDriver fake;
    ScriptedUser user;
    EXPECT_EQ(RestartForChange(fake.driver(), user, nullptr), RestartOutcome::NotRequested);
    EXPECT_EQ(user.texts(), std::vector<std::string>{kRestartFailedText});
}

TEST(RestartOffer, YesOnTheSimulatedAdapterSaysItAppliesChangesAtOnceAndDoesNotRestart) {
    SimAdapterFixture sim("demo", "4M");
    ASSERT_TRUE(sim.ok()) << sim.error();
    EXPECT_TRUE(sim.driver().AppliesChangesAtOnce());
    ScriptedUser user;
    user.answers = {PromptAnswer::Yes};
    int requests = 0;
    EXPECT_EQ(AskToRestart(sim.driver(), user, RebootOffer("Confirmation", "Reboot?"), [&] { return ++requests > 0; }),
              RestartOutcome::NotNeeded);
    EXPECT_EQ(requests, 0);
    ASSERT_EQ(user.prompts.size(), 2u);
    EXPECT_EQ(user.prompts[1].text, kChangesAppliedAtOnceText);
    EXPECT_EQ(user.prompts[1].buttons, PromptButtons::Ok);
}

// A library that says when its changes take effect: arrays at once (no
// offer, the text without its reboot lines), transfer modes at the restart
// (the offer, and Yes restarts).
int32_t ArraysAtOnceModesAtRestart(int32_t kind) {
    return kind == ChangeKind_Arrays ? ChangeTakesEffect_AtOnce : ChangeTakesEffect_AtRestart;
}

TEST(RestartOffer, ALibraryThatAppliesAKindOfChangeAtOnceGetsNoOfferAndTrueTexts) {
    FakeDriver fake;
    DriverFunctions table = fake.driver().functions();
    table.DiskArray_QueryChangeTakesEffect = &ArraysAtOnceModesAtRestart;
    std::string error;
    const auto driver = Driver::FromTable(table, error);
    ASSERT_TRUE(driver) << error;
    EXPECT_TRUE(driver->AppliesChangesAtOnce(ChangeKind_Arrays));
    EXPECT_FALSE(driver->AppliesChangesAtOnce(ChangeKind_TransferMode));

    const std::string created =
        "'Data' (RAID 1 array) has been created.\nThe array capacity is 0.25 GB.\nThe array will not be available "
        "until you reboot the system.\nDo you want to reboot the system now?";
    struct Case {
        int32_t kind;
        RestartOutcome outcome;
        int requests;
        PromptButtons buttons;
        std::string text;
    };
    for (const Case& c : {Case{ChangeKind_Arrays, RestartOutcome::NotNeeded, 0, PromptButtons::Ok,
                               "'Data' (RAID 1 array) has been created.\nThe array capacity is 0.25 GB."},
                          Case{ChangeKind_TransferMode, RestartOutcome::Requested, 1, PromptButtons::YesNo, created}}) {
        SCOPED_TRACE(c.kind);
        ScriptedUser user;
        user.answers = {PromptAnswer::Yes};
        int requests = 0;
        EXPECT_EQ(AskToRestart(*driver, user, RebootOffer("Confirmation", created), [&] { return ++requests > 0; },
                               c.kind),
                  c.outcome);
        EXPECT_EQ(requests, c.requests);
        ASSERT_EQ(user.prompts.size(), 1u);
        EXPECT_EQ(user.prompts[0].buttons, c.buttons);
        EXPECT_EQ(user.prompts[0].text, c.text);
    }
    // A message with no question loses its reboot line the same way.
    EXPECT_EQ(TextForChange(*driver, "Array A duplication finished.\nThe array will not be available until you reboot "
                                     "the system."),
              "Array A duplication finished.");
    EXPECT_EQ(TextForChange(fake.driver(), "Reboot? reboot."), "Reboot? reboot.");
}

}  // namespace
}  // namespace arvenza::testing
