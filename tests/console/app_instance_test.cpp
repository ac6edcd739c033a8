// One console per user: the lock and the local socket in-process, and the
// real program started twice.
#include <gtest/gtest.h>

#include <QDir>
#include <map>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QUuid>
#include <memory>
#include <vector>

#include "app/single_instance.h"
#include "app_test_support.h"

namespace arvenza::console {
namespace {

using apptest::ProcessEventsUntil;
using apptest::UniqueInstanceName;

TEST(SingleInstance, SecondClaimAsksTheFirstToActivate) {
    const QString name = UniqueInstanceName();
    SingleInstance first(name);
    ASSERT_EQ(first.Claim(), SingleInstance::Outcome::First);
    int activations = 0;
    QObject::connect(&first, &SingleInstance::activationRequested, [&] { ++activations; });

    // The second runs its request while the first's event loop is served by
    // another thread of the same process: use a helper process instead, so
    // the two sides never wait on each other here.
    QProcess second;
    second.setProgram(QStringLiteral(ARVENZA_BIN_DIR "/test_console"));
    second.setArguments({QStringLiteral("--gtest_filter=SingleInstanceHelper.DISABLED_ClaimOnce"),
                         QStringLiteral("--gtest_also_run_disabled_tests")});
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("ARVENZA_TEST_INSTANCE"), name);
    second.setProcessEnvironment(environment);
    second.start();
    ASSERT_TRUE(second.waitForStarted(5000));
    EXPECT_TRUE(ProcessEventsUntil([&] { return activations == 1; }, 20000));
    EXPECT_TRUE(ProcessEventsUntil([&] { return second.state() == QProcess::NotRunning; }, 20000));
    EXPECT_EQ(second.exitCode(), 0) << second.readAllStandardOutput().toStdString();
}

// Run only by the test above, in its own process.
TEST(SingleInstanceHelper, DISABLED_ClaimOnce) {
    const QString name = qEnvironmentVariable("ARVENZA_TEST_INSTANCE");
    ASSERT_FALSE(name.isEmpty());
    SingleInstance second(name);
    EXPECT_EQ(second.Claim(5000), SingleInstance::Outcome::ActivatedOther);
}

TEST(SingleInstance, LockOfADeadInstanceIsTakenOver) {
    const QString name = UniqueInstanceName();
    SingleInstance probe(name);
    // A lock file naming a process that does not exist, and its old socket.
    QFile lock(probe.lockPath());
    ASSERT_TRUE(lock.open(QIODevice::WriteOnly));
    lock.write("999999999\narvenza\n" + QSysInfo::machineHostName().toUtf8() + "\n");
    lock.close();
    SingleInstance next(name);
    EXPECT_EQ(next.Claim(), SingleInstance::Outcome::First);
}

TEST(SingleInstance, NamesAreNotShared) {
    SingleInstance a(UniqueInstanceName());
    SingleInstance b(UniqueInstanceName());
    EXPECT_EQ(a.Claim(), SingleInstance::Outcome::First);
    EXPECT_EQ(b.Claim(), SingleInstance::Outcome::First);
    EXPECT_TRUE(SingleInstance::DefaultName().startsWith("arvenza-") || qEnvironmentVariableIsSet(kInstanceVariable));
}

// The real program on an adapter of its own, with the settings in the
// same temporary folder.
class InstanceProgram : public ::testing::Test {
protected:
    const QString program = QStringLiteral(ARVENZA_BIN_DIR "/arvenza");
    QTemporaryDir folder{QDir::tempPath() + QStringLiteral("/arvenza-instance-XXXXXX")};
    QString adapter;
    std::vector<std::unique_ptr<QProcess>> started;

