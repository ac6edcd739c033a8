// The maintenance commands of the main window on the real frame and view:
// what each handler does with the selection, the rename dialog's rules as
// the user meets them, the dialogs that list arrays, the start-up check and
// a real duplication on the simulated adapter from the start-up offer to
// its message.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <QElapsedTimer>

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>

#include "app/availability_store.h"
#include "common/command_ids.h"
#include "app/help_window.h"
#include "app/main_frame.h"
#include "app/main_view_factory.h"
#include "app/maintenance_commands.h"
#include "app/session_inhibitor.h"
#include "app/tray_icon.h"
#include "common/window_messages.h"
#include "app_test_support.h"
#include "controls/full_row_list_ctrl.h"
#include "dialogs/delete_unavailable_dialog.h"
#include "dialogs/duplicating_dialog.h"
#include "dialogs/rename_dialog.h"
#include "fake_driver.h"
#include "util/format.h"
#include "sim_fixture.h"
#include "views/main_view.h"
#include "views/device_tabs.h"
#include "views/task_panel.h"

namespace arvenza::console {
namespace {

using apptest::ProcessEventsUntil;
using apptest::RecordingShell;
using apptest::ScriptedInteraction;
using arvenza::testing::ArrayStatus;
using arvenza::testing::DiskStatus;
using arvenza::testing::FakeDriver;
using arvenza::testing::SimAdapterFixture;

// Comes to 266 sectors: 10, then four runs of 64. The 74 at which StartHeldDuplicate stops the
// copy is 10 + 64, so a held copy is under way but well short of the end.
constexpr uint32_t kCapacity = 10 + 4 * 64;

// Keeps log entries in the order they arrive. The mutex lets entries be appended on one thread
// while a test reads them on another.
class RecordingLogSink final : public LogSink {
public:
    // The kind is stored with the text, but texts() drops it, so a test that compares texts says
    // nothing about the kind of an entry.
    void AppendLogEntry(LogEntryKind kind, const std::string& text) override {
        std::lock_guard lock(mutex_);
        entries_.emplace_back(kind, text);
    }
    // Returns a copy built under the lock, so a caller can compare it or take back() while further
    // entries come in. The mutex is mutable because this method is const and still has to lock.
    std::vector<std::string> texts() const {
        std::lock_guard lock(mutex_);
        std::vector<std::string> out;
        for (const auto& e : entries_) out.push_back(e.second);
        return out;
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::pair<LogEntryKind, std::string>> entries_;
};

// Runs `act` on the next modal dialog of type D once it is up (bounded).
template <typename D>
void WhenDialogOpens(std::function<void(D&)> act) {
    // The timer has no parent, so the callback must free it on both of its ways out. Call this
    // function before the command that opens the dialog: a modal dialog runs its own event loop
    // inside that command, and only the timer gets a turn there.
    auto* timer = new QTimer;
    auto started = std::make_shared<QElapsedTimer>();
    started->start();
    QObject::connect(timer, &QTimer::timeout, [timer, act, started] {
        if (auto* dialog = qobject_cast<D*>(QApplication::activeModalWidget())) {
            // Stopped before `act` runs, because `act` may process events itself, and a timer
            // still running would then find the same dialog and act on it a second time.
            timer->stop();
            timer->deleteLater();
            act(*dialog);
        } else if (started->elapsed() > 5000) {
            timer->stop();
            timer->deleteLater();
            // After five seconds without a D, whatever other modal widget is up gets closed.
            // Otherwise a command that opened the wrong dialog would block the test in that
            // dialog's event loop.
            if (QWidget* other = QApplication::activeModalWidget()) other->close();
        }
    });
    timer->start(10);
}

// The frame over a driver with the real view connected and the commands installed.
struct ConsoleBench {
    explicit ConsoleBench(const Driver& driver) {
        // Set before the frame is made, so that the outcome does not depend on whether the desktop
        // running the tests has a tray.
        TrayIcon::SetTrayAvailableForTesting(true);
        frame = std::make_unique<MainFrame>(driver, user, shell, inhibitor);
        // EXPECT and not ASSERT, because ASSERT returns from the function and cannot be used in a
        // constructor.
        EXPECT_TRUE(frame->Create());
        ConnectMainView(*frame, log);
        InstallMaintenanceCommands(*frame);
        // The trees are filled before availability is computed. A test that adds an array after
        // this point has to call RefreshTrees again before Select can find it.
        frame->treePane()->RefreshTrees(DeviceTabs::kRefreshBothTrees);
        frame->RecomputeAvailability();
        view = MainViewOf(*frame);
    }
    // Takes the bench down in reverse: the view is disconnected while the frame still exists, then
    // the frame goes, and last the tray override is lifted so it does not leak into the next test.
    ~ConsoleBench() {
        DisconnectMainView(*frame);
        frame.reset();
        TrayIcon::SetTrayAvailableForTesting(std::nullopt);
    }
    // The ASSERT leaves only this function. A missing item is reported as a failure, but the
    // calling test goes on with the old selection.
    void Select(DeviceId id) {
        DeviceTreeItem* item = frame->treePane()->arrayTree().FindItem(id);
        ASSERT_NE(item, nullptr);
        frame->treePane()->arrayTree().setCurrentItem(item);
    }
    bool Enabled(int command) const { return frame->Action(command)->isEnabled(); }
    std::vector<std::string> Texts() const {
        std::vector<std::string> texts;
        for (const Prompt& p : user.prompts) texts.push_back(p.text);
        return texts;
    }

