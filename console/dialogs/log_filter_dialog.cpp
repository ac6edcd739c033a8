/*
 * Turns a ViewerFilter into check boxes, combos and pickers, and back again. The constructor fills
 * the fields from the filter it is given and keeps that filter in initial_; filter() later
 * overlays the fields on it. A time bound counts only while its combo stands on "Time", and
 * UpdatePickers keeps the matching pickers enabled to show this.
 */
#include "dialogs/log_filter_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDateTime>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QTimeEdit>
#include <QVBoxLayout>

#include "common/help_requests.h"

namespace arvenza::console {

namespace {

// Seconds since the epoch become local date and time, the same zone Combine uses on the way back.
QDateTime LocalTime(std::time_t time) { return QDateTime::fromSecsSinceEpoch(static_cast<qint64>(time)); }

// The day of the date picker at the hour, minute and second of the time
// picker, milliseconds zero, in local time.
std::time_t Combine(const QDateEdit* date, const QTimeEdit* time) {
    // Rebuilding the time from its three visible parts drops milliseconds the user could not see:
    // 14:05:09.500 counts as 14:05:09.
    const QTime t = time->time();
    return static_cast<std::time_t>(
        QDateTime(date->date(), QTime(t.hour(), t.minute(), t.second())).toSecsSinceEpoch());
}

}  // namespace

LogFilterDialog::LogFilterDialog(const ViewerFilter& filter, QWidget* parent)
    : QDialog(parent),
      initial_(filter),
      regular_(new QCheckBox(QStringLiteral("Regular"), this)),
      warning_(new QCheckBox(QStringLiteral("Warning"), this)),
      critical_(new QCheckBox(QStringLiteral("Critical"), this)),
      fromCombo_(new QComboBox(this)),
      toCombo_(new QComboBox(this)),
      fromDate_(new QDateEdit(this)),
      fromTime_(new QTimeEdit(this)),
      toDate_(new QDateEdit(this)),
      toTime_(new QTimeEdit(this)) {
    setObjectName(QStringLiteral("logFilterDialog"));
    setWindowTitle(QStringLiteral("Filter log"));
    regular_->setChecked(filter.showRegular);
    warning_->setChecked(filter.showWarning);
    critical_->setChecked(filter.showCritical);
    // The order of the items must match BoundIndex, since the code compares combo indexes and
    // never the texts: 0 is the open end, 1 is "Time".
    fromCombo_->addItems({QStringLiteral("First event"), QStringLiteral("Time")});
    toCombo_->addItems({QStringLiteral("Last event"), QStringLiteral("Time")});
    fromCombo_->setCurrentIndex(filter.fromEnabled ? kBoundTime : kBoundOpen);
    toCombo_->setCurrentIndex(filter.toEnabled ? kBoundTime : kBoundOpen);
    for (QDateEdit* date : {fromDate_, toDate_}) {
        date->setCalendarPopup(true);
        date->setDisplayFormat(QStringLiteral("MM/dd/yyyy"));
    }
    for (QTimeEdit* time : {fromTime_, toTime_}) time->setDisplayFormat(QStringLiteral("HH:mm:ss"));
    // The pickers are filled even for an open bound, so switching its combo to "Time" starts from
    // the stored time instead of the widgets' defaults.
    fromDate_->setDate(LocalTime(filter.fromTime).date());
    fromTime_->setTime(LocalTime(filter.fromTime).time());
    toDate_->setDate(LocalTime(filter.toTime).date());
    toTime_->setTime(LocalTime(filter.toTime).time());
    connect(fromCombo_, &QComboBox::currentIndexChanged, this, &LogFilterDialog::UpdatePickers);
    connect(toCombo_, &QComboBox::currentIndexChanged, this, &LogFilterDialog::UpdatePickers);
    // The combos got their indexes before the signals were connected, so the enabled state has to
    // be set once by hand.
    UpdatePickers();

    auto* kinds = new QGroupBox(QStringLiteral("Event types"), this);
    auto* kindLayout = new QVBoxLayout(kinds);
    kindLayout->addWidget(regular_);
    kindLayout->addWidget(warning_);
    kindLayout->addWidget(critical_);
    auto* bounds = new QGroupBox(QStringLiteral("Time"), this);
    auto* grid = new QGridLayout(bounds);
    grid->addWidget(new QLabel(QStringLiteral("From:"), this), 0, 0);
    grid->addWidget(fromCombo_, 0, 1);
    grid->addWidget(fromDate_, 0, 2);
    grid->addWidget(fromTime_, 0, 3);
    grid->addWidget(new QLabel(QStringLiteral("To:"), this), 1, 0);
    grid->addWidget(toCombo_, 1, 1);
    grid->addWidget(toDate_, 1, 2);
    grid->addWidget(toTime_, 1, 3);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Help, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Help only requests the topic; it neither accepts nor rejects, so the dialog stays open with
    // the edits in place.
    connect(buttons, &QDialogButtonBox::helpRequested, this, [] {
        RequestHelpTopic(kHelpDialogBase + kDialogId);
    });
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(kinds);
    layout->addWidget(bounds);
    layout->addWidget(buttons);
}

void LogFilterDialog::UpdatePickers() {
    // Each bound is judged by its own combo, so one end can be open while the other is set.
    const bool from = fromCombo_->currentIndex() == kBoundTime;
    const bool to = toCombo_->currentIndex() == kBoundTime;
    fromDate_->setEnabled(from);
    fromTime_->setEnabled(from);
    toDate_->setEnabled(to);
    toTime_->setEnabled(to);
}

ViewerFilter LogFilterDialog::filter() const {
    // Starting from the filter passed in keeps whatever this dialog has no field for.
    ViewerFilter f = initial_;
    f.showRegular = regular_->isChecked();
    f.showWarning = warning_->isChecked();
    f.showCritical = critical_->isChecked();
    f.fromEnabled = fromCombo_->currentIndex() == kBoundTime;
    f.toEnabled = toCombo_->currentIndex() == kBoundTime;
    // The time of an open bound is left as it came in. If the user picks a date and then returns
    // to "First event", fromEnabled is false and fromTime keeps its earlier value, not the
    // abandoned date.
    if (f.fromEnabled) f.fromTime = Combine(fromDate_, fromTime_);
    if (f.toEnabled) f.toTime = Combine(toDate_, toTime_);
    return f;
}

}  // namespace arvenza::console
