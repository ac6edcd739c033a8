// "Create RAID 0/1 (Mirrored Striping) Array": a block size and a name; the
// four disks are fixed (the first two of channels 0 and 1). Cancel is the
// default button, so Enter does not create.
#pragma once

#include <QDialog>

#include "arrays/create_operations.h"

class QLineEdit;
class QListWidget;
class QPushButton;

namespace arvenza::console {

class CreateRaid01Dialog : public QDialog {
    Q_OBJECT
public:
    explicit CreateRaid01Dialog(ArrayCreator& creator, QWidget* parent = nullptr);

    QListWidget& blockSizes() const { return *blockSizes_; }
    QLineEdit& nameField() const { return *name_; }
    QPushButton& okButton() const { return *ok_; }
    QPushButton& cancelButton() const { return *cancel_; }

    // OK: the creation; the dialog stays open when it refused.
    void accept() override;

private:
    ArrayCreator& creator_;
    QListWidget* blockSizes_;
    QLineEdit* name_;
    QPushButton* ok_;
    QPushButton* cancel_;
};

}  // namespace arvenza::console
