// The application object: the settings, the single instance, the help
// viewer, the About box and the restart. Start-up itself is ConsoleStartup.
#pragma once

#include <QPointer>

#include <memory>
#include <string>

#include "app/help_window.h"
#include "app/shell_services.h"
#include "interact/user_interaction.h"
#include "monitor/event_log.h"
#include "settings/console_settings.h"

namespace arvenza::console {




// The toolkit's help commands that carry a topic.
enum class HelpCommand { Context, Finder, Other };

class ConsoleApp final : public ShellServices {
public:
    // Reads the settings at once (defaults when the key cannot be read;
    // nothing is reported). `backend` may be null: defaults only.
    ConsoleApp(SettingsBackend* backend, const std::string& defaultLogPath, UserInteraction& interaction);
    ~ConsoleApp() override;

    static ConsoleApp* Instance();

    const ConsoleSettings& settings() const { return settings_; }
    // The event log writer, following the settings.
    EventLog& eventLog() { return eventLog_; }
    void SetLogFilePath(const std::string& path) {
        settings_.logFilePath = path;
        eventLog_.ApplySettings(settings_);
    }
    void SetMailSettings(const std::string& send, const std::string& server, const std::string& address);
    void SetLogSizeLimitKB(uint32_t limit) {
        settings_.logSizeLimitKB = limit;
        eventLog_.ApplySettings(settings_);
    }
    // All settings at once (Log Options' OK); the log writer follows.
    void ApplySettings(const ConsoleSettings& settings);

    // The help entry point of F1 and of the dialogs' Help buttons: a context
    // request opens its topic, a finder request the default topic.
    void ShowHelp(HelpCommand command, uint32_t data);

    void ShowHelpContents() override;
    void ShowHelpIndex() override;
    void ShowHelpTopic(uint32_t topic) override;
    void ShowAbout(QWidget* owner) override;
    int RestartComputer() override;

    HelpWindow* helpWindow() const { return help_.data(); }

private:
    bool EnsureHelp();

    ConsoleSettings settings_;
    EventLog eventLog_;
    UserInteraction& interaction_;
    QPointer<HelpWindow> help_;
};

}  // namespace arvenza::console
