/*
 * Turns a Prompt into a modal QMessageBox and the button pressed back into a PromptAnswer. Ask
 * maps the icon, the buttons and the default answer through the switch functions, waits in exec,
 * and falls back on ClosedAnswer when the result is none of the four buttons it knows.
 */
#include "common/message_box_interaction.h"

#include <QMessageBox>

#include "common/command_strings.h"

namespace arvenza::console {

namespace {

QMessageBox::Icon IconOf(PromptIcon icon) {
    switch (icon) {
        case PromptIcon::Information: return QMessageBox::Information;
        case PromptIcon::Warning: return QMessageBox::Warning;
        case PromptIcon::Question: return QMessageBox::Question;
        case PromptIcon::Error: return QMessageBox::Critical;
        case PromptIcon::None: break;
    }
    return QMessageBox::NoIcon;
}

QMessageBox::StandardButtons ButtonsOf(PromptButtons buttons) {
    switch (buttons) {
        case PromptButtons::Ok: return QMessageBox::Ok;
        case PromptButtons::OkCancel: return QMessageBox::Ok | QMessageBox::Cancel;
        case PromptButtons::YesNo: return QMessageBox::Yes | QMessageBox::No;
        case PromptButtons::YesNoCancel: return QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
    }
    // The switch has no default label, so a compiler can warn when an enumerator is added without
    // a case; this return covers values outside the enumeration.
    return QMessageBox::Ok;
}

QMessageBox::StandardButton ButtonOf(PromptAnswer answer) {
    switch (answer) {
        case PromptAnswer::Ok: return QMessageBox::Ok;
        case PromptAnswer::Cancel: return QMessageBox::Cancel;
        case PromptAnswer::Yes: return QMessageBox::Yes;
        case PromptAnswer::No: return QMessageBox::No;
    }
    return QMessageBox::Ok;
}

// The answer a box gives when it is closed without a button: the negative one.
PromptAnswer ClosedAnswer(PromptButtons buttons) {
    switch (buttons) {
        case PromptButtons::Ok: return PromptAnswer::Ok;
        case PromptButtons::OkCancel:
        // With three buttons a closed box means Cancel, not No, so the caller can tell "stop" from
        // a deliberate refusal.
        case PromptButtons::YesNoCancel: return PromptAnswer::Cancel;
        case PromptButtons::YesNo: return PromptAnswer::No;
    }
    return PromptAnswer::Cancel;
}

}  // namespace

PromptAnswer MessageBoxInteraction::Ask(const Prompt& prompt) {
    const QString caption = prompt.caption.empty() ? QString(kApplicationTitle) : QString::fromStdString(prompt.caption);
    // The owner is held in a QPointer, so data() is null once that widget has been destroyed and
    // the box then opens without a parent.
    QMessageBox box(IconOf(prompt.icon), caption, QString::fromStdString(prompt.text), ButtonsOf(prompt.buttons),
                    owner_.data());
    const QMessageBox::StandardButton preferred = ButtonOf(prompt.defaultAnswer);
    // A default answer without a button in this box is ignored and Qt picks the default itself,
    // for example when Yes is preferred in an OkCancel box.
    if (box.standardButtons() & preferred) box.setDefaultButton(preferred);
    // exec runs a nested event loop: timers and posted events are still handled while the caller
    // waits here, so state may have changed by the time it returns.
    switch (box.exec()) {
        case QMessageBox::Ok: return PromptAnswer::Ok;
        case QMessageBox::Cancel: return PromptAnswer::Cancel;
        case QMessageBox::Yes: return PromptAnswer::Yes;
        case QMessageBox::No: return PromptAnswer::No;
        default: return ClosedAnswer(prompt.buttons);
    }
}

}  // namespace arvenza::console
