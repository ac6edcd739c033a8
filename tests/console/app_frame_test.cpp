// The main frame: layout, menus and toolbar, command enabling, closing and
// hiding, the tray's Exit, the session lock and the frame's own message.
#include <gtest/gtest.h>

#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QShortcut>
#include <QSignalSpy>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QHeaderView>
#include <QScrollBar>
#include <QAbstractScrollArea>
#include <QSplitter>
#include <QStatusBar>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

#include "app/availability_store.h"
#include "app/lock_key_indicators.h"
#include "app/main_frame.h"
#include "app/session_inhibitor.h"
#include "app/tray_icon.h"
#include "app_test_support.h"
#include "common/command_ids.h"
#include "controls/main_toolbar.h"
#include "fake_driver.h"
#include "frame_fixture.h"
#include "views/device_tabs.h"

namespace arvenza::console {
namespace {

using apptest::ProcessEventsUntil;
using apptest::ScriptedInteraction;
using arvenza::testing::ArrayStatus;
using arvenza::testing::DiskStatus;

// SetUp builds no frame here, because a test must first put its devices and running tasks in
// place. Build then fills the trees from them, and a later change in the fakes shows only after
// another refresh or recompute.
class FrameTest : public apptest::FrameFixture<ScriptedInteraction> {
protected:
    MainFrame& Build() {
        EXPECT_TRUE(MakeFrame());
        // The trees come first because filling them selects an item, and the availability depends
        // on the selected item.
        frame->treePane()->RefreshTrees(DeviceTabs::kRefreshBothTrees);
        frame->RecomputeAvailability();
        return *frame;
    }
    // The state applies to the array alone; both members keep the default state of DiskStatus. The
    // returned id is the key under which tests enter tasks for the mirror.
    DeviceId AddMirror(int32_t state = DeviceState_Normal) {
        const DeviceId m = fake.Add(ArrayStatus(DeviceKind_Raid1, ArrayLayout_PlainMirror, "Data", 4000000, state));
        fake.Add(DiskStatus("A", 4000000), m);
        fake.Add(DiskStatus("B", 4000000), m);
        return m;
    }
    // Separators become "-", so one list comparison covers the grouping as well as the order and
    // wording of the items.
    static QStringList Texts(const QMenu& menu) {
        QStringList texts;
        for (QAction* a : menu.actions()) texts << (a->isSeparator() ? QStringLiteral("-") : a->text());
        return texts;
    }
    // The title must match exactly, with its ampersand. An unknown title gives an empty list, so
    // the comparison fails with a readable difference instead of a null pointer.
    QStringList MenuTexts(const QString& title) {
        for (QAction* top : frame->menuBar()->actions())
            if (top->text() == title) return Texts(*top->menu());
        return {};
    }
    // A submenu of the Configuration menu.
    QStringList SubmenuTexts(const QString& title) {
        // Searches one level below "&Configuration". The menu pointer is tested first, since plain
        // items have none to read.
        for (QAction* top : frame->menuBar()->actions())
            if (top->text() == "&Configuration")
                for (QAction* item : top->menu()->actions())
                    if (item->menu() && item->text() == title) return Texts(*item->menu());
        return {};
    }
};

TEST_F(FrameTest, TheFirstWindowHoldsTreesAndPanelAndTheTreesWidenWithIt) {
    // The demo adapter's disks, with a mirror: the widest rows of its trees.
    AddMirror();
    fake.Add(DiskStatus("MERIDAX MX-6100A", 4000000, DeviceState_Normal, 0, 1, 0));
    fake.Add(DiskStatus("KESTRAN KD-3240AT", 4000000, DeviceState_Normal, 0, 1, 1));
    MainFrame& f = Build();
    f.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&f, 2000));
    auto* view = qobject_cast<QAbstractScrollArea*>(f.mainView());
    ASSERT_NE(view, nullptr);
    EXPECT_FALSE(view->horizontalScrollBar()->isVisible()) << "the panel fits the first window";
    QTreeWidget& tree = f.treePane()->arrayTree();
    // Rows under a collapsed parent have no visual rectangle, so everything is expanded before the
    // widths are measured.
    tree.expandAll();
    for (QTreeWidgetItemIterator it(&tree); *it; ++it) {
        const QRect row = tree.visualItemRect(*it);
        // The row's left edge already includes the indentation; the icon and the text are added to
        // it. With a left edge of 40, an icon of 16 and a text of 100 pixels, the row ends at 156,
        // and the viewport must be at least that wide.
        const int right = row.left() + tree.iconSize().width() + tree.fontMetrics().horizontalAdvance((*it)->text(0));
        EXPECT_LE(right, tree.viewport()->width()) << "cut: " << (*it)->text(0).toStdString();
    }
    const int treeBefore = f.treePane()->width();
    f.resize(f.width() + 600, f.height());
    // The new width may arrive only after layout events, so it is polled rather than read right
    // after the resize.
    ASSERT_TRUE(ProcessEventsUntil([&] { return f.treePane()->width() > treeBefore; }, 2000))
        << "a wider window widens the trees too";
    // Of the 600 added pixels the trees must get at least a quarter, 150.
    EXPECT_GE(f.treePane()->width() - treeBefore, 150);
}

