#include "disk_serial.h"

#include <cstdint>

namespace arvenza::sim {

namespace {

constexpr uint64_t kFnvOffset = 14695981039346656037ull;
constexpr uint64_t kFnvPrime = 1099511628211ull;
// Letters and digits without those read as others (I, L, O, U).
constexpr const char kAlphabet[] = "0123456789ABCDEFGHJKMNPQRSTVWXYZ";
constexpr unsigned kBitsPerCharacter = 5;
constexpr uint64_t kCharacterMask = (1u << kBitsPerCharacter) - 1;

uint64_t Fnv1a(const std::string& text) {
    uint64_t hash = kFnvOffset;
    for (const unsigned char c : text) {
        hash ^= c;
        hash *= kFnvPrime;
    }
    return hash;
}

}  // namespace

std::string DeriveSerial(const SimDevice& device) {
    // A drive without an image (CD-ROM, tape) is known by its place.
    const std::string what = device.image.empty() ? LocationName(device.location) : device.image;
    uint64_t hash = Fnv1a(what + "#" + std::to_string(device.uid));
    std::string serial = kSerialPrefix;
    for (size_t i = 0; i < kSerialHashCharacters; ++i, hash >>= kBitsPerCharacter)
        serial += kAlphabet[hash & kCharacterMask];
    return serial;
}

std::string SerialFault(const std::string& serial) {
    if (serial.empty()) return "the serial is empty";
    if (serial.size() > kMaxSerialLength) return "the serial is longer than 20 characters";
    for (const char c : serial)
        if (c <= ' ' || c > '~') return "the serial holds a character other than a letter, digit or sign";
    return {};
}

}  // namespace arvenza::sim
