// "Filter log": which kinds the Event Log lists and its two time bounds
// ("First event" / "Time", "Last event" / "Time" with a date and a time
// picker each). Edits a copy of the viewer's filter; the copy is taken
// back only on OK.
#pragma once

#include <QDialog>

#include "monitor/event_log_listing.h"

class QCheckBox;
class QComboBox;
class QDateEdit;
class QTimeEdit;

namespace arvenza::console {

class LogFilterDialog : public QDialog {
    Q_OBJECT
public:
    static constexpr int kDialogId = 301;
    enum BoundIndex { kBoundOpen = 0, kBoundTime = 1 };

    explicit LogFilterDialog(const ViewerFilter& filter, QWidget* parent = nullptr);

    // The filter the fields say (the one to use after OK).
    ViewerFilter filter() const;

    QCheckBox* regular() const { return regular_; }
    QCheckBox* warning() const { return warning_; }
    QCheckBox* critical() const { return critical_; }
    QComboBox* fromCombo() const { return fromCombo_; }
    QComboBox* toCombo() const { return toCombo_; }
    QDateEdit* fromDate() const { return fromDate_; }
    QTimeEdit* fromTime() const { return fromTime_; }
    QDateEdit* toDate() const { return toDate_; }
    QTimeEdit* toTime() const { return toTime_; }

private:
    void UpdatePickers();

    ViewerFilter initial_;
    QCheckBox* regular_;
    QCheckBox* warning_;
    QCheckBox* critical_;
    QComboBox* fromCombo_;
    QComboBox* toCombo_;
    QDateEdit* fromDate_;
    QTimeEdit* fromTime_;
    QDateEdit* toDate_;
    QTimeEdit* toTime_;
};

}  // namespace arvenza::console
