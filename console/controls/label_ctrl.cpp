/*
 * Keeps a label's colour in step with the mouse and opens its text when pressed. Enter, leave,
 * press and focus-out events change the colour only while isLink_ is set, and do so through
 * SetTextColour, which stores the colour and repaints at once. A press clears notVisited_, which
 * then decides between the two resting colours.
 */
#include "controls/label_ctrl.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QMouseEvent>

#include "controls/colorref.h"

namespace arvenza::console {

LabelCtrl::LabelCtrl(QWidget* parent) : LabelCtrl(QString(), parent) {}

LabelCtrl::LabelCtrl(const QString& text, QWidget* parent) : QLabel(parent) {
    setAutoFillBackground(false);
    setTextFormat(Qt::PlainText);
    setFont(QApplication::font());
    opener_ = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
    SetTextColour(palette().color(QPalette::WindowText));
    SetText(text);
    // SetLink leaves the colour alone: a new link shows the window's text colour until a caller or
    // an event sets another.
    SetLink(true);
}

void LabelCtrl::SetText(const QString& text) {
    setText(text);
    setToolTip(text);
}

void LabelCtrl::ApplyColour(const QColor& colour) {
    QPalette textPalette = palette();
    // Set in all three groups so that the colour stays when the window is inactive or the label
    // disabled.
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        textPalette.setColor(group, QPalette::WindowText, colour);
    setPalette(textPalette);
    repaint();
}

void LabelCtrl::SetTextColour(const QColor& colour) {
    textColour_ = colour;
    ApplyColour(colour);
}

void LabelCtrl::SetUnderline(bool on) {
    QFont underlined = font();
    underlined.setUnderline(on);
    setFont(underlined);
    repaint();
}

void LabelCtrl::SetLink(bool on) {
    isLink_ = on;
    setAttribute(Qt::WA_TransparentForMouseEvents, !on);
    setFocusPolicy(Qt::NoFocus);
    if (on && linkCursor_)
        setCursor(*linkCursor_);
    else
        unsetCursor();
    // leaveEvent returns early for a plain label, so it could no longer clear this flag.
    if (!on && hovering_) hovering_ = false;
}

void LabelCtrl::SetLinkCursor(const QCursor& cursor) {
    linkCursor_ = cursor;
    if (isLink_) setCursor(cursor);
}

void LabelCtrl::ShowLinkColour() {
    SetTextColour(FromColorRef(notVisited_ ? kLinkColour : kVisitedColour));
}

void LabelCtrl::enterEvent(QEnterEvent* event) {
    QLabel::enterEvent(event);
    if (!isLink_) return;
    hovering_ = true;
    SetTextColour(FromColorRef(kHoverColour));
}

void LabelCtrl::leaveEvent(QEvent* event) {
    QLabel::leaveEvent(event);
    if (!isLink_) return;
    hovering_ = false;
    ShowLinkColour();
}

void LabelCtrl::focusOutEvent(QFocusEvent* event) {
    QLabel::focusOutEvent(event);
    if (isLink_) ShowLinkColour();
}

void LabelCtrl::mousePressEvent(QMouseEvent* event) {
    if (!isLink_ || event->button() != Qt::LeftButton) {
        QLabel::mousePressEvent(event);
        return;
    }
    event->accept();
    if (const auto target = LinkTarget(text()); target && opener_) opener_(*target);
    notVisited_ = false;
    SetTextColour(FromColorRef(kVisitedColour));
}

std::optional<QUrl> LabelCtrl::LinkTarget(const QString& text) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) return std::nullopt;
    // A text without a scheme counts as a path: "notes.txt" becomes a file URL in the current
    // directory, while a text with its own scheme passes as that address.
    const QUrl url = QUrl::fromUserInput(trimmed, QDir::currentPath(), QUrl::AssumeLocalFile);
    if (!url.isValid()) return std::nullopt;
    if (url.isLocalFile()) {
        const QFileInfo file(url.toLocalFile());
        // Directories often carry the execute permission too; isFile() keeps them from being
        // refused with the programs.
        if (file.isFile() && file.isExecutable()) return std::nullopt;
    }
    return url;
}

}  // namespace arvenza::console
