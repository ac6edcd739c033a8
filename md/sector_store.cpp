/*
 * Keeps one image file per disk for the sectors below DATA_FIRST_SECTOR, and small named values in
 * a folder beside them. Read and Write both check the range first and then work on a full-size
 * image in memory. Each change replaces the whole file through WriteFileAtomically.
 */
#include "sector_store.h"

#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "driver/driver_api.h"
#include "sysfs_files.h"

namespace arvenza::md {

namespace {

std::string Safe(const std::string& text) {
    std::string out;
    // Slashes and spaces become '_', so "AB 10/C" gives "AB_10_C" and adds no folder level. The
    // cast is needed because isalnum is undefined for negative char values.
    for (char c : text) out += std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' ? c : '_';
    return out;
}

bool InRange(uint32_t first, uint32_t count, std::string& error) {
    // The order matters: the subtraction cannot wrap once `first` is known to be below the limit,
    // whereas first + count could, as 1 + 0xFFFFFFFF gives 0.
    if (count == 0 || first >= DATA_FIRST_SECTOR || count > DATA_FIRST_SECTOR - first) {
        error = "sectors from " + std::to_string(DATA_FIRST_SECTOR) +
                " on are user data under md; the driver keeps only the boot and configuration sectors";
        return false;
    }
    return true;
}

// Writes a whole file through a temporary one and a rename: a crash leaves
// the old or the new content, never half of it.
bool WriteFileAtomically(const std::string& path, const std::string& data, std::string& error) {
    std::error_code ec;
    // A failure here is not reported by itself; the open below then fails and gives the error.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
    const std::string temporary = path + ".new";
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        error = temporary + ": " + std::strerror(errno);
        return false;
    }
    // A short write counts as failure. The fsync comes before the rename so that the final name
    // does not point to data still missing from the disk.
    const bool written = ::write(fd, data.data(), data.size()) == static_cast<ssize_t>(data.size()) && ::fsync(fd) == 0;
    ::close(fd);
    if (!written || ::rename(temporary.c_str(), path.c_str()) != 0) {
        error = path + ": " + std::strerror(errno);
        ::unlink(temporary.c_str());
        return false;
    }
    return true;
}

}  // namespace

std::string SectorStore::KeyOf(const DiskNode& disk) {
    // The prefix keeps the three kinds of key apart. Only the place key depends on the port, so a
    // disk with neither WWN nor serial number gets another file when it is moved.
    if (!disk.disk.wwn.empty()) return "wwn-" + Safe(disk.disk.wwn);
    if (!disk.disk.serial.empty()) return "serial-" + Safe(disk.disk.model) + "-" + Safe(disk.disk.serial);
    return "place-" + Safe(disk.disk.model) + "-" + std::to_string(disk.controller) + "." +
           std::to_string(disk.channel) + "." + std::to_string(disk.disk.device);
}

std::string SectorStore::PathOf(const DiskNode& disk) const { return folder_ + "/sectors/" + KeyOf(disk); }

bool SectorStore::Read(const DiskNode& disk, uint32_t first, uint32_t count, void* buffer, std::string& error) const {
    if (!InRange(first, count, error)) return false;
    std::string data = ReadText(PathOf(disk)).value_or("");
    // A missing or short file is padded with zeros to the full image, so the copy below stays
    // inside the string.
    data.resize(DATA_FIRST_SECTOR * SECTOR_SIZE, '\0');
    std::memcpy(buffer, data.data() + first * SECTOR_SIZE, count * SECTOR_SIZE);
    return true;
}

bool SectorStore::Write(const DiskNode& disk, uint32_t first, uint32_t count, const void* buffer,
                        std::string& error) const {
    if (!InRange(first, count, error)) return false;
    // The old image is loaded first so that sectors outside the given range keep their content.
    std::string data = ReadText(PathOf(disk)).value_or("");
    data.resize(DATA_FIRST_SECTOR * SECTOR_SIZE, '\0');
    std::memcpy(data.data() + first * SECTOR_SIZE, buffer, count * SECTOR_SIZE);
    return WriteFileAtomically(PathOf(disk), data, error);
}

bool SectorStore::PutValue(const std::string& name, const std::string& value, std::string& error) const {
    return WriteFileAtomically(folder_ + "/values/" + Safe(name), value, error);
}

std::string SectorStore::GetValue(const std::string& name) const {
    // The value comes back trimmed, and a missing value looks the same as an empty one.
    return ReadValue(folder_ + "/values/" + Safe(name)).value_or("");
}

}  // namespace arvenza::md
