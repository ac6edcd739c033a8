// A push button drawn by the program: an icon at its left, the caption
// centred in the rest, a raised frame (flat and dark while pressed), and
// icon and caption greyed when disabled. The OK and Cancel buttons of the
// dialogs are these.
#pragma once

#include <QCursor>
#include <QIcon>
#include <QPushButton>
#include <QSize>
#include <optional>

namespace arvenza::console {

class IconButton : public QPushButton {
    Q_OBJECT
public:
    static constexpr int kIconMargin = 3;        // icon from the left edge; caption after the icon
    static constexpr int kFocusInset = 4;        // focus rectangle inside the edge
    static constexpr int kPressedFrameWidth = 3;

    explicit IconButton(QWidget* parent = nullptr);

    // The caption replaces the button's own text (its mnemonic stays the
    // button's shortcut).
    void SetCaption(const QString& caption);
    QString Caption() const { return caption_; }
    void SetShowCaption(bool show);
    bool ShowsCaption() const { return showCaption_; }

    // The icon at `size` (the dialogs use 32 x 32); a null icon removes it.
    void SetIcon(const QIcon& icon, QSize size);
    bool HasIcon() const { return !icon_.isNull(); }
    QSize IconSize() const { return iconSize_; }

    void SetButtonCursor(const QCursor& cursor);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString caption_;
    bool showCaption_ = true;
    QIcon icon_;
    QSize iconSize_;
};

}  // namespace arvenza::console
