// The creation dialogs and wizards in the running console, offscreen, on
// the simulated demo adapter: each kind created through its real dialog,
// the tree and the event log checked afterwards; the dialogs' own rules
// (a refused name keeps everything, Cancel is the RAID 0/1 default).
#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QTest>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QElapsedTimer>
#include <QApplication>

#include <functional>

#include "common/command_ids.h"
#include "app/console_app.h"
#include "app/console_main.h"
#include "app/console_startup.h"
#include "app/create_commands.h"
#include "app/main_frame.h"
#include "app/tray_icon.h"
#include "app/main_view_factory.h"
#include "app_test_support.h"
#include "console_on_sim.h"
#include "controls/full_row_list_ctrl.h"
#include "controls/icon_button.h"
#include "dialogs/create_mirror_dialog.h"
#include "dialogs/create_raid01_dialog.h"
#include "dialogs/create_wizard.h"
#include "dialogs/rename_dialog.h"
#include "arrays/array_name_rule.h"
#include "sim_fixture.h"
#include "temp_folder.h"
#include "views/device_tree.h"
#include "views/main_view.h"
#include "views/device_tabs.h"

namespace arvenza::console {
namespace {

using apptest::ProcessEventsUntil;
using apptest::ScriptedInteraction;
using arvenza::testing::ReadWhole;
using arvenza::testing::SimAdapterFixture;
using arvenza::testing::TempFolder;

// The limit serves three purposes: a driven dialog left open, the search for a modal dialog in
// WhenModal, and the waits for the duplicate task. It only costs time when something has gone
// wrong.
constexpr int kDialogTimeoutMs = 10000;

// The cast is unchecked, so the item must come from a tree whose items are DeviceTreeItem, as
// those of arrayTree() are taken to be here.
std::string Label(QTreeWidgetItem* item) { return static_cast<DeviceTreeItem*>(item)->node().label; }

// Starts a whole console on the simulated adapter for each test. A test scripts its prompt answers
// in `user`, runs a command with a function that drives the dialog, then compares three results:
// the tree, the log file and the adapter's own state.
class ConsoleCreate : public ::testing::Test {
protected:
    // The order matters: the tray override is in place before Start(), and the log path can be set
    // only once Start() has returned Run. A failed ASSERT here makes gtest skip the test body, so
    // no test meets a null `frame`; TearDown still runs.
    void SetUp() override {
        ASSERT_TRUE(sim.ok()) << sim.error();
        TrayIcon::SetTrayAvailableForTesting(false);
        startup = apptest::ConsoleOnSim(sim, user);
        ASSERT_EQ(startup->Start(), ConsoleStartup::Result::Run);
        startup->application()->SetLogFilePath(logFile);
        frame = startup->frame();
    }
    // On failure the recorded prompts are printed first, since an unexpected message box is often
    // what sent the dialog down another path.
    void TearDown() override {
        if (HasFailure())
            for (const auto& p : user.prompts) std::fprintf(stderr, "prompt: %s | %s\n", p.caption.c_str(), p.text.c_str());
        // The observer captures this fixture. Left installed, it would be called with a dangling
        // `this` by a dialog of a later test.
        SetCreateDialogObserver(nullptr);
        startup.reset();
        // Lifts the override set in SetUp, which is static and would otherwise outlast this test.
        TrayIcon::SetTrayAvailableForTesting(std::nullopt);
    }

