/*
 * Builds the list of ATA controllers, ports and disks by walking sysfs and resolving its links to
 * real device paths. A resolved path tells where a port or disk belongs: the folder above its ataN
 * part is the controller, and that folder is the key under which ports are gathered. DiscoverAta
 * enters the ports first, then hangs the disks on them, and at the end reads each controller's own
 * files and trims to the interface's limits. ReadDisk has to run before ReadTransferModes, which
 * needs the device number it found.
 */
#include "ata_topology.h"

#include <algorithm>
#include <map>
#include <regex>

#include "driver/driver_api.h"
#include "identify_data.h"
#include "sysfs_files.h"

namespace arvenza::md {

namespace {

constexpr const char* kScsiTypeDisk = "0";
constexpr const char* kScsiTypeCdRom = "5";

// Empty parts are dropped, so "/sys//block/" gives "sys" and "block".
std::vector<std::string> Components(const std::string& path) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= path.size()) {
        const size_t slash = path.find('/', start);
        const size_t end = slash == std::string::npos ? path.size() : slash;
        if (end > start) parts.push_back(path.substr(start, end - start));
        if (slash == std::string::npos) break;
        start = slash + 1;
    }
    return parts;
}

std::string Join(const std::vector<std::string>& parts, size_t count) {
    std::string path;
    for (size_t i = 0; i < count && i < parts.size(); ++i) path += "/" + parts[i];
    return path;
}

// The whole component has to match: "ata3" gives 3, while "ata_port" gives nothing.
std::optional<int> AtaNumber(const std::string& component) {
    static const std::regex pattern("ata([0-9]+)");
    std::smatch match;
    if (!std::regex_match(component, match, pattern)) return std::nullopt;
    return std::stoi(match[1]);
}

// Where a port's folder is: .../<controller>/ataN.
struct PortPlace {
    std::string controllerFolder;
    int ataNumber = 0;
};

// Takes the first ataN from the root. For "/sys/devices/pci0000:00/0000:00:1f.2/ata3/host2" that
// is part 4, so Join puts parts 0 to 3 back together as the controller's folder and the number is
// 3. The search starts at 1 because an ataN with nothing above it has no controller folder.
std::optional<PortPlace> PortOf(const std::string& resolved) {
    const auto parts = Components(resolved);
    for (size_t i = 1; i < parts.size(); ++i) {
        if (auto n = AtaNumber(parts[i])) return PortPlace{Join(parts, i), *n};
    }
    return std::nullopt;
}

std::string Basename(const std::string& path) {
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// With port 3 and device 0 the folder is class/ata_device/dev3.0. When either file gives nothing,
// the fields it would fill keep what they had.
void ReadTransferModes(const MdPaths& paths, int ataNumber, AtaDisk& disk) {
    const std::string folder = paths.Sys("class/ata_device/dev" + std::to_string(ataNumber) + "." +
                                         std::to_string(disk.device));
    if (auto mode = ReadValue(folder + "/xfer_mode")) {
        if (auto setting = ParseTransferModeName(*mode)) {
            disk.transferClass = setting->transferClass;
            // Modes beyond the records' range show as their highest.
            const int max = setting->transferClass == TransferClass_UltraDma      ? ULTRA_DMA_MODE_MAX
                            : setting->transferClass == TransferClass_MultiwordDma ? MW_DMA_MODE_MAX
                                                                                  : PIO_MODE_MAX;
            disk.transferMode = std::min(setting->mode, max);
        }
    }
    if (auto id = ReadText(folder + "/id")) {
        if (auto facts = ParseIdentify(*id)) {
            disk.serial = facts->serial;
            disk.wwn = facts->wwn;
            // The model sysfs gave for the block device wins; the identify data only fills a gap.
            if (disk.model.empty()) disk.model = facts->model;
            disk.maxMwDmaMode = facts->maxMwDmaMode;
            disk.maxUltraDmaMode = facts->maxUltraDmaMode;
        }
    }
}

std::optional<AtaDisk> ReadDisk(const MdPaths& paths, const std::string& blockName, const std::string& resolved) {
    const auto type = ReadValue(paths.Sys("block/" + blockName + "/device/type"));
    if (!type || (*type != kScsiTypeDisk && *type != kScsiTypeCdRom)) return std::nullopt;
    AtaDisk disk;
    disk.blockName = blockName;
    disk.cdrom = *type == kScsiTypeCdRom;
    // The SCSI address H:C:T:L just above "block": T is the device on the port.
    static const std::regex address("([0-9]+):([0-9]+):([0-9]+):([0-9]+)");
    // Only a component made of four numbers matches: 2:0:1:0 sets device 1, while target2:0:1 and
    // 0000:00:1f.2 are passed over.
    for (const auto& part : Components(resolved)) {
        std::smatch match;
        if (std::regex_match(part, match, address)) disk.device = std::stoi(match[3]);
    }
    disk.model = ReadValue(paths.Sys("block/" + blockName + "/device/model")).value_or("");
    disk.sectors = ReadNumber(paths.Sys("block/" + blockName + "/size")).value_or(0);
    disk.logicalBlock =
        static_cast<uint32_t>(ReadNumber(paths.Sys("block/" + blockName + "/queue/logical_block_size")).value_or(512));
    return disk;
}

}  // namespace

std::vector<AtaController> DiscoverAta(const MdPaths& paths) {
    std::map<std::string, AtaController> byFolder;
    std::map<std::string, std::map<int, AtaPort>> portsByFolder;
    for (const auto& name : ListFolder(paths.Sys("class/ata_port"))) {
        const auto place = PortOf(Resolve(paths.Sys("class/ata_port/" + name)));
        if (!place) continue;
        // Indexing creates the entry, so a port with no disk on it is still listed.
        portsByFolder[place->controllerFolder][place->ataNumber].ataNumber = place->ataNumber;
    }
    for (const auto& name : ListFolder(paths.Sys("block"))) {
        const std::string resolved = Resolve(paths.Sys("block/" + name));
        const auto place = PortOf(resolved);
        if (!place) continue;  // not on an ATA port: another bus
        auto disk = ReadDisk(paths, name, resolved);
        if (!disk) continue;
        ReadTransferModes(paths, place->ataNumber, *disk);
        AtaPort& port = portsByFolder[place->controllerFolder][place->ataNumber];
        port.ataNumber = place->ataNumber;
        port.disks.push_back(*disk);
    }
    std::vector<AtaController> controllers;
    // Both map levels are ordered, so controllers come out by folder path and ports by number,
    // ata9 before ata10.
    for (auto& [folder, ports] : portsByFolder) {
        AtaController controller;
        controller.pciAddress = Basename(folder);
        controller.driverName = Basename(Resolve(folder + "/driver"));
        controller.vendorId = ReadValue(folder + "/vendor").value_or("");
        controller.irq = static_cast<int>(ReadNumber(folder + "/irq").value_or(0));
        for (auto& [number, port] : ports) {
            // Ports come in ascending order, so the highest-numbered are the ones dropped.
            if (controller.ports.size() >= MAX_CHANNELS) break;
            std::sort(port.disks.begin(), port.disks.end(),
                      [](const AtaDisk& a, const AtaDisk& b) { return a.device < b.device; });
            // Cut after the sort, so the lowest device numbers stay.
            if (port.disks.size() > MAX_DEVICES_PER_CHANNEL) port.disks.resize(MAX_DEVICES_PER_CHANNEL);
            controller.ports.push_back(std::move(port));
        }
        controllers.push_back(std::move(controller));
    }
    return controllers;
}

}  // namespace arvenza::md
