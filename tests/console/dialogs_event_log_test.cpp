// The Event Log viewer, its filter and Log Options as windows: the list,
// the header sort and its arrow, Save as, the menu's Log Options item, the
// pickers of the filter, OK with the focus on Cancel, and "Send test mail"
// against a real SMTP server on loopback.
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTimeEdit>
#include <gtest/gtest.h>

#include <QHelpEvent>

#include <QToolTip>

#include "controls/icon_button.h"
#include "dialog_recorders.h"
#include "dialogs/event_log_dialog.h"
#include "dialogs/event_log_model.h"
#include "dialogs/log_filter_dialog.h"
#include "dialogs/log_options_dialog.h"
#include "settings/registry_file_backend.h"
#include "temp_folder.h"

namespace arvenza::console {
namespace {

using arvenza::testing::ReadWhole;
using arvenza::testing::TempFolder;
using arvenza::testing::WriteWhole;
using arvenza::testing::dialogs::RecordingUser;

// Out of time order on purpose of the sort checks, with a kind letter, a tab, the time, a tab and
// the description in each line. The unknown kind X is listed as Critical, so two rows carry that
// type.
constexpr const char* kLog =
    "W\t03/07/2026 10:00:00\twarning\r\n"
    "I\t03/07/2026 09:00:00\tregular\r\n"
    "X\t03/08/2026 11:00:00\todd\r\n"
    "E\t03/07/2026 12:00:00\tcritical\r\n";

// Puts the viewer on a log file of its own and replaces each outside service by a member the test
// can set or read: saveTo is the chosen file, nextFilter the edited filter, optionsOpened a
// counter.
struct Viewer {
    TempFolder folder;
    std::string path = folder.File("RAID.LOG");
    RecordingUser user;
    int optionsOpened = 0;
    QString saveTo;
    std::optional<ViewerFilter> nextFilter;
    // Declared last and so destroyed first, while the members its services refer to still exist.
    std::unique_ptr<EventLogDialog> dialog;

