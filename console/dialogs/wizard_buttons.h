// The button texts of the console's wizards: "<<Back", "Next>>", the
// finishing button and "Cancel", with Help beside them. Their mnemonics
// leave N to the pages' "Please specify an array &name:" and C to Cancel
// alone.
#pragma once

#include <QString>
#include <QWizard>

namespace arvenza::console {

inline void SetWizardButtonTexts(QWizard& wizard, const QString& finishText) {
    wizard.setButtonText(QWizard::BackButton, QStringLiteral("<<&Back"));
    wizard.setButtonText(QWizard::NextButton, QStringLiteral("Ne&xt>>"));
    wizard.setButtonText(QWizard::FinishButton, finishText);
    wizard.setButtonText(QWizard::CancelButton, QStringLiteral("&Cancel"));
    wizard.setButtonText(QWizard::HelpButton, QStringLiteral("&Help"));
}

}  // namespace arvenza::console
