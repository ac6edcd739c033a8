// The Help button of a dialog: the application's help at the dialog's page.
#pragma once

#include <QDialogButtonBox>

#include "common/help_requests.h"

namespace arvenza::console {

inline void ConnectHelpButton(QDialogButtonBox& buttons, uint32_t dialogId) {
    QObject::connect(&buttons, &QDialogButtonBox::helpRequested, &buttons, [dialogId] {
        RequestHelpTopic(kHelpDialogBase + dialogId);
    });
}

}  // namespace arvenza::console