TEST_F(FrameTest, LayoutMenusAndToolbar) {
    MainFrame& f = Build();
    // The frame has not been shown, so this is the size it was built with, before a window manager
    // could change it.
    EXPECT_EQ(f.size(), QSize(kFrameWidth, kFrameHeight));
    ASSERT_EQ(f.splitter()->count(), 2);
    EXPECT_EQ(f.splitter()->widget(0), f.treePane());
    EXPECT_EQ(f.splitter()->widget(1), f.mainView());

    // Texts are compared whole: the part after the tab is what a menu shows in its shortcut
    // column, and the trailing blank in some of them counts too.
    EXPECT_EQ(MenuTexts("&Configuration"),
              (QStringList{"&Create", "&Delete", "Add / Remove S&pare\tCtrl+P ", "&Monitor", "&Exit"}));
    // The resource's items first; then the commands it offers nowhere else.
    EXPECT_EQ(SubmenuTexts("&Create"),
              (QStringList{"RAID 0 (&Striping)\tCtrl+S", "RAID 1 (&Mirroring)\tCtrl+M ", "RAID 0/1 (Mirrored S&triping)\tCtrl+T",
                           "&JBOD (Volume)\tCtrl+J ", "-", "RAID &1/0"}));
    EXPECT_EQ(SubmenuTexts("&Monitor"),
              (QStringList{"D&uplicate", "Re&name\tCtrl+N", "&Add disk to array", "Res&can", "-", "S&ynchronize", "-",
                           "Ini&tialize", "-", "&Verify", "Abort &Initializing", "Abort veri&fying"}));
    EXPECT_EQ(MenuTexts("&View"),
              (QStringList{"&Tool Bar", "&Status Bar", "-", "&Event Log", "-", "&Always on top"}));
    EXPECT_EQ(MenuTexts("&Help"), (QStringList{"Icon &Legend", "Vantrel &Arvenza Help", "-", "&About Vantrel Arvenza"}));

    QStringList labels;
    QList<int> ids;
    // The toolbar's actions carry their command number as data. Numbers and labels are collected
    // in one pass, so the two lists below check the same order.
    for (QAction* a : f.toolBar()->actions()) {
        ids << a->data().toInt();
        labels << a->iconText();
    }
    EXPECT_EQ(ids, (QList<int>{32795, 32793, 32797, 32794, 32796, 32798}));
    EXPECT_EQ(labels, (QStringList{"RAID 0", "RAID 1", "RAID 0/1", "JBOD", "Spare", "Event Log"}));
    EXPECT_EQ(f.toolBar()->iconSize(), QSize(24, 24));
    EXPECT_EQ(f.Action(kCmdCreateRaid0)->statusTip(), "Create RAID 0 (Striping) Array");
    EXPECT_EQ(f.Action(kCmdCreateRaid0)->toolTip(), "Striping");
    EXPECT_EQ(f.Action(kCmdCreateRaid0)->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_S));
    // Synchronize and Initialize have working key sequences although their menu texts above show
    // none, so the menu lists alone would not reveal a lost shortcut.
    EXPECT_EQ(f.Action(kCmdSynchronize)->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Y));
    EXPECT_EQ(f.Action(kCmdInitialize)->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_I));
}

