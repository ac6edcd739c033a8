#include "app/splash_window.h"

#include <chrono>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPainter>
#include <QScreen>
#include <QThread>
#include <QTimer>
#include <QWindow>

#include "common/pictures.h"

namespace arvenza::console {

namespace {
// How long the splash waits for the display to show it, at most.
constexpr int kExposeWaitMs = 500;
constexpr int kExposePollMs = 5;
constexpr int kExposeRounds = kExposeWaitMs / kExposePollMs;
}  // namespace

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
    // The start-up work follows at once and lets no event through: the
    // picture is drawn once the display has shown the window, not after.
    QElapsedTimer waited;
    waited.start();
    for (int round = 0; round < kExposeRounds && waited.elapsed() < kExposeWaitMs; ++round) {
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        if (windowHandle() && windowHandle()->isExposed()) break;
        QThread::msleep(kExposePollMs);
    }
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
