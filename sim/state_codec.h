// adapter.json <-> AdapterState. Decoding checks everything a hand-edited or
// damaged file can get wrong and throws StateError with a text for the user
// (two arrays with one number included). What a file states but its own
// fields contradict is read as they say: a mirror none of whose members
// holds the whole data is Disabled, the next array number lies past
// every number in use, and a control character in a stored name reads as
// kControlInStoredName.
#pragma once

#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

#include "sim_model.h"

namespace arvenza::sim {

inline constexpr char kControlInStoredName = '?';

class StateError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

nlohmann::json EncodeState(const AdapterState& state);
AdapterState DecodeState(const nlohmann::json& json);  // throws StateError

const char* StateName(int32_t state);                // "normal", ..., "state-7"
std::optional<int32_t> ParseStateName(const std::string& text);

}  // namespace arvenza::sim