TEST_F(FrameTest, StatusBarShowsReadyAndTheLockIndicators) {
    MainFrame& f = Build();
    auto* ready = f.statusBar()->findChild<QLabel*>("readyPane");
    ASSERT_NE(ready, nullptr);
    EXPECT_EQ(ready->text(), "Ready");
    // The indicators are recognised by a property, so the "Ready" label and other labels drop out
    // of the list.
    QStringList indicators;
    for (QLabel* label : f.statusBar()->findChildren<QLabel*>())
        if (label->property("indicatorText").isValid()) indicators << label->property("indicatorText").toString();
    EXPECT_EQ(indicators, (QStringList{"CAP", "NUM", "SCRL"}));
}

TEST_F(FrameTest, CommandsWithoutTheirDialogStayDisabledEvenWhenAllowed) {
    // Four free disks are enough for a RAID 0, so the missing handler is the one thing that keeps
    // the command disabled.
    for (int i = 0; i < 4; ++i) fake.Add(DiskStatus("D", 4000000));
    MainFrame& f = Build();
    // Two conditions meet here: the store allows the command, yet the action stays off until a
    // handler is installed.
    EXPECT_TRUE(AvailabilityStore::Instance().Current().createRaid0);
    EXPECT_FALSE(f.Action(kCmdCreateRaid0)->isEnabled());
    auto* bar = static_cast<MainToolBar*>(f.toolBar());
    EXPECT_FALSE(bar->ButtonFor(kCmdCreateRaid0)->isEnabled());
    EXPECT_FALSE(f.Action(kCmdEventLog)->isEnabled());
    EXPECT_TRUE(f.Action(kCmdAbout)->isEnabled());
    EXPECT_TRUE(f.Action(kCmdHelpContents)->isEnabled());
    EXPECT_TRUE(f.Action(kCmdAlwaysOnTop)->isEnabled());

    int wizards = 0;
    // Installing the handler enables both the menu action and the button at once; the test calls
    // no recompute in between.
    f.SetCommandHandler(kCmdCreateRaid0, [&] { ++wizards; });
    EXPECT_TRUE(f.Action(kCmdCreateRaid0)->isEnabled());
    EXPECT_TRUE(bar->ButtonFor(kCmdCreateRaid0)->isEnabled());
    // The button's own action must reach the same handler as the menu. No prompt may appear, since
    // none of the four disks is bootable.
    bar->ButtonFor(kCmdCreateRaid0)->trigger();
    EXPECT_EQ(wizards, 1);
    EXPECT_TRUE(user.prompts.empty());
}

TEST_F(FrameTest, CreateWithOneBootableOfTwoDisksExplainsInsteadOfOpeningTheWizard) {
    DeviceStatus boot = DiskStatus("Boot", 4000000);
    // The flag leaves one non-bootable disk of the two, one short of what a RAID 0 needs.
    boot.flags = DeviceFlag_Bootable;
    fake.Add(boot);
    fake.Add(DiskStatus("D", 4000000));
    MainFrame& f = Build();
    int wizards = 0;
    f.SetCommandHandler(kCmdCreateRaid0, [&] { ++wizards; });
    // The command stays enabled in this case. The refusal comes when it is triggered, ahead of the
    // installed handler, so the wizard count stays at 0.
    ASSERT_TRUE(f.Action(kCmdCreateRaid0)->isEnabled());
    f.Action(kCmdCreateRaid0)->trigger();
    EXPECT_EQ(wizards, 0);
    ASSERT_EQ(user.prompts.size(), 1u);
    EXPECT_EQ(user.prompts[0].caption, "Error");
    EXPECT_EQ(user.prompts[0].icon, PromptIcon::Error);
    EXPECT_EQ(user.prompts[0].text,
              "You must have at least two non-bootable disks to create a RAID 0 (Striping) Array.");
}

