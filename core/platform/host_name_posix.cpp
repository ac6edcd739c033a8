/*
 * Asks the system for its host name, with a fixed answer to fall back on.
 */
#include "platform/host_name.h"

#include <limits.h>
#include <unistd.h>

namespace arvenza {

std::string HostName() {
    char name[HOST_NAME_MAX + 1] = {};
    // The last byte is kept out of the call and stays zero, so the name is terminated even when
    // cut short.
    if (::gethostname(name, sizeof name - 1) != 0 || name[0] == '\0') return "localhost";
    return name;
}

}  // namespace arvenza
