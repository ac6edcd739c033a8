// Every dialog and every wizard page of the running console, opened through
// its command on a simulated adapter: no two controls visible together
// (wizard buttons included) answer to the same Alt+letter. A clash makes
// Alt+letter move between the two instead of acting, so Alt+C on a page
// with "&Create" and "&Cancel" cancels, and a name typed after Alt+N may
// be lost to "&Next".
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QTabBar>
#include <QTimer>
#include <QWizard>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/add_disk_commands.h"
#include "app/console_startup.h"
#include "app/main_frame.h"
#include "app/tray_icon.h"
#include "app_test_support.h"
#include "common/command_ids.h"
#include "console_on_sim.h"
#include "controls/full_row_list_ctrl.h"
#include "dialogs/delete_unavailable_dialog.h"
#include "dialogs/duplicating_dialog.h"
#include "sim_fixture.h"
#include "views/device_tabs.h"
#include "views/device_tree.h"

namespace arvenza::console {
namespace {

using apptest::ScriptedInteraction;
using arvenza::testing::SimAdapterFixture;

// An application-wide event filter catches a dialog at its Show event and queues a walk that runs
// once the dialog's event loop turns. The walk groups the texts on show by their Alt key, notes
// every clash and the place it looked at, then rejects the dialog, which lets the blocked command
// or exec() return to the test. One walk outlives several consoles, so its records add up over
// different adapters. At the end the test wants no clashes and also a list of places that were
// reached, since a dialog that failed to open would otherwise pass unnoticed.
constexpr int kPagesAtMost = 8;

// The Alt+letter of a control's text: the character after a single '&'
// ("&&" is a literal ampersand), upper-cased; 0 without one.
QChar Mnemonic(const QString& text) {
    // Stopping one short of the end keeps text[i + 1] in range, so a lone '&' at the end gives no
    // key. In "R&&D &Copy" the pair at 1 and 2 is stepped over and the '&' at 5 gives 'C'.
    for (int i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != u'&') continue;
        if (text[i + 1] == u'&') {
            ++i;
            continue;
        }
        return text[i + 1].toUpper();
    }
    // The null QChar stands for "no key"; Check drops such texts by isNull(), so they cannot clash
    // with one another.
    return QChar();
}

// The texts with a mnemonic among the controls of `window` shown now.
std::vector<QString> MnemonicTexts(QWidget& window) {
    std::vector<QString> texts;
    for (QWidget* w : window.findChildren<QWidget*>()) {
        // isVisibleTo() leaves out what is hidden inside the window, such as a wizard's other
        // pages. The window() test leaves out children that are windows themselves, whose keys do
        // not compete with this window's.
        if (!w->isVisibleTo(&window) || w->window() != &window) continue;
        // A label counts only with a buddy, because Qt gives its '&' a shortcut only then. Of a
        // menu bar just the titles are taken; the items answer once their menu is open and are
        // compared by CheckMenu.
        if (auto* button = qobject_cast<QAbstractButton*>(w))
            texts.push_back(button->text());
        else if (auto* label = qobject_cast<QLabel*>(w); label && label->buddy())
            texts.push_back(label->text());
        else if (auto* box = qobject_cast<QGroupBox*>(w))
            texts.push_back(box->title());
        else if (auto* tabs = qobject_cast<QTabBar*>(w))
            for (int i = 0; i < tabs->count(); ++i) texts.push_back(tabs->tabText(i));
        else if (auto* bar = qobject_cast<QMenuBar*>(w))
            for (QAction* item : bar->actions()) texts.push_back(item->text());
    }
    return texts;
}

// A dialog's menu items that open a dialog of their own ("&Filter..."),
// but for choosing a file.
bool OpensADialog(const QString& text) {
    return text.endsWith(QStringLiteral("...")) && !text.contains(QStringLiteral("Save")) &&
           !text.contains(QStringLiteral("Browse"));
}

// Opens every dialog it is shown (through the commands the test runs),
// records the clashes of each dialog and wizard page, walks a wizard's
// pages, opens a dialog's "...": sub-dialogs the same way, then closes it.
class MnemonicWalk : public QObject {
public:
    // Must be made after the QApplication and before the first command, or a modal dialog would
    // open with nobody to close it.
    MnemonicWalk() { qApp->installEventFilter(this); }
    ~MnemonicWalk() override { qApp->removeEventFilter(this); }