    // These four are declared before `frame` because the frame and its view are given references
    // to them, and members are destroyed in reverse order.
    ScriptedInteraction user;
    RecordingShell shell;
    RecordingInhibitor inhibitor;
    RecordingLogSink log;
    std::unique_ptr<MainFrame> frame;
    // Not owned here. It is looked up once the view is connected and must not be used after the
    // frame is reset.
    MainView* view = nullptr;
};

// Two plain mirrors, "Data" on channel 0 and "Other" on channel 1, on a fake driver with a console
// over them. The arrays are added before the bench is built, so its first tree refresh already
// lists them.
class Commands : public ::testing::Test {
protected:
    void SetUp() override {
        ControllerInfo info{};
        info.channelCount = 2;
        fake.AddController(info);
        mirror = AddMirror("Data", 0);
        other = AddMirror("Other", 1);
        bench = std::make_unique<ConsoleBench>(fake.driver());
    }
    void TearDown() override {
        hold = false;  // a held copy ends before the console does
        bench.reset();
    }
    // The two halves are devices 0 and 1 of the given channel, so each further mirror needs a
    // channel of its own to keep the disk locations distinct. Returns the id of the array, not of
    // a disk.
    DeviceId AddMirror(const char* name, uint32_t channel, uint32_t flags = 0) {
        DeviceStatus status = ArrayStatus(DeviceKind_Raid1, ArrayLayout_PlainMirror, name, kCapacity);
        status.flags = flags;
        const DeviceId m = fake.Add(status);
        fake.Add(DiskStatus("A", kCapacity, DeviceState_Normal, 0, channel, 0), m);
        fake.Add(DiskStatus("B", kCapacity, DeviceState_Normal, 0, channel, 1), m);
        return m;
    }
    // Counts by prefix because the recorded calls carry their arguments, as in
    // "DiskArray_SetRebuiltSectorEx(5,0)". rfind with position 0 can match only at the start of
    // the string.
    int CallsStartingWith(const std::string& prefix) const {
        const std::vector<std::string> calls = fake.Calls();
        return int(std::count_if(calls.begin(), calls.end(),
                                 [&](const std::string& c) { return c.rfind(prefix, 0) == 0; }));
    }

