/*
 * Hands the process arguments to RunConsole and returns its exit code.
 */
#include "app/console_main.h"

int main(int argc, char** argv) {
    return arvenza::console::RunConsole(argc, argv);
}
