// A fake machine for the md driver: a sysfs and procfs tree in a temporary
// folder laid out as libata and md lay out the real ones, and an mdadm stub
// that records its argument vectors and answers from files.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include <filesystem>
#include <string>
#include <vector>

#include "md_paths.h"
#include "temp_folder.h"

namespace arvenza::md::testing {

using arvenza::testing::ReadWhole;
using arvenza::testing::TempFolder;
using arvenza::testing::WriteWhole;

// One ATA disk as AddDisk lays it out. The tests fill this with designated initializers, which
// must follow the order of the fields, so moving a field breaks them.
struct FakeDiskSpec {
    std::string block;       // "sda"
    int ata = 1;             // ataN
    int target = 0;          // device on the port
    std::string model = "QEMU HARDDISK";
    // Sectors of 512 bytes, so the default is 100 MiB. It goes into the sysfs size file; the file
    // in dev has its own fixed size.
    uint64_t sectors = 204800;
    std::string xfer = "XFER_UDMA_5";
    std::string scsiType = "0";  // "5": CD-ROM
    std::string serial = "QM00001";
};

// One member folder, md/dev-<block>. The tests fill it by position, as in {"sdb", "faulty",
// "none"}, so the order of the fields matters.
struct FakeMemberSpec {
    std::string block;
    std::string state = "in_sync";
    std::string slot = "0";
    // The sector from which the member still has to be recovered, or "none".
    std::string recoveryStart = "none";
};

// One md array. AddArray writes most of these values into md's sysfs files as they stand, with no
// check that they agree: a test that wants a degraded mirror sets degraded and the member states
// itself.
struct FakeArraySpec {
    std::string block = "md0";
    int minor = 0;
    std::string level = "raid1";
    std::string state = "clean";
    int raidDisks = 2;
    uint64_t chunkBytes = 0;
    // 2048 sectors less than the default disk.
    uint64_t sectors = 202752;
    int degraded = 0;
    std::string syncAction = "idle";
    std::string syncCompleted = "none";
    // "max", or the sector at which md is to hold its sync.
    std::string syncMax = "max";
    std::string name;  // superblock name as mdadm reports it ("host:name")
    std::vector<FakeMemberSpec> members;
};

// The tree lives in a temporary folder and is built up by calls: the constructor lays out one
// controller and the mdadm stub, then AddPort, AddDisk and AddArray add to it. A test hands
// Paths() to the code under test, and can change the machine later with the same calls or with
// Write.
class FakeMachine {
public:
    static constexpr const char* kController = "0000:00:1f.2";
    // 4194304 bytes, enough for the tests to put real file systems and signatures on it. It does
    // not follow the sectors of the spec.
    static constexpr off_t kDeviceFileBytes = 4 << 20;

    FakeMachine() {
        Make("sys/block");
        Make("sys/class/ata_port");
        Make("sys/class/ata_device");
        Make("dev");
        Make("stub/names");
        Make(std::string("sys/devices/pci0000:00/") + kController);
        Write(std::string("sys/devices/pci0000:00/") + kController + "/vendor", "0x8086\n");
        Write(std::string("sys/devices/pci0000:00/") + kController + "/irq", "16\n");
        Make("sys/bus/pci/drivers/ahci");
        // The link's target ends in the driver's name, which the discovery test expects to find in
        // the controller's name.
        Link(std::string("sys/devices/pci0000:00/") + kController + "/driver", root() + "/sys/bus/pci/drivers/ahci");
        WriteStub();
    }

    std::string root() const { return folder_.path(); }
    const TempFolder& folder() const { return folder_; }
    std::string stubLog() const { return folder_.File("stub/calls"); }

    MdPaths Paths() const {
        MdPaths paths;
        paths.root = root();
        paths.mdadm = folder_.File("stub/mdadm");
        paths.store = folder_.File("store");
        paths.bootSetting = folder_.File("boot-setting");
        return paths;
    }

    // The environment that points a process's library at this machine.
    std::vector<std::string> Environment() const {
        return {std::string(kRootVariable) + "=" + root(), std::string(kMdadmVariable) + "=" + folder_.File("stub/mdadm"),
                std::string(kStoreVariable) + "=" + folder_.File("store")};
    }

    // Can be called again for the same port: the folders may exist already, and Link leaves an
    // existing link alone. That lets AddDisk call it for each disk, also for a second one on a
    // port.
    void AddPort(int ata) {
        const std::string port = PortFolder(ata);
        Make(port + "/ata_port/ata" + std::to_string(ata));
        Link("sys/class/ata_port/ata" + std::to_string(ata), root() + "/" + port + "/ata_port/ata" + std::to_string(ata));
    }

