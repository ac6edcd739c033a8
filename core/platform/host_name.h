// The name of this machine, as alert mail names the server it comes from.
#pragma once

#include <string>

namespace arvenza {

// The host name the system reports; "localhost" when it reports none.
std::string HostName();

}  // namespace arvenza
