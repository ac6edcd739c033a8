/*
 * Creates the four controls and fills them from ready-made progress texts. The surface is their Qt
 * parent and deletes them, so the panel keeps plain pointers. Filling and showing are independent:
 * ShowProgress works on hidden controls and does not reveal them.
 */
#include "views/task_panel.h"

#include "controls/colorref.h"

namespace arvenza::console {

namespace {

LabelCtrl* MakeLabel(QWidget& surface, const char* name, int id, const QRect& rect) {
    auto* label = new LabelCtrl(&surface);
    label->setObjectName(QString::fromLatin1(name));
    label->setProperty(TaskPanel::kControlIdProperty, id);
    label->SetLink(false);
    label->SetUnderline(false);
    label->SetTextColour(FromColorRef(LabelCtrl::kTaskTextColour));
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    label->setGeometry(rect);
    label->hide();
    return label;
}

}  // namespace

TaskPanel::TaskPanel(QWidget& surface) : QObject(&surface) {
    timeLabel_ = MakeLabel(surface, "timeLabel", kTimeLabelId, kTimeLabelRect);

    progressBar_ = new QProgressBar(&surface);
    progressBar_->setObjectName(QStringLiteral("taskProgressBar"));
    progressBar_->setProperty(kControlIdProperty, kProgressBarId);
    progressBar_->setRange(0, kProgressMaximum);
    progressBar_->setValue(0);
    progressBar_->setTextVisible(false);  // the percentage label says it
    progressBar_->setGeometry(kProgressBarRect);
    progressBar_->hide();

    progressLabel_ = MakeLabel(surface, "progressLabel", kProgressLabelId, kProgressLabelRect);

    abortButton_ = new QPushButton(QStringLiteral("Abort"), &surface);
    abortButton_->setObjectName(QStringLiteral("abortButton"));
    abortButton_->setProperty(kControlIdProperty, kAbortButtonId);
    abortButton_->setGeometry(kAbortButtonRect);
    abortButton_->hide();
    connect(abortButton_, &QPushButton::clicked, this, &TaskPanel::abortClicked);
}

void TaskPanel::ShowProgress(const TaskProgressText& text, uint64_t source) {
    // This must come before the texts are applied. If source 7 showed a percentage and source 8
    // arrives without a progressLabel, the label ends up empty; a further call from 8 without one
    // leaves it as it is.
    if (source != shownSource_) {
        shownSource_ = source;
        progressLabel_->SetText(QString());
    }
    // QProgressBar ignores a value outside its range, so without the limit a percent of 130 would
    // leave the bar at its former position instead of at 100.
    progressBar_->setValue(static_cast<int>(std::min<uint32_t>(text.percent, kProgressMaximum)));
    timeLabel_->SetText(QString::fromStdString(text.timeLabel));
    if (text.progressLabel) progressLabel_->SetText(QString::fromStdString(*text.progressLabel));
}

void TaskPanel::SetControlsVisible(bool visible) {
    // Keeps what was asked for, since a widget's own isVisible() is also false while a parent is
    // hidden.
    visible_ = visible;
    for (QWidget* control : {static_cast<QWidget*>(timeLabel_), static_cast<QWidget*>(progressBar_),
                             static_cast<QWidget*>(progressLabel_), static_cast<QWidget*>(abortButton_)})
        control->setVisible(visible);
}

}  // namespace arvenza::console