    void SetUp() override {
        const QString simTool = QStringLiteral(ARVENZA_BIN_DIR "/arvenza-sim");
        if (!QFile::exists(program) || !QFile::exists(simTool) ||
            !QFile::exists(QStringLiteral(ARVENZA_BIN_DIR "/libarvenza_sim.so")))
            GTEST_SKIP() << "the console or the simulated adapter is not built";
        ASSERT_TRUE(folder.isValid());
        adapter = folder.filePath(QStringLiteral("adapter"));
        ASSERT_EQ(QProcess::execute(simTool, {QStringLiteral("init"), adapter, QStringLiteral("--preset"),
                                              QStringLiteral("demo")}),
                  0);
    }
    void TearDown() override {
        for (auto& process : started) {
            if (process->state() == QProcess::NotRunning) continue;
            process->terminate();  // a process this test started, by its id
            if (!process->waitForFinished(5000)) {
                process->kill();
                process->waitForFinished(5000);
            }
        }
    }
    QProcessEnvironment Environment() const {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(QStringLiteral("ARVENZA_SETTINGS"), folder.filePath(QStringLiteral("settings.reg")));
        environment.remove(QString::fromLatin1(kInstanceVariable));
        return environment;
    }
    QProcess& Start(const QProcessEnvironment& environment, const QStringList& extra) {
        started.push_back(std::make_unique<QProcess>());
        QProcess& process = *started.back();
        process.setProcessEnvironment(environment);
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(program, QStringList{QStringLiteral("--adapter"), adapter} + extra);
        EXPECT_TRUE(process.waitForStarted(5000));
        return process;
    }
};

// The real program twice: the second start activates the first and ends
// silently; the first keeps running.
TEST_F(InstanceProgram, SecondStartActivatesTheFirstAndExits) {
    const QString name = UniqueInstanceName();
    const QStringList arguments{QStringLiteral("--instance"), name};
    QProcess& first = Start(Environment(), arguments);
    // Past the splash: the first listens from its second step on, but give it
    // time to build its window so the activation meets a frame. A loaded
    // machine may take longer than that to reach the listening step: wait
    // for its socket too, or the second start would find no first.
    QByteArray firstOutput;
    ProcessEventsUntil([&] { return false; }, 3000);
    const QString socketPath = SingleInstance(name).serverPath();
    ASSERT_TRUE(ProcessEventsUntil([&] { return QFile::exists(socketPath); }, 20000)) << first.readAll().toStdString();
    ASSERT_EQ(first.state(), QProcess::Running) << first.readAll().toStdString();

    QProcess& second = Start(Environment(), arguments);
    // Silent and quick: it never shows the splash.
    ASSERT_TRUE(second.waitForFinished(10000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);

    EXPECT_TRUE(ProcessEventsUntil(
        [&] {
            firstOutput += first.readAll();
            return firstOutput.contains("activation requested by a second start");
        },
        10000))
        << firstOutput.toStdString();
    EXPECT_EQ(first.state(), QProcess::Running);
}

// The same user on two desktops (here two login sessions without a display
// server) gets a console on each; the default name keys the guard.
TEST_F(InstanceProgram, SameUserOnAnotherDesktopGetsAConsoleOfItsOwn) {
    const QString session = QUuid::createUuid().toString(QUuid::Id128);
    QProcessEnvironment one = Environment();
    one.insert(QStringLiteral("XDG_SESSION_ID"), session + QStringLiteral("a"));
    QProcessEnvironment other = Environment();
    other.insert(QStringLiteral("XDG_SESSION_ID"), session + QStringLiteral("b"));
    QProcess& first = Start(one, {});
    ProcessEventsUntil([&] { return false; }, 3000);
    ASSERT_EQ(first.state(), QProcess::Running) << first.readAll().toStdString();
    QProcess& second = Start(other, {});
    EXPECT_FALSE(second.waitForFinished(5000)) << "the second desktop's console ended: "
                                                << second.readAll().toStdString();
    EXPECT_EQ(first.state(), QProcess::Running);
    EXPECT_FALSE(first.readAll().contains("activation requested"));
}

}  // namespace
}  // namespace arvenza::console

namespace arvenza::console {
namespace {

// The desktop a console belongs to: one per display server connection or
// login session, whatever screen of it or spelling of its name.
TEST(SingleInstance, DesktopKeyTellsDesktopsApart) {
    struct Case {
        const char* platform;
        std::map<std::string, QString> environment;
        QString key;
    };
    const QString longPath = QStringLiteral("/run/user/1000/") + QString(200, QLatin1Char('w'));
    const Case cases[] = {
        {"xcb", {{"DISPLAY", ":0"}}, "x11-_0"},
        {"xcb", {{"DISPLAY", ":0.1"}}, "x11-_0"},   // another screen of the same display
        {"xcb", {{"DISPLAY", "unix:0"}}, "x11-_0"},  // the same display by its socket
        {"xcb", {{"DISPLAY", ":1"}}, "x11-_1"},
        {"xcb", {{"DISPLAY", "localhost:10.0"}, {"XDG_SESSION_ID", "4"}}, "x11-localhost_10"},  // remote display
        {"wayland", {{"WAYLAND_DISPLAY", "wayland-1"}, {"DISPLAY", ":0"}}, "wayland-wayland-1"},
        {"wayland", {}, "wayland-wayland-0"},
        {"offscreen", {{"XDG_SESSION_ID", "c2"}}, "session-c2"},
        {"xcb", {{"XDG_SESSION_ID", "7"}}, "session-7"},  // no display named: the session
        {"offscreen", {}, "offscreen"},
        {"xcb", {{"DISPLAY", "../x y:0"}}, "x11-.._x_y_0"},  // never a folder or a space
    };
    for (const Case& c : cases) {
        const auto lookup = [&](const char* name) {
            const auto found = c.environment.find(name);
            return found == c.environment.end() ? QString() : found->second;
        };
        EXPECT_EQ(SingleInstance::DesktopKey(QString::fromLatin1(c.platform), lookup), c.key) << c.platform;
    }
    // A long socket name is replaced by a short digest, different per desktop.
    const auto wayland = [](QString display) {
        return SingleInstance::DesktopKey(QStringLiteral("wayland"),
                                          [display](const char* name) {
                                              return QByteArray(name) == "WAYLAND_DISPLAY" ? display : QString();
                                          });
    };
    const QString a = wayland(longPath), b = wayland(longPath + QLatin1Char('2'));
    EXPECT_LE(a.size(), 32);
    EXPECT_NE(a, b);
    EXPECT_FALSE(a.contains(QLatin1Char('/')));
}

}  // namespace
}  // namespace arvenza::console