    void AddDisk(const FakeDiskSpec& d) {
        AddPort(d.ata);
        // SCSI hosts count from 0 and ATA ports from 1. A disk with ata 3 and target 1 ends up in
        // ata3/host2/target2:0:1/2:0:1:0.
        const std::string scsi = PortFolder(d.ata) + "/host" + std::to_string(d.ata - 1) + "/target" +
                                 std::to_string(d.ata - 1) + ":0:" + std::to_string(d.target) + "/" +
                                 std::to_string(d.ata - 1) + ":0:" + std::to_string(d.target) + ":0";
        Make(scsi + "/block/" + d.block + "/queue");
        Write(scsi + "/type", d.scsiType + "\n");
        Write(scsi + "/model", d.model + "\n");
        Write(scsi + "/block/" + d.block + "/size", std::to_string(d.sectors) + "\n");
        Write(scsi + "/block/" + d.block + "/queue/logical_block_size", "512\n");
        Link(scsi + "/block/" + d.block + "/device", root() + "/" + scsi);
        // Followed to its end, this link gives a path through the controller and ataN, which ties
        // the plain disk name to its port.
        Link("sys/block/" + d.block, root() + "/" + scsi + "/block/" + d.block);
        // The device node: a small sparse file standing in for the disk.
        Write("dev/" + d.block, "");
        ::truncate((root() + "/dev/" + d.block).c_str(), kDeviceFileBytes);
        const std::string ataDev = "sys/class/ata_device/dev" + std::to_string(d.ata) + "." + std::to_string(d.target);
        Make(ataDev);
        Write(ataDev + "/xfer_mode", d.xfer + "\n");
        Write(ataDev + "/id", IdentifyText(d.serial, d.model));
    }

    // Takes away just the link in sys/block. The port, the SCSI folder and the device file stay,
    // so the channel is still there, without its disk.
    void RemoveDisk(const std::string& block) {
        std::error_code ec;
        std::filesystem::remove(root() + "/sys/block/" + block, ec);
    }

    // A disk on another bus (NVMe): in /sys/block, on no ATA port.
    void AddOtherBusDisk(const std::string& block) {
        // The path runs through a PCI device of its own and has no ataN part.
        const std::string folder = "sys/devices/pci0000:00/0000:00:04.0/nvme/nvme0/" + block;
        Make(folder);
        Write(folder + "/size", "409600\n");
        Link("sys/block/" + block, root() + "/" + folder);
    }

    // Also used to change an array: a second call with the same block replaces its folder, its
    // link and its entry in mdstat.
    void AddArray(const FakeArraySpec& a) {
        const std::string folder = "sys/devices/virtual/block/" + a.block;
        std::error_code ec;
        // Clears out the folders of former members. Files a test added by hand, such as
        // bad_blocks, go too and have to be written again after each call.
        std::filesystem::remove_all(root() + "/" + folder, ec);
        Make(folder + "/md");
        Write(folder + "/dev", "9:" + std::to_string(a.minor) + "\n");
        Write(folder + "/size", std::to_string(a.sectors) + "\n");
        Write(folder + "/md/level", a.level + "\n");
        Write(folder + "/md/array_state", a.state + "\n");
        Write(folder + "/md/raid_disks", std::to_string(a.raidDisks) + "\n");
        Write(folder + "/md/chunk_size", std::to_string(a.chunkBytes) + "\n");
        Write(folder + "/md/degraded", std::to_string(a.degraded) + "\n");
        Write(folder + "/md/sync_action", a.syncAction + "\n");
        Write(folder + "/md/sync_completed", a.syncCompleted + "\n");
        Write(folder + "/md/sync_max", a.syncMax + "\n");
        Write(folder + "/md/sync_min", "0\n");
        Write(folder + "/md/mismatch_cnt", "0\n");
        for (const auto& m : a.members) {
            Make(folder + "/md/dev-" + m.block);
            Write(folder + "/md/dev-" + m.block + "/state", m.state + "\n");
            Write(folder + "/md/dev-" + m.block + "/slot", m.slot + "\n");
            Write(folder + "/md/dev-" + m.block + "/recovery_start", m.recoveryStart + "\n");
        }
        std::filesystem::remove(root() + "/sys/block/" + a.block, ec);
        Link("sys/block/" + a.block, root() + "/" + folder);
        // Written even when the name is empty; the stub prints nothing for an empty file, as for
        // an array without a name.
        Write("stub/names/" + a.block, a.name);
        // The old entry is dropped before the new one is added, or mdstat would list the array
        // twice.
        arrays_.erase(std::remove_if(arrays_.begin(), arrays_.end(),
                                     [&](const FakeArraySpec& x) { return x.block == a.block; }),
                      arrays_.end());
        arrays_.push_back(a);
        WriteMdstat();
    }