    // Duplicates `mirror` with its copy held at sector 74 until `hold` is
    // cleared; true once the view runs the task.
    bool StartHeldDuplicate() {
        hold = true;
        // Installed before the command starts the copy. Just the block beginning at sector 74
        // waits, in steps of one millisecond, and gives up after 5000 steps, so a test that never
        // clears `hold` cannot hang. `hold` is atomic because the test's thread clears it while
        // the copy reads it.
        fake.rebuildBlock = [this](uint32_t first, uint32_t, int32_t) {
            for (int i = 0; hold && first == 74 && i < 5000; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            return 1;
        };
        bench->Select(mirror);
        bench->frame->RunCommand(kCmdDuplicate);
        // The result is returned and not asserted here, since ASSERT cannot be used in a function
        // that returns a value. Callers wrap the call in ASSERT_TRUE.
        return bench->view->tasks().FindMirrorTask(mirror) != nullptr;
    }

    FakeDriver fake;
    DeviceId mirror = DEVICE_ID_NONE, other = DEVICE_ID_NONE;
    std::atomic<bool> hold{false};
    std::unique_ptr<ConsoleBench> bench;
};

TEST_F(Commands, AMirrorsCommandsAreEnabledByTheirRulesOnceInstalled) {
    bench->Select(mirror);
    for (int id : {kCmdDeleteArray, kCmdRename, kCmdDuplicate, kCmdSynchronize, kCmdInitialize, kCmdVerify,
                   kCmdRescan}) {
        SCOPED_TRACE(id);
        EXPECT_TRUE(bench->Enabled(id));
    }
    // Both abort commands need something to abort, and no task has been started yet.
    EXPECT_FALSE(bench->Enabled(kCmdAbortTask));
    EXPECT_FALSE(bench->Enabled(kCmdAbortVerify));
}

TEST_F(Commands, DeleteIsUnavailableForABootableArrayAndWhileATaskRunsSaysNothing) {
    const DeviceId boot = AddMirror("Boot", 2, DeviceFlag_Bootable);
    bench->frame->treePane()->RefreshTrees(DeviceTabs::kRefreshBothTrees);
    bench->Select(boot);
    EXPECT_FALSE(bench->Enabled(kCmdDeleteArray));

    // This selects `mirror` and leaves its copy waiting at sector 74, so the delete below meets a
    // running task. With no prompt and no removed mirror, the command has to end before it asks
    // anything.
    ASSERT_TRUE(StartHeldDuplicate());
    bench->Select(mirror);
    bench->frame->RunCommand(kCmdDeleteArray);
    EXPECT_TRUE(bench->user.prompts.empty());
    EXPECT_TRUE(fake.removedMirrors.empty());
}

TEST_F(Commands, TheTraysExitOffersTheViewsTaskForAbortAndNoKeepsItRunning) {
    ASSERT_TRUE(StartHeldDuplicate());
    EXPECT_TRUE(AvailabilityStore::Instance().Tasks().AnyTasks());
    bool exited = false;
    QObject::connect(bench->frame.get(), &MainFrame::exitRequested, [&exited] { exited = true; });
    // Queued before the command runs, because the question is asked and answered inside
    // RunCommand.
    bench->user.answers = {PromptAnswer::No};
    bench->frame->RunCommand(kCmdTrayExit);
    EXPECT_EQ(bench->Texts(), std::vector<std::string>{"Are you sure to abort duplicating?"});
    EXPECT_FALSE(exited);
    // The task is looked up again after the answer. As the copy is still held it cannot have ended
    // by itself, so a missing or stopped task could only come from the refused exit.
    const MirrorTask* task = bench->view->tasks().FindMirrorTask(mirror);
    ASSERT_NE(task, nullptr);
    EXPECT_EQ(task->state(), TaskState::Running);
}

// Triggering a disabled QAction does nothing, so the test enables the action by hand to get past
// availability and reach the handler's own check.
TEST_F(Commands, TheBootableRefusalIsToldWhenTheHandlerRuns) {
    const DeviceId boot = AddMirror("Boot", 2, DeviceFlag_Bootable);
    bench->frame->treePane()->RefreshTrees(DeviceTabs::kRefreshBothTrees);
    bench->Select(boot);
    // Availability keeps the menu item disabled; the toolbar-less path of
    // the context menu runs the same handler, which refuses with its text.
    bench->frame->Action(kCmdDeleteArray)->setEnabled(true);
    bench->frame->Action(kCmdDeleteArray)->trigger();
    EXPECT_EQ(bench->Texts(), std::vector<std::string>{"Deleting bootable array is not allowed!"});
    EXPECT_TRUE(fake.removedMirrors.empty());
}

// Two runs of the rename command. The first accepts the unchanged "Data", which must close without
// a driver call or a message. The second tries "Other", the name of the fixture's second mirror,
// and then a free name in the same dialog.
TEST_F(Commands, RenamingToTheSameNameCallsNothingAndToAnotherArraysNameStaysOpen) {
    bench->Select(mirror);
    WhenDialogOpens<RenameDialog>([](RenameDialog& dialog) {
        EXPECT_EQ(dialog.nameEdit().text(), "Data");
        dialog.accept();
    });
    bench->frame->RunCommand(kCmdRename);
    EXPECT_EQ(CallsStartingWith("DiskArray_SetArrayName"), 0);
    EXPECT_TRUE(bench->user.prompts.empty());

    bool stayedOpen = false;
    WhenDialogOpens<RenameDialog>([&stayedOpen](RenameDialog& dialog) {
        dialog.nameEdit().setText(QStringLiteral("Other"));
        dialog.accept();
        // Read straight after accept(), while still inside the dialog, because by the time
        // RunCommand returns the dialog has closed either way.
        stayedOpen = dialog.isVisible();
        // Eight characters fit; the ninth keystroke is refused.
        dialog.nameEdit().clear();
        // Typed key by key, the way a user would enter it: "Archive12" has nine characters, and
        // the field stops at "Archive1".
        QTest::keyClicks(&dialog.nameEdit(), QStringLiteral("Archive12"));
        EXPECT_EQ(dialog.nameEdit().text(), "Archive1");
        dialog.accept();
    });
    bench->frame->RunCommand(kCmdRename);
    EXPECT_TRUE(stayedOpen);
    // Comparing the whole list also shows that the second accept, with the free name, raised no
    // message.
    EXPECT_EQ(bench->Texts(), std::vector<std::string>{kNameExistsText});
    EXPECT_EQ(fake.Status(mirror).arrayName, std::string("Archive1"));
}

TEST_F(Commands, SynchronizeAfterACompleteCopyAsksAndYesResetsThePositionBeforeTheTask) {
    // A rebuilt position equal to the capacity, 266 of 266, marks the copy as complete, and that
    // is what makes the command ask first.
    fake.SetRebuiltSectorEx(mirror, kCapacity);
    bench->Select(mirror);
    bench->user.answers = {PromptAnswer::Yes};
    bench->frame->RunCommand(kCmdSynchronize);
    ASSERT_FALSE(bench->user.prompts.empty());
    EXPECT_EQ(bench->user.prompts[0].text,
              "The mirror has been rebuilt successfully last time !\nDo you want to continue ?");
    // The task's thread goes on calling the driver meanwhile.
    const std::vector<std::string> calls = fake.Calls();
    // Both searches run over the one copied list, so the iterators can be compared: a smaller one
    // means an earlier call. The reset has to come first, or the rebuild would begin with the
    // position still at the end.
    const auto reset = std::find(calls.begin(), calls.end(), Format("DiskArray_SetRebuiltSectorEx(%u,0)", mirror));
    const auto begun = std::find(calls.begin(), calls.end(), Format("DiskArray_BeginRebuildingMirror(%u)", mirror));
    ASSERT_NE(reset, calls.end());
    ASSERT_NE(begun, calls.end());
    EXPECT_LT(reset, begun);
    // The first prompt is the question, so the wait asks for more than one text as well as an
    // empty task list. Poll is called by hand in each round to let the view pick up the finished
    // task.
    ASSERT_TRUE(ProcessEventsUntil([&] {
        bench->view->Poll();
        return bench->view->tasks().mirrorTasks().empty() && bench->Texts().size() > 1;
    }));
    EXPECT_EQ(bench->Texts().back(), "Mirror disk duplication succeeded!");
}

TEST_F(Commands, RescanLogsAndVerifyGoesThroughTheOptions) {
    bench->frame->RunCommand(kCmdRescan);
    EXPECT_EQ(bench->log.texts(), std::vector<std::string>{"Rescan Succeeded!"});

    bool asked = false;
    // An empty optional stands for options that were cancelled. The command must reach the runner,
    // and must then start no verify task.
    bench->view->SetVerifyOptionsRunner([&asked] {
        asked = true;
        return std::optional<bool>();
    });
    bench->Select(other);
    bench->frame->RunCommand(kCmdVerify);
    ASSERT_TRUE(ProcessEventsUntil([&] { return asked; }));
    EXPECT_TRUE(bench->view->tasks().verifyTasks().empty());
}

// ---- the dialogs that list arrays

TEST(PickDialogs, DuplicatingListsTheMirrorsNeedingACopyAndOkNeedsASelection) {
    FakeDriver fake;
    const DeviceId a = fake.Add(ArrayStatus(DeviceKind_Raid1, ArrayLayout_PlainMirror, "A", kCapacity,
                                            DeviceState_NeedsRebuild));
    fake.Add(ArrayStatus(DeviceKind_Raid1, ArrayLayout_PlainMirror, "Fine", kCapacity));
    const DeviceId b = fake.Add(ArrayStatus(DeviceKind_Raid1, ArrayLayout_Raid01, "B", kCapacity,
                                            DeviceState_NeedsRebuild));
    DuplicatingDialog dialog(fake.driver());
    EXPECT_EQ(dialog.windowTitle(), "Duplicating Array");
    ASSERT_EQ(dialog.list().RowCount(), 2);
    dialog.show();
    dialog.list().setFocus(Qt::TabFocusReason);
    // Lets the focus event and the layout take effect before the selection and the column width
    // are read.
    QApplication::processEvents();
    EXPECT_EQ(dialog.list().SelectedRows(), QList<int>{0}) << "the first row on focus";
    EXPECT_EQ(dialog.list().columnWidth(0), dialog.list().viewport()->width() - ArrayPickDialog::kColumnMargin)
        << "the names are not cut";
    dialog.list().clearSelection();  // Ctrl+click on the selected row
    dialog.accept();
    EXPECT_TRUE(dialog.isVisible()) << "OK with no row selected";
    dialog.list().topLevelItem(0)->setSelected(true);
    dialog.list().topLevelItem(1)->setSelected(true);  // Ctrl+click on the second
    dialog.accept();
    EXPECT_FALSE(dialog.isVisible());
    // The extra parentheses keep the comma in {a, b} from splitting the macro's arguments. The ids
    // come back in row order.
    EXPECT_EQ(dialog.result(), (std::vector<DeviceId>{a, b}));
}

// Unlike the duplicating dialog, this one must not select its first row on focus, because a stray
// Enter would then delete an array. The second Enter, after a row was chosen, shows that the key
// does work as OK.
TEST(PickDialogs, DeleteUnavailableOpensWithNothingSelectedSoEnterDeletesNothing) {
    FakeDriver fake;
    const DeviceId gone = fake.Add(ArrayStatus(DeviceKind_Raid1, ArrayLayout_PlainMirror, "Gone", kCapacity,
                                               DeviceState_Disabled));
    DeleteUnavailableDialog dialog(fake.driver());
    ASSERT_EQ(dialog.list().RowCount(), 1);
    dialog.show();
    dialog.list().setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
    EXPECT_TRUE(dialog.list().SelectedRows().isEmpty()) << "nobody chose a row yet";
    QTest::keyClick(&dialog.list(), Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_TRUE(dialog.isVisible()) << "Enter with no row selected deletes nothing";
    dialog.list().SelectRow(0);
    QTest::keyClick(&dialog.list(), Qt::Key_Return);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), std::vector<DeviceId>{gone});
}

TEST(PickDialogs, DeleteUnavailableShowsNothingWithoutADisabledArray) {
    FakeDriver fake;
    // Neither device qualifies: the array is not disabled, and the disabled device is a disk and
    // not an array.
    fake.Add(ArrayStatus(DeviceKind_Raid0, 0, "S", kCapacity));
    fake.Add(DiskStatus("D", kCapacity, DeviceState_Disabled));
    DeleteUnavailableDialog dialog(fake.driver());
    EXPECT_FALSE(dialog.Run());  // returns at once, never shown
    EXPECT_FALSE(dialog.isVisible());
}

TEST(PickDialogs, TheMaintenanceCommandsAndDialogsHaveAHelpPageThatHasTheirAnchor) {
    // The page is read from the resources built into the program, so the test needs no installed
    // help files.
    QFile page(QStringLiteral(":/help/maintenance.html"));
    ASSERT_TRUE(page.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(page.readAll());
    for (uint32_t topic : {kHelpCommandBase + kCmdSynchronize, kHelpCommandBase + kCmdInitialize,
                           kHelpCommandBase + kCmdVerify, kHelpCommandBase + kCmdAbortTask,
                           kHelpDialogBase + RenameDialog::kDialogId, kHelpDialogBase + DuplicatingDialog::kDialogId,
                           kHelpDialogBase + 300u, kHelpDialogBase + DeleteUnavailableDialog::kDialogId}) {
        SCOPED_TRACE(topic);
        // A topic passes only if its URL leads to this page and the page has an anchor named like
        // the URL's fragment. A renamed anchor would otherwise still open the page, but at its
        // top.
        const QUrl url = HelpPageForTopic(topic);
        EXPECT_EQ(url.path(), "/help/maintenance.html");
        EXPECT_TRUE(text.contains(QStringLiteral("name=\"%1\"").arg(url.fragment())));
    }
}

// ---- the start-up check and a real duplication on the simulated adapter

TEST(StartupCheck, ADisabledArrayIsOfferedForDeletionAndACriticalMirrorReportedBroken) {
    SimAdapterFixture sim("degraded", "4M");
    ASSERT_TRUE(sim.ok()) << sim.error();
    ConsoleBench bench(sim.driver());
    const DeviceId broken = sim.FindArray("RAID_1_0");
    std::vector<DeviceId> marked, offered;
    // The handler and the offer below are replaced by recorders, so the first check changes
    // nothing on the disks and opens no dialog for adding one.
    bench.frame->SetMessageHandler(kMarkFailedMembers, [&](WindowMessageEvent& m) { marked.push_back(m.deviceId()); });
    bench.view->SetAddDiskOffer([&](DeviceId m) { offered.push_back(m); });
    SendWindowMessage(bench.view, kCheckArrays);
    ASSERT_TRUE(ProcessEventsUntil([&] { return !marked.empty() && !offered.empty(); }));
    EXPECT_EQ(marked, std::vector<DeviceId>{broken});
    EXPECT_EQ(offered, std::vector<DeviceId>{broken});
    EXPECT_EQ(bench.log.texts(), std::vector<std::string>{"Array 'RAID_1_0' is broken. "});

    // Disabled now: the check offers it, and OK on the row deletes it.
    ASSERT_EQ(sim.RunTool({"set-state", "RAID_1_0", "disabled"}), 0);
    // Armed before the message is sent, because the dialog opens and closes inside that call. The
    // checks that follow do not wait, so the deletion must be done when SendWindowMessage returns.
    WhenDialogOpens<DeleteUnavailableDialog>([](DeleteUnavailableDialog& dialog) {
        ASSERT_EQ(dialog.list().RowCount(), 1);
        dialog.list().SelectRow(0);
        dialog.accept();
    });
    SendWindowMessage(bench.view, kCheckArrays);
    EXPECT_EQ(sim.FindArray("RAID_1_0"), DEVICE_ID_NONE);
    // back() because the log still holds the "is broken" line of the first check. The prompts
    // below hold the deletion alone, so the broken mirror was logged without a message box.
    EXPECT_EQ(bench.log.texts().back(), "Disabled array 'RAID_1_0' is deleted");
    EXPECT_EQ(bench.Texts(), std::vector<std::string>{"Disabled array 'RAID_1_0' is deleted"});
}

TEST(RealDuplication, TheStartUpOfferCopiesTheMirrorThroughTheViewAndTheHalvesAgree) {
    SimAdapterFixture sim("mirror", "4M");
    ASSERT_TRUE(sim.ok()) << sim.error();
    const DeviceId mirror = sim.FindArray("RAID_1_0");
    const uint32_t capacity = sim.Status(mirror).capacity;
    // One half is filled with 0x5A from the first data sector to the end of the capacity. The size
    // is widened to size_t before it is multiplied by SECTOR_SIZE, so the product is not computed
    // in 32 bits.
    std::vector<uint8_t> other(size_t{capacity - DATA_FIRST_SECTOR} * SECTOR_SIZE, 0x5A);
    ASSERT_TRUE(sim.WriteImage("1:2:1", DATA_FIRST_SECTOR, other));
    ASSERT_EQ(sim.RunTool({"set-state", "RAID_1_0", "needs-rebuild"}), 0);
    auto half = [&](const char* location) { return sim.ReadImage(location, DATA_FIRST_SECTOR, capacity - DATA_FIRST_SECTOR); };
    // Without this check the comparison at the end would also pass if nothing had been copied.
    ASSERT_NE(half("1:1:1"), half("1:2:1"));

    ConsoleBench bench(sim.driver());
    bench.Select(mirror);
    // No row is selected by hand: giving the list focus selects the first one, and the mirror is
    // the row that OK then takes.
    WhenDialogOpens<DuplicatingDialog>([](DuplicatingDialog& dialog) {
        dialog.list().setFocus(Qt::TabFocusReason);
        QApplication::processEvents();
        dialog.accept();
    });
    SendWindowMessage(bench.view, kOfferDuplication);
    // The copy runs for real on image files, so the wait gets a limit of its own, 60000. The
    // success message is what ends it, and Poll must be called for the view to notice that the
    // task is done.
    ASSERT_TRUE(ProcessEventsUntil([&] {
        bench.view->Poll();
        return !bench.user.prompts.empty();
    }, 60000));
    EXPECT_EQ(bench.Texts(), std::vector<std::string>{"Mirror disk duplication succeeded!"});
    EXPECT_EQ(half("1:1:1"), half("1:2:1"));
    EXPECT_EQ(bench.log.texts(), (std::vector<std::string>{"Array 'RAID_1_0' duplicating started.",
                                                           "Array 'RAID_1_0' duplicating succeeded."}));
    EXPECT_TRUE(bench.view->tasks().mirrorTasks().empty());
}

}  // namespace
}  // namespace arvenza::console
