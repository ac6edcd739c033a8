#include "app/tray_icon.h"

#include <QApplication>

#include "common/command_ids.h"

namespace arvenza::console {

namespace {
std::optional<bool> g_trayAvailableForTesting;
// The object name Qt gives the window of an icon in an XEmbed tray.
constexpr const char* kTrayIconWindowName = "QSystemTrayIconSys";
}  // namespace

void TrayIcon::SetTrayAvailableForTesting(std::optional<bool> available) { g_trayAvailableForTesting = available; }

TrayIcon::TrayIcon(CommandSink sink, QObject* parent) : QObject(parent), sink_(std::move(sink)) {
    QAction* open = menu_.addAction(QStringLiteral("&Open"));
    open->setData(kCmdTrayOpen);
    QAction* exit = menu_.addAction(QStringLiteral("&Exit"));
    exit->setData(kCmdTrayExit);
    connect(&menu_, &QMenu::triggered, this, [this](QAction* action) { sink_(action->data().toInt()); });
    MarkDefault();
}

TrayIcon::~TrayIcon() { DeleteTrayIcon(); }

bool TrayIcon::AddTrayIcon(const QString& tooltip, const QIcon& icon) {
    const bool available = g_trayAvailableForTesting.value_or(QSystemTrayIcon::isSystemTrayAvailable());
    if (!available) {
        enabled_ = false;
        return false;
    }
    icon_ = std::make_unique<QSystemTrayIcon>(icon);
    icon_->setToolTip(tooltip);
    icon_->setContextMenu(&menu_);
    connect(icon_.get(), &QSystemTrayIcon::activated, this, &TrayIcon::HandleIconNotification);
    icon_->show();
    // Under an XEmbed notification area the icon is a small window of its
    // own with no title; it is named after the tooltip, so the tray host and
    // window lists can tell it.
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window->objectName() == QLatin1String(kTrayIconWindowName) && window->windowTitle().isEmpty())
            window->setWindowTitle(tooltip);
    enabled_ = g_trayAvailableForTesting.value_or(icon_->isVisible());
    if (!enabled_) icon_.reset();
    return enabled_;
}

bool TrayIcon::SetDefaultMenuItem(int item, bool byPosition) {
    if (item == defaultItem_ && byPosition == defaultByPosition_) return true;
    defaultItem_ = item;
    defaultByPosition_ = byPosition;
    MarkDefault();
    return true;
}

void TrayIcon::DeleteTrayIcon() {
    if (!enabled_) return;
    if (icon_) icon_->hide();
    icon_.reset();
    enabled_ = false;
}

int TrayIcon::DefaultCommand() const {
    if (!defaultByPosition_) return defaultItem_;
    const auto actions = menu_.actions();
    if (defaultItem_ < 0 || defaultItem_ >= actions.size()) return 0;
    return actions.at(defaultItem_)->data().toInt();
}

void TrayIcon::HandleIconNotification(QSystemTrayIcon::ActivationReason reason) {
    // The right button opens the context menu by itself (setContextMenu);
    // only the double click runs a command, every other notification is ignored.
    // Notification hosts that speak the desktop's item protocol report each
    // click of a double click as a click of its own: two clicks within the
    // double-click time count as a double click there.
    bool doubleClick = reason == QSystemTrayIcon::DoubleClick;
    if (reason == QSystemTrayIcon::Trigger) {
        doubleClick = lastClick_.isValid() && lastClick_.elapsed() <= QApplication::doubleClickInterval();
        if (doubleClick)
            lastClick_.invalidate();
        else
            lastClick_.start();
    } else if (doubleClick) {
        lastClick_.invalidate();
    }
    if (!doubleClick) return;
    const int command = DefaultCommand();
    if (command != 0) sink_(command);
}

void TrayIcon::MarkDefault() {
    const int command = DefaultCommand();
    QAction* chosen = nullptr;
    for (QAction* action : menu_.actions()) {
        const bool isDefault = action->data().toInt() == command;
        QFont font = action->font();
        font.setBold(isDefault);
        action->setFont(font);
        if (isDefault) chosen = action;
    }
    menu_.setDefaultAction(chosen);
}

}  // namespace arvenza::console
