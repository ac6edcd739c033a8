// CAP, NUM and SCRL: the kernel's keyboard lights as the fallback (looked up
// once, never retried when absent), no polling without a source, and the
// display server's keyboard extension under a real X server.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QWidget>

#include "app/lock_key_indicators.h"
#include "app_test_support.h"

namespace arvenza::console {
namespace {

class LedFolder : public ::testing::Test {
protected:
    QTemporaryDir leds;
    void Light(const QString& name, const QByteArray& value) {
        ASSERT_TRUE(QDir(leds.path()).mkpath(name));
        QFile file(leds.filePath(name + QStringLiteral("/brightness")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(value);
    }
};

TEST_F(LedFolder, LightsOfAnyKeyboardAreRead) {
    Light(QStringLiteral("input3::capslock"), "1\n");
    Light(QStringLiteral("input3::numlock"), "0\n");
    Light(QStringLiteral("input7::numlock"), "0\n");
    LedFileLockSource source(leds.path());
    ASSERT_TRUE(source.HasLights());
    EXPECT_EQ(source.Read(), (LockStates{true, false, false})) << "no scroll light: off";
    Light(QStringLiteral("input7::numlock"), "1\n");  // any keyboard's light counts
    EXPECT_EQ(source.Read(), (LockStates{true, true, false}));
}

TEST_F(LedFolder, AbsentLightsAreNotLookedForAgain) {
    LedFileLockSource none(leds.path());
    EXPECT_FALSE(none.HasLights());
    EXPECT_FALSE(LedFileLockSource(QStringLiteral("/nonexistent-leds")).HasLights());

    // A light that goes away is dropped; when it comes back it stays unread.
    Light(QStringLiteral("input3::capslock"), "1\n");
    LedFileLockSource source(leds.path());
    EXPECT_EQ(source.Read(), (LockStates{true, false, false}));
    ASSERT_TRUE(QDir(leds.filePath(QStringLiteral("input3::capslock"))).removeRecursively());
    EXPECT_EQ(source.Read(), LockStates{});
    EXPECT_FALSE(source.HasLights());
    Light(QStringLiteral("input3::capslock"), "1\n");
    EXPECT_EQ(source.Read(), LockStates{});
}

// Lock states a test sets; nothing means "cannot be read now".
class ScriptedLocks final : public LockStateSource {
public:
    std::optional<LockStates> next;
    std::optional<LockStates> Read() override { return next; }
};

TEST(LockKeyIndicatorPanes, ShowTheTextWhileOnAndPollOnlyWithASource) {
    QWidget owner;
    auto scripted = std::make_unique<ScriptedLocks>();
    ScriptedLocks* locks = scripted.get();
    locks->next = LockStates{true, false, true};
    LockKeyIndicators panes(&owner, std::move(scripted));
    EXPECT_TRUE(panes.polling());
    EXPECT_EQ(panes.caps()->text(), "CAP");
    EXPECT_EQ(panes.num()->text(), "");
    EXPECT_EQ(panes.scroll()->text(), "SCRL");
    locks->next.reset();  // a failed read keeps what is shown
    panes.Update();
    EXPECT_EQ(panes.caps()->text(), "CAP");
    locks->next = LockStates{false, true, false};
    panes.Update();
    EXPECT_EQ(panes.caps()->text(), "");
    EXPECT_EQ(panes.num()->text(), "NUM");

    LockKeyIndicators idle(&owner, nullptr);
    EXPECT_FALSE(idle.polling()) << "no source: no timer";
    EXPECT_EQ(idle.caps()->text(), "");
}

TEST(LockKeyIndicatorPanes, NoDisplayServerSourceOffX11) {
    if (QGuiApplication::platformName() == QLatin1String("xcb")) GTEST_SKIP() << "runs on X11";
    EXPECT_EQ(DisplayServerLockSource(), nullptr);
}

// Run by lock_keys_x11.sh under Xvfb with QT_QPA_PLATFORM=xcb: Caps Lock
// pressed on the X server shows in the source, and again when released.
TEST(LockKeysOnX11, DISABLED_CapsLockFromTheServer) {
    ASSERT_EQ(QGuiApplication::platformName(), QLatin1String("xcb"));
    const QString xdotool = QStandardPaths::findExecutable(QStringLiteral("xdotool"));
    ASSERT_FALSE(xdotool.isEmpty());
    std::unique_ptr<LockStateSource> source = DisplayServerLockSource();
    ASSERT_NE(source, nullptr) << "the server's keyboard extension names its lock indicators";
    ASSERT_EQ(DefaultLockStateSource() != nullptr, true);
    const std::optional<LockStates> before = source->Read();
    ASSERT_TRUE(before.has_value());
    for (int press = 0; press < 2; ++press) {
        ASSERT_EQ(QProcess::execute(xdotool, {QStringLiteral("key"), QStringLiteral("Caps_Lock")}), 0);
        const bool expected = (press == 0) != before->caps;
        EXPECT_TRUE(apptest::ProcessEventsUntil(
            [&] {
                const auto now = source->Read();
                return now && now->caps == expected;
            },
            3000))
            << "press " << press;
    }
}

// The panes under a real X server follow its indicator events: no timer,
// and Caps Lock pressed and released shows and clears "CAP".
TEST(LockKeysOnX11, DISABLED_PanesFollowTheServersEventsWithoutPolling) {
    ASSERT_EQ(QGuiApplication::platformName(), QLatin1String("xcb"));
    const QString xdotool = QStandardPaths::findExecutable(QStringLiteral("xdotool"));
    ASSERT_FALSE(xdotool.isEmpty());
    QWidget owner;
    LockKeyIndicators panes(&owner);
    EXPECT_FALSE(panes.polling()) << "the server tells every change";
    const bool capsBefore = panes.caps()->text() == QLatin1String("CAP");
    for (int press = 0; press < 2; ++press) {
        ASSERT_EQ(QProcess::execute(xdotool, {QStringLiteral("key"), QStringLiteral("Caps_Lock")}), 0);
        const QString expected = ((press == 0) != capsBefore) ? QStringLiteral("CAP") : QString();
        EXPECT_TRUE(apptest::ProcessEventsUntil([&] { return panes.caps()->text() == expected; }, 3000))
            << "press " << press;
    }
}

}  // namespace
}  // namespace arvenza::console
