#include "app/console_main.h"

#include <cstdio>

#include <QApplication>
#include <QMessageBox>

#include "common/command_strings.h"
#include "app/console_startup.h"
#include "app/main_frame.h"
#include "common/pictures.h"
#include "controls/caption_width.h"

namespace arvenza::console {

void SetUpApplicationIdentity() {
    QApplication::setApplicationName(QStringLiteral("arvenza"));
    // No display name: the platform would append it to every window title
    // that does not end in it ("Error - Vantrel Arvenza"), and the
    // captions of the message boxes and dialogs are the program's own.
    QApplication::setApplicationVersion(QStringLiteral(ARVENZA_VERSION_TEXT));
    QGuiApplication::setDesktopFileName(QStringLiteral("arvenza"));
    QApplication::setWindowIcon(ApplicationIcon());
    // The frame hides on close and dialogs come and go; the program ends
    // only through "&Exit".
    QApplication::setQuitOnLastWindowClosed(false);
    KeepCaptionsWhole();
}

int RunConsole(int argc, char** argv) {
    // As typed: the application object takes Qt's own switches out of argv.
    const std::vector<std::string> arguments = CommandLineWords(argc, argv);
    StartupConfig config;
    config.options = ParseConsoleOptions(arguments);
    // Answered before the toolkit starts, so it needs no display.
    if (config.options.showVersion) {
        std::printf("arvenza %s\n", ARVENZA_VERSION_TEXT);
        return 0;
    }
    QApplication application(argc, argv);
    SetUpApplicationIdentity();

    if (!config.options.error.empty()) {
        QMessageBox::critical(nullptr, QString(kApplicationTitle), QString::fromStdString(config.options.error));
        return 2;
    }

    ConsoleStartup startup(std::move(config));
    switch (startup.Start()) {
        case ConsoleStartup::Result::ExitSilently: return 0;
        case ConsoleStartup::Result::Failed: return 1;
        case ConsoleStartup::Result::Run: break;
    }
    QObject::connect(startup.frame(), &MainFrame::exitRequested, &application, &QCoreApplication::quit,
                     Qt::QueuedConnection);
    return application.exec();
}

}  // namespace arvenza::console