    // With no arrays this still makes the file, and its presence is what tells a machine with md
    // from one without. Every array is listed as active with its members numbered by position; the
    // true states and slots are in the sysfs files.
    void WriteMdstat() {
        std::string text = "Personalities : [raid0] [raid1] [linear]\n";
        for (const auto& a : arrays_) {
            text += a.block + " : active " + a.level;
            for (size_t i = 0; i < a.members.size(); ++i) text += " " + a.members[i].block + "[" + std::to_string(i) + "]";
            // mdstat counts in blocks of 1 KiB, two sectors each: 202752 sectors become 101376
            // blocks.
            text += "\n      " + std::to_string(a.sectors / 2) + " blocks\n\n";
        }
        text += "unused devices: <none>\n";
        Write("proc/mdstat", text);
    }

    // Creates the parent folders as needed, so a test can add a file anywhere, such as
    // proc/self/mounts or a holder below a disk.
    void Write(const std::string& relative, const std::string& text) {
        const std::filesystem::path path = root() + "/" + relative;
        std::filesystem::create_directories(path.parent_path());
        WriteWhole(path.string(), text);
    }

private:
    std::string PortFolder(int ata) const {
        return std::string("sys/devices/pci0000:00/") + kController + "/ata" + std::to_string(ata);
    }
    void Make(const std::string& relative) { std::filesystem::create_directories(root() + "/" + relative); }
    // An error from making the link is dropped, which covers a link that exists already. To point
    // one elsewhere, remove it first.
    void Link(const std::string& relative, const std::string& target) {
        std::error_code ec;
        std::filesystem::create_directories(std::filesystem::path(root() + "/" + relative).parent_path());
        std::filesystem::create_directory_symlink(target, root() + "/" + relative, ec);
    }

    // IDENTIFY words as libata prints them: UDMA 0-5 and MW DMA 0-2
    // supported, PIO 4, serial and model in words 10-19 and 27-46.
    static std::string IdentifyText(const std::string& serial, const std::string& model) {
        uint16_t words[256] = {};
        auto put = [&](int first, int count, std::string text) {
            // Pads with spaces or cuts to the field: 20 characters for the serial, 40 for the
            // model.
            text.resize(static_cast<size_t>(count) * 2, ' ');
            // The first character of each pair goes into the high byte, as ATA strings have it:
            // "QM" becomes 0x514d.
            for (int i = 0; i < count; ++i)
                words[first + i] = static_cast<uint16_t>((static_cast<unsigned char>(text[2 * i]) << 8) |
                                                         static_cast<unsigned char>(text[2 * i + 1]));
        };
        put(10, 10, serial);
        put(27, 20, model);
        words[53] = 0x0006;
        // In this word and in word 88, bit n stands for mode n: 0x0007 gives modes 0 to 2, and
        // 0x003f gives 0 to 5.
        words[63] = 0x0007;
        words[64] = 0x0003;
        words[88] = 0x003f;
        std::string text;
        char cell[8];
        for (int i = 0; i < 256; ++i) {
            // Sixteen words a line. Four digits, the separator and the closing NUL take 6 of the 8
            // bytes.
            std::snprintf(cell, sizeof cell, "%04x%c", words[i], (i + 1) % 16 ? ' ' : '\n');
            text += cell;
        }
        return text;
    }

    // Records each call's arguments one a line, a blank line after each
    // call; answers --detail --export from stub/names/<array>.
    void WriteStub() {
        // The script logs each argument as it got it, so a name with spaces or a semicolon shows
        // up as one line. It changes no part of the tree and exits with 0: a creation seems to
        // succeed but no array appears, and a test has to put changes into the tree itself.
        const std::string stub = folder_.File("stub/mdadm");
        WriteWhole(stub,
                   "#!/bin/sh\n"
                   "log='" + stubLog() + "'\n"
                   "for a in \"$@\"; do printf '%s\\n' \"$a\" >> \"$log\"; done\n"
                   "printf '\\n' >> \"$log\"\n"
                   "if [ \"$1\" = --detail ] && [ \"$2\" = --export ]; then\n"
                   "  n=$(basename \"$3\"); f='" + folder_.File("stub/names") + "'/$n\n"
                   "  [ -s \"$f\" ] && printf 'MD_LEVEL=raid1\\nMD_NAME=%s\\n' \"$(cat \"$f\")\"\n"
                   "fi\n"
                   "exit 0\n");
        ::chmod(stub.c_str(), 0755);
    }

    TempFolder folder_;
    // What WriteMdstat lists; AddArray keeps one entry for each block name.
    std::vector<FakeArraySpec> arrays_;
};

}  // namespace arvenza::md::testing
