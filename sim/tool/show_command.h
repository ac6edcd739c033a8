// `arvenza-sim show`: the whole adapter as text or JSON, with every disk's
// image path.
#pragma once

#include <string>

#include "sim_model.h"

namespace arvenza::sim {

void PrintAdapter(const AdapterState& state, const std::string& folder, bool json);

}  // namespace arvenza::sim
