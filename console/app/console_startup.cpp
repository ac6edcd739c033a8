#include "app/console_startup.h"

#include <QElapsedTimer>
#include <QLoggingCategory>

#include "app/availability_store.h"
#include "app/add_disk_commands.h"
#include "common/command_strings.h"
#include "app/console_app.h"
#include "app/log_and_disk_commands.h"
#include "app/log_write_warning.h"
#include "app/create_commands.h"
#include "app/frame_failure_monitor.h"
#include "app/main_frame.h"
#include "app/main_view_factory.h"
#include "app/maintenance_commands.h"
#include "app/session_inhibitor.h"
#include "app/single_instance.h"
#include "common/window_messages.h"
#include "settings/settings_location.h"
#include "tasks/redundancy_at_start.h"
#include "views/device_image_list.h"
#include "views/device_tabs.h"
#include "views/main_view.h"

namespace arvenza::console {

namespace {
// The tail of the start-up entry of a mirror that needs a rebuild without
// an interrupted copy: the console offers a top-level one at start, the
// Synchronize command starts any.
constexpr const char* kRebuildOfferedText = "it waits for a rebuild to be started.";
// Info and above by default: a second start's activation is worth a line.
Q_LOGGING_CATEGORY(lcShell, "arvenza.shell", QtInfoMsg)
}  // namespace

ConsoleStartup::ConsoleStartup(StartupConfig config)
    : config_(std::move(config)), interaction_(config_.interaction ? config_.interaction : &messageBoxes_) {}

ConsoleStartup::~ConsoleStartup() {
    // The frame goes before the driver it reads.
    if (frame_) DisconnectMainView(*frame_);
    frame_.reset();
    splash_.reset();
}

bool ConsoleStartup::Fail(const std::string& error) {
    error_ = error;
    return false;
}

ConsoleStartup::Result ConsoleStartup::Start() {
    const ConsoleOptions& options = config_.options;

    // Settings are read before any window exists.
    Step("settings");
    if (config_.readSettings) {
        settings_ = OpenSettingsBackend(ResolveSettingsPath(options.settingsFile));
        std::string error;
        if (settings_ && !settings_->Open(error)) settings_.reset();  // defaults; nothing is reported
    }
    app_ = std::make_unique<ConsoleApp>(settings_.get(), DefaultLogFilePath(), *interaction_);

    // 1. The shared device image list.
    Step("image-list");
    if (DeviceImageList::Shared().Count() != kDeviceImageCount) {
        Fail("the device image list could not be built");
        return Result::Failed;
    }

    // 2. One console per user: a second start activates the first and ends.
    Step("single-instance");
    instance_ = std::make_unique<SingleInstance>(QString::fromStdString(options.instanceName.value_or("")));
    switch (instance_->Claim()) {
        case SingleInstance::Outcome::First: break;
        case SingleInstance::Outcome::ActivatedOther:
        case SingleInstance::Outcome::OtherUnreachable: return Result::ExitSilently;
        case SingleInstance::Outcome::Failed:
            // The lock folder is not usable: run without the guard.
            instance_.reset();
            break;
    }
    if (instance_) {
        QObject::connect(instance_.get(), &SingleInstance::activationRequested, [this] {
            qCInfo(lcShell) << "activation requested by a second start";
            if (frame_)
                frame_->ActivateFromOtherInstance();
            else
                activationPending_ = true;
        });
    }

    // 4. The splash, on the screen for at least its time. The start-up
    // work (driver, frame, trees) runs while it shows; the window comes
    // when both the splash's time and the work are over.
    Step("splash");
    QElapsedTimer splashClock;
    splashClock.start();
    splash_ = std::make_unique<SplashWindow>();
    splash_->ShowCentred();

    // 5. The driver and the frame.
    Step("frame");
    std::string error;
    driver_ = config_.openDriver ? config_.openDriver(error) : OpenDriver(options.driverPath, options.adapterDir, error);
    if (!driver_) {
        splash_->CloseSplash();
        interaction_->Tell("Error", error.empty() ? "The driver library could not be opened." : error,
                           PromptIcon::Error);
        Fail(error);
        return Result::Failed;
    }
    inhibitor_ = config_.inhibitor ? std::move(config_.inhibitor) : std::make_unique<LoginManagerInhibitor>();
    frame_ = std::make_unique<MainFrame>(*driver_, *interaction_, *app_, *inhibitor_);
    if (!frame_->Create()) {
        splash_->CloseSplash();
        Fail("the main window could not be created");
        return Result::Failed;
    }
    messageBoxes_.SetOwner(frame_.get());
    ConnectMainView(*frame_, app_->eventLog());
    InstallLogWriteWarning(*frame_, app_->eventLog());
    InstallMaintenanceCommands(*frame_);
    InstallAddDiskCommands(*frame_);
    InstallLogAndDiskCommands(*frame_, *driver_, *app_, settings_.get());
    InstallCreateCommands(*frame_, *driver_);

    // 10, done here: both trees, so the window comes up filled; the array
    // tree refills the duplication list. What the fill has to say waits
    // for the window, not under the splash.
    Step("trees");
    frame_->treePane()->HoldNotices(true);
    frame_->treePane()->RefreshTrees(DeviceTabs::kRefreshBothTrees);
    frame_->RecomputeAvailability();
    // What is left of the splash's time.
    SplashWindow::Pause(static_cast<int>(config_.splashMs - splashClock.elapsed()));
    Step("splash-time-over");

    // 6. The command line (parsed before the instance check, applied here).
    Step("command-line");
    // Without a notification area a hidden window could never be reached:
    // the tray switch then still shows the window.
    const bool startHidden = options.startInTray && frame_->trayAvailable();

    // 7. The title.
    Step("title");
    frame_->setWindowTitle(QString(kConsoleTitle));

    // 8. Shown unless started in the tray.
    Step(startHidden ? "stay-hidden" : "show");
    if (!startHidden) {
        frame_->show();
        frame_->raise();
        frame_->activateWindow();
    }

    // 9. The splash goes.
    Step("splash-closed");
    splash_->CloseSplash();
    splashShownMs_ = splashClock.elapsed();
    splash_.reset();
    frame_->treePane()->HoldNotices(false);

    // Mirrors without redundancy are said, and interrupted copies go on,
    // before anything is offered: only by the monitor that owns the
    // alerting, which no open box holds up.
    Step("redundancy");
    TakeUpMirrorsWithoutRedundancy();

    // 11. Offer duplication of the mirrors that need it (sent: handled before going on).
    Step("offer-duplication");
    if (AnyDuplicationToOffer()) SendWindowMessage(frame_->mainView(), kOfferDuplication);

    // 12. Check for unavailable and broken arrays (posted).
    Step("check-arrays");
    PostWindowMessage(frame_->mainView(), kCheckArrays);

    if (activationPending_) frame_->ActivateFromOtherInstance();
    return Result::Run;
}

void ConsoleStartup::TakeUpMirrorsWithoutRedundancy() {
    FrameFailureMonitor* monitor = frame_->failureMonitor();
    MainView* view = MainViewOf(*frame_);
    if (!monitor || !view || !monitor->handler().OwnsAlerting()) return;
    const RedundancyAtStartPolicy policy{false, kRebuildOfferedText};
    if (!TakeUpMirrorsAtStart(*driver_, app_->eventLog(), view->tasks(), policy).empty()) {
        frame_->treePane()->RefreshTrees(DeviceTabs::kRefreshBothTrees);
        frame_->RecomputeAvailability();
    }
}

bool ConsoleStartup::AnyDuplicationToOffer() const {
    MainView* view = MainViewOf(*frame_);
    // A mirror whose copy went on at start is not offered again.
    for (DeviceId mirror : DuplicationList::Process().Items())
        if (!view || !view->tasks().FindMirrorTask(mirror)) return true;
    return false;
}

}  // namespace arvenza::console
