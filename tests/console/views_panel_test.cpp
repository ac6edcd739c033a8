// The information panel as drawn: title, label and value colours at their
// positions, the picture, and nothing but the picture without a node.
#include <gtest/gtest.h>

#include <QDir>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QImage>
#include <QSplitter>
#include <QTest>
#include <memory>

#include "controls/font_fallback.h"
#include "views/main_view.h"
#include "views/device_tabs.h"
#include "views/task_panel.h"
#include "views_test_setup.h"

using namespace arvenza;
using namespace arvenza::console;
using namespace arvenza::console::testing;

namespace {

// Counts the pixels of `image` within `area` that are close to `colour`.
int PixelsNear(const QImage& image, const QRect& area, const QColor& colour, int tolerance = 40) {
    int count = 0;
    // QRect's bottom() and right() are inclusive, hence <=. Parts beyond the image are skipped and
    // not counted, so a test that expects a full count needs an area inside the image.
    for (int y = area.top(); y <= area.bottom() && y < image.height(); ++y)
        for (int x = area.left(); x <= area.right() && x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // The distance is the sum of the three channel differences: from (0, 0, 128) to (10,
            // 10, 148) it is 40 and just counts at the default. A tolerance of 0 asks for the
            // exact colour.
            if (std::abs(c.red() - colour.red()) + std::abs(c.green() - colour.green()) +
                    std::abs(c.blue() - colour.blue()) <=
                tolerance)
                ++count;
        }
    return count;
}

// grab() paints the widget into a pixmap, and the fixed format without alpha makes the colours
// comparable whatever format the pixmap had.
QImage Render(QWidget& widget) { return widget.grab().toImage().convertToFormat(QImage::Format_RGB32); }

// Saves a picture for a person to look at when ARVENZA_SCREENSHOT_DIR is set.
void Keep(QWidget& widget, const char* name) {
    const QByteArray dir = qgetenv("ARVENZA_SCREENSHOT_DIR");
    // Left before grab(), so a normal run spends nothing on pictures.
    if (dir.isEmpty()) return;
    widget.grab().save(QDir(QString::fromLocal8Bit(dir)).filePath(QString::fromLatin1(name)));
}

class Panel : public ::testing::Test {
protected:
    FakeDriver fake;
    // Built on the fake driver, so `fake` has to stay declared before it.
    SmallAdapter adapter{fake};
    RecordingInteraction interaction;
    DuplicationList duplications;
};

TEST_F(Panel, DrawsTitleLabelsAndValuesInTheirColours) {
    DeviceTabs tabs(fake.driver(), interaction, nullptr, duplications);
    tabs.RefreshTrees(DeviceTabs::kRefreshBothTrees);
    MainView view(fake.driver());
    view.resize(420, 360);
    view.SetNode(tabs.SelectedNode());
    // The refill must have left a node selected; without one the pixel counts below would fail for
    // the wrong reason.
    ASSERT_TRUE(view.node());
    view.show();
    const QImage image = Render(view.canvas());

    const QRect title(panel::kTitleAt, QSize(200, panel::kTitleCellHeight));
    // Lower bounds and not exact counts, because smoothing blends the letters' edges with the
    // background and the number of matching pixels depends on the installed font.
    EXPECT_GT(PixelsNear(image, title, panel::kTitleColour, 60), 30) << "title drawn";
    const QRect firstLabel(QPoint(panel::kLabelX, panel::kFirstPairY), QSize(140, panel::kTextCellHeight));
    EXPECT_GT(PixelsNear(image, firstLabel, panel::kLabelColour), 10) << "labels in teal";
    const QRect firstValue(QPoint(panel::kValueX, panel::kFirstPairY), QSize(150, panel::kTextCellHeight));
    EXPECT_GT(PixelsNear(image, firstValue, panel::kValueColour), 10) << "values in navy";
    // Five pairs for a top-level mirror; nothing drawn below the fifth.
    const int sixthY = panel::kFirstPairY + 5 * panel::kPairStep;
    EXPECT_EQ(PixelsNear(image, QRect(panel::kLabelX, sixthY, 300, 16), panel::kLabelColour), 0);
    const QRect kindIcon(panel::kKindIconAt, QSize(32, 32));
    // An empty cell would have all 1024 pixels in the exact background colour; a single other
    // pixel shows that something was drawn.
    EXPECT_LT(PixelsNear(image, kindIcon, panel::kBackground, 0), 32 * 32) << "kind icon drawn";
    Keep(view, "panel_mirror.png");
}

// Counts every driver call that reads a device, to show drawing makes none.
struct CallCounter {
    // Static, because the driver table takes plain function pointers that carry no object. The
    // real functions must be stored before a counting one is called.
    static inline PFN_DiskArray_GetStatus realGetStatus = nullptr;
    static inline PFN_DiskArray_FindFirst realFindFirst = nullptr;
    static inline int calls = 0;
    static int32_t GetStatus(DeviceId id, DeviceStatus* status) {
        // Counts, then passes the call on unchanged, so the trees fill just as they do without the
        // counter.
        ++calls;
        return realGetStatus(id, status);
    }
    static DriverHandle FindFirst(DeviceId parent, DeviceEntry* entry) {
        ++calls;
        return realFindFirst(parent, entry);
    }
};

TEST_F(Panel, DrawingTreesAndPanelMakesNoDriverCall) {
    DriverFunctions table = fake.driver().functions();
    CallCounter::realGetStatus = table.DiskArray_GetStatus;
    CallCounter::realFindFirst = table.DiskArray_FindFirst;
    table.DiskArray_GetStatus = &CallCounter::GetStatus;
    table.DiskArray_FindFirst = &CallCounter::FindFirst;
    std::string error;
    std::unique_ptr<Driver> counted = Driver::FromTable(table, error);
    ASSERT_TRUE(counted) << error;

    // Declared after `counted`, so the splitter and the two widgets it owns are destroyed while
    // their driver still exists.
    QSplitter frame;
    auto* tabs = new DeviceTabs(*counted, interaction, &frame, duplications);
    auto* view = new MainView(*counted, &frame);
    frame.addWidget(tabs);
    frame.addWidget(view);
    frame.resize(600, 400);
    tabs->RefreshTrees(DeviceTabs::kRefreshBothTrees);
    view->FollowSelection(*tabs);
    // Opens the branches so that the grabs below draw the nested items too.
    tabs->arrayTree().expandAll();
    frame.show();
    // Shows that the counter is really in the path; without this the zero at the end would prove
    // nothing.
    EXPECT_GT(CallCounter::calls, 0) << "the fill reads the driver";
    // From here on the test draws, switches tabs, expands and selects, and none of that may read a
    // device.
    CallCounter::calls = 0;
    // Three rounds with a switch after each grab draw both tabs and end on the one that was not
    // shown at the start.
    for (int i = 0; i < 3; ++i) {
        EXPECT_FALSE(frame.grab().isNull());
        tabs->SwitchToOtherTab();
    }
    tabs->controllerTree().expandAll();
    // A new selection changes what the panel shows, and it too must come from data the tree
    // already holds.
    tabs->controllerTree().setCurrentItem(tabs->controllerTree().topLevelItem(0)->child(0));
    EXPECT_FALSE(frame.grab().isNull());
    EXPECT_EQ(CallCounter::calls, 0);
}

TEST(PanelFonts, FallBackToInstalledFamiliesOfTheRightHeight) {
    const PanelResources resources;
    const QStringList installed = QFontDatabase::families();
    for (const QFont* font : {&resources.titleFont(), &resources.textFont()}) {
        EXPECT_TRUE(installed.contains(font->family())) << font->family().toStdString();
        ::testing::Test::RecordProperty("font", font->family().toStdString());
    }
    const int titleHeight = QFontMetrics(resources.titleFont()).height();
    const int textHeight = QFontMetrics(resources.textFont()).height();
    EXPECT_LE(titleHeight, panel::kTitleCellHeight);
    // The font has to fit its cell and may be at most 3 pixels lower; a much smaller substitute
    // fails here.
    EXPECT_GE(titleHeight, panel::kTitleCellHeight - 3);
    EXPECT_LE(textHeight, panel::kTextCellHeight);
    EXPECT_GE(textHeight, panel::kTextCellHeight - 3);
    // The missing name is passed over and the installed one after it is taken.
    EXPECT_EQ(FirstInstalledFamily({"No Such Family", installed.front()}), installed.front());
    EXPECT_FALSE(FirstInstalledFamily({"No Such Family"}).isEmpty()) << "the general font at worst";
}

TEST_F(Panel, WithoutANodeOnlyThePictureIsDrawn) {
    MainView view(fake.driver());
    view.resize(420, 360);
    view.SetNode(nullptr);
    view.show();
    const QImage image = Render(view.canvas());
    // All 28000 pixels must match exactly. The area lies inside the 420 by 360 view, so none are
    // lost to clipping.
    EXPECT_EQ(PixelsNear(image, QRect(0, 0, 400, 70), panel::kBackground, 0), 400 * 70);
    const PanelResources& resources = view.canvas().resources();
    // The picture may be missing, and then just the empty background above is checked.
    if (resources.HasPicture()) {
        const QSize size = resources.pictureSize();
        const QRect picture(panel::kPictureBottomRight - QPoint(size.width(), size.height()), size);
        EXPECT_LT(PixelsNear(image, picture, panel::kBackground, 0), size.width() * size.height());
        // The strip starts 2 pixels right of the picture's corner and has to lie within the image,
        // or the count would fall short of 30 * 330.
        EXPECT_EQ(PixelsNear(image, QRect(panel::kPictureBottomRight.x() + 2, 0, 30, 330), panel::kBackground, 0),
                  30 * 330)
            << "nothing right of the picture";
    }
}

// The task controls are drawn over the panel while a task runs; the picture
// must not show through behind the bar, the labels or the Abort button.
TEST_F(Panel, PictureStaysClearOfTheTaskControls) {
    MainView view(fake.driver());
    const PanelResources& resources = view.canvas().resources();
    // Required here, unlike in the test above: without a picture there is no rectangle to compare.
    ASSERT_TRUE(resources.HasPicture());
    const QSize size = resources.pictureSize();
    const QRect picture(panel::kPictureBottomRight - QPoint(size.width(), size.height()), size);
    // Compares the rectangles alone, so no task has to run. The picture's rectangle is worked out
    // from its lower right corner and its size.
    for (const QRect& control : {TaskPanel::kTimeLabelRect, TaskPanel::kProgressBarRect,
                                 TaskPanel::kProgressLabelRect, TaskPanel::kAbortButtonRect})
        EXPECT_FALSE(picture.intersects(control)) << control.x() << "," << control.y();
}

TEST_F(Panel, KeepsItsCopyWhenTheTreeIsRefilled) {
    DeviceTabs tabs(fake.driver(), interaction, nullptr, duplications);
    tabs.RefreshTrees(DeviceTabs::kRefreshBothTrees);
    MainView view(fake.driver());
    view.SetNode(tabs.SelectedNode());
    tabs.RefreshTrees(DeviceTabs::kRefreshBothTrees);  // frees the node the view was given
    // The refill has freed the tree's node, so what the view returns now must be its own copy.
    ASSERT_TRUE(view.node());
    EXPECT_EQ(view.node()->lines->Title(), "Array Information");
    view.show();
    EXPECT_FALSE(view.grab().isNull());
}

TEST_F(Panel, LabelWithoutValueIsDrawnAlone) {
    PropertyLines lines;
    // The first two texts are the kind and the title, and label and value pairs follow. "Status"
    // is the second label and has no value after it.
    for (const char* text : {"Device", "Device Information", "Model Name", "X", "Status"}) lines.Add(text);
    TreeNode node;
    node.lines = lines;
    MainView view(fake.driver());
    view.resize(420, 360);
    // The node lives on the stack and is declared before the view, so it outlasts it.
    view.SetNode(&node);
    view.show();
    const QImage image = Render(view.canvas());
    const int y = panel::kFirstPairY + panel::kPairStep;
    EXPECT_GT(PixelsNear(image, QRect(panel::kLabelX, y, 140, 16), panel::kLabelColour), 10);
    // The label is found one step below the first pair, while its value cell stays free of the
    // value colour.
    EXPECT_EQ(PixelsNear(image, QRect(panel::kValueX, y, 150, 16), panel::kValueColour), 0);
}

TEST_F(Panel, MainWindowPanesForALook) {
    // The two panes as the main window shows them: tree pane 200 wide.
    QSplitter frame;
    auto* tabs = new DeviceTabs(fake.driver(), interaction, &frame, duplications);
    auto* view = new MainView(fake.driver(), &frame);
    frame.addWidget(tabs);
    frame.addWidget(view);
    frame.resize(600, 400);
    // 200 and 400 add up to the splitter's width of 600.
    frame.setSizes({200, 400});
    tabs->RefreshTrees(DeviceTabs::kRefreshBothTrees);
    view->FollowSelection(*tabs);
    tabs->arrayTree().topLevelItem(1)->setExpanded(true);
    tabs->arrayTree().topLevelItem(1)->child(0)->setExpanded(true);
    // The view follows the selection, so choosing this nested disk is enough to change the panel;
    // SetNode is not called here.
    tabs->arrayTree().setCurrentItem(tabs->arrayTree().topLevelItem(1)->child(0)->child(0));
    frame.show();
    EXPECT_EQ(view->node()->lines->ValueOf("Status"), "Member of Both (RAID 0/1)");
    Keep(frame, "panes_array.png");

    tabs->setCurrentIndex(DeviceTabs::kControllerTab);
    tabs->controllerTree().expandAll();
    tabs->controllerTree().setCurrentItem(tabs->controllerTree().topLevelItem(0));
    // Selecting in the second tree reaches the same view, which shows that it follows both trees.
    EXPECT_EQ(view->node()->lines->Kind(), "Controller");
    Keep(frame, "panes_controller.png");
    tabs->controllerTree().setCurrentItem(tabs->controllerTree().topLevelItem(0)->child(0)->child(2));
    Keep(frame, "panes_spare.png");
}

}  // namespace
