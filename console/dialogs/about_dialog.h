// The About box (dialog 100): product line, version, the machine's total
// physical memory and a link to the maker's web site.
#pragma once

#include <QDialog>
#include <QString>

#include <cstdint>
#include <string>

class QLabel;

namespace arvenza::console {

inline constexpr const char* kMakerWebAddress = "https://vantrel.example.com/arvenza";

// "1.05.0420": the version numbers 1, 0, 5 and 420 through "%d.%d%d.%04d".
std::string AboutVersionText();
// Total physical memory in kilobytes; 0 when the system does not say.
uint64_t TotalPhysicalMemoryKB();
// "%lu KB".
std::string MemoryText(uint64_t kilobytes);

class AboutDialog : public QDialog {
    Q_OBJECT
public:
    explicit AboutDialog(QWidget* parent = nullptr);

    QLabel* versionLabel() const { return version_; }
    QLabel* memoryLabel() const { return memory_; }
    QLabel* systemLabel() const { return system_; }

private:
    QLabel* version_;
    QLabel* memory_;
    QLabel* system_;  // created hidden: the platform's version texts
};

}  // namespace arvenza::console
