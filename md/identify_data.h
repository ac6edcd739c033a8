// What the driver reads from a disk's IDENTIFY data as libata shows it
// (the ata_device "id" file: 256 words in hex) and from libata's names of
// transfer modes ("XFER_UDMA_5").
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace arvenza::md {

inline constexpr int kIdentifyWords = 256;

struct IdentifyFacts {
    std::string serial;  // words 10-19, blanks trimmed
    std::string model;   // words 27-46
    std::string wwn;     // words 108-111 as 16 hex digits, empty when not reported
    int maxPioMode = 0;       // 0-4
    int maxMwDmaMode = -1;    // -1: none
    int maxUltraDmaMode = -1; // -1: none; above ULTRA_DMA_MODE_MAX as reported
};

// Nothing when the text does not hold 256 words.
std::optional<IdentifyFacts> ParseIdentify(const std::string& hexWords);

// A current transfer mode: the interface's class (enum TransferClass) and
// the mode within it.
struct TransferSetting {
    int transferClass = 0;
    int mode = 0;
};
// Nothing for a name that is not a PIO, multiword DMA or Ultra DMA mode.
std::optional<TransferSetting> ParseTransferModeName(const std::string& name);

// libata's name for a setting of DiskArray_SetTransferMode (class code, mode),
// as its force parameter takes it ("udma5", "mwdma2", "pio4"); empty when out
// of range.
std::string ForceModeName(int32_t classCode, int32_t mode);

}  // namespace arvenza::md
