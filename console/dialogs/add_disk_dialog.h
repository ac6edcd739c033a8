// "Add physical disk to an array" for a Critical top-level mirror (dialog
// 304): the free disks that may join it, a detail line for the selected
// one, OK to add it. It stays open while a RAID 0/1 still needs disks. The
// rules are AddDiskRules'; this only shows them.
#pragma once

#include <QDialog>

#include "arrays/add_disk_rules.h"

class QDialogButtonBox;
class QLabel;

namespace arvenza::console {

class FullRowListCtrl;

// The list both add-disk dialogs show: one column, no header, the device
// pictures, rows of AddDiskRows.
FullRowListCtrl* MakeAddDiskList(QWidget* parent, bool multipleSelection);
void FillAddDiskList(FullRowListCtrl& list, const std::vector<AddDiskRow>& rows);
QDialogButtonBox* MakeAddDiskButtons(QDialog& dialog);

class AddDiskDialog : public QDialog {
    Q_OBJECT
public:
    static constexpr int kPromptId = 1050;
    static constexpr int kListId = 1032;
    static constexpr int kDetailId = 1051;

    AddDiskDialog(AddDiskRules& rules, QWidget* parent = nullptr);

    // Shows the dialog unless there is no disk to offer (then it ends at
    // once as cancelled). True when it closed with OK.
    bool Run();

    FullRowListCtrl& list() const { return *list_; }
    QLabel& prompt() const { return *prompt_; }
    QLabel& detail() const { return *detail_; }
    void accept() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Refill();
    void ShowDetail();

    AddDiskRules& rules_;
    QLabel* prompt_;
    FullRowListCtrl* list_;
    QLabel* detail_;
};

}  // namespace arvenza::console
