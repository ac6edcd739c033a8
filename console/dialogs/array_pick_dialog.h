// The shape the Duplicating Array and Delete unavailable array(s) dialogs
// share: a text, a multi-select list of arrays with their pictures, OK,
// Cancel and Help. The rules (which rows, whether focus picks the first row, OK with
// nothing selected, at most eight) are ArrayChoice's; this only shows it.
#pragma once

#include <QDialog>
#include <optional>
#include <vector>

#include "arrays/array_choice.h"

class QDialogButtonBox;
class QLabel;

namespace arvenza::console {

class FullRowListCtrl;

class ArrayPickDialog : public QDialog {
    Q_OBJECT
public:
    static constexpr int kTextId = 1052;
    static constexpr int kListId = 1032;
    static constexpr int kHelpId = 57670;
    static constexpr const char* kColumnTitle = "DiskInfomation";
    static constexpr int kColumnMargin = 8;

    // `dialogId`: the resource number, whose help page the Help button opens.
    ArrayPickDialog(int dialogId, const QString& caption, const QString& text, ArrayChoice choice,
                     QWidget* parent = nullptr);

    // Runs the dialog: none when there is no row (nothing is shown) or it
    // was cancelled, else the chosen ids in row order.
    std::optional<std::vector<DeviceId>> Run();
    // The ids of the last OK.
    const std::vector<DeviceId>& result() const { return result_; }

    FullRowListCtrl& list() const { return *list_; }
    QDialogButtonBox& buttons() const { return *buttons_; }
    const ArrayChoice& choice() const { return choice_; }

    void accept() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void SyncSelection();

    ArrayChoice choice_;
    QLabel* text_;
    FullRowListCtrl* list_;
    QDialogButtonBox* buttons_;
    std::vector<DeviceId> result_;
};

}  // namespace arvenza::console
