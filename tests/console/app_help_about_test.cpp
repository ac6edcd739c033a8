// Help pages, the help window, the About box and the icon legend.
#include <gtest/gtest.h>

#include <QTest>

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QRegularExpression>
#include <QTextBrowser>
#include <QTimer>
#include <QToolButton>
#include <QWindow>
#include <QDialog>

#include "app/console_app.h"
#include "common/command_ids.h"
#include "app/help_window.h"
#include "app/restart_service.h"
#include "app_test_support.h"
#include "dialogs/about_dialog.h"
#include "dialogs/icon_legend_dialog.h"

namespace arvenza::console {
namespace {

// Drives the console's help, settings, restart guard, About box and icon legend in-process. The
// help page checks read the compiled-in resources directly, following links from page to page and
// topic numbers to pages. The window and application tests each build their own ConsoleApp on a
// scripted interaction, so no state passes between tests, and they look at the result through the
// app's accessors. The modal dialog test depends on timers that fire inside the dialog's own event
// loop.
TEST(HelpPages, EveryLinkAndPictureOfEveryPageExists) {
    ASSERT_TRUE(HelpPagesPresent());
    const QStringList pages = QDir(QStringLiteral(":/help")).entryList({QStringLiteral("*.html")});
    // Without a lower bound, an empty listing would let the loop below pass having checked
    // nothing.
    ASSERT_GE(pages.size(), 10);
    // Group 1 is the file, group 2 the anchor: "create_arrays.html#raid0" gives
    // "create_arrays.html" and "raid0". Group 1 needs at least one character, so a link within the
    // same page ("#raid0") doesn't match and isn't checked.
    const QRegularExpression reference(QStringLiteral(R"((?:href|src)="([^"#]+)(?:#([^"]*))?")"));
    for (const QString& page : pages) {
        QFile file(QStringLiteral(":/help/") + page);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << page.toStdString();
        const QString text = QString::fromUtf8(file.readAll());
        EXPECT_TRUE(text.contains(QStringLiteral("<title>"))) << page.toStdString();
        for (auto match = reference.globalMatch(text); match.hasNext();) {
            const auto m = match.next();
            QString target = m.captured(1);
            if (target.startsWith(QStringLiteral("http"))) continue;
            // QFile knows resources by ":/", not by "qrc:/". Dropping three characters turns
            // "qrc:/help/icons.html" into ":/help/icons.html"; other targets are taken as relative
            // to the help folder.
            const QString path = target.startsWith(QStringLiteral("qrc:")) ? target.mid(3) : QStringLiteral(":/help/") + target;
            EXPECT_TRUE(QFile::exists(path)) << page.toStdString() << " -> " << target.toStdString();
            if (!m.captured(2).isEmpty()) {
                QFile linked(path);
                ASSERT_TRUE(linked.open(QIODevice::ReadOnly));
                // The anchor is searched for as text, so only a name attribute in double quotes
                // counts; an id attribute doesn't satisfy this.
                EXPECT_TRUE(QString::fromUtf8(linked.readAll()).contains(QStringLiteral("name=\"%1\"").arg(m.captured(2))))
                    << page.toStdString() << " -> " << target.toStdString() << "#" << m.captured(2).toStdString();
            }
        }
    }
}

TEST(HelpPages, TopicsByNumber) {
    EXPECT_EQ(HelpPageForTopic(kHelpCommandBase + kCmdCreateRaid0), QUrl("qrc:/help/create_arrays.html#raid0"));
    EXPECT_EQ(HelpPageForTopic(kHelpDialogBase + 279), QUrl("qrc:/help/icons.html"));
    // A number without a page of its own opens the contents.
    EXPECT_EQ(HelpPageForTopic(12345), QUrl(kHelpContentsPage));
    for (uint32_t topic : {kHelpCommandBase + kCmdRescan, kHelpCommandBase + kCmdEventLog, kHelpCommandBase + kCmdAbout}) {
        const QUrl page = HelpPageForTopic(topic);
        // path() leaves out scheme and anchor: "qrc:/help/create_arrays.html#raid0" is looked up
        // as ":/help/create_arrays.html".
        EXPECT_TRUE(QFile::exists(QStringLiteral(":") + page.path())) << page.toString().toStdString();
    }
}

TEST(HelpWindow, ContentsIndexAndTopicOpenTheirPages) {
    apptest::ScriptedInteraction interaction;
    ConsoleApp app(nullptr, "/tmp/RAID.LOG", interaction);
    app.ShowHelpContents();
    ASSERT_NE(app.helpWindow(), nullptr);
    EXPECT_TRUE(app.helpWindow()->isVisible());
    EXPECT_EQ(app.helpWindow()->currentPage(), QUrl(kHelpContentsPage));
    EXPECT_TRUE(app.helpWindow()->browser()->toPlainText().contains("Vantrel Arvenza Help"));
    app.ShowHelpIndex();
    EXPECT_EQ(app.helpWindow()->currentPage(), QUrl(kHelpIndexPage));
    app.ShowHelp(HelpCommand::Context, kHelpCommandBase + kCmdRename);
    // Only the file name is compared, so the anchor within the page may change freely.
    EXPECT_EQ(app.helpWindow()->currentPage().fileName(), "maintenance.html");
    app.ShowHelp(HelpCommand::Finder, 0);
    EXPECT_EQ(app.helpWindow()->currentPage(), QUrl(kHelpContentsPage));
    EXPECT_TRUE(interaction.prompts.empty());

    // Escape closes the help window, as it closes a dialog.
    app.helpWindow()->activateWindow();
    // The skip ends the test here, but the page checks above have already counted.
    if (!QTest::qWaitForWindowActive(app.helpWindow(), 2000)) GTEST_SKIP() << "the platform activates no window";
    // The key goes to the browser inside the window, so Escape has to work from the page as well.
    QTest::keyClick(app.helpWindow()->browser(), Qt::Key_Escape);
    EXPECT_FALSE(app.helpWindow()->isVisible());
}

// A modal dialog blocks every window but its own: help opened from one
// (its Help button, a link in it) must still take the user's clicks, and
// stays open on its own once the dialog is gone.
TEST(HelpWindow, HelpOpenedFromAModalDialogTakesClicksBesideItAndStaysAfter) {
    apptest::ScriptedInteraction interaction;
    ConsoleApp app(nullptr, "/tmp/RAID.LOG", interaction);
    QDialog dialog;
    bool clicked = false;
    // A zero timer fires only once exec() runs its event loop, so the help opens while the dialog
    // is already modal. A failed ASSERT in here leaves just the lambda: clicked stays false and
    // the dialog waits for the second timer.
    QTimer::singleShot(0, &dialog, [&] {
        app.ShowHelpContents();
        HelpWindow* help = app.helpWindow();
        ASSERT_NE(help, nullptr);
        QToolButton* index = nullptr;
        // text() returns a copy, so removing the shortcut mark ("&Index" becomes "Index") leaves
        // the button itself unchanged.
        for (QToolButton* button : help->findChildren<QToolButton*>())
            if (button->text().remove(u'&') == QLatin1String("Index")) index = button;
        ASSERT_NE(index, nullptr);
        // Through the window system, as a real click comes: a window a
        // modal dialog blocks never sees it.
        QWindow* window = help->windowHandle();
        ASSERT_NE(window, nullptr);
        // The click is sent to the window, so the button's centre must be given in the window's
        // coordinates.
        const QPoint at = index->mapTo(help, index->rect().center());
        QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, at);
        EXPECT_EQ(help->currentPage(), QUrl(kHelpIndexPage)) << "the click reached the help window";
        clicked = true;
        dialog.reject();
    });
    QTimer::singleShot(10000, &dialog, &QDialog::reject);  // never left open
    dialog.exec();
    EXPECT_TRUE(clicked);
    ASSERT_NE(app.helpWindow(), nullptr);
    EXPECT_TRUE(app.helpWindow()->isVisible());
    // A window parented to the dialog would be hidden and destroyed along with it.
    EXPECT_EQ(app.helpWindow()->parentWidget(), nullptr);
    EXPECT_EQ(app.helpWindow()->currentPage(), QUrl(kHelpIndexPage));
}

