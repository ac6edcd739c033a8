/*
 * Keeps the console's settings in memory and passes each change on to the event log, and opens
 * help, the About box and the restart on request. The settings are read once in the constructor,
 * which does not keep the backend, so the setters here change the copy in memory and save nothing.
 * The help calls share one window, made when first needed.
 */
#include "app/console_app.h"

#include <QUrl>

#include "app/help_window.h"
#include "app/restart_service.h"
#include "dialogs/about_dialog.h"
#include "interact/user_interaction.h"

namespace arvenza::console {

namespace {
ConsoleApp* g_instance = nullptr;
constexpr const char* kNoHelpViewer = "You must install Install IE3.0 or later to view help contents.";
}  // namespace

ConsoleApp::ConsoleApp(SettingsBackend* backend, const std::string& defaultLogPath, UserInteraction& interaction)
    : interaction_(interaction) {
    if (backend) {
        std::string error;  // unreadable settings: defaults, nothing reported
        settings_ = ReadConsoleSettings(*backend, defaultLogPath, error);
    } else {
        settings_.logFilePath = defaultLogPath;
    }
    // Done for both branches, so the log has its path before anyone can fetch it through
    // Instance().
    eventLog_.ApplySettings(settings_);
    g_instance = this;
    InstallHelpReceiver(this);
}

ConsoleApp::~ConsoleApp() {
    // A newer instance may have taken the pointer over, and it must not be cleared then.
    if (g_instance == this) g_instance = nullptr;
    RemoveHelpReceiver(this);
    // Harmless when help was never opened or its window is already gone, as the QPointer is null
    // then.
    delete help_.data();
}

ConsoleApp* ConsoleApp::Instance() { return g_instance; }

void ConsoleApp::SetMailSettings(const std::string& send, const std::string& server, const std::string& address) {
    // Any text other than kSendOn turns mail off.
    settings_.mailEnabled = send == kSendOn;
    settings_.smtpServer = server;
    settings_.mailRecipient = address;
    eventLog_.ApplySettings(settings_);
}

void ConsoleApp::ApplySettings(const ConsoleSettings& settings) {
    settings_ = settings;
    eventLog_.ApplySettings(settings_);
}

bool ConsoleApp::EnsureHelp() {
    // Checked on each request, even when the window already exists.
    if (!HelpPagesPresent()) {
        interaction_.Tell("", kNoHelpViewer, PromptIcon::Error);
        return false;
    }
    // The QPointer becomes null when the window is destroyed, so the next request makes a new one.
    if (!help_) help_ = new HelpWindow;
    return true;
}

void ConsoleApp::ShowHelp(HelpCommand command, uint32_t data) {
    switch (command) {
        // The data value is a topic number for this command and is ignored for the others.
        case HelpCommand::Context: ShowHelpTopic(data); break;
        case HelpCommand::Finder:
            if (EnsureHelp()) help_->ShowPage(QUrl(kHelpContentsPage));
            break;
        case HelpCommand::Other: break;
    }
}

void ConsoleApp::ShowHelpContents() {
    if (EnsureHelp()) help_->ShowPage(QUrl(kHelpContentsPage));
}

void ConsoleApp::ShowHelpIndex() {
    if (EnsureHelp()) help_->ShowPage(QUrl(kHelpIndexPage));
}

void ConsoleApp::ShowHelpTopic(uint32_t topic) {
    if (EnsureHelp()) help_->ShowPage(HelpPageForTopic(topic));
}

void ConsoleApp::ShowAbout(QWidget* owner) {
    AboutDialog about(owner);
    about.exec();
}

int ConsoleApp::RestartComputer() { return CurrentRestartService().RestartComputer(); }

}  // namespace arvenza::console
