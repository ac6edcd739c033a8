// The console beside other programs, under a real X server with real key
// presses: a rename and a deletion made by `arvenzactl` show in the trees
// without Rescan, the selection staying on the renamed row and then on the
// row in the deleted one's place; a copy `arvenzactl` runs shows in the task
// panel of its mirror with its progress, and no Abort the console could not
// honour. Run by other_programs_x11.sh under Xvfb.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <optional>
#include <random>

#include "app/console_startup.h"
#include "app/main_frame.h"
#include "app_test_support.h"
#include "console_on_sim.h"
#include "sim_fixture.h"
#include "views/main_view.h"
#include "views/device_tabs.h"
#include "views/task_panel.h"

namespace arvenza::console {
namespace {

using apptest::ProcessEventsUntil;
using apptest::ScriptedInteraction;
using arvenza::testing::SimAdapterFixture;

// The console looks once a second; the bound leaves a loaded machine room.
constexpr int kSeenWithinMs = 5000;
constexpr int kProgramBoundMs = 60000;

QString Program(const char* name) { return QStringLiteral(ARVENZA_BIN_DIR "/") + QLatin1String(name); }

class OtherPrograms : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(QGuiApplication::platformName(), QLatin1String("xcb"));
        xdotool = QStandardPaths::findExecutable(QStringLiteral("xdotool"));
        ASSERT_FALSE(xdotool.isEmpty());
    }

    void MakeAdapter(const char* preset, const char* diskSize) {
        sim.emplace(preset, diskSize);
        ASSERT_TRUE(sim->ok()) << sim->error();
    }

    void Start() {
        startup = apptest::ConsoleOnSim(*sim, interaction);
        ASSERT_EQ(startup->Start(), ConsoleStartup::Result::Run);
        MainFrame* frame = startup->frame();
        frame->activateWindow();
        frame->raise();
        ASSERT_TRUE(ProcessEventsUntil([&] { return QApplication::activeWindow() == frame; }));
        trees()->setCurrentIndex(DeviceTabs::kArrayTab);
        trees()->FocusCurrentTree();
        ASSERT_TRUE(ProcessEventsUntil([&] { return trees()->arrayTree().hasFocus(); }));
    }

    DeviceTabs* trees() const { return startup->frame()->treePane(); }
    MainView* view() const { return qobject_cast<MainView*>(startup->frame()->mainView()); }
    // The selected row's label up to its kind ("Fast (RAID 0)" gives "Fast").
    QString Selected() const {
        const DeviceTreeItem* item = trees()->arrayTree().SelectedItem();
        return item ? QString::fromStdString(item->node().label).section(QLatin1Char(' '), 0, 0) : QString();
    }
    bool Listed(const QString& name) const {
        return !trees()->arrayTree().findItems(name + QLatin1Char(' '), Qt::MatchStartsWith | Qt::MatchRecursive)
                    .isEmpty();
    }
    void Press(const char* key) {
        ASSERT_EQ(QProcess::execute(xdotool, {QStringLiteral("key"), QLatin1String(key)}), 0);
    }
    // Runs arvenzactl to its end (the console's loop waits meanwhile, as it
    // would behind any other program).
    int Ctl(QStringList words) {
        QProcess ctl;
        ctl.start(Program("arvenzactl"), QStringList{"--adapter", QString::fromStdString(sim->folder())} + words);
        if (!ctl.waitForFinished(kProgramBoundMs)) return -1;
        return ctl.exitCode();
    }

    QString xdotool;
    ScriptedInteraction interaction;
    // Made by each test before the console starts; the console (and its
    // failure monitor's thread) goes first.
    std::optional<SimAdapterFixture> sim;
    std::unique_ptr<ConsoleStartup> startup;
};