    // Runs command `id`; `drive` acts on its dialog once it is shown and
    // must end it. A dialog left open is rejected after the time-out.
    template <typename Dialog>
    void RunCommand(int id, std::function<void(Dialog&)> drive) {
        // Reset here so that the flag speaks of this command and not of an earlier one in the same
        // test.
        dialogSeen = false;
        // Replaces the observer of the previous RunCommand. It takes `drive` by copy, because the
        // timers below run after the observer has returned.
        SetCreateDialogObserver([this, drive](QDialog& shown) {
            dialogSeen = true;
            QPointer<QDialog> guard(&shown);
            // The zero timer puts the driving off until the event loop runs again, so the dialog
            // is not clicked from inside the observer call. With the dialog as context object, the
            // timer is dropped if the dialog is destroyed first.
            QTimer::singleShot(0, &shown, [guard, drive] {
                // A dialog of another type is not driven; it stays open until the time-out rejects
                // it, and dialogSeen is true all the same.
                if (auto* dialog = qobject_cast<Dialog*>(guard.data())) drive(*dialog);
            });
            QTimer::singleShot(kDialogTimeoutMs, &shown, [guard] {
                if (guard) guard->reject();
            });
        });
        // The tests read what `drive` stored in their locals straight after this call, so they
        // rely on the command not returning before its dialog has ended.
        frame->RunCommand(id);
    }