    std::vector<std::string> clashes;
    // Window title, with " / " and the page's object name for a wizard, or " / menu " and the
    // menu's title for a menu. The test looks these strings up exactly.
    std::set<std::string> seen;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* dialog = qobject_cast<QDialog*>(watched);
        if (event->type() == QEvent::Show && dialog && dialog->isWindow() && !qobject_cast<QFileDialog*>(dialog) &&
            !dialog->property(kWalked).toBool()) {
            // Set when the walk is queued, not when it ends, so a second Show before the timer
            // fires, or a later one, queues no second walk.
            dialog->setProperty(kWalked, true);
            QPointer<QDialog> guard(dialog);
            // Show arrives while the dialog is still being opened. The zero timer waits for the
            // next turn of an event loop, for a modal dialog its own, where reject() can end it.
            // With the dialog as context the call is dropped if the dialog is destroyed first.
            QTimer::singleShot(0, dialog, [this, guard] {
                if (guard) Walk(*guard);
            });
        }
        // The event is watched, not consumed; true would keep the Show from the dialog.
        return false;
    }

private:
    // A menu's items, with its submenus'.
    void CheckMenu(QMenu& menu, const QString& where) {
        std::vector<QString> items;
        // Every menu level is compared by itself, as only items of one open menu share keys. A
        // submenu's title therefore counts among its parent's items, and its own items go into a
        // separate Check.
        for (QAction* item : menu.actions()) {
            if (item->isSeparator() || !item->isVisible()) continue;
            items.push_back(item->text());
            if (item->menu()) CheckMenu(*item->menu(), where + QStringLiteral(" / ") + item->text());
        }
        Check(items, where);
    }

    void Check(const std::vector<QString>& shown, const QString& where) {
        // Noted before the texts are looked at, so a place without any mnemonic still counts as
        // reached.
        seen.insert(where.toStdString());
        std::map<QChar, std::vector<QString>> byKey;
        for (const QString& text : shown)
            if (const QChar key = Mnemonic(text); !key.isNull()) byKey[key].push_back(text);
        for (const auto& [key, texts] : byKey) {
            // With "&Create" and "&Cancel" both under 'C' the line ends in: Alt+C for "&Create"
            // "&Cancel". A key with a single text is no clash.
            if (texts.size() < 2) continue;
            QString line = where + QStringLiteral(": Alt+") + key + QStringLiteral(" for");
            for (const QString& t : texts) line += QStringLiteral(" \"") + t + u'"';
            clashes.push_back(line.toStdString());
        }
    }

    // Members enough for Next: Add All, else the first two available rows.
    static void FillMembers(QWizardPage& page) {
        if (auto* addAll = page.findChild<QPushButton*>(QStringLiteral("addAll")); addAll && addAll->isEnabled()) {
            addAll->click();
            return;
        }
        auto* available = page.findChild<FullRowListCtrl*>(QStringLiteral("available"));
        auto* add = page.findChild<QPushButton*>(QStringLiteral("add"));
        // Row 0 is taken on both passes and the row count is read again before each, so a list
        // that runs short ends the loop early. A page without the list or the button is left as it
        // is.
        for (int i = 0; available && add && i < 2 && available->RowCount() > 0; ++i) {
            available->SelectRow(0);
            add->click();
        }
        if (available) available->setFocus();
    }

