#include "controls/caption_width.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QFontMetrics>

namespace arvenza::console {

namespace {
// The title bar's icon and its close, maximise and minimise buttons, each
// about as wide as a line of text is high, with their gaps.
constexpr int kTitleBarButtonLines = 6;
}  // namespace

int CaptionWidthFilter::CaptionWidth(const QWidget& window) {
    QFont bold = window.font();
    bold.setBold(true);
    const QFontMetrics metrics(bold);
    return metrics.horizontalAdvance(window.windowTitle()) + kTitleBarButtonLines * metrics.height();
}

bool CaptionWidthFilter::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Show) {
        auto* dialog = qobject_cast<QDialog*>(watched);
        if (dialog && dialog->isWindow() && !dialog->windowTitle().isEmpty()) {
            const int wanted = CaptionWidth(*dialog);
            if (dialog->minimumWidth() < wanted && dialog->maximumWidth() >= wanted) dialog->setMinimumWidth(wanted);
        }
    }
    return QObject::eventFilter(watched, event);
}

void KeepCaptionsWhole() {
    static CaptionWidthFilter* filter = nullptr;
    if (filter || !qApp) return;
    filter = new CaptionWidthFilter(qApp);
    qApp->installEventFilter(filter);
}

}  // namespace arvenza::console
