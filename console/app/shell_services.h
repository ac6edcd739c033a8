// What the application object offers the frame: help, the About box and the
// restart. The frame reaches it through this interface so a test can build a
// frame without the whole application; the dialogs' Help buttons reach the
// help through common/help_requests.h.
#pragma once

#include <cstdint>

#include "common/help_requests.h"

class QWidget;

namespace arvenza::console {

class ShellServices : public HelpRequests {
public:
    virtual void ShowHelpIndex() = 0;
    virtual void ShowAbout(QWidget* owner) = 0;
    virtual int RestartComputer() = 0;
};

}  // namespace arvenza::console