    // The label has to match exactly, with the level in brackets and the case of the letters:
    // "Data (RAID 1)" does not find "data (RAID 1)". Returns null if there is no such item, so
    // callers check before they use it.
    QTreeWidgetItem* TopLevel(const std::string& label) {
        QTreeWidget& tree = frame->treePane()->arrayTree();
        for (int i = 0; i < tree.topLevelItemCount(); ++i)
            if (Label(tree.topLevelItem(i)) == label) return tree.topLevelItem(i);
        return nullptr;
    }
    std::vector<std::string> ChildLabels(QTreeWidgetItem* item) {
        std::vector<std::string> out;
        // The item is tested before its child count, so a null item gives an empty list instead of
        // a crash.
        for (int i = 0; item && i < item->childCount(); ++i) out.push_back(Label(item->child(i)));
        return out;
    }
    // Reads the file afresh on every call, which lets a waiting loop see entries added since the
    // last look.
    std::string Log() { return ReadWhole(logFile); }
    // RAID_1_0 of channel 1's disks and RAID_1_1 of channel 2's, through
    // the dialog (the script answers Yes, No for each).
    void CreateMirrorsOfEachChannel();
    // Declaration order is significant from here on: logFile is built from folder, and startup is
    // declared after the adapter and the user it was given, so it would be destroyed before them
    // even without TearDown.
    SimAdapterFixture sim{"demo", "8M"};
    TempFolder folder;
    std::string logFile = folder.File("raid.log");
    ScriptedInteraction user;
    std::unique_ptr<ConsoleStartup> startup;
    // Borrowed from startup and not valid after startup.reset().
    MainFrame* frame = nullptr;
    bool dialogSeen = false;
};

// The row of the disk at a 1-based location "c:ch:d".
int DiskRow(const SimAdapterFixture& sim, FullRowListCtrl& list, const std::string& location) {
    // Matches by device id and not by row text, so the wording of the list does not matter. Moving
    // a disk shifts the rows after it, which is why callers look the row up again before each Add.
    const DeviceId wanted = sim.FindByLocation(location);
    for (int i = 0; i < list.RowCount(); ++i) {
        const QVariant data = list.RowData(i);
        // A row without data is passed over before its entry is read. If no row matches, the
        // result is -1.
        if (data.isValid() && data.value<DeviceEntry>().id == wanted) return i;
    }
    return -1;
}

void ConsoleCreate::CreateMirrorsOfEachChannel() {
    // Two separate dialog runs: the first adds 1:1:1 and 1:1:2, the second 1:2:1 and 1:2:2. The
    // name field is left alone, so the arrays get the names the dialog proposes. The caller has to
    // script four answers beforehand.
    for (const char* channel : {"1", "2"})
        RunCommand<CreateMirrorDialog>(kCmdCreateRaid1, [this, channel](CreateMirrorDialog& d) {
            for (const char* device : {":1", ":2"}) {
                const std::string location = std::string("1:") + channel + device;
                d.list(MirrorList::Available).SelectRow(DiskRow(sim, d.list(MirrorList::Available), location));
                d.addButton().click();
            }
            // OK acts as whichever button has the focus, so the focus is moved to OK first; with
            // the focus on Add, the same call would add a disk instead of creating the array.
            d.okButton().setFocus();
            d.okButton().click();
        });
}

// The order of adding gives each disk its part: 1:1:1 becomes the original, 1:1:2 the mirror and
// 1:2:2 the spare, as the log entry below confirms.
TEST_F(ConsoleCreate, Raid1CreateOnlyWithSpareThroughTheDialog) {
    // Yes to the confirmation, No to the reboot offer.
    user.answers = {PromptAnswer::Yes, PromptAnswer::No};
    RunCommand<CreateMirrorDialog>(kCmdCreateRaid1, [this](CreateMirrorDialog& d) {
        EXPECT_TRUE(d.spareCheck().isVisibleTo(&d));
        // Ticked before the disks are added, so that the third one has a spare list to go to.
        d.spareCheck().setChecked(true);
        for (const char* location : {"1:1:1", "1:1:2", "1:2:2"}) {
            d.list(MirrorList::Available).SelectRow(DiskRow(sim, d.list(MirrorList::Available), location));
            d.addButton().click();
        }
        EXPECT_EQ(d.list(MirrorList::Spare).RowCount(), 1);
        EXPECT_FALSE(d.statusLine().text().isEmpty());
        d.nameField().setText(QStringLiteral("Safe"));
        d.okButton().setFocus();
        d.okButton().click();
    });
    EXPECT_TRUE(dialogSeen);
    QTreeWidgetItem* mirror = TopLevel("Safe (RAID 1)");
    ASSERT_NE(mirror, nullptr);
    // The spare counts as a child too: two mirrored disks and one spare make three.
    EXPECT_EQ(mirror->childCount(), 3);
    EXPECT_NE(Log().find("I\t"), std::string::npos);
    // The entry is compared in full, so its wording, punctuation and the order of the disks are
    // fixed by this test.
    EXPECT_NE(Log().find("Creating RAID 1 (Mirroring) Array 'Safe' succeeded. (Orignal disk:Controller 1, Channel 1, "
                         "Device 1.,Mirror disk:Controller 1, Channel 1, Device 2.,Spare disk:Controller 1, Channel 2, "
                         "Device 2.)"),
              std::string::npos)
        << Log();
    // The last prompt is the reboot offer, answered No; the news that the array was created is
    // part of its text.
    EXPECT_EQ(user.prompts.back().caption, "Confirmation");
    EXPECT_NE(user.prompts.back().text.find("'Safe' (RAID 1 array) has been created."), std::string::npos);
}

// With duplication the array is not finished when the command returns. The work goes on as a task
// of the main view, so the test has to keep processing events until the results appear.
TEST_F(ConsoleCreate, Raid1DuplicateAndCreateFinishesThroughTheMainViewsTask) {
    user.answers = {PromptAnswer::Yes, PromptAnswer::No};
    RunCommand<CreateMirrorDialog>(kCmdCreateRaid1, [this](CreateMirrorDialog& d) {
        for (const char* location : {"1:2:1", "1:2:2"}) {
            d.list(MirrorList::Available).SelectRow(DiskRow(sim, d.list(MirrorList::Available), location));
            d.addButton().click();
        }
        d.duplicateAndCreate().click();
        d.okButton().setFocus();
        d.okButton().click();
    });
    // No name was typed, so the entry carries the proposed one, RAID_1_0.
    const std::string entry = "Creating RAID 1 (Mirroring) Array 'RAID_1_0' succeeded. (Orignal disk:Controller 1, "
                              "Channel 2, Device 1.,Mirror disk:Controller 1, Channel 2, Device 2.)";
    // Waits in turn for the log entry, the empty task list and the tree item. Looking at them
    // directly after the command could come too early.
    EXPECT_TRUE(ProcessEventsUntil([&] { return Log().find(entry) != std::string::npos; }, kDialogTimeoutMs)) << Log();
    EXPECT_TRUE(ProcessEventsUntil([&] { return MainViewOf(*frame)->tasks().Empty(); }, kDialogTimeoutMs));
    ASSERT_TRUE(ProcessEventsUntil([&] { return TopLevel("RAID_1_0 (RAID 1)") != nullptr; }));
    EXPECT_EQ(sim.Status(sim.FindArray("RAID_1_0")).state, DeviceState_Normal);
}

// Both the source and target disks, the chosen option and the typed name must survive a refusal,
// so that the user has to correct only the name.
TEST_F(ConsoleCreate, ARefusedNameKeepsTheDialogAsItWas) {
    user.answers = {PromptAnswer::Yes, PromptAnswer::No};
    // A first mirror takes the name.
    RunCommand<CreateMirrorDialog>(kCmdCreateRaid1, [this](CreateMirrorDialog& d) {
        for (const char* location : {"1:1:1", "1:1:2"}) {
            d.list(MirrorList::Available).SelectRow(DiskRow(sim, d.list(MirrorList::Available), location));
            d.addButton().click();
        }
        d.nameField().setText(QStringLiteral("Data"));
        d.okButton().setFocus();
        d.okButton().click();
    });
    ASSERT_NE(TopLevel("Data (RAID 1)"), nullptr);
    // The script answers every message, OK-only ones too: the taken name
    // is refused before the question.
    user.answers = {PromptAnswer::Ok, PromptAnswer::Yes, PromptAnswer::No};
    bool stayedOpen = false;
    RunCommand<CreateMirrorDialog>(kCmdCreateRaid1, [&](CreateMirrorDialog& d) {
        // The first mirror used two of the four disks. The remaining two are enough for a pair but
        // leave none over for a spare.
        EXPECT_FALSE(d.spareCheck().isVisibleTo(&d)) << "two free disks left";
        for (int i = 0; i < 2; ++i) {
            // Row 0 works both times because an added disk leaves the available list and the next
            // one moves up.
            d.list(MirrorList::Available).SelectRow(0);
            d.addButton().click();
        }
        d.duplicateAndCreate().click();
        d.nameField().setText(QStringLiteral("Data"));
        d.okButton().setFocus();
        d.okButton().click();
        // Stored in a local and checked again after the command, so the test also fails if the
        // driving function never ran.
        stayedOpen = d.isVisible();
        EXPECT_EQ(user.prompts.back().text, "Array Name already exists.\nPlease specify a different name.");
        EXPECT_EQ(d.list(MirrorList::Source).RowCount(), 1);
        EXPECT_EQ(d.list(MirrorList::Target).RowCount(), 1);
        EXPECT_TRUE(d.duplicateAndCreate().isChecked());
        EXPECT_EQ(d.nameField().text(), "Data");
        // Differs from the existing "Data" in case alone and is accepted, which shows that names
        // are compared with regard to case.
        d.nameField().setText(QStringLiteral("data"));
        // Back to creating without duplication, so the array is expected in the tree as soon as
        // the command returns, with no wait.
        d.createOnly().click();
        d.okButton().click();
    });
    EXPECT_TRUE(stayedOpen);
    EXPECT_NE(TopLevel("data (RAID 1)"), nullptr);
}

// Follows one order of disks from the members page through the summary to the adapter, with a
// refused Next and a Back on the way.
TEST_F(ConsoleCreate, Raid0WizardAddAllOrderReachesTheArray) {
    user.answers = {PromptAnswer::Ok, PromptAnswer::Yes, PromptAnswer::No};
    RunCommand<CreateWizard>(kCmdCreateRaid0, [this](CreateWizard& w) {
        EXPECT_EQ(w.windowTitle(), "Create Stripe Array");
        EXPECT_EQ(w.buttonText(QWizard::NextButton), "Ne&xt>>");
        EXPECT_EQ(w.buttonText(QWizard::FinishButton), "C&reate");
        CreateMembersPage& members = w.membersPage();
        members.availableList().SelectRow(0);
        members.addButton().click();
        // Refused with one member; this uses up the scripted Ok and leaves Yes and No for the
        // creation.
        w.next();
        EXPECT_EQ(w.currentPage(), &members) << "one member: the two-disk message";
        EXPECT_EQ(user.prompts.back().text, "You must select at least two disks to create a RAID 0 (Striping) Array.");
        // The list starts as 1:1:1, 1:1:2, 1:2:1, 1:2:2. Taking out the first disk and putting it
        // back gives 1:1:2, 1:2:1, 1:2:2, 1:1:1, and Add All from the end yields 1:1:1, 1:2:2,
        // 1:2:1, 1:1:2.
        members.removeButton().click();
        members.addAllButton()->click();
        w.next();
        // Row 1 is the 32K entry, and not the default, so the block size found on the array at the
        // end must come from this choice.
        w.blockSizePage()->blockSizes().setCurrentRow(1);
        w.next();
        EXPECT_EQ(w.summaryPage().list().RowCount(), 4);
        w.back();
        EXPECT_EQ(w.blockSizePage()->blockSizes().currentRow(), 1) << "Back keeps the choice";
        w.next();
        w.summaryPage().nameField()->setText(QStringLiteral("Fast"));
        w.button(QWizard::FinishButton)->click();
    });
    QTreeWidgetItem* stripe = TopLevel("Fast (RAID 0)");
    ASSERT_NE(stripe, nullptr);
    const auto members = sim.Members(sim.FindArray("Fast"));
    // An ASSERT, because members[0] is read below and must exist.
    ASSERT_EQ(members.size(), 4u);
    // The removed 1:1:1 went to the end of the available list; Add All
    // then took the disks from the last to the first.
    EXPECT_EQ(sim.Status(members[0].id).channel, 0u);
    EXPECT_EQ(sim.Status(members[0].id).device, 0u);
    EXPECT_NE(Log().find("Creating RAID 0 (Striping) Array 'Fast' succeeded. Disk 1: Controller 1, Channel 1, Device 1. "
                         "Disk 2: Controller 1, Channel 2, Device 2. Disk 3: Controller 1, Channel 2, Device 1. Disk 4: "
                         "Controller 1, Channel 1, Device 2."),
              std::string::npos)
        << Log();
    EXPECT_EQ(sim.Status(sim.FindArray("Fast")).blockSize, 64u) << "32K: 64 sectors";
}

// Runs `act` on the next modal dialog of type D once it is up; whatever
// else is modal after the time-out is closed.
template <typename D>
void WhenModal(std::function<void(D&)> act) {
    // The timer has no parent; it deletes itself in either ending branch, when the dialog is found
    // or when the time is up.
    auto* timer = new QTimer;
    // Shared because the function object holding it must be copyable and outlives this call.
    auto started = std::make_shared<QElapsedTimer>();
    started->start();
    QObject::connect(timer, &QTimer::timeout, [timer, act, started] {
        // Call this before the command that opens the dialog. Until a modal window of type D is
        // up, each tick does nothing but look at the clock.
        if (auto* dialog = qobject_cast<D*>(QApplication::activeModalWidget())) {
            // Stopped before `act` runs: typing keys processes events, and a timer still running
            // would fire in the middle and start `act` a second time.
            timer->stop();
            timer->deleteLater();
            QPointer<QWidget> guard(dialog);
            act(*dialog);
            // A dialog the action left open is not left for ever.
            QTimer::singleShot(kDialogTimeoutMs, [guard] {
                if (guard) guard->close();
            });
        } else if (started->elapsed() > kDialogTimeoutMs) {
            timer->stop();
            timer->deleteLater();
            if (QWidget* other = QApplication::activeModalWidget()) other->close();
        }
    });
    timer->start(10);
}

// Typed one key at a time, as a user types: each key past the limit is
// refused, not every second one.
void TypeKeys(QWidget& field, const QString& keys) {
    for (const QChar key : keys) {
        // Goes through Latin-1, so keys outside that range cannot be typed with this helper.
        // Events are processed after each key so that its effects are complete before the next one
        // arrives.
        QTest::keyClick(&field, key.toLatin1());
        QApplication::processEvents();
    }
}

TEST_F(ConsoleCreate, NameFieldsRefuseEveryKeyPastTheLimitAndANameIsCheckedBeforeTheQuestion) {
    // Eleven and twelve keys go in, and the first eight stay. A field that dropped only some of
    // the surplus keys would end with a different text.
    const struct {
        const char* typed;
        const char* kept;
    } typing[] = {{"abcdefghijk", "abcdefgh"}, {"stripe123456", "stripe12"}};
    // The reserved name first: refused before anything is asked; then
    // Yes to the question and No to the reboot offer.
    user.answers = {PromptAnswer::Ok, PromptAnswer::Yes, PromptAnswer::No};
    RunCommand<CreateWizard>(kCmdCreateRaid0, [&](CreateWizard& w) {
        w.membersPage().addAllButton()->click();
        // Two steps: from the members to the block size, left at its default, and on to the
        // summary with the name field.
        w.next();
        w.next();
        QLineEdit& name = *w.summaryPage().nameField();
        for (const auto& t : typing) {
            name.clear();
            TypeKeys(name, QString::fromLatin1(t.typed));
            EXPECT_EQ(name.text().toStdString(), t.kept);
        }
        name.clear();
        // Seven characters, within the limit of eight, so the refusal can only be about the name
        // itself.
        TypeKeys(name, QStringLiteral("Array 1"));
        // Cleared so that the count below covers this one click.
        user.prompts.clear();
        w.button(QWizard::FinishButton)->click();
        // A failed ASSERT leaves just this function; the wizard would then stay open until
        // RunCommand's time-out rejects it.
        ASSERT_EQ(user.prompts.size(), 1u) << "the name is refused, nothing is asked";
        EXPECT_EQ(user.prompts[0].text.find("All data"), std::string::npos) << user.prompts[0].text;
        EXPECT_EQ(user.prompts[0].text, NameFaultText(NameFault::Reserved));
        EXPECT_EQ(w.currentPage(), &w.summaryPage());
        name.clear();
        TypeKeys(name, QStringLiteral("Fast"));
        w.button(QWizard::FinishButton)->click();
    });
    QTreeWidgetItem* stripe = TopLevel("Fast (RAID 0)");
    ASSERT_NE(stripe, nullptr);
    // Rename works on the current item of the tree, so the stripe is selected first.
    frame->treePane()->arrayTree().setCurrentItem(stripe);
    bool renamed = false;
    user.answers = {};
    // Armed before the command, since the rename dialog is modal and control comes back here only
    // after it has closed.
    WhenModal<RenameDialog>([&](RenameDialog& d) {
        for (const auto& t : typing) {
            d.nameEdit().clear();
            TypeKeys(d.nameEdit(), QString::fromLatin1(t.typed));
            EXPECT_EQ(d.nameEdit().text().toStdString(), t.kept);
        }
        renamed = true;
        // The field holds the text of the last table row, "stripe12", and that is the name looked
        // for in the tree afterwards.
        d.accept();
    });
    frame->RunCommand(kCmdRename);
    EXPECT_TRUE(renamed);
    EXPECT_NE(TopLevel("stripe12 (RAID 0)"), nullptr);
}

TEST_F(ConsoleCreate, JbodWizardKeepsTheChosenOrder) {
    user.answers = {PromptAnswer::Yes, PromptAnswer::No};
    RunCommand<CreateWizard>(kCmdCreateJbod, [this](CreateWizard& w) {
        EXPECT_EQ(w.windowTitle(), "Create JBOD(Volume) Array");
        CreateMembersPage& members = w.membersPage();
        // The JBOD page has no Add All, which is why the accessor returns a pointer that can be
        // null.
        EXPECT_EQ(members.addAllButton(), nullptr);
        // Added against the order of their locations, so a page that sorted its members would give
        // a different log entry.
        for (const char* location : {"1:1:2", "1:1:1"}) {
            members.availableList().SelectRow(DiskRow(sim, members.availableList(), location));
            members.addButton().click();
        }
        // For JBOD the name is asked on the members page, and Next leads straight to the summary
        // without a block size.
        members.nameField()->setText(QStringLiteral("Vol"));
        w.next();
        w.button(QWizard::FinishButton)->click();
    });
    ASSERT_NE(TopLevel("Vol (JBOD)"), nullptr);
    EXPECT_NE(Log().find("Creating JBOD (Volume) Array 'Vol' succeeded. Disk 1: Controller 1, Channel 1, Device 2. Disk "
                         "2: Controller 1, Channel 1, Device 1."),
              std::string::npos)
        << Log();
}

// Calls accept() and next() directly, as Enter would reach them, and moves the focus to show that
// the focused button decides what happens. No answers are scripted, because no question should
// come up.
TEST_F(ConsoleCreate, EnterActsAsTheFocusedButtonAndBackKeepsTheJbodPage) {
    RunCommand<CreateMirrorDialog>(kCmdCreateRaid1, [](CreateMirrorDialog& d) {
        d.addButton().setFocus();
        d.accept();  // OK with the focus on Add: adds
        EXPECT_EQ(d.list(MirrorList::Source).RowCount(), 1);
        EXPECT_TRUE(d.isVisible());
        d.cancelButton().setFocus();
        d.accept();  // ... on Cancel: cancels
        EXPECT_FALSE(d.isVisible());
    });
    EXPECT_TRUE(user.prompts.empty()) << "nothing asked, nothing created";
    RunCommand<CreateWizard>(kCmdCreateJbod, [](CreateWizard& w) {
        CreateMembersPage& members = w.membersPage();
        // Row 1 instead of 0, then another disk through Next: two members chosen and two of the
        // four disks left over, the counts checked after Back.
        members.availableList().SelectRow(1);
        members.addButton().click();
        members.addButton().setFocus();
        w.next();  // Next with the focus on Add: adds, the page stays
        EXPECT_EQ(w.currentPage(), &members);
        EXPECT_EQ(members.memberList().RowCount(), 2);
        members.nameField()->setText(QStringLiteral("Vol"));
        // The focus has to leave Add, or Next would add a third disk instead of turning the page.
        members.memberList().setFocus();
        w.next();
        EXPECT_EQ(w.currentPage(), &w.summaryPage());
        w.back();
        EXPECT_EQ(members.memberList().RowCount(), 2);
        EXPECT_EQ(members.availableList().RowCount(), 2);
        EXPECT_EQ(members.nameField()->text(), "Vol");
        w.reject();
    });
    EXPECT_EQ(frame->treePane()->arrayTree().topLevelItemCount(), 5) << "four disks and the CD-ROM, unchanged";
}

TEST_F(ConsoleCreate, Raid01DialogDefaultsToCancelAndCreatesOnOk) {
    user.answers = {PromptAnswer::Yes, PromptAnswer::No};
    RunCommand<CreateRaid01Dialog>(kCmdCreateRaid01, [](CreateRaid01Dialog& d) {
        EXPECT_TRUE(d.cancelButton().isDefault());
        // Eight characters in eleven bytes, then a ninth character that must be refused. The
        // literal is split before the 9 because a hex escape takes in every hex digit that follows
        // it.
        for (const QChar c : QString::fromUtf8("\xc3\x84rchiv\xc3\xa9\xc3\x9f" "9")) {  // typed, key by key
            QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
            QApplication::sendEvent(&d.nameField(), &press);
        }
        EXPECT_EQ(d.nameField().text(), QString::fromUtf8("\xc3\x84rchiv\xc3\xa9\xc3\x9f"))
            << "eight characters, however many bytes each";
        EXPECT_EQ(d.blockSizes().currentItem()->text(), "64K(Default)");
        // No disks are picked in this test; the dialog settles the members itself.
        d.nameField().setText(QStringLiteral("Both"));
        d.okButton().click();
    });
    QTreeWidgetItem* raid01 = TopLevel("Both (RAID 0/1)");
    ASSERT_NE(raid01, nullptr);
    // ChildLabels accepts null, but the ASSERT above already stops the test if the array is not
    // there.
    EXPECT_EQ(ChildLabels(raid01).size(), 2u);
    EXPECT_NE(Log().find("Creating RAID 0/1 (Mirrored Striping) Array 'Both' succeeded"), std::string::npos) << Log();
}

TEST_F(ConsoleCreate, Raid10WizardOverTwoMirrors) {
    user.answers = {PromptAnswer::Yes, PromptAnswer::No, PromptAnswer::Yes, PromptAnswer::No};
    CreateMirrorsOfEachChannel();
    // The second name is the one to check: it ends in 1 because RAID_1_0 was taken by the first
    // mirror.
    ASSERT_NE(TopLevel("RAID_1_1 (RAID 1)"), nullptr);
    user.answers = {PromptAnswer::Yes, PromptAnswer::No};
    RunCommand<CreateWizard>(kCmdCreateRaid10, [](CreateWizard& w) {
        EXPECT_EQ(w.windowTitle(), "Create RAID 1/0 Array");
        // The pages come in another order than for RAID 0, where the members are first, so the
        // steps below differ from that test.
        EXPECT_EQ(w.currentPage(), w.blockSizePage()) << "the block size comes first";
        EXPECT_EQ(w.blockSizePage()->title(), "Create RAID 1/0 (Mirrored Striping) Array");
        w.next();
        w.membersPage().addAllButton()->click();
        EXPECT_EQ(w.membersPage().memberList().RowCount(), 2);
        w.next();
        w.summaryPage().nameField()->setText(QStringLiteral("Fast10"));
        w.button(QWizard::FinishButton)->click();
    });
    QTreeWidgetItem* stripe = TopLevel("Fast10 (RAID 1/0)");
    ASSERT_NE(stripe, nullptr);
    EXPECT_NE(user.prompts.back().text.find("'Fast10' (RAID 1/0 array) has been created."), std::string::npos)
        << user.prompts.back().text;
    EXPECT_EQ(stripe->childCount(), 2);
}

TEST_F(ConsoleCreate, Raid10NeedsTwoHealthyMirrors) {
    user.answers = {PromptAnswer::Yes, PromptAnswer::No, PromptAnswer::Yes, PromptAnswer::No};
    CreateMirrorsOfEachChannel();
    // One mirror degraded: the command is still offered (two plain
    // mirrors) but refuses.
    ASSERT_EQ(sim.RunTool({"fail", "1:2:2"}), 0);
    frame->treePane()->RefreshTrees(DeviceTabs::kRefreshBothTrees);
    user.prompts.clear();
    // Still true from the mirror dialogs. The fixture's RunCommand, which resets it, is not used
    // below, since there is no dialog to drive; the observer it installed remains and would notice
    // one.
    dialogSeen = false;
    frame->RunCommand(kCmdCreateRaid10);
    EXPECT_FALSE(dialogSeen);
    ASSERT_FALSE(user.prompts.empty());
    EXPECT_EQ(user.prompts.back().text, "not enough disks");
}

}  // namespace
}  // namespace arvenza::console
