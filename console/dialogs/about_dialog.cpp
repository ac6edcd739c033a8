/*
 * Fills the About dialog once, in its constructor: version, physical memory, a link and a hidden
 * line about the system. Three free functions supply the version and memory texts as plain values,
 * apart from any widget. The widgets are children of the dialog, which deletes them, and the
 * nested layouts are joined to the outer one at the end.
 */
#include "dialogs/about_dialog.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSysInfo>
#include <QVBoxLayout>

#include <unistd.h>

#include "common/pictures.h"
#include "controls/colorref.h"
#include "controls/label_ctrl.h"
#include "util/format.h"

namespace arvenza::console {

namespace {
constexpr int kVersionMajor = 1;
constexpr int kVersionMinor = 0;
constexpr int kVersionRevision = 5;
constexpr int kVersionBuild = 420;
constexpr int kIconSide = 48;
}  // namespace

std::string AboutVersionText() {
    // Minor and revision stand together without a dot and the build is padded to four digits: 1,
    // 0, 5 and 420 give "1.05.0420".
    return Format("%d.%d%d.%04d", kVersionMajor, kVersionMinor, kVersionRevision, kVersionBuild);
}

// Counts all physical memory, not just the free part: 4194304 pages of 4096 bytes give 16777216
// KB. Returns 0 when the system reports either value as unknown.
uint64_t TotalPhysicalMemoryKB() {
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGESIZE);
    if (pages <= 0 || pageSize <= 0) return 0;
    // Both factors are widened before multiplying, since the byte count can exceed a 32-bit long.
    return static_cast<uint64_t>(pages) * static_cast<uint64_t>(pageSize) / 1024u;
}

// The cast matches the argument to %lu, as uint64_t is not unsigned long on every platform.
std::string MemoryText(uint64_t kilobytes) { return Format("%lu KB", static_cast<unsigned long>(kilobytes)); }

AboutDialog::AboutDialog(QWidget* parent)
    : QDialog(parent), version_(new QLabel(this)), memory_(new QLabel(this)), system_(new QLabel(this)) {
    setWindowTitle(QStringLiteral("About Vantrel ATA RAID K740"));
    setObjectName(QStringLiteral("aboutDialog"));

    auto* icon = new QLabel(this);
    icon->setPixmap(ApplicationIcon().pixmap(kIconSide, kIconSide));
    icon->setAlignment(Qt::AlignTop);

    auto* product = new QLabel(QStringLiteral("Vantrel Arvenza"), this);
    QFont productFont = product->font();
    productFont.setBold(true);
    productFont.setPointSizeF(productFont.pointSizeF() * 1.3);
    product->setFont(productFont);

    version_->setText(QStringLiteral("Version ") + QString::fromStdString(AboutVersionText()));
    version_->setObjectName(QStringLiteral("version"));
    memory_->setText(QString::fromStdString(MemoryText(TotalPhysicalMemoryKB())));
    memory_->setObjectName(QStringLiteral("memory"));

    // The shown text is also what a click opens, so it has to stay a complete address.
    auto* link = new LabelCtrl(QString::fromLatin1(kMakerWebAddress), this);
    link->setObjectName(QStringLiteral("makerLink"));
    link->SetLink(true);
    link->SetUnderline(true);
    // The label starts in the window's text colour, so the link colour has to be set here to show
    // before the first hover.
    link->SetTextColour(FromColorRef(LabelCtrl::kLinkColour));
    link->SetLinkCursor(Qt::PointingHandCursor);

    // The platform's version and version number, joined by one blank, in a
    // control that stays hidden (kept for support tools that read it).
    system_->setText(QSysInfo::prettyProductName() + QStringLiteral(" ") + QSysInfo::kernelVersion());
    system_->setObjectName(QStringLiteral("systemVersion"));
    // An explicitly hidden child stays hidden when the dialog is shown, and the grid gives it no
    // space.
    system_->hide();

    auto* facts = new QGridLayout;
    facts->addWidget(product, 0, 0, 1, 2);
    facts->addWidget(version_, 1, 0, 1, 2);
    facts->addWidget(new QLabel(QStringLiteral("Memory Available to Windows :"), this), 2, 0);
    facts->addWidget(memory_, 2, 1);
    facts->addWidget(link, 3, 0, 1, 2);
    facts->addWidget(system_, 4, 0, 1, 2);

    auto* top = new QHBoxLayout;
    top->addWidget(icon);
    top->addSpacing(12);
    top->addLayout(facts, 1);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("OK"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(buttons);
    // Holds the dialog at its size hint, so the user cannot resize it and it follows its contents.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

}  // namespace arvenza::console
