// rebuild, duplicate, initialize, verify.
#include "cli_context.h"

namespace arvenza::cli {

void RegisterTaskCommands(CLI::App&, CliContext&) {}

}  // namespace arvenza::cli