TEST_F(FrameTest, ControllerTabSelectionChangesNoAvailability) {
    AddMirror();
    MainFrame& f = Build();
    // Kept by value, so that the store's later state can be compared with it.
    const CommandAvailability before = AvailabilityStore::Instance().Current();
    EXPECT_EQ(before.selectedType, DeviceKind_Raid1);  // the first top-level item is selected
    // A fresh read would now find two free disks more.
    fake.Add(DiskStatus("C", 4000000));
    fake.Add(DiskStatus("D", 4000000));
    // The spy is set after the build and after the disks were added, so it counts only what the
    // tab changes and the controller tree cause.
    QSignalSpy recomputed(&AvailabilityStore::Instance(), &AvailabilityStore::changed);
    // The controller tab must be current before the refresh below, because RefreshTrees(0) refills
    // the tree of the current tab.
    f.treePane()->setCurrentIndex(DeviceTabs::kControllerTab);
    auto& controllers = f.treePane()->controllerTree();
    ASSERT_GT(controllers.topLevelItemCount(), 0);
    controllers.setCurrentItem(controllers.topLevelItem(0));
    f.treePane()->RefreshTrees(0);  // refills the controller tree only
    f.treePane()->setCurrentIndex(DeviceTabs::kArrayTab);
    // The two new disks are the probe: had selecting or refilling the controller tree led to a
    // recompute, freeDisks would have risen to 2 and the comparison would fail.
    EXPECT_EQ(AvailabilityStore::Instance().Current(), before);
    EXPECT_EQ(recomputed.count(), 0);
    // The array tree's refill still recomputes.
    f.treePane()->RefreshTrees(0);
    EXPECT_EQ(AvailabilityStore::Instance().Current().freeDisks, 2);
}

TEST_F(FrameTest, TheArrayTreeHasTheKeyboardAfterStart) {
    AddMirror();
    // A free disk beside the mirror gives the tree a second top-level row for the Down key to
    // reach.
    fake.Add(DiskStatus("C", 4000000));
    MainFrame& f = Build();
    f.show();
    f.activateWindow();
    // Keyboard focus needs an active window. Some platforms never grant one, and the test is then
    // skipped rather than failed.
    if (!QTest::qWaitForWindowActive(&f, 2000)) GTEST_SKIP() << "the platform activates no window";
    EXPECT_EQ(QApplication::focusWidget(), &f.treePane()->arrayTree());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    // Down moves from the mirror, row 0, to the free disk, row 1, which shows that the tree
    // received the key.
    EXPECT_EQ(f.treePane()->arrayTree().currentItem(), f.treePane()->arrayTree().topLevelItem(1));
    EXPECT_EQ(f.treePane()->currentIndex(), DeviceTabs::kArrayTab) << "the keys do not go to the tab bar";
}

TEST_F(FrameTest, ItemTextsFollowTheSelection) {
    const DeviceId mirror = AddMirror(DeviceState_Synchronizing);
    // Tasks are looked up by the mirror's id. The kind of operation entered here decides the
    // wording of the abort item.
    tasks.mirrorTasks[mirror] = MirrorOperation_Initialize;
    MainFrame& f = Build();
    EXPECT_EQ(f.Action(kCmdAbortTask)->text(), "Abort &Initializing");
    EXPECT_EQ(f.Action(kCmdDuplicate)->text(), "D&uplicate");
    tasks.mirrorTasks[mirror] = MirrorOperation_Duplicate;
    // Changing the fake's entry notifies nobody, so the recompute is called by hand to pick up the
    // new operation.
    f.RecomputeAvailability();
    EXPECT_EQ(f.Action(kCmdAbortTask)->text(), "Abort &Duplicating");
}

TEST_F(FrameTest, CloseHidesWithoutAQuestionEvenWhileARebuildRuns) {
    const DeviceId mirror = AddMirror(DeviceState_Synchronizing);
    tasks.mirrorTasks[mirror] = MirrorOperation_Rebuild;
    MainFrame& f = Build();
    // Hiding on close depends on the tray. Without one, the same close would ask about the
    // rebuild.
    ASSERT_TRUE(f.trayAvailable());
    f.show();
    // QWidget::close returns false when the close event is ignored, so the hidden window still
    // exists and can be shown again.
    EXPECT_FALSE(f.close());  // refused: only hidden
    EXPECT_FALSE(f.isVisible());
    EXPECT_EQ(tasks.mirrorAbortQuestions, 0);
    EXPECT_TRUE(user.prompts.empty());

    // "&Exit" of the Configuration menu posts the close: hidden as well.
    f.show();
    f.Action(kCmdExit)->trigger();
    // The close is posted, so the frame is still visible when trigger returns; it is hidden only
    // once events are processed.
    EXPECT_TRUE(apptest::ProcessEventsUntil([&] { return !f.isVisible(); }));
    EXPECT_EQ(tasks.mirrorAbortQuestions, 0);

    // The tray's "&Open" brings it back.
    f.RunCommand(kCmdTrayOpen);
    EXPECT_TRUE(f.isVisible());
}

