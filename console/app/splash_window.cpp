#include "app/splash_window.h"

#include <chrono>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPainter>
#include <QScreen>
#include <QTimer>

#include "common/pictures.h"

namespace arvenza::console {

SplashWindow::SplashWindow()
    : QWidget(nullptr, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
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
    repaint();
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void SplashWindow::Pause(int ms) {
    // A precise timer against a monotonic deadline: a coarse timer of two
    // seconds may fire 5% early, and the loop makes up for any early wake.
    QElapsedTimer clock;
    clock.start();
    constexpr int kMaxWaits = 8;
    for (int wait = 0; wait < kMaxWaits; ++wait) {
        const qint64 left = ms - clock.elapsed();
        if (left <= 0) return;
        QEventLoop loop;
        QTimer::singleShot(std::chrono::milliseconds(left), Qt::PreciseTimer, &loop, &QEventLoop::quit);
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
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
