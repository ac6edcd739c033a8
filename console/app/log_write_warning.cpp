/*
 * Turns a failed log write, reported on any thread, into a message queued to the GUI thread.
 */
#include "app/log_write_warning.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QStatusBar>

#include <cstring>
#include <memory>

#include "app/main_frame.h"
#include "util/format.h"

namespace arvenza::console {

namespace {

constexpr int kStatusMessageMs = 15000;

}  // namespace

void InstallLogWriteWarning(MainFrame& frame, EventLog& log) {
    QPointer<MainFrame> window(&frame);
    auto told = std::make_shared<bool>(false);  // only read and written on the window's thread
    log.SetWriteFailureHandler([window, told](const std::string& path, int error) {
        // The text is built before queuing, so the later call does not depend on the path
        // reference.
        const QString text = QString::fromStdString(
            Format("An event-log entry could not be written to %s: %s", path.c_str(), std::strerror(error)));
        QMetaObject::invokeMethod(
            qApp,
            [window, told, text] {
                // The frame may have been destroyed while the call was queued; the QPointer is
                // then null.
                if (!window) return;
                window->statusBar()->showMessage(text, kStatusMessageMs);
                // The flag is set before the box opens, because its nested event loop can deliver
                // further failures, which would otherwise stack more boxes.
                if (*told) return;
                *told = true;
                QMessageBox::warning(window, QStringLiteral("Warning"), text);
            },
            Qt::QueuedConnection);
    });
}

}  // namespace arvenza::console