TEST_F(FrameTest, TrayExitAsksAndStaysWhenTheAnswerIsNo) {
    const DeviceId mirror = AddMirror(DeviceState_Synchronizing);
    tasks.mirrorTasks[mirror] = MirrorOperation_Rebuild;
    MainFrame& f = Build();
    f.show();
    int exits = 0;
    // The frame announces its exit with a signal, so the test can count exits without ending the
    // application.
    QObject::connect(&f, &MainFrame::exitRequested, [&] { ++exits; });
    // Refusing the first question must stop the exit: no signal is sent and the window stays where
    // it was.
    tasks.allowMirrorAbort = false;
    f.RunCommand(kCmdTrayExit);
    EXPECT_EQ(tasks.mirrorAbortQuestions, 1);
    EXPECT_EQ(exits, 0);
    EXPECT_TRUE(f.isVisible());

    tasks.allowMirrorAbort = true;
    // The second round lets the mirror question pass and refuses the one about verifications, so
    // the exit must fail at the later step.
    tasks.verifications[mirror] = true;
    tasks.allowVerifyAbort = false;
    f.RunCommand(kCmdTrayExit);
    EXPECT_EQ(tasks.verifyAbortQuestions, 1);  // mirrors aborted, then verifications asked
    EXPECT_EQ(exits, 0);

    tasks.allowVerifyAbort = true;
    // With both answers allowed the exit goes through, and the signal is sent once over all three
    // attempts.
    f.RunCommand(kCmdTrayExit);
    EXPECT_EQ(exits, 1);
    EXPECT_FALSE(f.isVisible());
}

TEST_F(FrameTest, TrayMenuAndDoubleClick) {
    MainFrame& f = Build();
    TrayIcon* tray = f.tray();
    ASSERT_NE(tray, nullptr);
    const auto actions = tray->menu()->actions();
    ASSERT_EQ(actions.size(), 2);
    EXPECT_EQ(actions[0]->text(), "&Open");
    EXPECT_EQ(actions[1]->text(), "&Exit");
    // A menu's default action is the one a double click on the icon stands for; the bold font
    // checked next makes it visible to the user.
    EXPECT_EQ(tray->menu()->defaultAction(), actions[0]);
    EXPECT_TRUE(actions[0]->font().bold());
    EXPECT_FALSE(actions[1]->font().bold());
    EXPECT_EQ(tray->icon()->toolTip(), "Vantrel Arvenza");

    EXPECT_FALSE(f.isVisible());
    tray->HandleIconNotification(QSystemTrayIcon::Context);  // other notifications do nothing
    tray->HandleIconNotification(QSystemTrayIcon::MiddleClick);
    // This click must not open the frame, but it can be the first half of a double click, which
    // the next steps depend on.
    tray->HandleIconNotification(QSystemTrayIcon::Trigger);  // a single click too
    EXPECT_FALSE(f.isVisible());
    // The platform's double click follows the first click's notification: it opens once.
    tray->HandleIconNotification(QSystemTrayIcon::DoubleClick);
    EXPECT_TRUE(f.isVisible());
    f.hide();
    // A host that reports two quick clicks: the second opens.
    tray->HandleIconNotification(QSystemTrayIcon::Trigger);
    EXPECT_FALSE(f.isVisible());
    tray->HandleIconNotification(QSystemTrayIcon::Trigger);
    EXPECT_TRUE(f.isVisible());
}

TEST_F(FrameTest, WithoutNotificationAreaCloseAsksAndEnds) {
    // Must come before Build, so that the frame is created without a tray and takes the other path
    // on close.
    TrayIcon::SetTrayAvailableForTesting(false);
    const DeviceId mirror = AddMirror(DeviceState_Synchronizing);
    tasks.mirrorTasks[mirror] = MirrorOperation_Rebuild;
    MainFrame& f = Build();
    EXPECT_FALSE(f.trayAvailable());
    f.show();
    int exits = 0;
    QObject::connect(&f, &MainFrame::exitRequested, [&] { ++exits; });
    tasks.allowMirrorAbort = false;
    // The question is refused, so the close is too, and the frame stays visible; there would be no
    // icon to bring it back.
    f.close();
    EXPECT_EQ(tasks.mirrorAbortQuestions, 1);
    EXPECT_TRUE(f.isVisible());
    EXPECT_EQ(exits, 0);
    tasks.allowMirrorAbort = true;
    // The same call now gets a yes and leads to exitRequested instead of hiding.
    f.close();
    EXPECT_EQ(exits, 1);
}