TEST_F(OtherPrograms, DISABLED_ARenameAndADeletionShowWithoutRescanAndTheSelectionStaysSensible) {
    MakeAdapter("mirror", "4M");
    ASSERT_EQ(0, Ctl({"create", "raid0", "1:2:2", "1:3:1", "--name", "Fast", "--yes"}))
        << "a second array beside the mirror";
    Start();
    ASSERT_TRUE(Listed("Fast"));
    Press("End");
    ASSERT_TRUE(ProcessEventsUntil([&] { return Selected() == "Fast"; })) << Selected().toStdString();

    ASSERT_EQ(0, Ctl({"rename", "Fast", "Quick"}));
    QElapsedTimer seen;
    seen.start();
    EXPECT_TRUE(ProcessEventsUntil([&] { return Listed("Quick"); }, kSeenWithinMs));
    std::printf("rename seen after %lld ms\n", static_cast<long long>(seen.elapsed()));
    EXPECT_FALSE(Listed("Fast"));
    EXPECT_EQ(Selected(), "Quick") << "the renamed row stays selected";

    ASSERT_EQ(0, Ctl({"delete", "Quick", "--yes"}));
    seen.restart();
    EXPECT_TRUE(ProcessEventsUntil([&] { return !Listed("Quick"); }, kSeenWithinMs));
    std::printf("deletion seen after %lld ms\n", static_cast<long long>(seen.elapsed()));
    const QString after = Selected();
    EXPECT_FALSE(after.isEmpty()) << "a row in the deleted one's place is selected";
    EXPECT_NE(after, "Quick");

    // The tree is alive under the keys: Home goes to the mirror.
    Press("Home");
    EXPECT_TRUE(ProcessEventsUntil([&] { return Selected() == "RAID_1_0"; })) << Selected().toStdString();
}

TEST_F(OtherPrograms, DISABLED_ACopyRunByArvenzactlShowsItsProgressWithoutAbort) {
    MakeAdapter("mirror", "32M");
    // Real data on a slow target: a copy of several seconds (holes copy at once).
    std::vector<uint8_t> data(size_t(24) << 20);
    std::mt19937 random(5);
    for (auto& byte : data) byte = static_cast<uint8_t>(random());
    ASSERT_TRUE(sim->WriteImage("1:1:1", DATA_FIRST_SECTOR, data));
    ASSERT_EQ(0, sim->RunTool({"slow", "1:2:1", "4"}));
    Start();
    Press("Home");
    ASSERT_TRUE(ProcessEventsUntil([&] { return Selected() == "RAID_1_0"; })) << Selected().toStdString();
    const DeviceId mirror = trees()->arrayTree().SelectedItem()->node().entry->id;

    QProcess copy;
    copy.start(Program("arvenzactl"),
               {"--adapter", QString::fromStdString(sim->folder()), "duplicate", "RAID_1_0"});
    ASSERT_TRUE(copy.waitForStarted());
    TaskPanel& panel = view()->taskPanel();
    EXPECT_TRUE(ProcessEventsUntil(
        [&] { return view()->watchedCopy() == mirror && panel.controlsVisible(); }, kSeenWithinMs));
    EXPECT_FALSE(panel.abortButton().isVisible()) << "the console cannot stop another program's copy";
    EXPECT_TRUE(ProcessEventsUntil(
        [&] {
            return panel.progressBar().value() > 0 &&
                   panel.timeLabel().text().startsWith(QLatin1String("Time remaining:"));
        },
        kProgramBoundMs))
        << panel.timeLabel().text().toStdString();
    EXPECT_TRUE(panel.progressLabel().text().endsWith(QLatin1String("% Complete")))
        << panel.progressLabel().text().toStdString();

    ASSERT_TRUE(copy.waitForFinished(kProgramBoundMs)) << "the copy ends";
    EXPECT_EQ(copy.exitCode(), 0) << copy.readAllStandardError().toStdString();
    EXPECT_TRUE(ProcessEventsUntil([&] { return !view()->watchedCopy() && !panel.controlsVisible(); }, kSeenWithinMs))
        << "the panel goes with the copy";
}

}  // namespace
}  // namespace arvenza::console
