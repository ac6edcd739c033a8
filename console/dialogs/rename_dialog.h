// "Rename an array" (dialog 267): the array's name in an edit limited as
// every array name is (array_name_field.h). OK runs RenameRules: the same name closes as cancelled, a
// name another array has keeps the dialog open with its message.
#pragma once

#include <QDialog>
#include <QString>

#include "arrays/rename_rules.h"

class QLineEdit;

namespace arvenza::console {

class RenameDialog : public QDialog {
    Q_OBJECT
public:
    static constexpr int kDialogId = 267;
    static constexpr int kNameEditId = 1035;

    RenameDialog(const Driver& driver, const std::string& name, UserInteraction& user, QWidget* parent = nullptr);

    QLineEdit& nameEdit() const { return *edit_; }
    // The edit's text once OK closed the dialog.
    std::string newName() const { return newName_; }
    const RenameRules& rules() const { return rules_; }

    void accept() override;

private:
    RenameRules rules_;
    UserInteraction& user_;
    QLineEdit* edit_;
    std::string newName_;
};

}  // namespace arvenza::console
