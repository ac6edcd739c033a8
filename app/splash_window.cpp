/*
 * Shows a fixed-size picture in the middle of the primary screen. ShowCentred paints it at once,
 * and Pause keeps it painted while the caller waits.
 */
#include "app/splash_window.h"

#include <QApplication>
#include <QEventLoop>
#include <QPainter>
#include <QScreen>
#include <QTimer>

#include "app/pictures.h"

namespace arvenza::console {

SplashWindow::SplashWindow()
    : QWidget(nullptr, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
    // Closing only hides the window, so the object stays valid and its owner deletes it.
    setAttribute(Qt::WA_DeleteOnClose, false);
    setFixedSize(kSplashWidth, kSplashHeight);
    setCursor(Qt::ArrowCursor);
    setObjectName(QStringLiteral("splash"));
}

void SplashWindow::ShowCentred() {
    QScreen* screen = QGuiApplication::primaryScreen();
    const qreal ratio = screen ? screen->devicePixelRatio() : 1.0;
    picture_ = SplashPicture(ratio);
    if (screen) move(screen->availableGeometry().center() - rect().center());
    show();
    raise();
    // Paints now instead of waiting for an event loop that may not be running yet.
    repaint();
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void SplashWindow::Pause(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    // User input is held back during the wait, not discarded; it is delivered once a loop accepts
    // it again.
    loop.exec(QEventLoop::ExcludeUserInputEvents);
}

void SplashWindow::CloseSplash() {
    if (!isVisible()) ShowCentred();  // never closes before it was shown
    close();
}

void SplashWindow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.drawPixmap(0, 0, picture_);
}

}  // namespace arvenza::console
