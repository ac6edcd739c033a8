// Start-up order, the splash time and the tray switch with and without a
// notification area, on the fake driver.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>

#include "app/availability_store.h"
#include "app/console_main.h"
#include "app/console_startup.h"
#include "app/main_frame.h"
#include "app/splash_window.h"
#include "app/tray_icon.h"
#include "app_test_support.h"
#include "fake_driver.h"
#include "views/device_tree.h"

namespace arvenza::console {
namespace {

using apptest::ScriptedInteraction;
using arvenza::testing::DiskStatus;
using arvenza::testing::FakeDriver;

constexpr int kShortSplashMs = 60;

class StartupTest : public ::testing::Test {
protected:
    void SetUp() override {
        ControllerInfo info{};
        info.channelCount = 1;
        fake.AddController(info);
        fake.Add(DiskStatus("D", 4000000));
    }
    void TearDown() override { TrayIcon::SetTrayAvailableForTesting(std::nullopt); }

    StartupConfig Config(std::vector<std::string> words) {
        words.push_back("--instance");
        words.push_back(apptest::UniqueInstanceName().toStdString());
        StartupConfig config;
        config.options = ParseConsoleOptions(words);
        config.splashMs = kShortSplashMs;
        config.interaction = &interaction;
        config.inhibitor = std::make_unique<RecordingInhibitor>();
        config.readSettings = false;
        config.openDriver = [this](std::string& error) { return Driver::FromTable(fake.driver().functions(), error); };
        return config;
    }

public:
    static bool SplashVisible() {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == QLatin1String("splash") && w->isVisible()) return true;
        return false;
    }

