/*
 * Binds the create commands to handlers that run a creation dialog or wizard modally. Each run
 * builds its own Creation, which joins an ArrayCreator to the frame's log, its questions and its
 * hooks, and which lives until the dialog is gone. Through the hooks a creation reaches back to
 * the console: to refill the trees, to have the main view start a copy, or to restart the
 * computer. The handlers keep the addresses of the frame and the driver, so both must outlive any
 * command.
 */
#include "app/create_commands.h"

#include "common/command_ids.h"
#include "app/main_frame.h"
#include "app/main_view_factory.h"
#include "app/restart_service.h"
#include "common/window_messages.h"
#include "arrays/create_preconditions.h"
#include "dialogs/create_mirror_dialog.h"
#include "dialogs/create_raid01_dialog.h"
#include "dialogs/create_wizard.h"
#include "tasks/mirror_kind.h"
#include "views/main_view.h"
#include "views/device_tabs.h"

namespace arvenza::console {

namespace {

// Returned by reference so that the setter and the handlers share one object. It is empty until
// set, so callers test it before the call.
std::function<void(QDialog&)>& Observer() {
    static std::function<void(QDialog&)> observer;
    return observer;
}

// The observer runs before exec() blocks, so whatever it wants done to the open dialog has to be
// scheduled from there.
int RunModal(QDialog& dialog) {
    if (Observer()) Observer()(dialog);
    return dialog.exec();
}

// Entries are dropped when the frame has no main view to log through.
class NoLog final : public LogSink {
public:
    void AppendLogEntry(LogEntryKind, const std::string&) override {}
};

// What a creation asks of the console.
class FrameCreationHooks final : public CreationHooks {
public:
    explicit FrameCreationHooks(MainFrame& frame) : frame_(frame) {}
    void RefreshTrees() override {
        if (frame_.treePane()) frame_.treePane()->RefreshTrees(DeviceTabs::kRefreshBothTrees);
    }
    // The main view runs the copy; it logs the creation when the copy ends.
    void StartCreateDuplicate(DeviceId mirror) override {
        // Posted, so this returns before the main view has acted on it. The copy's kind and the
        // mirror travel as the two message parameters.
        PostWindowMessage(frame_.mainView(), kStartMirrorTask, static_cast<uintptr_t>(MirrorKind::CreateDuplicate),
                          DeviceIdParam(mirror));
    }
    bool RestartComputer() override { return CurrentRestartService().RestartComputer() != 0; }

private:
    MainFrame& frame_;
};

// One creation's collaborators, built when the command runs.
struct Creation {
    // `hooks` must stay declared above `creator`: members are built in declaration order, and the
    // creator is handed the hooks.
    explicit Creation(MainFrame& frame, const Driver& driver)
        : hooks(frame), creator(driver, LogOf(frame), frame.interaction(), hooks) {}
    static LogSink& LogOf(MainFrame& frame) {
        // Static, so the reference handed out stays valid after this function returns.
        static NoLog none;
        MainView* view = MainViewOf(frame);
        return view ? view->eventLog() : static_cast<LogSink&>(none);
    }
    FrameCreationHooks hooks;
    ArrayCreator creator;
};

void RunWizard(MainFrame& frame, const Driver& driver, CreateWizard::Mode mode) {
    // Declared before the sheet and therefore destroyed after it, as the sheet is given its
    // creator.
    Creation creation(frame, driver);
    CreateWizard sheet(mode, driver, frame.interaction(), creation.creator, &frame);
    RunModal(sheet);
}

}  // namespace

void SetCreateDialogObserver(std::function<void(QDialog&)> observer) { Observer() = std::move(observer); }

void InstallCreateCommands(MainFrame& frame, const Driver& driver) {
    MainFrame* owner = &frame;
    // Pointers are captured by value, since the handlers run long after this function's parameters
    // are gone.
    const Driver* source = &driver;
    frame.SetCommandHandler(kCmdCreateRaid0, [owner, source] {
        RunWizard(*owner, *source, CreateWizard::Mode::Stripe);
    });
    frame.SetCommandHandler(kCmdCreateJbod, [owner, source] {
        RunWizard(*owner, *source, CreateWizard::Mode::Span);
    });
    frame.SetCommandHandler(kCmdCreateRaid1, [owner, source] {
        Creation creation(*owner, *source);
        CreateMirrorDialog dialog(*source, owner->interaction(), creation.creator, owner);
        // This dialog is started through its own Run(), not RunModal(), so the observer has to be
        // called here.
        if (Observer()) Observer()(dialog);
        dialog.Run();
    });
    frame.SetCommandHandler(kCmdCreateRaid01, [owner, source] {
        Creation creation(*owner, *source);
        CreateRaid01Dialog dialog(creation.creator, owner);
        // The trees are refilled only after an accepted dialog; a cancelled one leaves them as
        // they are.
        if (RunModal(dialog) == QDialog::Accepted) creation.hooks.RefreshTrees();
    });
    frame.SetCommandHandler(kCmdCreateRaid10, [owner, source] {
        // Counted anew at each command, so mirrors made or lost since the last one are taken into
        // account. With too few, the warning takes the wizard's place.
        if (CountCreationCandidates(*source).raid10Mirrors < kRaid10Mirrors) {
            owner->interaction().Tell("Warning", kRaid10NotEnoughText, PromptIcon::Warning);
            return;
        }
        RunWizard(*owner, *source, CreateWizard::Mode::StripeOverMirrors);
    });
}

}  // namespace arvenza::console
