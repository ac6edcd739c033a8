/*
 * Shows the event log in a table that can be sorted, filtered, saved and cleared. Load reads the
 * log file through the current filter into the model; menu items go through RunCommand, and header
 * clicks and sort commands meet in SortBy. Callbacks in the services struct can replace the file
 * chooser, filter editor and message boxes, with built-in dialogs used where none is given. The
 * filter and the user interaction must be set before the first Load, which uses both.
 */
#include "dialogs/event_log_dialog.h"

#include <QFileDialog>
#include <QHelpEvent>
#include <QHeaderView>
#include <QMenuBar>
#include <QStyle>
#include <QTableView>
#include <QToolTip>
#include <QVBoxLayout>

#include "common/message_box_interaction.h"
#include "dialogs/event_log_model.h"
#include "dialogs/log_filter_dialog.h"
#include "util/format.h"

namespace arvenza::console {

namespace {

constexpr int kDialogWidth = 640;
constexpr int kDialogHeight = 420;

// Asks for the target with a modal file dialog. Cancelling gives an empty string, which SaveAs
// takes as a request to do nothing.
QString DefaultSaveFile(QWidget* owner) {
    QFileDialog dialog(owner);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(QStringLiteral("txt"));
    dialog.selectFile(QString::fromLatin1(kSavedLogDefaultName));
    dialog.setNameFilters({QStringLiteral("Text files (*.txt)"), QStringLiteral("All files (*)")});
    // Leaves the overwrite question switched on, so picking an existing file asks before the name
    // is accepted.
    dialog.setOption(QFileDialog::DontConfirmOverwrite, false);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    return dialog.selectedFiles().constFirst();
}

// Writes to `filter` only when the dialog is accepted, so the caller's value survives a cancel.
bool DefaultEditFilter(QWidget* owner, ViewerFilter& filter) {
    LogFilterDialog dialog(filter, owner);
    if (dialog.exec() != QDialog::Accepted) return false;
    filter = dialog.filter();
    return true;
}

}  // namespace

EventLogDialog::EventLogDialog(EventLogDialogServices services, QWidget* parent)
    : QDialog(parent),
      services_(std::move(services)),
      menuBar_(new QMenuBar(this)),
      list_(new QTableView(this)),
      model_(new EventLogModel(this)),
      filterNote_(new QLabel(this)) {
    setObjectName(QStringLiteral("eventLogDialog"));
    setWindowTitle(QStringLiteral("Event Log"));
    setSizeGripEnabled(true);
    // A supplied interaction is borrowed and must outlive the dialog. Otherwise the dialog creates
    // its own, and ownUser_ keeps it alive while user_ points at it.
    if (services_.user) {
        user_ = services_.user;
    } else {
        ownUser_ = std::make_unique<MessageBoxInteraction>(this);
        user_ = ownUser_.get();
    }
    // A time of 0 in the services means the real clock; any other value fixes the moment the
    // initial filter starts from.
    filter_ = ViewerFilter::Initial(services_.now ? services_.now : std::time(nullptr));

    QMenu* log = menuBar_->addMenu(QStringLiteral("&Log"));
    QMenu* sort = log->addMenu(QStringLiteral("&Sort"));
    const auto add = [this](QMenu* menu, const QString& text, int command) {
        // The command is captured by value because the action fires long after this helper has
        // returned. The same number is stored as the action's data, so an action can be identified
        // by its command.
        QAction* action = menu->addAction(text, this, [this, command] { RunCommand(command); });
        action->setData(command);
        return action;
    };
    add(sort, QStringLiteral("By &Time"), kCmdSortByTime);
    add(sort, QStringLiteral("By T&ype"), kCmdSortByType);
    add(sort, QStringLiteral("By &Description"), kCmdSortByDescription);
    add(log, QStringLiteral("&Filter..."), kCmdFilter);
    add(log, QStringLiteral("Save &as..."), kCmdSaveAs);
    add(log, QStringLiteral("&Clear"), kCmdClear);
    // Log Options is reached from the viewer through this item.
    if (services_.openLogOptions) add(log, QStringLiteral("Log &Options..."), kCmdLogOptions);
    log->addSeparator();
    add(log, QStringLiteral("E&xit"), kCmdExitLog);

    list_->setObjectName(QStringLiteral("eventLogList"));
    list_->setModel(model_);
    list_->setSelectionBehavior(QAbstractItemView::SelectRows);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list_->setShowGrid(false);
    list_->setWordWrap(false);
    list_->setIconSize(QSize(16, 16));
    list_->verticalHeader()->hide();
    // Fixed row heights: the view never measures the rows of a big log.
    list_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // The row height follows the font: a 15-pixel font gives 21-pixel rows, enough for the
    // 16-pixel icons.
    list_->verticalHeader()->setDefaultSectionSize(list_->fontMetrics().height() + 6);
    QHeaderView* header = list_->horizontalHeader();
    header->setSectionsMovable(true);
    header->setSectionsClickable(true);
    header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    header->setSortIndicatorShown(false);
    // The columns' widths, widened where this screen's font would cut a
    // kind word or a time stamp.
    const QFontMetrics metrics = list_->fontMetrics();
    const int cellPadding = 2 * list_->style()->pixelMetric(QStyle::PM_FocusFrameHMargin) + 12;
    // The column takes the larger of its standard width and what its content needs. With a focus
    // margin of 2 the padding is 2 * 2 + 12 = 16, so a 50-pixel "Critical" needs 16 + 50 + 16 + 6
    // = 88 pixels.
    header->resizeSection(0, std::max(EventLogModel::kTypeWidth,
                                      list_->iconSize().width() + metrics.horizontalAdvance(QStringLiteral("Critical")) +
                                          cellPadding + 6));
    header->resizeSection(1, std::max(EventLogModel::kTimeWidth,
                                      metrics.horizontalAdvance(QStringLiteral("00/00/0000 00:00:00")) + cellPadding));
    header->resizeSection(2, EventLogModel::kDescriptionWidth);
    // The signal carries the logical column number, so sorting still hits the right column after
    // the user has dragged the headers into another order.
    connect(header, &QHeaderView::sectionClicked, this, &EventLogDialog::HeaderClicked);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setMenuBar(menuBar_);
    layout->addWidget(list_);
    filterNote_->setObjectName(QStringLiteral("filterNote"));
    filterNote_->setContentsMargins(4, 2, 4, 2);
    layout->addWidget(filterNote_);
    // Tooltip events for cells arrive at the viewport, not at the table view itself.
    list_->viewport()->installEventFilter(this);
    resize(kDialogWidth, kDialogHeight);
    // Centres the dialog on its parent: a parent centred at (1000, 600) puts the corner of the 640
    // by 420 dialog near (680, 390).
    if (parent) {
        QRect frame(QPoint(0, 0), size());
        frame.moveCenter(parent->frameGeometry().center());
        move(frame.topLeft());
    }
    Load();
}

EventLogDialog::~EventLogDialog() = default;

// Shows a description in full only where its column cuts it off. With a focus margin of 2 the
// padding is 8, so a 300-pixel text gets a tip in a 300-pixel column but not in a 308-pixel one.
// Returning true stops the view from handling the tooltip event as well.
bool EventLogDialog::eventFilter(QObject* watched, QEvent* event) {
    if (watched != list_->viewport() || event->type() != QEvent::ToolTip) return QDialog::eventFilter(watched, event);
    const auto* help = static_cast<QHelpEvent*>(event);
    const QModelIndex index = list_->indexAt(help->pos());
    const QString text = index.data(Qt::DisplayRole).toString();
    const int cellPadding = 2 * list_->style()->pixelMetric(QStyle::PM_FocusFrameHMargin) + 4;
    if (index.isValid() && static_cast<LogColumn>(index.column()) == LogColumn::Description &&
        list_->fontMetrics().horizontalAdvance(text) + cellPadding > list_->columnWidth(index.column()))
        QToolTip::showText(help->globalPos(), text, list_->viewport(), list_->visualRect(index));
    else
        QToolTip::hideText();
    return true;
}

// Replaces the model's records with a fresh read of the file. The path is asked for on each load,
// so a changed location takes effect the next time, and the path is empty when no callback is set.
void EventLogDialog::Load() {
    filterNote_->setText(filter_.IsActive() ? QStringLiteral("Filter active: some entries are not shown "
                                                             "(Log > Filter...).")
                                            : QString());
    filterNote_->setVisible(filter_.IsActive());
    const std::string path = services_.logFilePath ? services_.logFilePath() : std::string();
    LogReadResult result = LoadLogForViewer(path, filter_.ReaderFilter(), *user_);
    model_->SetRecords(std::move(result.records));
}

// The one place where sorting changes, so that sort_, the header arrow and the model's order stay
// in step. Sorting the model directly would leave the next header click working from an old state.
void EventLogDialog::SortBy(int column, bool ascending) {
    sort_.Set(column, ascending);
    // One arrow at a time: the header shows the indicator on the sorted
    // column only, so an earlier column's arrow goes.
    QHeaderView* header = list_->horizontalHeader();
    header->setSortIndicatorShown(true);
    header->setSortIndicator(column, ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
    model_->Sort(static_cast<LogColumn>(column), ascending);
}

void EventLogDialog::HeaderClicked(int column) {
    // Works on a copy because HeaderClick only decides the next column and direction; SortBy then
    // stores them in sort_.
    LogSortState next = sort_;
    next.HeaderClick(column);
    SortBy(next.column(), next.ascending());
}

void EventLogDialog::RunCommand(int command) {
    switch (command) {
        // Menu sorts have a fixed direction whatever the current order is: time runs newest first,
        // type and description ascending. Header clicks derive theirs from the previous state
        // instead.
        case kCmdSortByTime: SortBy(static_cast<int>(LogColumn::Time), false); break;
        case kCmdSortByType: SortBy(static_cast<int>(LogColumn::Type), true); break;
        case kCmdSortByDescription: SortBy(static_cast<int>(LogColumn::Description), true); break;
        case kCmdFilter: Filter(); break;
        case kCmdSaveAs: SaveAs(); break;
        case kCmdClear: Clear(); break;
        case kCmdLogOptions:
            if (services_.openLogOptions) services_.openLogOptions(this);
            break;
        case kCmdExitLog: reject(); break;
        default: break;
    }
}

void EventLogDialog::Filter() {
    // Editing happens on a copy, so a cancelled dialog leaves the active filter and the displayed
    // rows as they were.
    ViewerFilter edited = filter_;
    const bool accepted = services_.editFilter ? services_.editFilter(this, edited) : DefaultEditFilter(this, edited);
    if (!accepted) return;
    filter_ = edited;
    model_->Clear();
    Load();
    SortBy(static_cast<int>(LogColumn::Time), false);  // newest first
}

// Saves what the model holds, so entries left out by the filter are not written to the file.
void EventLogDialog::SaveAs() {
    const QString file = services_.chooseSaveFile ? services_.chooseSaveFile(this) : DefaultSaveFile(this);
    if (file.isEmpty()) return;
    std::string error;
    if (!SaveLogRecords(file.toStdString(), model_->DisplayedRecords(), error))
        user_->Tell("Error", kCannotCreateFile, PromptIcon::Error);
}

// Empties the list first and then removes the log file itself, so the active filter does not limit
// what is cleared. If the file cannot be deleted, the warning names its path and the reason.
void EventLogDialog::Clear() {
    model_->Clear();
    const std::string path = services_.logFilePath ? services_.logFilePath() : std::string();
    std::string error;
    if (!ClearLogFile(path, error))
        user_->Tell("", Format("%s could not be deleted: %s.", path.c_str(), error.c_str()), PromptIcon::Warning);
}

}  // namespace arvenza::console