    void WalkWizard(QWizard& wizard) {
        // The bound ends the walk even if a wizard's pages were to lead round in a circle.
        for (int step = 0; step < kPagesAtMost; ++step) {
            QWizardPage* page = wizard.currentPage();
            if (!page) return;
            QApplication::processEvents();
            // The texts come from the whole wizard, not just the page, so that Back, Next and
            // Cancel are compared with the page's own controls.
            Check(MnemonicTexts(wizard), wizard.windowTitle() + QStringLiteral(" / ") + page->objectName());
            // The last page is checked but Finish is not pressed; Walk rejects the wizard instead,
            // so the walk itself creates no array.
            if (wizard.button(QWizard::FinishButton)->isVisible()) return;
            FillMembers(*page);
            wizard.next();
            // next() leaves the page unchanged when it refuses to go on, and another round would
            // check the same page again.
            if (wizard.currentPage() == page) return;
        }
    }

    void Walk(QDialog& dialog) {
        QPointer<QDialog> guard(&dialog);
        if (auto* wizard = qobject_cast<QWizard*>(&dialog)) {
            WalkWizard(*wizard);
        } else {
            Check(MnemonicTexts(dialog), dialog.windowTitle());
            for (QMenu* menu : dialog.findChildren<QMenu*>()) {
                CheckMenu(*menu, dialog.windowTitle() + QStringLiteral(" / menu ") + menu->title());
                // An item that opens a modal dialog returns after that dialog has had its own walk
                // through the event filter. The guard is read before each trigger because the
                // action may have destroyed this dialog.
                for (QAction* item : menu->actions())
                    if (guard && item->isEnabled() && OpensADialog(item->text())) item->trigger();
            }
            for (QPushButton* button : dialog.findChildren<QPushButton*>())
                if (guard && button->isVisibleTo(&dialog) && button->isEnabled() && OpensADialog(button->text()))
                    button->click();
        }
        if (guard) guard->reject();
    }

    // Set on a dialog once walked (a new dialog may reuse a freed one's address).
    static constexpr const char* kWalked = "mnemonicWalkDone";
};

struct ConsoleWalk {
    explicit ConsoleWalk(const char* preset) : sim(preset, "8M") {
        // EXPECT and not ASSERT, since ASSERT returns from the function, which a constructor does
        // not allow.
        EXPECT_TRUE(sim.ok()) << sim.error();
        TrayIcon::SetTrayAvailableForTesting(false);
        startup = apptest::ConsoleOnSim(sim, user);
        EXPECT_EQ(startup->Start(), ConsoleStartup::Result::Run);
        frame = startup->frame();
    }
    ~ConsoleWalk() {
        // The console goes down first, while the tray setting it started with still holds and the
        // adapter and the scripted user still exist.
        startup.reset();
        TrayIcon::SetTrayAvailableForTesting(std::nullopt);
    }
    void Select(DeviceId id) {
        // A failed ASSERT here leaves only Select; the caller goes on to its next command.
        DeviceTreeItem* item = frame->treePane()->arrayTree().FindItem(id);
        ASSERT_NE(item, nullptr);
        frame->treePane()->arrayTree().setCurrentItem(item);
        frame->RecomputeAvailability();
    }
    // Declared before the startup, so that the adapter is destroyed after the console that runs on
    // it.
    SimAdapterFixture sim;
    ScriptedInteraction user;
    std::unique_ptr<ConsoleStartup> startup;
    MainFrame* frame = nullptr;
};

