/*
 * Decodes IDENTIFY words and translates between transfer modes and their names. ParseIdentify
 * first turns the hex text into numbers and goes on only when all 256 are there, which is why the
 * fixed word indexes after that need no bounds checks. The two name functions run in opposite
 * directions: one takes a long XFER_ name to a class and mode, the other takes a class code and
 * mode to a short name. The functions work from their arguments and constants alone and keep no
 * state between calls.
 */
#include "identify_data.h"

#include <cstdio>
#include <sstream>
#include <vector>

#include "driver/driver_api.h"
#include "sysfs_files.h"

namespace arvenza::md {

namespace {

constexpr int kSerialFirstWord = 10, kSerialWords = 10;
constexpr int kModelFirstWord = 27, kModelWords = 20;
constexpr int kValidityWord = 53;
constexpr uint16_t kWords64To70Valid = 1u << 1, kWord88Valid = 1u << 2;
constexpr int kMwDmaWord = 63, kPioWord = 64, kUltraDmaWord = 88;
constexpr int kFeatureWord = 87, kWwnFirstWord = 108, kWwnWords = 4;
constexpr uint16_t kWwnReported = 1u << 8;
// Words 64 bit 0 and 1: PIO modes 3 and 4 beyond the basic 0-2.
constexpr int kBasicPioMax = 2;

// Each word holds two characters, high byte first: 0x4142 gives "AB".
std::string AtaString(const std::vector<uint16_t>& words, int first, int count) {
    std::string text;
    for (int i = first; i < first + count; ++i) {
        text += static_cast<char>(words[i] >> 8);
        text += static_cast<char>(words[i] & 0xFF);
    }
    // Zero bytes and other unprintable characters become blanks first, so that padding made of
    // them can be trimmed too.
    for (char& c : text)
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7E) c = ' ';
    return Trim(text);
}

// Bits above the limit are ignored, and -1 means none was set: 0x0007 with limit 2 gives 2.
int HighestBit(uint16_t bits, int limit) {
    int highest = -1;
    for (int bit = 0; bit <= limit; ++bit)
        if (bits & (1u << bit)) highest = bit;
    return highest;
}

}  // namespace

std::optional<IdentifyFacts> ParseIdentify(const std::string& hexWords) {
    std::istringstream in(hexWords);
    std::vector<uint16_t> words;
    std::string token;
    while (in >> token && words.size() < kIdentifyWords) {
        unsigned value = 0;
        char extra = 0;
        // The %c catches trailing characters: "12g" scans as two items and is refused. The length
        // check keeps the value within 16 bits.
        if (token.size() > 4 || std::sscanf(token.c_str(), "%x%c", &value, &extra) != 1) return std::nullopt;
        words.push_back(static_cast<uint16_t>(value));
    }
    if (words.size() != kIdentifyWords) return std::nullopt;
    IdentifyFacts facts;
    facts.serial = AtaString(words, kSerialFirstWord, kSerialWords);
    facts.model = AtaString(words, kModelFirstWord, kModelWords);
    if (words[kFeatureWord] & kWwnReported) {
        char text[4 * kWwnWords + 1] = {};
        std::snprintf(text, sizeof text, "%04x%04x%04x%04x", words[kWwnFirstWord], words[kWwnFirstWord + 1],
                      words[kWwnFirstWord + 2], words[kWwnFirstWord + 3]);
        // A number of all zeros counts as not reported, even with the feature bit set.
        if (std::string(text) != "0000000000000000") facts.wwn = text;
    }
    facts.maxPioMode = kBasicPioMax;
    if (words[kValidityWord] & kWords64To70Valid) {
        // Bit 0 stands for mode 3 and bit 1 for mode 4: with both set, 2 + 1 + 1 = 4. With
        // neither, the basic maximum stays.
        const int advanced = HighestBit(words[kPioWord], 1);
        if (advanced >= 0) facts.maxPioMode = kBasicPioMax + 1 + advanced;
    }
    facts.maxMwDmaMode = HighestBit(words[kMwDmaWord], MW_DMA_MODE_MAX);
    if (words[kValidityWord] & kWord88Valid) facts.maxUltraDmaMode = HighestBit(words[kUltraDmaWord], 7);
    return facts;
}

std::optional<TransferSetting> ParseTransferModeName(const std::string& name) {
    struct Prefix {
        const char* text;
        int transferClass;
        int max;
    };
    static const Prefix prefixes[] = {
        {"XFER_UDMA_", TransferClass_UltraDma, 7},
        {"XFER_MW_DMA_", TransferClass_MultiwordDma, 4},
        {"XFER_PIO_", TransferClass_Pio, 6},
    };
    for (const Prefix& prefix : prefixes) {
        const std::string head = prefix.text;
        // No prefix is the start of another, so the first match decides, and a bad or too large
        // mode number after it ends the search with nothing.
        if (name.compare(0, head.size(), head) != 0) continue;
        const auto mode = ParseNumber(name.substr(head.size()));
        if (!mode || *mode > static_cast<uint64_t>(prefix.max)) return std::nullopt;
        return TransferSetting{prefix.transferClass, static_cast<int>(*mode)};
    }
    return std::nullopt;
}

std::string ForceModeName(int32_t classCode, int32_t mode) {
    if (mode < 0) return {};
    switch (classCode) {
        case TransferClassCode_Pio:
            return mode <= PIO_MODE_MAX ? "pio" + std::to_string(mode) : "";
        case TransferClassCode_MultiwordDma:
            return mode <= MW_DMA_MODE_MAX ? "mwdma" + std::to_string(mode) : "";
        case TransferClassCode_UltraDma:
            return mode <= ULTRA_DMA_MODE_MAX ? "udma" + std::to_string(mode) : "";
        default:
            return {};
    }
}

}  // namespace arvenza::md
