// The daily reminder of arrays that stay degraded, on the simulated
// adapter, with a clock the test moves: due one interval after the start,
// again one interval after that, only while something is degraded and
// only for the monitor that owns the alerting.
#include <gtest/gtest.h>

#include <chrono>
#include <utility>
#include <vector>

#include "monitor/degraded_reminder.h"
#include "sim_fixture.h"

namespace arvenza::testing {
namespace {

class Entries : public LogSink {
public:
    void AppendLogEntry(LogEntryKind kind, const std::string& text) override { entries.emplace_back(kind, text); }
    void AppendAlertEntry(const std::string& text, const AlertFacts& alert) override {
        entries.emplace_back(LogEntryKind::Error, text);
        facts.push_back(alert);
    }
    std::vector<std::pair<LogEntryKind, std::string>> entries;
    std::vector<AlertFacts> facts;
};

class Reminder : public ::testing::Test {
protected:
    void Move(std::chrono::steady_clock::duration by) { now += by; }

    SimAdapterFixture sim{"degraded", "8M"};
    Entries log;
    bool owns = true;
    std::chrono::steady_clock::time_point now{};
    DegradedReminder reminder{sim.driver(), log, [this] { return owns; }, [this] { return now; }};
};

TEST_F(Reminder, IsDueEveryIntervalWhileTheArrayStaysDegraded) {
    ASSERT_TRUE(sim.ok()) << sim.error();
    reminder.Start();
    reminder.Poll();
    EXPECT_TRUE(log.entries.empty()) << "the start itself is the take-up's to say";
    Move(kDegradedReminderInterval - std::chrono::seconds(1));
    reminder.Poll();
    EXPECT_TRUE(log.entries.empty());
    Move(std::chrono::seconds(1));
    reminder.Poll();
    const std::string text = "Array 'RAID_1_0' still degraded: Critical; no spare (reminder every 24 hours)";
    ASSERT_EQ(log.entries, (std::vector<std::pair<LogEntryKind, std::string>>{{LogEntryKind::Error, text}}));
    // Its mail names the array, its state and the disk that failed.
    EXPECT_EQ(log.facts[0].array, "RAID_1_0");
    EXPECT_EQ(log.facts[0].state, "Critical");
    EXPECT_EQ(log.facts[0].disk, "1:2:1");
    EXPECT_FALSE(log.facts[0].serial.empty());

    reminder.Poll();
    EXPECT_EQ(log.entries.size(), 1u) << "once per interval";
    // A machine asleep for three days reminds once when it wakes.
    Move(3 * kDegradedReminderInterval);
    reminder.Poll();
    reminder.Poll();
    EXPECT_EQ(log.entries.size(), 2u);

    // Another monitor owns the alerting: this one says nothing.
    owns = false;
    Move(kDegradedReminderInterval);
    reminder.Poll();
    EXPECT_EQ(log.entries.size(), 2u);
}

TEST_F(Reminder, SaysNothingOfHealthyArrays) {
    SimAdapterFixture healthy("mirror", "8M");
    ASSERT_TRUE(healthy.ok()) << healthy.error();
    DegradedReminder quiet(healthy.driver(), log, [] { return true; }, [this] { return now; });
    quiet.Start();
    Move(kDegradedReminderInterval);
    quiet.Poll();
    EXPECT_TRUE(log.entries.empty());
    EXPECT_TRUE(quiet.lastSaid().empty());
}

}  // namespace
}  // namespace arvenza::testing
