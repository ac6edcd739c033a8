// The custom controls: toolbar labels from command strings, the icon
// button's drawing, the link label's colours and clicks, the full-row list.
#include <gtest/gtest.h>

#include <QAction>
#include <QDialog>
#include <QLabel>
#include <QVBoxLayout>
#include <QApplication>
#include <QEnterEvent>
#include <QImage>
#include <QMainWindow>
#include <QPainter>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <memory>

#include "controls/caption_width.h"
#include "controls/colorref.h"
#include "controls/full_row_list_ctrl.h"
#include "controls/icon_button.h"
#include "controls/label_ctrl.h"
#include "controls/main_toolbar.h"

using namespace arvenza::console;

namespace {

// The one pixmap is a single opaque colour, so a test can compare a pixel of the drawn icon with
// that exact colour. Any blending, greying or shifting by the control shows up as a different
// value.
QIcon SolidIcon(const QColor& colour, int size = 32) {
    QPixmap pixmap(size, size);
    pixmap.fill(colour);
    return QIcon(pixmap);
}

// Grabbing paints the widget into a pixmap without reading the screen, and RGB32 makes each pixel
// opaque, so the colours read back compare equal to plain QColor values.
QImage Render(QWidget& widget) { return widget.grab().toImage().convertToFormat(QImage::Format_RGB32); }

// Saves a picture for a person to look at when ARVENZA_SCREENSHOT_DIR is set.
void Keep(QWidget& widget, const char* name) {
    // qgetenv gives an empty array for an unset variable too, so an ordinary run writes nothing.
    // The result of save is ignored, and a folder that cannot be written fails no test.
    const QByteArray dir = qgetenv("ARVENZA_SCREENSHOT_DIR");
    if (!dir.isEmpty()) widget.grab().save(QString::fromLocal8Bit(dir) + QLatin1Char('/') + QLatin1String(name));
}

// The tolerance bounds the sum of the three channel differences, not each one: against pure red,
// (240, 10, 5) differs by 15 + 10 + 5 = 30 and still counts by default. The area is clipped to the
// image, so a rectangle reaching outside it is allowed.
int CountNear(const QImage& image, const QRect& area, const QColor& colour, int tolerance = 30) {
    int count = 0;
    for (int y = std::max(0, area.top()); y <= area.bottom() && y < image.height(); ++y)
        for (int x = std::max(0, area.left()); x <= area.right() && x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (std::abs(c.red() - colour.red()) + std::abs(c.green() - colour.green()) +
                    std::abs(c.blue() - colour.blue()) <=
                tolerance)
                ++count;
        }
    return count;
}

TEST(ToolBarTexts, LabelIsTheLastPartOfTheCommandString) {
    // One command string with the three texts expected from it, its parts being separated by line
    // feeds.
    struct Case {
        const char* string;
        const char* label;
        const char* tooltip;
        const char* prompt;
    };
    // Three parts give prompt, tooltip and label. With two, the second serves as both tooltip and
    // label; with one, it is both prompt and label and the tooltip is empty. A closing line feed
    // makes an empty last part, hence an empty label, and a blank before a line feed is kept.
    const Case cases[] = {
        {"Create RAID 1 (Mirroring) Array\nMirroring\nRAID 1", "RAID 1", "Mirroring", "Create RAID 1 (Mirroring) Array"},
        {"Add or Remove Spare disk of RAID 1 (Mirroring) Array \nAdd/Remove Spare\nSpare", "Spare", "Add/Remove Spare",
         "Add or Remove Spare disk of RAID 1 (Mirroring) Array "},
        {"Rename an array", "Rename an array", "", "Rename an array"},
        {"Set transfer mode...\nSet Mode", "Set Mode", "Set Mode", "Set transfer mode..."},
        {"Prompt\nTip\n", "", "Tip", "Prompt"},
        {"", "", "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MainToolBar::ButtonLabel(c.string), c.label) << c.string;
        EXPECT_EQ(MainToolBar::ButtonTooltip(c.string), c.tooltip) << c.string;
        EXPECT_EQ(MainToolBar::StatusPrompt(c.string), c.prompt) << c.string;
    }
}

TEST(ToolBarTexts, ButtonsFollowTheirCommandsAndKeepTheMenuTexts) {
    QMainWindow frame;
    auto* bar = new MainToolBar("Toolbar", &frame);
    frame.addToolBar(bar);
    QAction raid1("RAID 1 (&Mirroring)");
    QAction spare("Add / Remove S&pare");
    QAction empty("Empty");
    bar->AddCommandButton(32793, &raid1);
    bar->addSeparator();
    bar->AddCommandButton(32796, &spare);
    bar->AddCommandButton(1, &empty);
    // Command 1 falls to the default, whose string ends in a line feed, so its button is the one
    // with an empty label.
    bar->SetButtonTexts([](int id) -> QString {
        switch (id) {
            case 32793: return "Create RAID 1 (Mirroring) Array\nMirroring\nRAID 1";
            case 32796: return "Add or Remove Spare disk of RAID 1 (Mirroring) Array \nAdd/Remove Spare\nSpare";
            default: return "Ends in a line feed\n";
        }
    });
    frame.show();
    EXPECT_EQ(bar->ButtonFor(32793)->text(), "RAID 1");
    EXPECT_EQ(bar->ButtonFor(32796)->text(), "Spare");
    EXPECT_EQ(bar->ButtonFor(1)->text(), "") << "no text for an empty last part";
    EXPECT_EQ(raid1.text(), "RAID 1 (&Mirroring)") << "the menu keeps its text";
    EXPECT_EQ(bar->iconSize(), QSize(24, 24));

    // ButtonFor gives an action of the toolbar's own, not the command's action, which is how the
    // label can differ from the menu text. The widget showing it has to be looked up from that
    // action.
    QWidget* first = bar->widgetForAction(bar->ButtonFor(32793));
    QWidget* second = bar->widgetForAction(bar->ButtonFor(32796));
    QWidget* third = bar->widgetForAction(bar->ButtonFor(1));
    EXPECT_EQ(first->minimumSize(), second->minimumSize()) << "all as large as the largest";
    EXPECT_EQ(first->minimumSize(), third->minimumSize());

    Keep(*bar, "toolbar.png");
    // State flows from the command to its button, while a trigger flows the other way, from the
    // button to the command.
    spare.setEnabled(false);
    EXPECT_FALSE(bar->ButtonFor(32796)->isEnabled());
    QSignalSpy ran(&raid1, &QAction::triggered);
    bar->ButtonFor(32793)->trigger();
    EXPECT_EQ(ran.count(), 1);
}

class IconButtonDrawing : public ::testing::Test {
protected:
    IconButton button;
    void SetUp() override {
        // The blanks after the caption belong to the text and must come back unchanged from
        // text().
        button.SetCaption("OK  ");
        button.SetIcon(SolidIcon(Qt::red), QSize(32, 32));
        // IconArea and CaptionArea are worked out for exactly this size; a change here has to be
        // made there too.
        button.resize(110, 40);
        button.show();
    }
    // The icon is centred in the height: (40 - 32) / 2 = 4.
    QRect IconArea() const { return QRect(IconButton::kIconMargin, 4, 32, 32); }
    // The space right of the icon starts at 32 + 3 = 35 and is 110 - 35 = 75 wide. Trimming it to
    // x 39 to 105 and y 6 to 33 keeps the button's edges out of the count.
    QRect CaptionArea() const { return QRect(32 + IconButton::kIconMargin, 0, 110 - 35, 40).adjusted(4, 6, -4, -6); }
};

TEST_F(IconButtonDrawing, EnabledShowsIconAndCaption) {
    const QImage image = Render(button);
    // The full icon has 32 * 32 = 1024 pixels, so the bound lets a little over a hundred differ.
    EXPECT_GT(CountNear(image, IconArea(), Qt::red), 900) << "icon at 3 px from the left, centred";
    const QColor text = button.palette().color(QPalette::Active, QPalette::ButtonText);
    // Glyph edges are smoothed into the background, so the tolerance is wider than the default and
    // a handful of matching pixels is enough.
    EXPECT_GT(CountNear(image, CaptionArea(), text, 60), 5) << "caption right of the icon";
    EXPECT_EQ(button.text(), "OK  ");
    Keep(button, "icon_button.png");
}

TEST_F(IconButtonDrawing, DisabledGreysIconAndCaption) {
    button.setEnabled(false);
    const QImage image = Render(button);
    EXPECT_EQ(CountNear(image, IconArea(), Qt::red, 60), 0) << "icon greyed";
    const QColor text = button.palette().color(QPalette::Active, QPalette::ButtonText);
    const QColor greyed = button.palette().color(QPalette::Disabled, QPalette::ButtonText);
    // With equal colours in the palette the next two checks would contradict each other, so the
    // test stops here instead of blaming the drawing.
    ASSERT_NE(text, greyed);
    EXPECT_EQ(CountNear(image, CaptionArea(), text, 20), 0) << "caption not in the normal colour";
    EXPECT_GT(CountNear(image, CaptionArea(), greyed, 40), 5) << "caption greyed";
}

TEST_F(IconButtonDrawing, PressedHasAFlatDarkFrameAndShiftsTheIcon) {
    // setDown changes only the look of the button; no clicked signal is emitted.
    button.setDown(true);
    const QImage image = Render(button);
    const QColor text = button.palette().color(QPalette::ButtonText);
    for (int i = 0; i < IconButton::kPressedFrameWidth; ++i) EXPECT_EQ(image.pixelColor(i, 20), text) << i;
    EXPECT_NE(image.pixelColor(IconButton::kPressedFrameWidth, 2), QColor(Qt::red));
    // At rest the icon covers x 3 to 34, so x 35 is the first column beyond it and turns red only
    // when the icon moves right.
    EXPECT_EQ(image.pixelColor(IconButton::kIconMargin + 32, 20), QColor(Qt::red)) << "shifted by one pixel";
    button.setDown(false);
    EXPECT_NE(Render(button).pixelColor(IconButton::kIconMargin + 32, 20), QColor(Qt::red));
}

TEST_F(IconButtonDrawing, HiddenCaptionDrawsOnlyTheIcon) {
    button.SetShowCaption(false);
    const QColor text = button.palette().color(QPalette::Active, QPalette::ButtonText);
    EXPECT_EQ(CountNear(Render(button), CaptionArea(), text, 20), 0);
}

class LinkLabel : public ::testing::Test {
protected:
    LabelCtrl label{"https://www.vantrel.example/support"};
    std::vector<QUrl> opened;
    void SetUp() override {
        // The opener just records the address, so a click in these tests starts no browser.
        label.SetOpener([this](const QUrl& url) {
            opened.push_back(url);
            return true;
        });
        label.resize(200, 20);
        label.show();
    }
    void Enter() {
        // The event is sent directly and handled before sendEvent returns, so the tests need
        // neither a real pointer nor a turn of the event loop.
        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
        QApplication::sendEvent(&label, &enter);
    }
    void Leave() {
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(&label, &leave);
    }
};

TEST_F(LinkLabel, TealLinkTurnsRedOverAndBlueAfter) {
    label.SetTextColour(FromColorRef(LabelCtrl::kTaskTextColour));
    EXPECT_EQ(label.TextColour(), QColor(0, 150, 150));
    Enter();
    EXPECT_TRUE(label.IsHovering());
    EXPECT_EQ(label.TextColour(), QColor(255, 0, 0));
    Leave();
    EXPECT_FALSE(label.IsHovering());
    // Leaving does not bring back the teal set at the start; an unvisited link stays blue from its
    // first hover on.
    EXPECT_EQ(label.TextColour(), QColor(0, 0, 255));
    EXPECT_EQ(label.toolTip(), label.text());
}

TEST_F(LinkLabel, ClickOpensTheTextAndMarksItVisited) {
    QTest::mouseClick(&label, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], QUrl("https://www.vantrel.example/support"));
    EXPECT_FALSE(label.NotVisited());
    EXPECT_EQ(label.TextColour(), QColor(128, 0, 128));
    // A hover after the click must not reset the colour to the blue of an unvisited link.
    Enter();
    Leave();
    EXPECT_EQ(label.TextColour(), QColor(128, 0, 128)) << "purple once visited";
}

TEST_F(LinkLabel, PlainLabelKeepsItsColourAndOpensNothing) {
    // Without the link flag the same hover and click must change neither the colour nor the
    // visited state.
    label.SetLink(false);
    label.SetTextColour(FromColorRef(LabelCtrl::kTaskTextColour));
    Enter();
    Leave();
    QTest::mouseClick(&label, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    EXPECT_EQ(label.TextColour(), QColor(0, 150, 150));
    EXPECT_TRUE(opened.empty());
    EXPECT_TRUE(label.NotVisited());
}

TEST(LinkTargets, AddressesAndDocumentsButNoPrograms) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString document = dir.filePath("raidlog.txt");
    // The temporary QFile creates an empty document and closes it at the end of the statement.
    QFile(document).open(QIODevice::WriteOnly);
    const QString program = dir.filePath("run.sh");
    {
        QFile file(program);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("#!/bin/sh\n");
    }
    // The program is closed by the block above before its owner gets the right to execute it. It
    // has both a script header and that right, so the test does not tell which of the two rules it
    // out.
    QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    EXPECT_EQ(LabelCtrl::LinkTarget("https://www.vantrel.example"), QUrl("https://www.vantrel.example"));
    EXPECT_EQ(LabelCtrl::LinkTarget("mailto:admin@vantrel.example"), QUrl("mailto:admin@vantrel.example"));
    EXPECT_EQ(LabelCtrl::LinkTarget(document), QUrl::fromLocalFile(document));
    EXPECT_FALSE(LabelCtrl::LinkTarget(program).has_value());
    EXPECT_FALSE(LabelCtrl::LinkTarget("   ").has_value());
}

class FullRowList : public ::testing::Test {
protected:
    FullRowListCtrl list;
    void SetUp() override {
        // The widths add up to 240 of the list's 320 pixels, and the second model name is too long
        // for its 160.
        list.SetColumns({"DiskInfomation", "Size"}, {160, 80});
        list.SetColumnAlignment(1, Qt::AlignRight);
        list.AddRow(SolidIcon(Qt::red), {"Maxtor 4D040H2", "40.00 GB"}, 7);
        list.AddRow(SolidIcon(Qt::red), {"A very long model name that cannot fit in its column", "80.00 GB"}, 8);
        list.resize(320, 200);
        list.show();
    }
    // The rectangle is in viewport coordinates, so the tests grab the viewport and not the list,
    // whose header and frame would shift each sample.
    QRect RowRect(int row) const { return list.visualItemRect(list.topLevelItem(row)); }
};

TEST_F(FullRowList, SelectedRowIsHighlightedAcrossTheWholeWidth) {
    list.SelectRow(0);
    const QColor highlight = list.palette().color(QPalette::Highlight);
    const QImage image = list.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QRect row = RowRect(0);
    EXPECT_EQ(image.pixelColor(list.viewport()->width() - 2, row.center().y()), highlight)
        << "past the last column too";
    // The picture is half its colour, half the highlight.
    const QColor blended = image.pixelColor(18, row.center().y());
    // For a highlight of (48, 140, 198) the red is (255 + 48) / 2 = 151 and the blue 198 / 2 = 99,
    // as the icon has no blue. The margin of 3 allows for rounding in the blend.
    EXPECT_NEAR(blended.red(), (255 + highlight.red()) / 2, 3);
    EXPECT_NEAR(blended.blue(), highlight.blue() / 2, 3);
    // An unselected row keeps the text background and a pure picture.
    const QRect other = RowRect(1);
    EXPECT_EQ(image.pixelColor(list.viewport()->width() - 2, other.center().y()), list.TextBackground());
    EXPECT_EQ(image.pixelColor(18, other.center().y()), QColor(Qt::red));
    Keep(list, "full_row_list.png");
    EXPECT_EQ(list.RowData(0).toInt(), 7);
    EXPECT_EQ(list.SelectedRow(), 0);
}

TEST_F(FullRowList, HighlightWithoutFocusOnlyWhenAskedFor) {
    list.SelectRow(1);
    // The highlight checked next means something only while the list lacks the focus.
    ASSERT_FALSE(list.hasFocus());
    EXPECT_TRUE(list.IsRowHighlighted(1));
    list.SetHighlightSelected(false);
    EXPECT_FALSE(list.IsRowHighlighted(1));
    EXPECT_FALSE(list.IsRowHighlighted(0));
}

TEST_F(FullRowList, StateMarkStandsBeforeThePicture) {
    list.SetStateImages({SolidIcon(Qt::green, 16), SolidIcon(Qt::blue, 16)});
    // States count from 1: state 1 is the first image, green, and state 2 the second, blue.
    list.SetRowState(0, 2);
    EXPECT_EQ(list.RowState(0), 2);
    const QImage image = list.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const int y = RowRect(0).center().y();
    EXPECT_EQ(image.pixelColor(8, y), QColor(Qt::blue));
    // The sample adds a margin of 2, the mark's 16, a gap of 2 and 16 into the picture, giving x
    // 36. Without a mark the picture is sampled at 2 + 16 = 18.
    EXPECT_EQ(image.pixelColor(2 + 16 + 2 + 16, y), QColor(Qt::red)) << "picture after the mark";
}

TEST(CaptionWidth, ADialogIsShownWideEnoughForItsCaption) {
    // This comes before the dialog exists and is not told of it; the widening takes effect when
    // the dialog is shown.
    KeepCaptionsWhole();
    QDialog dialog;
    dialog.setWindowTitle(QStringLiteral("Create RAID 0/1 (Mirrored Striping) Array"));
    (new QVBoxLayout(&dialog))->addWidget(new QLabel(QStringLiteral("OK"), &dialog));
    const int narrow = dialog.sizeHint().width();
    // If the content were already as wide as the caption, the checks below would pass without any
    // widening.
    ASSERT_LT(narrow, CaptionWidthFilter::CaptionWidth(dialog)) << "the case needs a caption wider than the content";
    dialog.show();
    EXPECT_GE(dialog.width(), CaptionWidthFilter::CaptionWidth(dialog));
    // The minimum width is raised as well, so the dialog cannot be resized to less than its
    // caption needs.
    EXPECT_GE(dialog.minimumWidth(), CaptionWidthFilter::CaptionWidth(dialog));
}

}  // namespace
