// The simulated adapter's state decoder with all its checks over any file
// text: it either refuses with a StateError or yields a state that encodes
// and decodes again to the same file.
#include <cstddef>
#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "array_rules.h"
#include "fuzz_check.h"
#include "state_codec.h"

using namespace arvenza::sim;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    nlohmann::json json;
    try {
        json = nlohmann::json::parse(data, data + size);
    } catch (const nlohmann::json::exception&) {
        return 0;
    }
    AdapterState state;
    try {
        state = DecodeState(json);
    } catch (const StateError&) {
        return 0;
    }
    // The rules read the decoded tree; they must hold up on anything the
    // decoder let through.
    for (const SimArray& array : state.arrays) {
        Uid source = kNoUid, target = kNoUid;
        MirrorHalves(state, array.uid, source, target);
        state.LeafDisks(array.uid);
    }
    const nlohmann::json encoded = EncodeState(state);
    AdapterState again;
    try {
        again = DecodeState(encoded);
    } catch (const StateError& e) {
        std::fprintf(stderr, "a decoded state did not decode again: %s\n", e.what());
        FUZZ_CHECK(false);
    }
    FUZZ_CHECK(EncodeState(again) == encoded);
    return 0;
}
