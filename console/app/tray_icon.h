// The notification-area icon: tooltip "Vantrel Arvenza", menu "&Open"
// (default, bold) and "&Exit"; a double click runs the default item. The
// chosen command goes to the frame as a command id.
#pragma once

#include <QElapsedTimer>
#include <QMenu>
#include <QObject>
#include <QSystemTrayIcon>

#include <functional>
#include <memory>
#include <optional>

namespace arvenza::console {

class TrayIcon : public QObject {
    Q_OBJECT
public:
    using CommandSink = std::function<void(int commandId)>;

    explicit TrayIcon(CommandSink sink, QObject* parent = nullptr);
    ~TrayIcon() override;

    // False when the desktop has no notification area; nothing is shown then.
    bool AddTrayIcon(const QString& tooltip, const QIcon& icon);
    // The default item: a position in the menu or a command id.
    bool SetDefaultMenuItem(int item, bool byPosition);
    void DeleteTrayIcon();

    bool enabled() const { return enabled_; }
    QMenu* menu() { return &menu_; }
    QSystemTrayIcon* icon() { return icon_.get(); }

    // Tests stand in for a desktop with (true) or without (false) a
    // notification area; nullopt asks the desktop.
    static void SetTrayAvailableForTesting(std::optional<bool> available);

    // What a mouse notification does (the icon's activation reason).
    void HandleIconNotification(QSystemTrayIcon::ActivationReason reason);
    // The command of the default item.
    int DefaultCommand() const;

private:
    void MarkDefault();

    CommandSink sink_;
    QMenu menu_;
    std::unique_ptr<QSystemTrayIcon> icon_;
    QElapsedTimer lastClick_;  // the previous single click, for hosts that report only clicks
    bool enabled_ = false;
    int defaultItem_ = 0;
    bool defaultByPosition_ = true;
};

}  // namespace arvenza::console
