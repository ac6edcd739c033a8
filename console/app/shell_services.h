// What the application object offers the frame and the dialogs: help, the
// About box and the restart. The frame reaches it through this interface so
// a test can build a frame without the whole application.
#pragma once

#include <cstdint>

class QWidget;

namespace arvenza::console {

class ShellServices {
public:
    virtual ~ShellServices() = default;
    virtual void ShowHelpContents() = 0;
    virtual void ShowHelpIndex() = 0;
    virtual void ShowHelpTopic(uint32_t topic) = 0;
    virtual void ShowAbout(QWidget* owner) = 0;
    virtual int RestartComputer() = 0;
};

}  // namespace arvenza::console
