// The help viewer: the program's HTML help pages (":/help/...") in a window
// of their own with contents, index, back and forward. The pages ship inside
// the program, so help works wherever the console runs.
#pragma once

#include <QMainWindow>
#include <QUrl>

#include <cstdint>

#include "common/help_requests.h"

class QTextBrowser;

namespace arvenza::console {

inline constexpr const char* kHelpContentsPage = "qrc:/help/index.html";
inline constexpr const char* kHelpIndexPage = "qrc:/help/keywords.html";

// The page of a topic number; the contents page for a number without one.
QUrl HelpPageForTopic(uint32_t topic);
// True when the help pages are part of the program.
bool HelpPagesPresent();

class HelpWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit HelpWindow(QWidget* parent = nullptr);

    void ShowPage(const QUrl& page);
    QUrl currentPage() const;
    QTextBrowser* browser() { return browser_; }

private:
    QTextBrowser* browser_;
};

}  // namespace arvenza::console
