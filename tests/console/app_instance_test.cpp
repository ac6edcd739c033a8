// One console per user: the lock and the local socket in-process, and the
// real program started twice.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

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

// The real program twice: the second start activates the first and ends
// silently; the first keeps running.
TEST(SingleInstanceProgram, SecondStartActivatesTheFirstAndExits) {
    const QString program = QStringLiteral(ARVENZA_BIN_DIR "/arvenza");
    const QString simTool = QStringLiteral(ARVENZA_BIN_DIR "/arvenza-sim");
    if (!QFile::exists(program) || !QFile::exists(simTool) ||
        !QFile::exists(QStringLiteral(ARVENZA_BIN_DIR "/libarvenza_sim.so")))
        GTEST_SKIP() << "the console or the simulated adapter is not built";
    QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/arvenza-instance-XXXXXX"));
    ASSERT_TRUE(folder.isValid());
    const QString adapter = folder.filePath(QStringLiteral("adapter"));
    ASSERT_EQ(QProcess::execute(simTool, {QStringLiteral("init"), adapter, QStringLiteral("--preset"),
                                          QStringLiteral("demo")}),
              0);

    const QString name = UniqueInstanceName();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("ARVENZA_SETTINGS"), folder.filePath(QStringLiteral("settings.reg")));
    const QStringList arguments{QStringLiteral("--adapter"), adapter, QStringLiteral("--instance"), name};

    QProcess first;
    first.setProcessEnvironment(environment);
    first.setProcessChannelMode(QProcess::MergedChannels);
    first.start(program, arguments);
    ASSERT_TRUE(first.waitForStarted(5000));
    // Past the splash: the first listens from its second step on, but give it
    // time to build its window so the activation meets a frame.
    QByteArray firstOutput;
    ProcessEventsUntil([&] { return false; }, 3000);
    ASSERT_EQ(first.state(), QProcess::Running) << first.readAll().toStdString();

    QProcess second;
    second.setProcessEnvironment(environment);
    second.setProcessChannelMode(QProcess::MergedChannels);
    second.start(program, arguments);
    ASSERT_TRUE(second.waitForStarted(5000));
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

    first.terminate();  // the process this test started, by its id
    if (!first.waitForFinished(5000)) {
        first.kill();
        first.waitForFinished(5000);
    }
}

}  // namespace
}  // namespace arvenza::console
