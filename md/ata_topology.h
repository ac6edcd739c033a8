// The ATA side of the machine as libata shows it in sysfs: host controllers
// (one PCI function each), their ports (the channels) and the ATA disks and
// ATAPI drives on them. Disks on other buses are not the adapter's and are
// not listed here.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "md_paths.h"

namespace arvenza::md {

struct AtaDisk {
    std::string blockName;  // "sda", "sr0"
    bool cdrom = false;
    int device = 0;  // number on its port (the SCSI target libata gives it)
    std::string model;
    std::string serial;
    std::string wwn;
    uint64_t sectors = 0;        // 512-byte sectors, full size
    uint32_t logicalBlock = 512; // bytes
    int transferClass = 0;       // enum TransferClass, current
    int transferMode = 0;
    int maxMwDmaMode = -1, maxUltraDmaMode = -1;
};

struct AtaPort {
    int ataNumber = 0;  // N of ataN
    std::vector<AtaDisk> disks;
};

struct AtaController {
    std::string pciAddress;  // "0000:00:1f.2"
    std::string driverName;  // "ahci", "ata_piix"
    std::string vendorId;    // "0x8086"
    int irq = 0;
    std::vector<AtaPort> ports;  // by ataN, at most MAX_CHANNELS kept
};

std::vector<AtaController> DiscoverAta(const MdPaths& paths);

}  // namespace arvenza::md
