// "Verifying Options" (dialog 300): how a verification is to run.
#pragma once

#include <QDialog>
#include <optional>

#include "arrays/verify_options.h"

class QRadioButton;

namespace arvenza::console {

class VerifyOptionsDialog : public QDialog {
    Q_OBJECT
public:
    static constexpr int kDialogId = 300;
    static constexpr int kWithFixId = 1036;
    static constexpr int kVerifyOnlyId = 1037;

    explicit VerifyOptionsDialog(QWidget* parent = nullptr);

    VerifyOption choice() const;
    // Runs the dialog: the task's `fix`, none when cancelled.
    std::optional<bool> Run();

private:
    QRadioButton* withFix_;
    QRadioButton* verifyOnly_;
};

}  // namespace arvenza::console
