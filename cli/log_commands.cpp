// log, log add, mail-test, settings.
#include "cli_context.h"

namespace arvenza::cli {

void RegisterLogCommands(CLI::App&, CliContext&) {}

}  // namespace arvenza::cli
