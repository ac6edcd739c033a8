// A static text with its own colour and font and, when it is a link, the
// link behaviour: red while the mouse is over it, blue until opened and
// purple after; a click opens the text as a document or address. Its
// tooltip shows the text.
#pragma once

#include <QColor>
#include <QCursor>
#include <QLabel>
#include <QUrl>
#include <functional>
#include <optional>

namespace arvenza::console {

class LabelCtrl : public QLabel {
    Q_OBJECT
public:
    // Colours of the layouts, given as 0x00BBGGRR.
    static constexpr uint32_t kHoverColour = 0x0000FF;     // red
    static constexpr uint32_t kLinkColour = 0xFF0000;      // blue
    static constexpr uint32_t kVisitedColour = 0x800080;   // purple
    static constexpr uint32_t kWarningColour = 0x0000C8;   // red-brown notes
    static constexpr uint32_t kTaskTextColour = 0x969600;  // teal task panel texts

    // Opens a link target; the default hands it to the desktop.
    using Opener = std::function<bool(const QUrl&)>;

    explicit LabelCtrl(QWidget* parent = nullptr);
    explicit LabelCtrl(const QString& text, QWidget* parent = nullptr);

    void SetText(const QString& text);
    void SetTextColour(const QColor& colour);  // redraws at once
    QColor TextColour() const { return textColour_; }
    void SetUnderline(bool on);
    // A link reacts to the mouse; a plain label (the task panel's) keeps
    // its colour whatever the mouse does.
    void SetLink(bool on);
    bool IsLink() const { return isLink_; }
    void SetLinkCursor(const QCursor& cursor);
    void SetOpener(Opener opener) { opener_ = std::move(opener); }

    bool IsHovering() const { return hovering_; }
    bool NotVisited() const { return notVisited_; }

    // What a click on a link with `text` opens: an address, or a local
    // document. None for an empty text or a program file, which a label
    // never starts.
    static std::optional<QUrl> LinkTarget(const QString& text);

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void ApplyColour(const QColor& colour);
    void ShowLinkColour();

    QColor textColour_;
    bool isLink_ = true;
    bool hovering_ = false;
    bool notVisited_ = true;
    std::optional<QCursor> linkCursor_;
    Opener opener_;
};

}  // namespace arvenza::console
