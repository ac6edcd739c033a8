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

    // Shows `page`. Asked for while a modal dialog is open (its Help
    // button, a link in it), the help window belongs to that dialog until
    // it closes: a modal dialog blocks every window but its own, and help
    // the user cannot scroll or click beside the dialog is no help.
    void ShowPage(const QUrl& page);
    QUrl currentPage() const;
    QTextBrowser* browser() { return browser_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Makes the window the modal dialog's (or nobody's again) where it stays.
    void BelongTo(QWidget* owner);

    QTextBrowser* browser_;
};

}  // namespace arvenza::console
