// The lower part of the main view: the progress of the task running on the
// selected mirror, its time remaining and the Abort button. The four
// controls are children of the view's drawing surface at fixed view
// coordinates, created hidden; the view decides when they show and what
// they say (it owns the tasks), the panel only holds and fills them.
#pragma once

#include <QObject>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRect>

#include "controls/label_ctrl.h"
#include "tasks/task_progress_text.h"

namespace arvenza::console {

class TaskPanel : public QObject {
    Q_OBJECT
public:
    // Control ids of the four controls (the frame's Tab looks for id 1).
    static constexpr int kAbortButtonId = 1;
    static constexpr int kTimeLabelId = 2;
    static constexpr int kProgressBarId = 3;
    static constexpr int kProgressLabelId = 4;
    // Rectangles in view coordinates: (left, top, width, height).
    static constexpr QRect kTimeLabelRect{50, 200, 200, 20};
    static constexpr QRect kProgressBarRect{50, 225, 200, 20};
    static constexpr QRect kProgressLabelRect{50, 250, 200, 30};
    static constexpr QRect kAbortButtonRect{255, 225, 50, 20};
    static constexpr int kProgressMaximum = 100;
    // The property every control carries its id in.
    static constexpr const char* kControlIdProperty = "controlId";

    explicit TaskPanel(QWidget& surface);

    // The bar, the time label and (unless still estimating) the
    // percentage label. `source` names whose progress it is (a task's
    // serial, or OtherProgramSource of a mirror): while one source still
    // estimates, the label keeps that source's last percentage, never
    // another's.
    void ShowProgress(const TaskProgressText& text, uint64_t source);
    static constexpr uint64_t OtherProgramSource(uint32_t mirror) { return kOtherProgramSourceBit | mirror; }
    void SetControlsVisible(bool visible);
    bool controlsVisible() const { return visible_; }
    // The part of the surface under both labels.
    QRect LabelArea() const { return kTimeLabelRect.united(kProgressLabelRect); }

    LabelCtrl& timeLabel() const { return *timeLabel_; }
    LabelCtrl& progressLabel() const { return *progressLabel_; }
    QProgressBar& progressBar() const { return *progressBar_; }
    QPushButton& abortButton() const { return *abortButton_; }

signals:
    void abortClicked();

private:
    LabelCtrl* timeLabel_;
    QProgressBar* progressBar_;
    LabelCtrl* progressLabel_;
    QPushButton* abortButton_;
    bool visible_ = false;
    // Task serials count up from 1 and never reach the top bit.
    static constexpr uint64_t kOtherProgramSourceBit = uint64_t{1} << 63;
    static constexpr uint64_t kNoSource = 0;
    uint64_t shownSource_ = kNoSource;
};

}  // namespace arvenza::console