TEST_F(FrameTest, SessionLockIsHeldExactlyWhileTasksRun) {
    const DeviceId mirror = AddMirror();
    MainFrame& f = Build();
    // With no task running, an update must leave the lock free; this is the starting point for the
    // counts below.
    f.UpdateSessionInhibitor();
    EXPECT_FALSE(inhibitor.Held());
    tasks.verifications[mirror] = true;
    f.UpdateSessionInhibitor();
    EXPECT_TRUE(inhibitor.Held());
    f.UpdateSessionInhibitor();
    // Each of the two updates made while a verification ran asked for the lock, so holds is 2, yet
    // a single release frees it. The lock must therefore not be counted like nested locks.
    EXPECT_EQ(inhibitor.holds, 2);  // asking again while held changes nothing for the lock
    tasks.verifications.clear();
    f.UpdateSessionInhibitor();
    EXPECT_FALSE(inhibitor.Held());
    EXPECT_EQ(inhibitor.releases, 1);
}

TEST_F(FrameTest, AlwaysOnTopKeepsPlaceAndSize) {
    MainFrame& f = Build();
    f.show();
    // A place and size unlike the initial ones, so that a frame falling back to its defaults would
    // be noticed.
    f.setGeometry(QRect(40, 50, 610, 480));
    const QRect before = f.geometry();
    // Changing window flags in Qt hides the window and can move it. The geometry must therefore be
    // the same after switching the flag on and again after switching it off.
    f.RunCommand(kCmdAlwaysOnTop);
    EXPECT_TRUE(f.alwaysOnTop());
    EXPECT_TRUE(f.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(f.Action(kCmdAlwaysOnTop)->isChecked());
    EXPECT_EQ(f.geometry(), before);
    f.RunCommand(kCmdAlwaysOnTop);
    EXPECT_FALSE(f.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(f.geometry(), before);
}

TEST_F(FrameTest, HelpAndAboutGoToTheShell) {
    MainFrame& f = Build();
    f.RunCommand(kCmdHelpContents);
    f.RunCommand(kCmdAbout);
    EXPECT_EQ(shell.calls, (std::vector<std::string>{"contents", "about"}));
    // F1 opens the contents too, but the help item shows no accelerator text.
    EXPECT_TRUE(f.Action(kCmdHelpContents)->shortcut().isEmpty());
    auto* f1 = f.findChild<QShortcut*>(QStringLiteral("helpKey"));
    ASSERT_NE(f1, nullptr);
    EXPECT_EQ(f1->key(), QKeySequence(Qt::Key_F1));
    // Emitting the signal directly tests the connection without needing an active window to
    // receive the key.
    emit f1->activated();
    EXPECT_EQ(shell.calls.back(), "contents");
}

TEST_F(FrameTest, CtrlTabSwitchesTheTreeTab) {
    MainFrame& f = Build();
    EXPECT_EQ(f.treePane()->currentIndex(), 0);
    f.RunCommand(kCmdSwitchTab);
    EXPECT_EQ(f.treePane()->currentIndex(), 1);
    // There are two tabs, so the second switch wraps from index 1 back to 0.
    f.RunCommand(kCmdSwitchTab);
    EXPECT_EQ(f.treePane()->currentIndex(), 0);
}

TEST_F(FrameTest, TabGoesThroughTheTaskPanelsButtonsAndBackToTheArrayTree) {
    MainFrame& f = Build();
    f.show();
    f.activateWindow();
    if (!QTest::qWaitForWindowActive(&f, 2000)) GTEST_SKIP() << "the platform activates no window";
    // The panel has no buttons yet, so from here the next stop is the array tree.
    f.mainView()->setFocus();
    f.RunCommand(kCmdFocusNext);
    EXPECT_EQ(QApplication::focusWidget(), &f.treePane()->arrayTree());

    // Every button the task panel shows is reached in turn, then the tree.
    auto* pause = new QPushButton(QStringLiteral("Pause"), f.mainView());
    auto* abort = new QPushButton(QStringLiteral("Abort"), f.mainView());
    abort->setObjectName(QStringLiteral("abortButton"));
    pause->show();
    abort->show();
    // Counts clicks on Abort alone, so the Space key below must land on the button that has the
    // focus and not on Pause.
    QSignalSpy pressed(abort, &QPushButton::clicked);
    f.RunCommand(kCmdFocusNext);
    EXPECT_EQ(QApplication::focusWidget(), pause);
    f.RunCommand(kCmdFocusNext);
    EXPECT_EQ(QApplication::focusWidget(), abort);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    EXPECT_EQ(pressed.count(), 1) << "Space presses the focused button";
    f.RunCommand(kCmdFocusNext);  // the last one has the focus: back to the tree
    EXPECT_EQ(QApplication::focusWidget(), &f.treePane()->arrayTree());
}

TEST_F(FrameTest, PostedMarkMessageMarksTheMembers) {
    const DeviceId mirror = fake.Add(ArrayStatus(DeviceKind_Raid1, ArrayLayout_PlainMirror, "M", 1000));
    // Both raw disks start as 16 zeroed sectors, so any flag byte found set later was written
    // during this test.
    fake.disks[{0, 0, 0}] = std::vector<uint8_t>(16 * SECTOR_SIZE, 0);
    fake.disks[{0, 0, 1}] = std::vector<uint8_t>(16 * SECTOR_SIZE, 0);
    const DeviceId a = fake.Add(DiskStatus("A", 1000, DeviceState_Normal, 0, 0, 0), mirror);
    // The second member is disabled, so the two flag bytes can be expected to differ after the
    // message.
    fake.Add(DiskStatus("B", 1000, DeviceState_Disabled, 0, 0, 1), mirror);
    MainFrame& f = Build();
    PostWindowMessage(&f, kMarkFailedMembers, 0, DeviceIdParam(a));
    // Posted: nothing has happened yet.
    const size_t flags = CONFIG_SECTOR * SECTOR_SIZE + CONFIG_MEMBER_FLAGS_OFFSET;
    // References, not copies, so the same names show the bytes before and after the message is
    // delivered.
    const auto& diskA = fake.disks[std::make_tuple(0, 0, 0)];
    const auto& diskB = fake.disks[std::make_tuple(0, 0, 1)];
    EXPECT_EQ(diskA[flags], 0);
    // Delivers the events queued for the frame right here, without running an event loop. Member
    // A's flag byte turns to 1 and the disabled B's stays 0.
    QCoreApplication::sendPostedEvents(&f);
    EXPECT_EQ(diskA[flags], 1);
    EXPECT_EQ(diskB[flags], 0);
}

TEST_F(FrameTest, SentMessagesRunBeforeTheSenderGoesOn) {
    MainFrame& f = Build();
    std::vector<intptr_t> seen;
    // The handler stores the parameter in a local vector, so the check right after the send shows
    // that it had already run.
    f.SetMessageHandler(kAskRebuild, [&](WindowMessageEvent& m) { seen.push_back(m.lParam()); });
    // No events are processed between this call and the check, so the handler must run inside the
    // call. The result is true because a handler took the message.
    EXPECT_TRUE(SendWindowMessage(&f, kAskRebuild, 0, 42));
    EXPECT_EQ(seen, std::vector<intptr_t>{42});
    // A message nobody handles is not accepted.
    EXPECT_FALSE(SendWindowMessage(&f, kRealizePalette));
}

TEST(WindowMessages, NumbersMapIntoTheUserRange) {
    EXPECT_EQ(kFailureEvent, 1131);
    EXPECT_EQ(kMarkFailedMembers, 1142);
    EXPECT_EQ(kStartMirrorTask, 1134);
    // Messages count from 1024 and Qt's user events from QEvent::User, so the offset is kept: 1131
    // - 1024 = 107.
    EXPECT_EQ(EventTypeOf(kFailureEvent), QEvent::Type(QEvent::User + 107));
    // The way back: 0x477 is 1143, offset 119, and the event type made from it must give 1143
    // again.
    EXPECT_EQ(MessageOf(EventTypeOf(kOfferAddDisk)), 0x477);
    EXPECT_TRUE(IsWindowMessage(EventTypeOf(kRealizePalette)));
    // QEvent::User itself would be offset 0, which is outside the range of window messages, so a
    // plain user event is not mistaken for one.
    EXPECT_FALSE(IsWindowMessage(QEvent::User));
    EXPECT_LE(EventTypeOf(kOfferAddDisk), QEvent::MaxUser);
}

}  // namespace
}  // namespace arvenza::console