    // The text is written before the dialog is built, so there is a log to read from the start.
    // The services capture `this`, so a Viewer must stay where it was constructed.
    explicit Viewer(const std::string& text) {
        WriteWhole(path, text);
        EventLogDialogServices s;
        s.logFilePath = [this] { return path; };
        s.user = &user;
        s.openLogOptions = [this](QWidget*) { ++optionsOpened; };
        s.chooseSaveFile = [this](QWidget*) { return saveTo; };
        // Without nextFilter it returns false, as if the filter dialog had been cancelled, and
        // leaves the viewer's filter untouched.
        s.editFilter = [this](QWidget*, ViewerFilter& f) {
            if (!nextFilter) return false;
            f = *nextFilter;
            return true;
        };
        dialog = std::make_unique<EventLogDialog>(std::move(s));
        dialog->show();
    }
    // Reads the display text from the model, in the row order the user currently sees.
    QString Cell(int row, int column) const {
        return dialog->model()->index(row, column).data().toString();
    }
    QStringList Column(int column) const {
        QStringList out;
        for (int r = 0; r < dialog->model()->rowCount(); ++r) out << Cell(r, column);
        return out;
    }
};

TEST(EventLogViewer, ListsInFileOrderAndSortsByHeaderClicks) {
    Viewer v(kLog);
    EXPECT_EQ(v.dialog->windowTitle(), "Event Log");
    // Nothing is sorted yet. The third row is the X line.
    EXPECT_EQ(v.Column(0), (QStringList{"Warning", "Regular", "Critical", "Critical"}));
    QHeaderView* header = v.dialog->list()->horizontalHeader();
    EXPECT_EQ(v.dialog->model()->headerData(1, Qt::Horizontal, Qt::DisplayRole).toString(), "Time");
    EXPECT_GE(header->sectionSize(0), EventLogModel::kTypeWidth);

    v.dialog->HeaderClicked(0);
    // Types sort by severity, not by alphabet, which would have put Critical first.
    EXPECT_EQ(v.Column(0), (QStringList{"Regular", "Warning", "Critical", "Critical"}));
    EXPECT_EQ(header->sortIndicatorSection(), 0);
    EXPECT_EQ(header->sortIndicatorOrder(), Qt::AscendingOrder);
    v.dialog->HeaderClicked(0);
    EXPECT_EQ(v.Column(0), (QStringList{"Critical", "Critical", "Warning", "Regular"}));
    EXPECT_EQ(header->sortIndicatorOrder(), Qt::DescendingOrder);
    // The column is descending at this point, so a Regular row on top shows that the menu command
    // did not just flip the order as a header click does.
    v.dialog->RunCommand(EventLogDialog::kCmdSortByType);  // the menu always sorts ascending
    EXPECT_EQ(v.Column(0).first(), "Regular");
    v.dialog->RunCommand(EventLogDialog::kCmdSortByTime);
    // Time puts the newest first: the entry of 8 March, then 12:00, 10:00 and 09:00 of 7 March.
    EXPECT_EQ(v.Column(2), (QStringList{"odd", "critical", "warning", "regular"}));
    EXPECT_EQ(header->sortIndicatorSection(), 1);  // the arrow moved off the Type column
}

TEST(EventLogViewer, ShowsWhenAFilterIsActiveAndGivesCutDescriptionsATooltip) {
    Viewer v(kLog);
    v.dialog->show();
    EXPECT_FALSE(v.dialog->filterNote()->isVisible()) << "every kind, no bounds: nothing left out";
    // Starts from the viewer's current filter, so the change is confined to the regular entries.
    ViewerFilter some = v.dialog->filter();
    some.showRegular = false;
    v.nextFilter = some;
    v.dialog->RunCommand(EventLogDialog::kCmdFilter);
    EXPECT_TRUE(v.dialog->filterNote()->isVisible());
    EXPECT_TRUE(v.dialog->filterNote()->text().startsWith("Filter active"));
    // With every kind shown again and no bound set, nothing is left out and the note must
    // disappear.
    some.showRegular = true;
    v.nextFilter = some;
    v.dialog->RunCommand(EventLogDialog::kCmdFilter);
    EXPECT_FALSE(v.dialog->filterNote()->isVisible());

    QTableView* list = v.dialog->list();
    // Taken after the last filter run, because a model index must not be kept across changes of
    // the model.
    const QModelIndex cell = v.dialog->model()->index(0, 2);
    const QString description = cell.data().toString();
    // Sends the tooltip event to the viewport, where an item view handles it. The position is
    // worked out on each call, since the column width changes between the two.
    const auto hover = [&] {
        const QPoint at = list->visualRect(cell).center();
        QHelpEvent help(QEvent::ToolTip, at, list->viewport()->mapToGlobal(at));
        QCoreApplication::sendEvent(list->viewport(), &help);
    };
    list->setColumnWidth(2, 2000);
    hover();
    EXPECT_TRUE(QToolTip::text().isEmpty()) << "a description shown whole has no tooltip";
    // Twelve pixels cannot hold the description, so it is cut and the tooltip has to supply the
    // whole text.
    list->setColumnWidth(2, 12);
    hover();
    EXPECT_EQ(QToolTip::text(), description) << "a cut description shows whole";
    // The tooltip is shared by the whole application and would otherwise still be showing for the
    // next test.
    QToolTip::hideText();
}

TEST(EventLogViewer, SaveAsWritesTheListAndTheMenuOffersLogOptions) {
    Viewer v(kLog);
    v.saveTo = QString::fromStdString(v.folder.File("raidlog.txt"));
    // Sorted before saving, so the file can show that Save as follows the order on screen and not
    // that of the log.
    v.dialog->RunCommand(EventLogDialog::kCmdSortByTime);
    v.dialog->RunCommand(EventLogDialog::kCmdSaveAs);
    // The type is padded to eight characters, the length of "Critical", so "Warning" and "Regular"
    // get one space before the tab.
    EXPECT_EQ(ReadWhole(v.saveTo.toStdString()),
              "Critical\t03/08/2026 11:00:00\todd\r\nCritical\t03/07/2026 12:00:00\tcritical\r\n"
              "Warning \t03/07/2026 10:00:00\twarning\r\nRegular \t03/07/2026 09:00:00\tregular\r\n");

    ViewerFilter none = v.dialog->filter();
    // With no kind shown the list is empty, and saving to the same file must replace its earlier
    // content with nothing.
    none.showRegular = none.showWarning = none.showCritical = false;
    v.nextFilter = none;
    v.dialog->RunCommand(EventLogDialog::kCmdFilter);
    EXPECT_EQ(v.dialog->model()->rowCount(), 0);
    v.dialog->RunCommand(EventLogDialog::kCmdSaveAs);
    EXPECT_EQ(ReadWhole(v.saveTo.toStdString()), "");

    // The folder does not exist, so the file cannot be created and the user has to be told.
    v.saveTo = QString::fromStdString(v.folder.File("no/such/dir.txt"));
    v.dialog->RunCommand(EventLogDialog::kCmdSaveAs);
    ASSERT_FALSE(v.user.prompts.empty());
    EXPECT_EQ(v.user.prompts.back().text, "Cannot create file");

    QStringList items;
    for (QAction* a : v.dialog->menu()->actions().first()->menu()->actions()) items << a->text();
    EXPECT_TRUE(items.contains("Log &Options...")) << items.join('|').toStdString();
    for (QAction* a : v.dialog->menu()->actions().first()->menu()->actions())
        if (a->text() == "Log &Options...") a->trigger();
    EXPECT_EQ(v.optionsOpened, 1);

    // The list is already empty through the filter, so the check that carries weight is the one on
    // the log file itself.
    v.dialog->RunCommand(EventLogDialog::kCmdClear);
    EXPECT_EQ(v.dialog->model()->rowCount(), 0);
    EXPECT_TRUE(ReadWhole(v.path).empty());
}

TEST(LogFilterDialogTest, PickersFollowTheCombosAndTheBoundIsDateWithTime) {
    // Noon of 8 March is the reference time; both bounds start switched off.
    ViewerFilter initial = ViewerFilter::Initial(QDateTime(QDate(2026, 3, 8), QTime(12, 0)).toSecsSinceEpoch());
    LogFilterDialog dialog(initial);
    EXPECT_FALSE(dialog.fromDate()->isEnabled());
    EXPECT_EQ(dialog.fromCombo()->currentText(), "First event");
    // Switching one combo enables the date and the time picker of that bound and leaves the other
    // bound alone.
    dialog.fromCombo()->setCurrentIndex(LogFilterDialog::kBoundTime);
    EXPECT_TRUE(dialog.fromDate()->isEnabled() && dialog.fromTime()->isEnabled());
    EXPECT_FALSE(dialog.toDate()->isEnabled());
    dialog.fromDate()->setDate(QDate(2026, 3, 7));
    dialog.fromTime()->setTime(QTime(10, 0, 0));
    dialog.warning()->setChecked(false);
    const ViewerFilter f = dialog.filter();
    EXPECT_TRUE(f.fromEnabled);
    EXPECT_FALSE(f.toEnabled);
    EXPECT_FALSE(f.showWarning);
    // The two pickers together give one moment in local time, 7 March at 10:00:00, held as seconds
    // since the epoch.
    EXPECT_EQ(f.fromTime, QDateTime(QDate(2026, 3, 7), QTime(10, 0, 0)).toSecsSinceEpoch());
    EXPECT_EQ(f.toTime, initial.toTime);  // a bound left off keeps its time
}

// Log Options over a settings file in a temporary folder. The dialog gets plain pointers to the
// backend and the user, so it is declared after them and goes first.
struct Options {
    TempFolder folder;
    std::string settingsPath = folder.File("settings.reg");
    RegistryFileBackend backend{settingsPath};
    RecordingUser user;
    std::unique_ptr<LogOptionsDialog> dialog;
    Options() {
        std::string error;
        // Opened before the dialog is created, since the dialog works on this backend.
        backend.Open(error);
        LogOptionsServices s;
        s.current.logFilePath = "/var/log/RAID.LOG";
        s.backend = &backend;
        s.user = &user;
        dialog = std::make_unique<LogOptionsDialog>(std::move(s));
        dialog->show();
    }
};

TEST(LogOptionsDialogTest, EnterOnCancelAndABadSizeSaveNothing) {
    Options o;
    EXPECT_FALSE(o.dialog->serverEdit()->isEnabled());
    o.dialog->sendCheck()->click();
    EXPECT_TRUE(o.dialog->serverEdit()->isEnabled());
    // One below the lower limit, and 10001 further down is one above the upper, so both ends of
    // the range 50 to 10000 are tried.
    o.dialog->sizeEdit()->setText("49");
    o.dialog->okButton()->click();
    EXPECT_TRUE(o.dialog->isVisible());
    EXPECT_EQ(o.user.prompts.back().text, "Please enter an integer between 50 and 10000.");
    o.dialog->sizeEdit()->setText("10001");
    o.dialog->okButton()->click();
    EXPECT_TRUE(o.dialog->isVisible());
    // A setting is saved under its name, so the missing name shows that neither refused value
    // reached the file.
    EXPECT_EQ(ReadWhole(o.settingsPath).find("FileSize"), std::string::npos);

    // A valid size this time: if it is not saved, that is due to Cancel and not to the range
    // check.
    o.dialog->sizeEdit()->setText("200");
    o.dialog->cancelButton()->setFocus();
    ASSERT_EQ(o.dialog->focusWidget(), o.dialog->cancelButton());
    // The key goes to the dialog, not to the button, so the dialog has to work out from the focus
    // what Enter means.
    QTest::keyClick(o.dialog.get(), Qt::Key_Return);
    EXPECT_FALSE(o.dialog->isVisible());
    o.dialog->show();
    o.dialog->cancelButton()->setFocus();
    o.dialog->accept();  // OK reached with the focus on Cancel
    EXPECT_FALSE(o.dialog->isVisible());
    EXPECT_EQ(o.dialog->lastResult(), LogOptionsResult::Cancelled);
    EXPECT_EQ(ReadWhole(o.settingsPath).find("FileSize"), std::string::npos);
}

TEST(LogOptionsDialogTest, ATextTheSettingsCannotHoldKeepsTheDialogWithTheCaretInIt) {
    Options o;
    o.dialog->sendCheck()->click();
    // One byte per letter makes exactly 63 bytes, the first length refused; 62 is the longest that
    // fits.
    o.dialog->serverEdit()->setText(QString(63, QLatin1Char('s')));
    o.dialog->okButton()->click();
    EXPECT_TRUE(o.dialog->isVisible());
    EXPECT_EQ(o.dialog->lastResult(), LogOptionsResult::InvalidServer);
    EXPECT_EQ(o.user.prompts.back().text,
              "\"Server\" must be shorter than 63 bytes (a value of 63 bytes or more is ignored when read back)");
    EXPECT_EQ(o.dialog->focusWidget(), o.dialog->serverEdit());
    // All 63 characters are selected, so the next key typed replaces the refused text.
    EXPECT_EQ(o.dialog->serverEdit()->selectedText().size(), 63);
    EXPECT_EQ(ReadWhole(o.settingsPath).find("Server"), std::string::npos);
}

// An SMTP server on 127.0.0.1 (Debian's aiosmtpd under the system Python):
// the project's sink, or one that refuses every recipient.
class LoopbackSmtp {
public:
    // Starts the server as a child process and learns its port from the first line it prints. If
    // it does not start or prints no number, port() stays 0, which the tests check before they use
    // it.
    LoopbackSmtp(const QString& outDir, bool refuseRecipients) {
        const QString python = QStringLiteral("/usr/bin/python3");
        QStringList args;
        if (refuseRecipients) {
            // Port 0 lets the system choose a free one, so parallel runs do not collide. The flush
            // is needed because output to a pipe is buffered and the port would otherwise not
            // arrive in time. The script ends by itself after 20 seconds.
            args << "-c" << QStringLiteral(
                "import asyncio\n"
                "from aiosmtpd.smtp import SMTP\n"
                "class H:\n"
                "    async def handle_RCPT(self, server, session, envelope, address, options):\n"
                "        return '550 5.1.1 mailbox unavailable here'\n"
                "async def main():\n"
                "    loop = asyncio.get_running_loop()\n"
                "    s = await loop.create_server(lambda: SMTP(H()), host='127.0.0.1', port=0)\n"
                "    print(s.sockets[0].getsockname()[1], flush=True)\n"
                "    await asyncio.sleep(20)\n"
                "asyncio.run(main())\n");
        } else {
            // The sink writes the mail it receives into outDir; the refusing server has no use for
            // that folder.
            args << QString::fromLatin1(ARVENZA_SOURCE_DIR "/tests/mail/smtp_sink.py") << "--out" << outDir
                 << "--lifetime" << "20";
        }
        process_.start(python, args);
        if (!process_.waitForStarted(5000)) return;
        // Up to 15 seconds for Python to load its modules, looked at in steps of 100 ms.
        QDeadlineTimer deadline(15000);
        while (!process_.canReadLine() && !deadline.hasExpired()) process_.waitForReadyRead(100);
        port_ = process_.readLine().trimmed().toInt();
    }
    ~LoopbackSmtp() {
        // Killed and waited for, so that the process is gone before its QProcess is destroyed.
        process_.kill();
        process_.waitForFinished(5000);
    }
    int port() const { return port_; }

private:
    QProcess process_;
    int port_ = 0;
};

bool HaveAiosmtpd() {
    // A missing interpreter gives a negative result and a missing module a non-zero exit code, so
    // both count as not installed.
    return QProcess::execute(QStringLiteral("/usr/bin/python3"), {"-c", "import aiosmtpd"}) == 0;
}

TEST(LogOptionsDialogTest, SendTestMailUsesTheFieldsAndShowsTheServersLastReply) {
    if (!HaveAiosmtpd()) GTEST_SKIP() << "python3-aiosmtpd is not installed";
    Options o;
    o.dialog->sendCheck()->setChecked(true);
    o.dialog->addressEdit()->setText("admin@example.test");
    {
        // The braces end this server before the refusing one is started.
        LoopbackSmtp sink(QString::fromStdString(o.folder.path()), false);
        ASSERT_GT(sink.port(), 0);
        o.dialog->serverEdit()->setText(QStringLiteral("127.0.0.1:%1").arg(sink.port()));
        // The outcome is shown before click() returns, since the prompt is read directly after it.
        o.dialog->testMailButton()->click();
        ASSERT_FALSE(o.user.prompts.empty());
        EXPECT_EQ(o.user.prompts.back().caption, "Confirmation") << o.user.prompts.back().text;
        // The server is a separate process and may write the file a little later than it replies,
        // so the test polls every 50 ms for up to 10 seconds.
        QDeadlineTimer saved(10000);
        while (ReadWhole(o.folder.File("message.eml")).empty() && !saved.hasExpired()) QTest::qWait(50);
        const std::string message = ReadWhole(o.folder.File("message.eml"));
        // Its own subject: no mail rule takes the test for an alert.
        EXPECT_NE(message.find("Subject: Test of RAID alert mail: "), std::string::npos) << message;
        EXPECT_EQ(message.find("Critical RAID Error"), std::string::npos) << message;
        EXPECT_NE(message.find("Test alert from the console"), std::string::npos) << message;
    }
    {
        LoopbackSmtp refusing(QString(), true);
        ASSERT_GT(refusing.port(), 0);
        // The new address is typed but never confirmed with OK; the test mail has to use the field
        // as it stands.
        o.dialog->serverEdit()->setText(QStringLiteral("127.0.0.1:%1").arg(refusing.port()));
        o.dialog->testMailButton()->click();
        EXPECT_EQ(o.user.prompts.back().caption, "Failure");
        // The server's own reply must reach the user word for word, so that the reason for the
        // refusal can be seen.
        EXPECT_NE(o.user.prompts.back().text.find("550 5.1.1 mailbox unavailable here"), std::string::npos)
            << o.user.prompts.back().text;
    }
    // The test mail saves nothing.
    EXPECT_EQ(ReadWhole(o.settingsPath).find("Server"), std::string::npos);
}

}  // namespace
}  // namespace arvenza::console
