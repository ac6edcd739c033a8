// "Create RAID 1 (Mirroring) Array": the free disks, the source, target
// and spare lists, the name and the "Create only" / "Duplicate and create"
// choice. Every rule is MirrorDialogRules'; OK runs the creation through
// the ArrayCreator and the dialog stays open when it refuses.
#pragma once

#include <QDialog>
#include <optional>

#include "arrays/create_dialog_rules.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace arvenza::console {

class FullRowListCtrl;
class IconButton;

class CreateMirrorDialog : public QDialog {
    Q_OBJECT
public:
    CreateMirrorDialog(const Driver& driver, UserInteraction& user, ArrayCreator& creator, QWidget* parent = nullptr);

    // Shows the dialog unless fewer than two disks are free (told then).
    // Accepted after a creation attempt.
    int Run();

    MirrorDialogRules& rules() { return rules_; }
    FullRowListCtrl& list(MirrorList which) const;
    QPushButton& addButton() const { return *add_; }
    QPushButton& removeButton() const { return *remove_; }
    QCheckBox& spareCheck() const { return *spareCheck_; }
    QRadioButton& createOnly() const { return *createOnly_; }
    QRadioButton& duplicateAndCreate() const { return *duplicate_; }
    QLineEdit& nameField() const { return *name_; }
    QLabel& statusLine() const { return *status_; }
    IconButton& okButton() const { return *ok_; }
    IconButton& cancelButton() const { return *cancel_; }

    // OK: acts as the focused Cancel, Add or Remove button, else creates.
    void accept() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void OnAdd(bool fromButton);
    void OnRemove();
    void OnMoveBack(MirrorList which);
    void Apply(const MirrorDialogRules::Move& move);
    void Sync();
    void ShowLine(FullRowListCtrl& list, int row);
    std::optional<MirrorList> ListOf(QObject* widget) const;

    const Driver& driver_;
    ArrayCreator& creator_;
    MirrorDialogRules rules_;
    FullRowListCtrl* available_;
    FullRowListCtrl* source_;
    FullRowListCtrl* target_;
    FullRowListCtrl* spare_;
    QPushButton* add_;
    QPushButton* remove_;
    QCheckBox* spareCheck_;
    QRadioButton* createOnly_;
    QRadioButton* duplicate_;
    QLineEdit* name_;
    QLabel* status_;
    IconButton* ok_;
    IconButton* cancel_;
    std::optional<MirrorList> lastFocused_;
};

}  // namespace arvenza::console
