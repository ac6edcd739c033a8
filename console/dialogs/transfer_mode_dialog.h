// "Set Transfer Mode": the family list and the chosen family's modes for
// one disk, shown from core/arrays/transfer_mode's TransferModeChoice; OK
// ends in its ApplyTransferMode. The caller reads the disk's status first
// and does not open the dialog when it cannot be read.
#pragma once

#include <QDialog>

#include "dialogs/icon_dialog_buttons.h"

#include "arrays/transfer_mode.h"

class QLabel;

namespace arvenza::console {

class FullRowListCtrl;
class IconButton;

class TransferModeDialog : public QDialog {
    Q_OBJECT
public:
    static constexpr int kDialogId = 235;
    static constexpr int kFamilyColumnWidth = 125;
    static constexpr int kModeColumnWidth = 310;

    TransferModeDialog(const Driver& driver, DeviceId disk, const DeviceStatus& status, UserInteraction& user,
                       ConfigChangeHooks& hooks, QWidget* parent = nullptr);

    FullRowListCtrl* familyList() const { return families_; }
    FullRowListCtrl* modeList() const { return modes_; }
    QLabel* familyText() const { return familyText_; }
    IconButton* okButton() const { return ok_; }
    const TransferModeChoice& choice() const { return choice_; }

    void accept() override;

private:
    void ShowMarks();
    void FillModes();
    void OnFamilyClick();
    void OnModeClick();

    const Driver& driver_;
    DeviceId disk_;
    UserInteraction& user_;
    ConfigChangeHooks& hooks_;
    TransferModeChoice choice_;
    FullRowListCtrl* families_;
    FullRowListCtrl* modes_;
    QLabel* familyText_;
    IconDialogButtons buttons_;
    IconButton* ok_;
    IconButton* cancel_;
};

}  // namespace arvenza::console
