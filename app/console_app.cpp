/*
 * Keeps the console's settings and hands them to the event log on construction and whenever
 * SetMailSettings or ApplySettings replaces them, so the log works from the same values. The help
 * methods share one window, created on first need, and go through EnsureHelp, which stops them
 * when the help pages are absent. The object also registers itself as the instance that Instance
 * returns.
 */
#include "app/console_app.h"

#include <QUrl>

#include "app/help_window.h"
#include "app/restart_service.h"
#include "dialogs/about_dialog.h"
#include "interact/user_interaction.h"

namespace arvenza::console {

namespace {
CTest1App* g_instance = nullptr;
constexpr const char* kNoHelpViewer = "You must install Install IE3.0 or later to view help contents.";
}  // namespace

CTest1App::CTest1App(SettingsBackend* backend, const std::string& defaultLogPath, UserInteraction& interaction)
    : interaction_(interaction) {
    if (backend) {
        std::string error;  // unreadable settings: defaults, nothing reported
        settings_ = ReadConsoleSettings(*backend, defaultLogPath, error);
    } else {
        settings_.logFilePath = defaultLogPath;
    }
    eventLog_.ApplySettings(settings_);
    g_instance = this;
}

CTest1App::~CTest1App() {
    // Clears the pointer only if it still names this object, so destroying an older instance
    // leaves a newer one registered.
    if (g_instance == this) g_instance = nullptr;
    delete help_.data();
}

CTest1App* CTest1App::Instance() { return g_instance; }

void CTest1App::SetMailSettings(const std::string& send, const std::string& server, const std::string& address) {
    // Mail is on only for an exact match with kSendOn; any other text, including an empty one,
    // turns it off.
    settings_.mailEnabled = send == kSendOn;
    settings_.smtpServer = server;
    settings_.mailRecipient = address;
    eventLog_.ApplySettings(settings_);
}

void CTest1App::ApplySettings(const ConsoleSettings& settings) {
    settings_ = settings;
    eventLog_.ApplySettings(settings_);
}

bool CTest1App::EnsureHelp() {
    if (!HelpPagesPresent()) {
        interaction_.Tell("", kNoHelpViewer, PromptIcon::Error);
        return false;
    }
    if (!help_) help_ = new HelpWindow;
    return true;
}

void CTest1App::ShowHelp(HelpCommand command, uint32_t data) {
    switch (command) {
        // Context is the one command that uses data, as the topic number; Finder opens the
        // contents page whatever data holds.
        case HelpCommand::Context: ShowHelpTopic(data); break;
        case HelpCommand::Finder:
            if (EnsureHelp()) help_->ShowPage(QUrl(kHelpContentsPage));
            break;
        case HelpCommand::Other: break;
    }
}

void CTest1App::ShowHelpContents() {
    if (EnsureHelp()) help_->ShowPage(QUrl(kHelpContentsPage));
}

void CTest1App::ShowHelpIndex() {
    if (EnsureHelp()) help_->ShowPage(QUrl(kHelpIndexPage));
}

void CTest1App::ShowHelpTopic(uint32_t topic) {
    if (EnsureHelp()) help_->ShowPage(HelpPageForTopic(topic));
}

void CTest1App::ShowAbout(QWidget* owner) {
    CAboutDlg about(owner);
    about.exec();
}

int CTest1App::RestartComputer() { return CurrentRestartService().RestartComputer(); }

}  // namespace arvenza::console
