/*
 * Maps help topic numbers to the program's built-in pages and shows them in a browser window that
 * can change its owner. ShowPage first gives the window to the modal dialog that is open, if there
 * is one, then loads the page and comes to the front. While a dialog owns the window, the event
 * filter waits for that dialog to hide and passes the window to the modal dialog beneath it, or to
 * nobody. The toolbar buttons and the title follow the browser's signals, so they stay right
 * however the user navigates.
 */
#include "app/help_window.h"

#include <QApplication>

#include <QAction>
#include <QFile>
#include <QStyle>
#include <QShortcut>
#include <QTextBrowser>
#include <QToolBar>

#include <map>

#include "common/command_ids.h"
#include "common/pictures.h"
#include "dialogs/delete_unavailable_dialog.h"
#include "dialogs/duplicating_dialog.h"
#include "dialogs/rename_dialog.h"
#include "dialogs/verify_options_dialog.h"

namespace arvenza::console {

namespace {

constexpr int kHelpWidth = 720;
constexpr int kHelpHeight = 560;
// Dialog resource ids that have a page of their own.
constexpr uint32_t kAboutDialogId = 100;
constexpr uint32_t kIconLegendDialogId = 279;

// A topic is a base plus a command or dialog id: kHelpDialogBase + 279 is the icon legend dialog
// and leads to icons.html, as its command does. Topics may share a page, but of two entries with
// the same topic only one would survive, without any error.
const std::map<uint32_t, const char*>& TopicPages() {
    static const std::map<uint32_t, const char*> pages = {
        {kHelpCommandBase + kCmdCreateRaid0, "create_arrays.html#raid0"},
        {kHelpCommandBase + kCmdCreateRaid1, "create_arrays.html#raid1"},
        {kHelpCommandBase + kCmdCreateRaid01, "create_arrays.html#raid01"},
        {kHelpCommandBase + kCmdCreateJbod, "create_arrays.html#jbod"},
        {kHelpCommandBase + kCmdDeleteArray, "maintenance.html#delete"},
        {kHelpCommandBase + kCmdEditSpare, "maintenance.html#spare"},
        {kHelpCommandBase + kCmdDuplicate, "maintenance.html#duplicate"},
        {kHelpCommandBase + kCmdRename, "maintenance.html#rename"},
        {kHelpCommandBase + kCmdAddDisk, "maintenance.html#adddisk"},
        {kHelpCommandBase + kCmdRescan, "maintenance.html#rescan"},
        {kHelpCommandBase + kCmdSynchronize, "maintenance.html#synchronize"},
        {kHelpCommandBase + kCmdInitialize, "maintenance.html#initialize"},
        {kHelpCommandBase + kCmdVerify, "maintenance.html#verify"},
        {kHelpCommandBase + kCmdAbortTask, "maintenance.html#abort"},
        {kHelpCommandBase + kCmdAbortVerify, "maintenance.html#abort"},
        {kHelpDialogBase + RenameDialog::kDialogId, "maintenance.html#rename"},
        {kHelpDialogBase + DuplicatingDialog::kDialogId, "maintenance.html#startup"},
        {kHelpDialogBase + VerifyOptionsDialog::kDialogId, "maintenance.html#verify"},
        {kHelpDialogBase + DeleteUnavailableDialog::kDialogId, "maintenance.html#startup"},
        {kHelpCommandBase + kCmdEventLog, "event_log.html"},
        {kHelpCommandBase + kCmdAlwaysOnTop, "main_window.html#view"},
        {kHelpCommandBase + kCmdIconLegend, "icons.html"},
        {kHelpCommandBase + kCmdHelpContents, "index.html"},
        {kHelpCommandBase + kCmdAbout, "about.html"},
        {kHelpCommandBase + kCmdExit, "tray.html"},
        {kHelpDialogBase + kAboutDialogId, "about.html"},
        {kHelpDialogBase + kIconLegendDialogId, "icons.html"},
    };
    return pages;
}

}  // namespace

// The part after "#" becomes the URL's fragment, so the browser scrolls to that section:
// kHelpCommandBase + kCmdVerify gives qrc:/help/maintenance.html#verify.
QUrl HelpPageForTopic(uint32_t topic) {
    const auto& pages = TopicPages();
    const auto it = pages.find(topic);
    if (it == pages.end()) return QUrl(kHelpContentsPage);
    return QUrl(QStringLiteral("qrc:/help/") + it->second);
}

// QFile spells a resource path ":/" where a URL has "qrc:/"; both reach the same resource. The
// contents page alone is tested and stands for the whole set.
bool HelpPagesPresent() { return QFile::exists(QStringLiteral(":/help/index.html")); }

HelpWindow::HelpWindow(QWidget* parent) : QMainWindow(parent, Qt::Window), browser_(new QTextBrowser(this)) {
    setWindowTitle(QStringLiteral("Vantrel Arvenza Help"));
    setWindowIcon(ApplicationIcon());
    setObjectName(QStringLiteral("helpWindow"));
    resize(kHelpWidth, kHelpHeight);
    browser_->setOpenExternalLinks(true);
    browser_->setSearchPaths({QStringLiteral(":/help")});
    // The rich-text engine ignores <link> style sheets: the pages' style
    // becomes the document's default one.
    QFile sheet(QStringLiteral(":/help/style.css"));
    // This has to come before the first setSource, because a default style sheet does not affect
    // text already in the document. If the sheet cannot be opened, the pages just appear unstyled.
    if (sheet.open(QIODevice::ReadOnly)) browser_->document()->setDefaultStyleSheet(QString::fromUtf8(sheet.readAll()));
    setCentralWidget(browser_);

    QToolBar* bar = addToolBar(QStringLiteral("Help"));
    bar->setMovable(false);
    bar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    QAction* back = bar->addAction(style()->standardIcon(QStyle::SP_ArrowBack), QStringLiteral("&Back"));
    QAction* forward = bar->addAction(style()->standardIcon(QStyle::SP_ArrowForward), QStringLiteral("&Forward"));
    bar->addSeparator();
    QAction* contents = bar->addAction(QStringLiteral("&Contents"));
    QAction* index = bar->addAction(QStringLiteral("&Index"));
    back->setShortcut(QKeySequence::Back);
    forward->setShortcut(QKeySequence::Forward);
    // The history starts empty, so both buttons start disabled; the browser's availability signals
    // switch them from then on.
    back->setEnabled(false);
    forward->setEnabled(false);
    // Escape closes the help as it closes a dialog.
    auto* close = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    close->setObjectName(QStringLiteral("closeKey"));
    connect(close, &QShortcut::activated, this, &QWidget::close);
    connect(back, &QAction::triggered, browser_, &QTextBrowser::backward);
    connect(forward, &QAction::triggered, browser_, &QTextBrowser::forward);
    connect(browser_, &QTextBrowser::backwardAvailable, back, &QAction::setEnabled);
    connect(browser_, &QTextBrowser::forwardAvailable, forward, &QAction::setEnabled);
    connect(contents, &QAction::triggered, this, [this] { ShowPage(QUrl(kHelpContentsPage)); });
    connect(index, &QAction::triggered, this, [this] { ShowPage(QUrl(kHelpIndexPage)); });
    connect(browser_, &QTextBrowser::sourceChanged, this, [this] {
        const QString title = browser_->documentTitle();
        setWindowTitle(title.isEmpty() ? QStringLiteral("Vantrel Arvenza Help")
                                       : QStringLiteral("Vantrel Arvenza Help - ") + title);
    });
}

// The owner is settled before show(), since changing it hides the window. A modal widget that is
// this window or one of its descendants is refused as owner, because the parent chain would then
// form a loop.
void HelpWindow::ShowPage(const QUrl& page) {
    QWidget* modal = QApplication::activeModalWidget();
    BelongTo(modal && modal != this && !isAncestorOf(modal) ? modal->window() : nullptr);
    browser_->setSource(page);
    show();
    raise();
    activateWindow();
}

QUrl HelpWindow::currentPage() const { return browser_->source(); }

// Returning early for an unchanged owner avoids a needless hide and show. Otherwise the filter
// moves from the old owner to the new one, so only the current owner is watched. Position and
// visibility are read before setParent, which would lose them, and put back afterwards.
void HelpWindow::BelongTo(QWidget* owner) {
    if (parentWidget() == owner) return;
    if (QWidget* before = parentWidget()) before->removeEventFilter(this);
    const QRect where = geometry();
    const bool shown = isVisible();
    setParent(owner, Qt::Window);  // hides the window
    setGeometry(where);
    // The dialog closing gives the window back before the dialog goes.
    if (owner) owner->installEventFilter(this);
    if (shown) show();
}

// Qt destroys child widgets with their parent, so the window has to leave a dialog when it hides,
// not when it is destroyed.
bool HelpWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Hide) {
        // Back to the dialog under it when that one is modal too (Log
        // Options over the Event Log), else to nobody.
        QWidget* under = parentWidget()->parentWidget() ? parentWidget()->parentWidget()->window() : nullptr;
        // The window beneath must be both modal and visible to take over; an ordinary main window
        // does not qualify, and the help then stands alone.
        BelongTo(under && under->isModal() && under->isVisible() ? under : nullptr);
    }
    // The hide event is not consumed, so the dialog still handles its own closing.
    return QMainWindow::eventFilter(watched, event);
}

}  // namespace arvenza::console