TEST(Mnemonics, NoDialogOrWizardPageHasTwoControlsOnOneAltKey) {
    MnemonicWalk walk;
    {
        // A fresh console and adapter for each block, so arrays made in one do not change what the
        // next can open.
        ConsoleWalk console("demo");
        for (int command : {kCmdCreateRaid0, kCmdCreateJbod, kCmdCreateRaid1, kCmdCreateRaid01, kCmdEventLog,
                            kCmdAbout, kCmdIconLegend})
            console.frame->RunCommand(command);
    }
    {
        // A mirror without a spare beside free disks: the spare wizard's
        // add page; then a second mirror for the RAID 1/0 wizard.
        ConsoleWalk console("demo");
        std::vector<DeviceId> mirrors;
        for (const char* channel : {"1:1:", "1:2:"}) {
            const std::string first = std::string(channel) + "1", second = std::string(channel) + "2";
            // The first pass pairs 1:1:1 with 1:1:2, the second 1:2:1 with 1:2:2.
            const DeviceId members[] = {console.sim.FindByLocation(first), console.sim.FindByLocation(second)};
            mirrors.push_back(console.sim.driver()->DiskArray_CreateMirror(members, 2, ""));
            ASSERT_NE(mirrors.back(), DEVICE_ID_NONE);
            // The mirror was made directly through the driver, so the trees are refilled before
            // Select looks for its item.
            console.frame->treePane()->RefreshTrees(DeviceTabs::kRefreshBothTrees);
            // The spare wizard runs after the first mirror only, while the disks of the second are
            // still free to be offered.
            if (mirrors.size() == 1) {
                console.Select(mirrors[0]);
                console.frame->RunCommand(kCmdEditSpare);
            }
        }
        console.frame->RecomputeAvailability();
        console.frame->RunCommand(kCmdCreateRaid10);
    }
    {
        ConsoleWalk console("mirror");
        const DeviceId mirror = console.sim.FindArray("RAID_1_0");
        for (int command : {kCmdEditSpare, kCmdRename, kCmdVerify}) {
            console.Select(mirror);
            console.frame->RunCommand(command);
        }
        console.Select(console.sim.FindByLocation("1:2:2"));
        console.frame->RunCommand(kCmdTransferMode);
        // These two are built here without a command. exec() returns once the walk has rejected
        // the dialog, and deleting it also takes it off its parent.
        for (auto* dialog : std::initializer_list<QDialog*>{new DuplicatingDialog(console.sim.driver(), console.frame),
                                                             new DeleteUnavailableDialog(console.sim.driver(),
                                                                                         console.frame)}) {
            dialog->exec();
            delete dialog;
        }
    }
    {
        ConsoleWalk console("degraded");
        console.Select(console.sim.FindArray("RAID_1_0"));
        console.frame->RunCommand(kCmdAddDisk);
        RunSelectArrayDialog(*console.frame, console.sim.FindByLocation("1:1:2"));
    }
    // The lambda runs only when the expectation fails, as gtest evaluates the streamed message
    // only then.
    EXPECT_TRUE(walk.clashes.empty()) << [&] {
        std::string all;
        for (const auto& c : walk.clashes) all += c + "\n";
        return all;
    }();
    // The walk reached what it means to check.
    std::string seen;
    for (const auto& s : walk.seen) seen += s + "\n";
    // A changed title or page name fails here, which keeps a dialog from dropping out of the clash
    // check in silence.
    for (const char* where : {"Create Stripe Array / membersPage", "Create Stripe Array / blockSizePage",
                              "Create Stripe Array / summaryPage", "Create RAID 1/0 Array / blockSizePage",
                              "Create RAID 1/0 Array / membersPage", "Create RAID 1/0 Array / summaryPage",
                              "Create JBOD(Volume) Array / membersPage",
                              "Create JBOD(Volume) Array / summaryPage", "Create RAID 1 (Mirroring) Array",
                              "Create RAID 0/1 (Mirrored Striping) Array", "Event Log", "Event Log / menu &Log",
                              "Filter log", "Log Options", "Advanced mail settings", "About Vantrel ATA RAID K740",
                              "Icon Legend", "Edit Spare Disk / spareFirstPage", "Edit Spare Disk / spareAddPage", "Rename an array", "Set Transfer Mode",
                              "Verifying Options", "Duplicating Array", "Delete unavailable array(s)",
                              "Add physical disk to an array"})
        EXPECT_TRUE(walk.seen.count(where)) << where << " not among\n" << seen;
}

}  // namespace
}  // namespace arvenza::console
