#include "dialogs/array_name_field.h"

#include <QLineEdit>
#include <QString>

#include <algorithm>
#include <memory>

#include "arrays/array_name_rule.h"

namespace arvenza::console {

void LimitToArrayNames(QLineEdit& edit) {
    // The text as last accepted; the field's own text may be set longer
    // (an unnamed "Mirror #12"), and may then only be shortened.
    auto last = std::make_shared<QString>(edit.text());
    QObject::connect(&edit, &QLineEdit::textChanged, &edit, [&edit, last](const QString& text) {
        // Only a text the program set: a typed one is judged below. A
        // refused key is put back with setText from inside textEdited, and
        // the line edit still sends the refused text's textChanged after
        // that; it no longer matches the field and is not taken.
        if (text == edit.text() && !edit.isModified()) *last = text;
    });
    QObject::connect(&edit, &QLineEdit::textEdited, &edit, [&edit, last](const QString& text) {
        if (ArrayNameEditAccepted(last->toStdString(), text.toStdString())) {
            *last = text;
            return;
        }
        const int cursor = std::max(0, edit.cursorPosition() - static_cast<int>(text.size() - last->size()));
        edit.setText(*last);
        edit.setCursorPosition(cursor);
    });
}

}  // namespace arvenza::console
