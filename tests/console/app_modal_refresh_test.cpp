// Another program's change reaches the running console's trees, but not
// while a modal dialog or a menu is open over them: what the dialog was
// opened on must not go from under it. The first poll after it closes
// catches up.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QMenu>

#include <functional>
#include <memory>

#include "app/console_startup.h"
#include "app/main_frame.h"
#include "app/main_view_factory.h"
#include "app/tray_icon.h"
#include "app_test_support.h"
#include "console_on_sim.h"
#include "sim_fixture.h"
#include "views/device_tabs.h"
#include "views/main_view.h"

namespace arvenza::console {
namespace {

using apptest::ProcessEventsUntil;
using apptest::ScriptedInteraction;
using arvenza::testing::SimAdapterFixture;

// The view's timer calls Poll once a second; the test calls it itself.
constexpr int kPollsUnderTheDialog = 3;

bool Listed(DeviceTabs& trees, const char* name) {
    return !trees.arrayTree()
                .findItems(QLatin1String(name) + QLatin1Char(' '), Qt::MatchStartsWith | Qt::MatchRecursive)
                .isEmpty();
}

TEST(ModalRefresh, TreesWaitWhileADialogOrMenuIsOpenAndCatchUpOnceItCloses) {
    // Opens something over the frame and gives back what closes it.
    const struct {
        const char* what;
        std::function<std::function<void()>(QWidget* frame)> open;
        std::function<bool()> isOpen;
    } openers[] = {
        {"a modal dialog",
         [](QWidget* frame) -> std::function<void()> {
             auto* dialog = new QDialog(frame);
             dialog->setAttribute(Qt::WA_DeleteOnClose);
             dialog->setModal(true);
             dialog->show();
             return [dialog] { dialog->close(); };
         },
         [] { return QApplication::activeModalWidget() != nullptr; }},
        {"a menu",
         [](QWidget* frame) -> std::function<void()> {
             auto* menu = new QMenu(frame);
             menu->setAttribute(Qt::WA_DeleteOnClose);
             menu->addAction(QStringLiteral("Item"));
             menu->popup(frame->mapToGlobal(QPoint(10, 10)));
             return [menu] { menu->close(); };
         },
         [] { return QApplication::activePopupWidget() != nullptr; }},
    };
    TrayIcon::SetTrayAvailableForTesting(false);
    for (const auto& opener : openers) {
        SCOPED_TRACE(opener.what);
        SimAdapterFixture sim("mirror", "1M");
        ASSERT_TRUE(sim.ok()) << sim.error();
        ScriptedInteraction user;
        auto startup = apptest::ConsoleOnSim(sim, user);
        ASSERT_EQ(startup->Start(), ConsoleStartup::Result::Run);
        MainFrame* frame = startup->frame();
        MainView* view = MainViewOf(*frame);
        ASSERT_NE(view, nullptr);
        DeviceTabs& trees = *frame->treePane();
        ASSERT_TRUE(Listed(trees, "RAID_1_0"));

        const std::function<void()> close = opener.open(frame);
        ASSERT_TRUE(ProcessEventsUntil(opener.isOpen));
        // Another program renames the mirror, through a driver of its own.
        {
            const auto other = SimAdapterFixture::SharingFolderOf(sim);
            ASSERT_TRUE(other->ok()) << other->error();
            ASSERT_TRUE(other->driver()->DiskArray_SetArrayName(other->FindArray("RAID_1_0"), "Other"));
        }
        for (int poll = 0; poll < kPollsUnderTheDialog; ++poll) view->Poll();
        EXPECT_TRUE(Listed(trees, "RAID_1_0")) << "the trees changed under the open window";
        EXPECT_FALSE(Listed(trees, "Other"));

        close();
        ASSERT_TRUE(ProcessEventsUntil([&] { return !opener.isOpen(); }));
        view->Poll();
        EXPECT_TRUE(Listed(trees, "Other")) << "the change is not shown once the window closed";
        EXPECT_FALSE(Listed(trees, "RAID_1_0"));
    }
    TrayIcon::SetTrayAvailableForTesting(std::nullopt);
}

}  // namespace
}  // namespace arvenza::console
