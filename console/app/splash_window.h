// The start-up picture, centred on the screen, with no task-bar button.
// Qt draws widgets only on the main thread, so instead of a thread of its
// own the splash is painted before start-up goes on; the start-up work
// (driver, frame, trees) runs while it shows, and the rest of the 2000 ms
// runs the event loop, which keeps it painted.
#pragma once

#include <QPixmap>
#include <QWidget>

namespace arvenza::console {

inline constexpr int kSplashMinimumMs = 2000;

class SplashWindow : public QWidget {
    Q_OBJECT
public:
    SplashWindow();

    // Shows the picture centred and paints it at once.
    void ShowCentred();
    // Waits `ms` while the event loop keeps the splash (and everything else) alive.
    static void Pause(int ms);
    // Closes the splash; waits for it to have been shown first.
    void CloseSplash();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPixmap picture_;
};

}  // namespace arvenza::console
