// The driver's store of the sectors the console keeps on its member disks
// (the boot sector and the configuration sectors 1-9): on md they would lie
// under md's own data, so they are kept in files of the store folder, one a
// disk, keyed by the disk's WWN or serial number. Sectors from
// DATA_FIRST_SECTOR on are user data and are never read or written here.
#pragma once

#include <cstdint>
#include <string>

#include "md_snapshot.h"

namespace arvenza::md {

class SectorStore {
public:
    explicit SectorStore(std::string folder) : folder_(std::move(folder)) {}

    // The key of a disk: its WWN, else its serial number, else model and place.
    static std::string KeyOf(const DiskNode& disk);

    // Sectors first .. first+count-1, all below DATA_FIRST_SECTOR; a sector
    // never written reads as zeros. False (with `error`) otherwise.
    bool Read(const DiskNode& disk, uint32_t first, uint32_t count, void* buffer, std::string& error) const;
    bool Write(const DiskNode& disk, uint32_t first, uint32_t count, const void* buffer, std::string& error) const;
    // Small values of the driver's own kept beside the sectors (a mirror's
    // stored position), by name.
    bool PutValue(const std::string& name, const std::string& value, std::string& error) const;
    std::string GetValue(const std::string& name) const;

private:
    std::string PathOf(const DiskNode& disk) const;
    std::string folder_;
};

}  // namespace arvenza::md