namespace arvenza::console {
namespace {

// A prompt shows for every item under the pointer, enabled or not: the
// frame's menus, the tree's context menu and the toolbar buttons alike.
TEST_F(FrameTest, StatusPromptsShowForDisabledItemsToo) {
    AddMirror();
    MainFrame& f = Build();
    f.show();
    f.activateWindow();
    if (!QTest::qWaitForWindowActive(&f, 2000)) GTEST_SKIP() << "the platform activates no window";
    ASSERT_FALSE(f.Action(kCmdDeleteArray)->isEnabled()) << "no handler installed: greyed";
    // An empty handler is enough to enable Rename, which gives the cases below an enabled item to
    // set against the disabled Delete.
    f.SetCommandHandler(kCmdRename, [] {});
    ASSERT_TRUE(f.Action(kCmdRename)->isEnabled());

    QMenu* configuration = nullptr;
    QMenu* monitor = nullptr;
    for (QAction* top : f.menuBar()->actions())
        if (top->text() == "&Configuration") configuration = top->menu();
    ASSERT_NE(configuration, nullptr);
    for (QAction* item : configuration->actions())
        if (item->menu() && item->text() == "&Monitor") monitor = item->menu();
    ASSERT_NE(monitor, nullptr);
    // The menu belongs to this pointer, while the cases hold only raw pointers to it, so it must
    // live until the loop is done.
    std::unique_ptr<QMenu> context = f.treePane()->arrayTree().BuildContextMenu();
    ASSERT_TRUE(context);
    // Matches the whole text. The menu bar's Rename includes the tab and "Ctrl+N" and the context
    // menu's does not, so each case spells its own form.
    auto FindItem = [](QMenu* menu, const QString& text) -> QAction* {
        for (QAction* item : menu->actions())
            if (item->text() == text) return item;
        return nullptr;
    };

    struct Case {
        const char* name;
        QMenu* menu;
        QString item;
        QString prompt;
    };
    const Case cases[] = {
        {"disabled menu item", configuration, "&Delete", "Delete the selected array"},
        {"enabled menu item", monitor, "Re&name\tCtrl+N", "Rename an array"},
        {"disabled context item", context.get(), "&Delete", "Delete the selected array"},
        {"enabled context item", context.get(), "Re&name", "Rename an array"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QAction* item = FindItem(c.menu, c.item);
        ASSERT_NE(item, nullptr);
        // Cleared first because cases share prompts: a "Delete the selected array" left over from
        // the first case would let the third pass without any hover.
        f.statusBar()->clearMessage();
        // popup returns at once, where exec would block in its own loop and the test could not
        // move the mouse.
        c.menu->popup(f.mapToGlobal(QPoint(40, 40)));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(c.menu));
        // The item's rectangle is in the menu's own coordinates, and the menu must be on screen
        // before the move can count as hovering.
        QTest::mouseMove(c.menu, c.menu->actionGeometry(item).center());
        EXPECT_TRUE(ProcessEventsUntil([&] { return f.statusBar()->currentMessage() == c.prompt; }, 2000))
            << f.statusBar()->currentMessage().toStdString();
        c.menu->hide();
        // Checked directly after hide with no wait, so the prompt must be cleared as part of
        // closing the menu.
        EXPECT_TRUE(f.statusBar()->currentMessage().isEmpty()) << "Ready again once the menu is closed";
    }

    // Toolbar buttons: the disabled "RAID 0" button shows its prompt as well.
    auto* bar = static_cast<MainToolBar*>(f.toolBar());
    // The toolbar makes a widget for each action; the enter event has to go to that widget, not to
    // the action.
    QWidget* button = bar->widgetForAction(bar->ButtonFor(kCmdCreateRaid0));
    ASSERT_NE(button, nullptr);
    ASSERT_FALSE(button->isEnabled());
    // A disabled widget ignores mouse moves and presses, but an enter event still reaches it. It
    // is built by hand with the same point in button, window and screen coordinates, so no real
    // pointer is needed.
    QEnterEvent enter(QPointF(2, 2), button->mapTo(&f, QPointF(2, 2)), button->mapToGlobal(QPointF(2, 2)));
    QApplication::sendEvent(button, &enter);
    EXPECT_EQ(f.statusBar()->currentMessage(), "Create RAID 0 (Striping) Array");
}

}  // namespace
}  // namespace arvenza::console
