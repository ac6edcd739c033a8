/*
 * Picks an installed font from a list of preferences and sizes it by line height in pixels. The
 * lists start with the Windows font that is wanted and go on to substitutes; FirstInstalledFamily
 * settles the family and FontWithCellHeight then shrinks the font until its line fits.
 */
#include "controls/font_fallback.h"

#include <QFontDatabase>
#include <QFontMetrics>

namespace arvenza::console {

QStringList ArialBlackFamilies() {
    // Arial-metric faces first: DejaVu is much wider and would push the
    // values past the panel's edge.
    return {QStringLiteral("Arial Black"), QStringLiteral("Liberation Sans"), QStringLiteral("Arimo"),
            QStringLiteral("Nimbus Sans"), QStringLiteral("DejaVu Sans")};
}

QStringList MsSansSerifFamilies() {
    return {QStringLiteral("MS Sans Serif"), QStringLiteral("Microsoft Sans Serif"), QStringLiteral("Liberation Sans"),
            QStringLiteral("Arimo"), QStringLiteral("Nimbus Sans"), QStringLiteral("DejaVu Sans")};
}

QStringList CourierNewFamilies() {
    return {QStringLiteral("Courier New"), QStringLiteral("Liberation Mono"), QStringLiteral("Cousine"),
            QStringLiteral("DejaVu Sans Mono"), QStringLiteral("Nimbus Mono PS"), QStringLiteral("Noto Mono")};
}

QString FirstInstalledFamily(const QStringList& families) {
    const QStringList installed = QFontDatabase::families();
    // The wanted names form the outer loop, so their order decides and not that of the font
    // database. The installed spelling is returned.
    for (const QString& wanted : families)
        for (const QString& family : installed)
            if (family.compare(wanted, Qt::CaseInsensitive) == 0) return family;
    return QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
}

QFont FontWithCellHeight(const QStringList& families, int cellHeight, QFont::Weight weight) {
    QFont font(FirstInstalledFamily(families));
    font.setWeight(weight);
    font.setStyleStrategy(QFont::PreferAntialias);
    constexpr int kSmallestPixelSize = 6;
    int pixelSize = cellHeight;
    // The first size that fits going down is the largest that fits: if a font measures 18, 17 and
    // 16 at sizes 16, 15 and 14, a cell of 16 gets size 14. Size 6 is taken without measuring and
    // may be taller than the cell. A cellHeight of 6 or less skips the loop and is used as the
    // size itself, so it must be positive.
    for (; pixelSize > kSmallestPixelSize; --pixelSize) {
        font.setPixelSize(pixelSize);
        if (QFontMetrics(font).height() <= cellHeight) break;
    }
    font.setPixelSize(pixelSize);
    return font;
}

}  // namespace arvenza::console
