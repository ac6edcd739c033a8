/*
 * Constructs the Qt application object for the run and returns zero.
 */
#include "app/console_main.h"

#include <QApplication>

namespace arvenza::console {

int RunConsole(int argc, char** argv) {
    QApplication application(argc, argv);
    return 0;
}

}  // namespace arvenza::console
