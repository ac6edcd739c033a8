// The Event Log viewer: the entries of the log file in a sortable list
// (Qt model/view over the core's records), with the "&Log" menu: Sort,
// Filter..., Save as..., Clear, Log Options... and Exit. The list is read
// when the dialog opens and after each Filter OK, not while it is open.
#pragma once

#include <QDialog>
#include <QLabel>

#include <ctime>
#include <functional>
#include <memory>
#include <string>

#include "interact/user_interaction.h"
#include "monitor/event_log_listing.h"

class QMenuBar;
class QTableView;

namespace arvenza::console {

class EventLogModel;

struct EventLogDialogServices {
    // The log file to read (the application's current path).
    std::function<std::string()> logFilePath;
    // Where messages and the damaged-file question go; null: message boxes
    // owned by the dialog.
    UserInteraction* user = nullptr;
    // Opens Log Options over the viewer; null: the command is not offered.
    std::function<void(QWidget* owner)> openLogOptions;
    // The save-file question; null: the platform's file dialog. An empty
    // result is a cancel.
    std::function<QString(QWidget* owner)> chooseSaveFile;
    // The filter's edit; null: the Filter log dialog. False is a cancel.
    std::function<bool(QWidget* owner, ViewerFilter& filter)> editFilter;
    std::time_t now = 0;  // 0: the clock
};

class EventLogDialog : public QDialog {
    Q_OBJECT
public:
    static constexpr int kDialogId = 145;
    // The commands of the Log menu.
    enum Command : int {
        kCmdSortByTime = 32853,
        kCmdSortByType = 32854,
        kCmdSortByDescription = 32855,
        kCmdFilter = 32857,
        kCmdSaveAs = 32822,
        kCmdClear = 32823,
        kCmdExitLog = 32858,
        kCmdLogOptions = 32859,
    };

    explicit EventLogDialog(EventLogDialogServices services, QWidget* parent = nullptr);
    ~EventLogDialog() override;

    void RunCommand(int command);
    // A click on a column header.
    void HeaderClicked(int column);

    QTableView* list() const { return list_; }
    EventLogModel* model() const { return model_; }
    QMenuBar* menu() const { return menuBar_; }
    const ViewerFilter& filter() const { return filter_; }
    const LogSortState& sortState() const { return sort_; }
    // Shows "Filter active" while the filter leaves rows out.
    QLabel* filterNote() const { return filterNote_; }

protected:
    // A cut description shows in full as the cell's tooltip.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Load();
    void SortBy(int column, bool ascending);
    void Filter();
    void SaveAs();
    void Clear();

    EventLogDialogServices services_;
    std::unique_ptr<UserInteraction> ownUser_;
    UserInteraction* user_;
    ViewerFilter filter_;
    LogSortState sort_;
    QMenuBar* menuBar_;
    QTableView* list_;
    EventLogModel* model_;
    QLabel* filterNote_;
};

}  // namespace arvenza::console
