// The Help button of a dialog: the application's help at the dialog's page.
#pragma once

#include <QDialogButtonBox>

#include "app/console_app.h"
#include "app/help_window.h"

namespace arvenza::console {

inline void ConnectHelpButton(QDialogButtonBox& buttons, uint32_t dialogId) {
    QObject::connect(&buttons, &QDialogButtonBox::helpRequested, &buttons, [dialogId] {
        if (ConsoleApp* app = ConsoleApp::Instance()) app->ShowHelpTopic(kHelpDialogBase + dialogId);
    });
}

}  // namespace arvenza::console
