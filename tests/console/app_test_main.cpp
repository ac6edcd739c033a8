// main() of test_console: the widgets need a QApplication, created once on the
// offscreen platform unless the caller chose another (Xvfb runs). Before any
// test runs, the restart service is replaced by one that only counts, and the
// real one is told to refuse: no test can restart the machine. Under
// ThreadSanitizer the checker is told what Qt's event queues order.
#include <QApplication>
#include <gtest/gtest.h>

#include "app/restart_service.h"
#include "tsan_posted_events.h"

namespace {
class CountingRestart final : public arvenza::console::RestartService {
public:
    int RestartComputer() override { return 0; }
};
}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv(arvenza::console::kNoRestartVariable, "1");
    QApplication application(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    arvenza::console::apptest::ShowPostedEventsToThreadSanitizer(application);
    arvenza::console::InstallRestartService(std::make_unique<CountingRestart>());
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
