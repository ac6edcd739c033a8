// adapter.json <-> AdapterState. Decoding checks everything a hand-edited or
// damaged file can get wrong and throws StateError with a text for the user.
#pragma once

#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

#include "sim_model.h"

namespace arvenza::sim {

class StateError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

nlohmann::json EncodeState(const AdapterState& state);
AdapterState DecodeState(const nlohmann::json& json);  // throws StateError

const char* StateName(int32_t state);                // "normal", ..., "state-7"
std::optional<int32_t> ParseStateName(const std::string& text);

}  // namespace arvenza::sim