TEST(Application, SettingsSettersFollowTheirRules) {
    apptest::ScriptedInteraction interaction;
    ConsoleApp app(nullptr, "/opt/arvenza/RAID.LOG", interaction);
    EXPECT_EQ(app.settings().logFilePath, "/opt/arvenza/RAID.LOG");
    EXPECT_EQ(app.settings().logSizeLimitKB, 1024u);
    app.SetMailSettings("1", "mail.example.org", "admin@example.org");
    EXPECT_TRUE(app.settings().mailEnabled);
    // The trailing space turns mail off, yet the server is still stored.
    app.SetMailSettings("1 ", "s", "a");  // only exactly "1"
    EXPECT_FALSE(app.settings().mailEnabled);
    EXPECT_EQ(app.settings().smtpServer, "s");
}

TEST(Application, RestartInTestsNeverReachesTheSystem) {
    apptest::ScriptedInteraction interaction;
    ConsoleApp app(nullptr, "", interaction);
    EXPECT_EQ(app.RestartComputer(), 0);
    LoginManagerRestart real;  // refuses by the test environment's variable
    EXPECT_EQ(real.RestartComputer(), 0);
    // The message must name the variable: a result of 0 alone would not tell this refusal from
    // another failure.
    EXPECT_NE(real.lastError().find(kNoRestartVariable), std::string::npos);
}

TEST(AboutBox, VersionMemoryAndHiddenSystemLine) {
    EXPECT_EQ(AboutVersionText(), "1.05.0420");
    EXPECT_EQ(MemoryText(523744), "523744 KB");
    EXPECT_GT(TotalPhysicalMemoryKB(), 0u);
    AboutDialog about;
    EXPECT_EQ(about.windowTitle(), "About Vantrel ATA RAID K740");
    EXPECT_TRUE(about.versionLabel()->text().contains("1.05.0420"));
    EXPECT_TRUE(about.memoryLabel()->text().endsWith(" KB"));
    // The dialog is never shown, so isVisible() would be false for every label; isVisibleTo()
    // tells whether this one would appear with the dialog.
    EXPECT_FALSE(about.systemLabel()->isVisibleTo(&about));
    bool memoryLabelFound = false;
    for (QLabel* label : about.findChildren<QLabel*>())
        memoryLabelFound |= label->text() == "Memory Available to Windows :";
    EXPECT_TRUE(memoryLabelFound);
}

TEST(IconLegend, ListsEveryIconWithALegendEntry) {
    const auto& entries = IconLegendEntries();
    EXPECT_EQ(entries.size(), 22u);
    for (const auto& [index, caption] : entries) {
        EXPECT_GE(index, 0);
        EXPECT_LT(index, 30);
        // The index is padded to two digits: 7 becomes "device_07.svg".
        EXPECT_TRUE(QFile::exists(QStringLiteral(":/icons/device/device_%1.svg").arg(index, 2, 10, QChar('0'))));
    }
    IconLegendDialog legend;
    EXPECT_EQ(legend.windowTitle(), "Icon Legend");
}

}  // namespace
}  // namespace arvenza::console
