// The icon legend (dialog 279): every tree picture that has a meaning, with
// its caption. Nothing but the table.
#pragma once

#include <QDialog>

#include <utility>
#include <vector>

namespace arvenza::console {

// (device image index, caption) in the order the legend lists them.
const std::vector<std::pair<int, const char*>>& IconLegendEntries();

class IconLegendDialog : public QDialog {
    Q_OBJECT
public:
    explicit IconLegendDialog(QWidget* parent = nullptr);
};

}  // namespace arvenza::console
