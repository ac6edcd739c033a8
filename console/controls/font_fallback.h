// Fonts named by the console's layouts are Windows fonts; where they are not
// installed the first installed family of a list of look-alikes is used, and
// the size is chosen so the line (ascent + descent) is as tall as asked.
#pragma once

#include <QFont>
#include <QString>
#include <QStringList>

namespace arvenza::console {

// Families tried in order for the fonts the layouts name.
QStringList ArialBlackFamilies();   // "Arial Black", then heavy sans serifs
QStringList MsSansSerifFamilies();  // "MS Sans Serif", then plain sans serifs
QStringList CourierNewFamilies();   // "Courier New", then monospaced fonts

// The first of `families` that is installed (case-insensitive), else the
// platform's general font family.
QString FirstInstalledFamily(const QStringList& families);

// The first installed family of `families`, sized so that its line height
// is at most `cellHeight` pixels and as close to it as possible.
QFont FontWithCellHeight(const QStringList& families, int cellHeight, QFont::Weight weight = QFont::Normal);

}  // namespace arvenza::console
