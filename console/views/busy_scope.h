// While a tree is refilled: the wait cursor, and no drawing of the frozen
// widget, so the user sees neither the empty tree nor the items arriving.
// Both are given back on every way out, exceptions included, and nested
// scopes leave the outer one in charge.
#pragma once

#include <QApplication>
#include <QWidget>

namespace arvenza::console {

class BusyScope {
public:
    explicit BusyScope(QWidget& frozen) : frozen_(frozen), wasDrawing_(frozen.updatesEnabled()) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        frozen_.setUpdatesEnabled(false);
    }
    ~BusyScope() {
        if (wasDrawing_) frozen_.setUpdatesEnabled(true);  // repaints the whole widget
        QApplication::restoreOverrideCursor();
    }
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;

private:
    QWidget& frozen_;
    bool wasDrawing_;
};

}  // namespace arvenza::console