    FakeDriver fake;
    ScriptedInteraction interaction;
};

// The work of the start runs while the splash shows: the driver is opened
// under it, the window comes up with its trees filled, and what the fill
// had to say is told once the splash is gone.
TEST(StartupWork, TheDriverAndTreesAreReadWhileTheSplashShowsAndTheirMessagesWaitForTheWindow) {
    TrayIcon::SetTrayAvailableForTesting(true);
    FakeDriver noController;  // the controller tree says "There is no Controller detected!"
    ScriptedInteraction interaction;
    StartupConfig config;
    config.options = ParseConsoleOptions({"--instance", apptest::UniqueInstanceName().toStdString()});
    config.splashMs = kShortSplashMs;
    config.interaction = &interaction;
    config.inhibitor = std::make_unique<RecordingInhibitor>();
    config.readSettings = false;
    bool splashUpWhileOpening = false;
    config.openDriver = [&](std::string& error) {
        splashUpWhileOpening = StartupTest::SplashVisible();
        return Driver::FromTable(noController.driver().functions(), error);
    };
    std::vector<bool> splashUpWhenTold;
    interaction.onAsk = [&](const Prompt&) { splashUpWhenTold.push_back(StartupTest::SplashVisible()); };
    ConsoleStartup startup(std::move(config));
    ASSERT_EQ(startup.Start(), ConsoleStartup::Result::Run);
    EXPECT_TRUE(splashUpWhileOpening);
    size_t told = 0;
    while (told < interaction.prompts.size() && interaction.prompts[told].text != kNoControllerText) ++told;
    ASSERT_LT(told, interaction.prompts.size()) << "the fill's message was told";
    EXPECT_FALSE(splashUpWhenTold[told]) << "told under the splash";
    EXPECT_GE(startup.splashShownMs(), kShortSplashMs);
    TrayIcon::SetTrayAvailableForTesting(std::nullopt);
}

TEST_F(StartupTest, StepsRunInTheirOrder) {
    TrayIcon::SetTrayAvailableForTesting(true);
    ConsoleStartup startup(Config({}));
    QElapsedTimer clock;
    clock.start();
    ASSERT_EQ(startup.Start(), ConsoleStartup::Result::Run);
    EXPECT_EQ(startup.steps(),
              (std::vector<std::string>{"settings", "image-list", "single-instance", "splash", "frame", "trees",
                                        "splash-time-over", "command-line", "title", "show", "splash-closed",
                                        "redundancy", "offer-duplication", "check-arrays"}));
    EXPECT_GE(startup.splashShownMs(), kShortSplashMs);
    EXPECT_GE(clock.elapsed(), kShortSplashMs);
    EXPECT_EQ(startup.frame()->windowTitle(), "Vantrel Arvenza");
    EXPECT_TRUE(startup.frame()->isVisible());
    // The trees were filled and the availability computed from them.
    EXPECT_EQ(AvailabilityStore::Instance().Current().freeDisks, 1);
    // No splash is left behind.
    for (QWidget* w : QApplication::topLevelWidgets()) EXPECT_FALSE(w->objectName() == "splash" && w->isVisible());
}

TEST_F(StartupTest, TraySwitchLeavesTheWindowHiddenButTheSplashStillCame) {
    TrayIcon::SetTrayAvailableForTesting(true);
    ConsoleStartup startup(Config({"-TRAY"}));
    ASSERT_EQ(startup.Start(), ConsoleStartup::Result::Run);
    EXPECT_FALSE(startup.frame()->isVisible());
    const auto& steps = startup.steps();
    EXPECT_NE(std::find(steps.begin(), steps.end(), "stay-hidden"), steps.end());
    EXPECT_NE(std::find(steps.begin(), steps.end(), "splash-closed"), steps.end());
    EXPECT_GE(startup.splashShownMs(), kShortSplashMs);
    // The tray's "&Open" shows it.
    startup.frame()->RunCommand(32774);
    EXPECT_TRUE(startup.frame()->isVisible());
}

TEST_F(StartupTest, WithoutNotificationAreaTheTraySwitchStillShowsTheWindow) {
    TrayIcon::SetTrayAvailableForTesting(false);
    ConsoleStartup startup(Config({"/tray"}));
    ASSERT_EQ(startup.Start(), ConsoleStartup::Result::Run);
    EXPECT_TRUE(startup.frame()->isVisible());
}

TEST_F(StartupTest, ADriverThatCannotBeOpenedEndsStartUpWithAMessage) {
    StartupConfig config = Config({});
    config.openDriver = [](std::string& error) {
        error = "cannot open /nowhere/lib.so";
        return std::unique_ptr<Driver>();
    };
    ConsoleStartup startup(std::move(config));
    EXPECT_EQ(startup.Start(), ConsoleStartup::Result::Failed);
    ASSERT_EQ(interaction.prompts.size(), 1u);
    EXPECT_EQ(interaction.prompts[0].caption, "Error");
    EXPECT_EQ(interaction.prompts[0].text, "cannot open /nowhere/lib.so");
    EXPECT_EQ(startup.frame(), nullptr);
}

TEST_F(StartupTest, SecondStartInTheSameNameEndsSilently) {
    StartupConfig firstConfig = Config({});
    const std::string name = *firstConfig.options.instanceName;
    ConsoleStartup first(std::move(firstConfig));
    ASSERT_EQ(first.Start(), ConsoleStartup::Result::Run);
    // A second start in this process cannot be answered while this thread
    // waits for the answer, so it gives up silently after its wait.
    StartupConfig secondConfig = Config({});
    secondConfig.options.instanceName = name;
    ConsoleStartup second(std::move(secondConfig));
    EXPECT_EQ(second.Start(), ConsoleStartup::Result::ExitSilently);
    EXPECT_EQ(second.steps().back(), "single-instance");
    EXPECT_TRUE(interaction.prompts.empty());
}

// A display name set on the application is appended by the platform to
// every window title that does not end in it: the message boxes would read
// "Error - Vantrel Arvenza" instead of "Error".
TEST(ApplicationIdentity, SetsNoDisplayNameForTheWindowTitlesToCarry) {
    const QString name = QCoreApplication::applicationName();
    const QString version = QCoreApplication::applicationVersion();
    const QString desktopFile = QGuiApplication::desktopFileName();
    const QIcon icon = QApplication::windowIcon();
    SetUpApplicationIdentity();
    EXPECT_EQ(QCoreApplication::applicationName(), "arvenza");
    EXPECT_EQ(QGuiApplication::applicationDisplayName(), QCoreApplication::applicationName());
    EXPECT_FALSE(QApplication::quitOnLastWindowClosed());
    QCoreApplication::setApplicationName(name);
    QCoreApplication::setApplicationVersion(version);
    QGuiApplication::setDesktopFileName(desktopFile);
    QApplication::setWindowIcon(icon);
}

// A coarse timer of this length may fire a twentieth early; the splash's
// wait must never end before its time.
TEST(SplashPause, NeverEndsBeforeItsTime) {
    constexpr int kCoarseProneMs = 400;
    for (int i = 0; i < 3; ++i) {
        QElapsedTimer clock;
        clock.start();
        SplashWindow::Pause(kCoarseProneMs);
        EXPECT_GE(clock.elapsed(), kCoarseProneMs);
    }
}

}  // namespace
}  // namespace arvenza::console
