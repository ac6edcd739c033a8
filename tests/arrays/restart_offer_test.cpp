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

}  // namespace
}  // namespace arvenza::testing
