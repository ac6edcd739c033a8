/*
 * Creates a new adapter folder from a named preset. A Build function first puts controllers, disks
 * and arrays together in a PresetBuilder, purely in memory, with a StateError for whatever the
 * array rules refuse. InitAdapter then makes the folders and, under the folder lock, one image per
 * hard disk, with configuration sectors for array members and sample data for the arrays the
 * preset listed. The state file is saved last. ParseDiskSize and CheckDiskSize turn a typed size
 * into one the builder can use.
 */
#include "presets.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>

#include "array_rules.h"
#include "disk_image.h"
#include "disk_serial.h"
#include "layout_map.h"
#include "metadata_sectors.h"
#include "state_codec.h"
#include "state_store.h"

namespace arvenza::sim {

namespace {

constexpr uint32_t kBootSignatureOffset = 440;
constexpr uint32_t kBootSignature = 0x5FDE642F;
constexpr uint32_t kBootMarkOffset = 510;
constexpr uint32_t kSampleBlockSectors = 256;  // sample data written at a few places

// Fictitious drive models with their transfer abilities.
struct DriveModel {
    const char* text;
    int32_t maxUltraDma;  // -1: none
    int32_t transferClass;
    int32_t mode;
};
constexpr DriveModel kFastDisk{"MERIDAX MX-6100A", 5, TransferClass_UltraDma, 5};
constexpr DriveModel kOlderDisk{"KESTRAN KD-3240AT", 4, TransferClass_UltraDma, 4};
constexpr int kLargeControllers = 8;
constexpr DriveModel kLargeDisk{"QORVAN QH-8120U", 5, TransferClass_UltraDma, 5};
constexpr DriveModel kCdRom{"LUMIRA LCD-5232E", 2, TransferClass_MultiwordDma, 2};

constexpr const char* kControllerName = "Vantrel ATA RAID K740 Controller";
constexpr const char* kControllerMaker = "Vantrel, Inc.";
constexpr int32_t kFirstInterruptLevel = 11;

// Collects one preset's state. Controllers, channels and devices are numbered from 1 in its calls
// and from 0 in the stored locations. The public lists tell InitAdapter which arrays get sample
// data.
class PresetBuilder {
public:
    explicit PresetBuilder(uint64_t diskBytes) : diskSectors_(static_cast<uint32_t>(diskBytes / SECTOR_SIZE)) {}

    void Controller(int channels) {
        SimController c;
        c.name = kControllerName;
        c.manufacturer = kControllerMaker;
        // Counts down from 11 and repeats after eight controllers: the first gets 11, the eighth
        // 4, the ninth 11 again. The size is read before this controller is added.
        c.interruptLevel = kFirstInterruptLevel - static_cast<int32_t>(state.controllers.size() % 8);
        c.channelCount = channels;
        state.controllers.push_back(c);
    }

    // Size as a multiple of the base disk size in halves (2 = base).
    Uid Disk(int controller, int channel, int device, const DriveModel& model, uint32_t halves = 2) {
        SimDevice d;
        d.uid = state.TakeUid();
        d.deviceClass = DeviceClass::HardDisk;
        d.location = {controller - 1, channel - 1, device - 1};
        d.model = model.text;
        // Multiplied in 64 bits before halving, as three or four times a large disk's sector count
        // does not fit 32. A 1 GiB base has 2097152 sectors, so halves = 3 gives 3145728.
        const uint64_t sectors = static_cast<uint64_t>(diskSectors_) * halves / 2;
        d.capacity = static_cast<uint32_t>(std::min<uint64_t>(sectors, kMaxDiskBytes / SECTOR_SIZE));
        char image[64];
        // The file name keeps the numbers from 1: controller 1, channel 2, device 1 is
        // c1-ch2-d1.img. Each location therefore has its own image path.
        std::snprintf(image, sizeof image, "%s/c%d-ch%d-d%d.img", kDiskFolderName, controller, channel, device);
        d.image = image;
        d.serial = DeriveSerial(d);
        d.transfer.maxUltraDma = model.maxUltraDma;
        d.transfer.transferClass = model.transferClass;
        d.transfer.mode = model.mode;
        state.Restamp(d.stamp);
        state.devices.push_back(d);
        return d.uid;
    }

    // Makes a hard disk first and then changes what differs. An optical drive has no capacity or
    // image of its own, and InitAdapter creates no file for it.
    Uid Optical(int controller, int channel, int device, const DriveModel& model, DeviceClass cls) {
        Uid uid = Disk(controller, channel, device, model);
        SimDevice* d = state.FindDevice(uid);
        d->deviceClass = cls;
        d->capacity = 0;
        d->image.clear();
        // Derived again, as the class, capacity and image have changed since Disk derived it.
        d->serial = DeriveSerial(*d);
        d->transfer.maxMwDma = MW_DMA_MODE_MAX;
        return uid;
    }

    Uid At(int controller, int channel, int device) const {
        const SimDevice* d = state.DeviceAt({controller - 1, channel - 1, device - 1});
        return d ? d->uid : kNoUid;
    }

    // The arrays go through the adapter's own rules, so a preset cannot
    // hold what the library would refuse.
    Uid Mirror(std::vector<Uid> members, const std::string& name) { return Check(CreateMirror(state, members, name, changes, why)); }
    Uid Stripe(std::vector<Uid> members, const std::string& name) {
        return Check(CreateStripe(state, members, BLOCK_SIZE_CODE_64K, name, changes, why));
    }
    Uid Span(std::vector<Uid> members, const std::string& name) { return Check(CreateSpan(state, members, name, changes, why)); }
    // Stripes (a, b) and (c, d) and mirrors the two, so the first pair is the first half. Only the
    // mirror takes the caller's name; the halves have the same fixed names in every RAID 0/1.
    Uid Raid01(Uid a, Uid b, Uid c, Uid d, const std::string& name) {
        const Uid first = Stripe({a, b}, "Array 1");
        const Uid second = Stripe({c, d}, "Array 2");
        return Mirror({first, second}, name);
    }
    // Begins and completes the mirror's copy in the state only; no sector is copied. The halves
    // must therefore match by how InitAdapter fills them: new images read as zeros, and the sample
    // data is the same on both halves. The && stops at the first refused step, so `why` holds that
    // step's reason.
    void Validate(Uid mirror) {
        Check(BeginMirrorCopy(state, mirror, why) && ValidateMirrorCopy(state, mirror, false, changes, why) ? mirror : 0);
    }

    // Turns a refused rule into a StateError, which ends the whole preset. InitAdapter catches it
    // before it has made any folder or file.
    Uid Check(Uid uid) {
        if (uid == kNoUid) throw StateError("preset: " + why);
        return uid;
    }

    AdapterState state;
    ChangeSet changes;
    std::string why;
    std::vector<Uid> sampleData;  // top-level arrays whose halves get sample data
    std::vector<Uid> sourceOnly;  // mirrors whose source alone gets it

private:
    uint32_t diskSectors_;
};

// The second disk on each channel is one and a half times the base size. No arrays are made, so
// all four disks are free.
void BuildDemo(PresetBuilder& b) {
    b.Controller(2);
    b.Disk(1, 1, 1, kFastDisk, 2);
    b.Disk(1, 1, 2, kOlderDisk, 3);
    b.Disk(1, 2, 1, kFastDisk, 2);
    b.Disk(1, 2, 2, kOlderDisk, 3);
    b.Controller(2);
    b.Optical(2, 1, 1, kCdRom, DeviceClass::CdRom);
}

void BuildMirror(PresetBuilder& b) {
    b.Controller(3);
    const Uid source = b.Disk(1, 1, 1, kFastDisk);
    const Uid spare = b.Disk(1, 1, 2, kFastDisk);
    const Uid target = b.Disk(1, 2, 1, kFastDisk);
    b.Disk(1, 2, 2, kFastDisk);
    b.Disk(1, 3, 1, kLargeDisk, 4);
    // The first two uids are the halves and the third is the spare; source and target are on
    // different channels.
    const Uid mirror = b.Mirror({source, target, spare}, "RAID_1_0");
    b.Validate(mirror);
    b.sampleData.push_back(mirror);
}

void BuildDegraded(PresetBuilder& b) {
    b.Controller(2);
    const Uid source = b.Disk(1, 1, 1, kFastDisk);
    b.Disk(1, 1, 2, kFastDisk);
    const Uid target = b.Disk(1, 2, 1, kFastDisk);
    const Uid mirror = b.Mirror({source, target}, "RAID_1_0");
    // The copy is completed before the target fails, so the mirror was whole when it lost a
    // member.
    b.Validate(mirror);
    b.sourceOnly.push_back(mirror);
    std::string why;
    // FailDisk returns a bool and no uid, so its refusal is thrown here instead of by Check.
    if (!FailDisk(b.state, target, why)) throw StateError("preset: " + why);
}

void BuildRaid01(PresetBuilder& b) {
    b.Controller(3);
    const Uid a = b.Disk(1, 1, 1, kFastDisk);
    const Uid c = b.Disk(1, 1, 2, kFastDisk);
    const Uid d = b.Disk(1, 2, 1, kFastDisk);
    const Uid e = b.Disk(1, 2, 2, kFastDisk);
    b.Disk(1, 3, 1, kFastDisk);
    // The first stripe is the pair on channel 1, the second the pair on channel 2, so each half
    // has a channel to itself.
    const Uid mirror = b.Raid01(a, c, d, e, "RAID01_0");
    b.Validate(mirror);
    b.sampleData.push_back(mirror);
}

// N controllers x 8 channels x 8 disks; per controller 8 RAID 1, 4 RAID 0,
// 2 JBOD and 2 RAID 0/1: with 8 controllers 128 top-level arrays and 224
// free disks; the larger ones show how the console scales.
void BuildLarge(PresetBuilder& b, int kControllers) {
    for (int c = 1; c <= kControllers; ++c) {
        b.Controller(MAX_CHANNELS);
        // The older model goes where channel plus device is a multiple of 3: on channel 1 that is
        // devices 2, 5 and 8. Both models get the base size, so any two disks can be paired.
        for (int ch = 1; ch <= MAX_CHANNELS; ++ch)
            for (int d = 1; d <= MAX_DEVICES_PER_CHANNEL; ++d) b.Disk(c, ch, d, (ch + d) % 3 ? kFastDisk : kOlderDisk);
    }
    for (int c = 1; c <= kControllers; ++c) {
        auto name = [c](const char* kind, int i) { return "C" + std::to_string(c) + kind + "_" + std::to_string(i); };
        // Disks are taken channel by channel: channel k holds devices 1-8.
        auto disk = [&b, c](int n) { return b.At(c, n / MAX_DEVICES_PER_CHANNEL + 1, n % MAX_DEVICES_PER_CHANNEL + 1); };
        // n runs on through all four loops, so no disk is used twice. The mirrors take 0-15, the
        // stripes 16-23, the spans 24-27 and the RAID 0/1 arrays 28-35, which leaves 28 of a
        // controller's 64 disks free.
        int n = 0;
        for (int i = 0; i < 8; ++i, n += 2) b.Validate(b.Mirror({disk(n), disk(n + 1)}, name("R1", i)));
        for (int i = 0; i < 4; ++i, n += 2) b.Stripe({disk(n), disk(n + 1)}, name("R0", i));
        for (int i = 0; i < 2; ++i, n += 2) b.Span({disk(n), disk(n + 1)}, name("JB", i));
        for (int i = 0; i < 2; ++i, n += 4) b.Validate(b.Raid01(disk(n), disk(n + 1), disk(n + 2), disk(n + 3), name("R01", i)));
    }
}

// The content depends only on the logical sector and the array uid, never on the half or disk, so
// both halves of a mirror receive equal bytes.
void FillSample(uint8_t* sector, uint64_t logical, Uid array) {
    std::memset(sector, 0, SECTOR_SIZE);
    const int n = std::snprintf(reinterpret_cast<char*>(sector), SECTOR_SIZE,
                                "ARVENZA SAMPLE DATA array %u sector %llu\n", array,
                                static_cast<unsigned long long>(logical));
    // Starts at n, over the zero that snprintf put after the text. Example: array 3, sector 10,
    // byte 100 gives 310 + 700 + 3 = 1013, of which the low byte 0xF5 is kept.
    for (uint32_t i = static_cast<uint32_t>(n); i < SECTOR_SIZE; ++i)
        sector[i] = static_cast<uint8_t>((logical * 31 + i * 7 + array) & 0xFF);
}

// Writes the sample ranges of one mirror half, given as logical sectors of the array; MapToDisks
// spreads them when the half is a stripe. `images` must hold every disk under the half.
bool WriteSampleHalf(const AdapterState& state, Uid half, uint32_t capacity, Uid array,
                     std::map<Uid, std::shared_ptr<DiskImage>>& images) {
    // The ranges skip sectors 1-9, so the configuration sectors written earlier stay intact. With
    // 2048 sectors they are 0, 10-265, 1024-1279 and 1792-2047. The middle range needs more than
    // 1024 sectors, which keeps it clear of the ranges before and after it.
    std::vector<std::pair<uint64_t, uint64_t>> ranges;
    ranges.push_back({0, 1});
    ranges.push_back({DATA_FIRST_SECTOR, kSampleBlockSectors});
    if (capacity > 4 * kSampleBlockSectors) ranges.push_back({capacity / 2, kSampleBlockSectors});
    if (capacity > 2 * kSampleBlockSectors) ranges.push_back({capacity - kSampleBlockSectors, kSampleBlockSectors});
    std::vector<uint8_t> buffer;
    for (const auto& [first, count] : ranges) {
        if (first + count > capacity) continue;
        buffer.assign(count * SECTOR_SIZE, 0);
        for (uint64_t s = 0; s < count; ++s) FillSample(buffer.data() + s * SECTOR_SIZE, first + s, array);
        // Sector 0 is a range of its own, so clearing the first sector of the buffer here removes
        // its sample text and nothing else.
        if (first == 0) {  // a boot sector: signature and mark
            std::memset(buffer.data(), 0, SECTOR_SIZE);
            StoreLe32(buffer.data() + kBootSignatureOffset, kBootSignature);
            buffer[kBootMarkOffset] = 0x55;
            buffer[kBootMarkOffset + 1] = 0xAA;
        }
        std::vector<Extent> extents;
        if (!MapToDisks(state, half, first, count, extents)) return false;
        // Counts the sectors already written. The extents come in logical order, so each one takes
        // the next part of the buffer.
        uint64_t offset = 0;
        for (const Extent& e : extents) {
            if (!images.at(e.disk)->Write(e.first, e.count, buffer.data() + offset * SECTOR_SIZE)) return false;
            offset += e.count;
        }
    }
    return true;
}

// The images hold data. An adapter root makes (the service's) is closed to
// everyone else; a user's own may be read by others, as the user's other
// files, but is never writable by them.
struct AdapterModes {
    mode_t folder;
    mode_t image;
};
// Asks for the effective user, because that is who will own the new files. The process's umask can
// narrow these modes further.
AdapterModes ModesForCreator() {
    constexpr AdapterModes kRootsAdapter{0700, 0600};
    constexpr AdapterModes kUsersAdapter{0755, 0644};
    return ::geteuid() == 0 ? kRootsAdapter : kUsersAdapter;
}

// An existing path counts as success and keeps the mode it has.
bool MakeFolder(const std::string& path, mode_t mode, std::string& error) {
    if (::mkdir(path.c_str(), mode) == 0 || errno == EEXIST) return true;
    error = "cannot create the folder '" + path + "': " + std::strerror(errno);
    return false;
}

// Parents that are missing are made as the folder itself.
bool MakeFolders(const std::string& folder, mode_t mode, std::string& error) {
    // Tries each prefix that ends before a '/' and finally the whole path: "/srv/sim" gives
    // "/srv", then "/srv/sim". Starting at 1 avoids an empty prefix for an absolute path.
    for (size_t at = 1; at <= folder.size(); ++at) {
        if (at != folder.size() && folder[at] != '/') continue;
        if (!MakeFolder(folder.substr(0, at), mode, error)) return false;
    }
    return true;
}

}  // namespace

// A new preset needs its name here, a text in PresetDescription and a branch in InitAdapter;
// nothing ties the three together. The list is built on the first call and the reference stays
// valid afterwards.
const std::vector<std::string>& PresetNames() {
    static const std::vector<std::string> names{"demo", "mirror", "degraded", "raid01", "large", "large16", "large32", "large64", "large128"};
    return names;
}

std::string PresetDescription(const std::string& name) {
    if (name == "demo") return "one controller with four disks on two channels, a CD-ROM on a second controller";
    if (name == "mirror") return "a RAID 1 with a spare disk and two free disks";
    if (name == "degraded") return "a Critical RAID 1 (one member failed) and a free disk";
    if (name == "raid01") return "a RAID 0/1 of two stripes and a free disk";
    if (name == "large") return "8 controllers x 8 channels x 8 disks with 128 arrays";
    if (name == "large16") return "16 controllers x 8 channels x 8 disks with 256 arrays";
    if (name == "large32") return "32 controllers x 8 channels x 8 disks with 512 arrays";
    if (name == "large64") return "64 controllers x 8 channels x 8 disks with 1024 arrays";
    if (name == "large128") return "128 controllers x 8 channels x 8 disks with 2048 arrays";
    return "";
}

// Returns the size in bytes, or 0 for text it cannot read. "64MiB" loses the B, then the i, and
// gives 64 * 2^20 = 67108864; a bare number is bytes. "1.5G" is refused, as the number ends at the
// point and ".5G" is no unit.
uint64_t ParseDiskSize(const std::string& text) {
    // stoull itself would accept leading blanks and a minus sign, and wrap "-1" to a huge value,
    // so the text must begin with a digit.
    if (text.empty() || !std::isdigit(static_cast<unsigned char>(text[0]))) return 0;
    size_t used = 0;
    unsigned long long value = 0;
    try {
        value = std::stoull(text, &used);
    } catch (...) {
        return 0;
    }
    std::string unit = text.substr(used);
    if (!unit.empty() && (unit.back() == 'B' || unit.back() == 'b')) unit.pop_back();
    if (unit.size() == 2 && (unit[1] == 'i' || unit[1] == 'I')) unit.pop_back();
    uint64_t scale = 1;
    if (unit.empty()) scale = 1;
    else if (unit == "K" || unit == "k") scale = 1ull << 10;
    else if (unit == "M" || unit == "m") scale = 1ull << 20;
    else if (unit == "G" || unit == "g") scale = 1ull << 30;
    else if (unit == "T" || unit == "t") scale = 1ull << 40;
    else return 0;
    // Tested by division, since the product itself would wrap: 16777216T is exactly 2^64 and is
    // refused, 16777215T still fits.
    if (value > UINT64_MAX / scale) return 0;
    return value * scale;
}

bool CheckDiskSize(uint64_t diskBytes, std::string& why) {
    // The largest preset disk is twice the size; capacities are 32-bit.
    if (diskBytes >= kMinDiskBytes && diskBytes <= kMaxDiskBytes / 2 && diskBytes % SECTOR_SIZE == 0) return true;
    why = "the disk size must be a multiple of 512 bytes from 1M to 1T";
    return false;
}

bool InitAdapter(const std::string& folder, const std::string& preset, uint64_t diskBytes, std::string& error) {
    // Must come before the builder, which narrows the sector count to 32 bits and drops any part
    // of a sector.
    if (!CheckDiskSize(diskBytes, error)) return false;
    PresetBuilder b(diskBytes);
    try {
        if (preset == "demo") BuildDemo(b);
        else if (preset == "mirror") BuildMirror(b);
        else if (preset == "degraded") BuildDegraded(b);
        else if (preset == "raid01") BuildRaid01(b);
        else if (preset == "large") BuildLarge(b, kLargeControllers);
        else if (preset == "large16") BuildLarge(b, 2 * kLargeControllers);
        else if (preset == "large32") BuildLarge(b, 4 * kLargeControllers);
        else if (preset == "large64") BuildLarge(b, 8 * kLargeControllers);
        else if (preset == "large128") BuildLarge(b, 16 * kLargeControllers);
        else {
            error = "unknown preset '" + preset + "'";
            return false;
        }
    } catch (const StateError& e) {
        error = e.what();
        return false;
    }
    const AdapterModes modes = ModesForCreator();
    if (!MakeFolders(folder, modes.folder, error)) return false;
    StateStore store(folder);
    struct stat st {};
    // The state file is what marks a folder as taken. A folder without one is accepted, even if it
    // holds other files.
    if (::stat(store.StatePath().c_str(), &st) == 0) {
        error = "'" + folder + "' holds an adapter already (" + kStateFileName + " exists); remove it first";
        return false;
    }
    if (!MakeFolder(store.PathInFolder(kDiskFolderName), modes.folder, error)) return false;
    // A failed creation takes back the images it made; it never touches
    // files that were there before (they make it fail instead).
    std::vector<std::string> created;
    // Returns false with `error` set on each failure, so that the removal of the images is in one
    // place after it.
    auto build = [&]() -> bool {
        try {
            FolderLock lock(folder);
            std::map<Uid, std::shared_ptr<DiskImage>> images;
            for (const auto& d : b.state.devices) {
                if (d.deviceClass != DeviceClass::HardDisk) continue;
                const std::string path = store.PathInFolder(d.image);
                // O_EXCL makes the open fail on an existing file, so a path enters `created` only
                // when this call made it.
                const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, modes.image);
                if (fd < 0) {
                    error = "cannot create the image '" + path + "': " + std::strerror(errno);
                    return false;
                }
                // Noted before the sizing, so an image that cannot be sized is removed as well.
                created.push_back(path);
                // Growing an empty file this way makes it read as zeros without writing them. The
                // capacity is widened first, as its byte count does not fit 32 bits for larger
                // disks.
                const bool sized = ::ftruncate(fd, static_cast<off_t>(static_cast<uint64_t>(d.capacity) * SECTOR_SIZE)) == 0;
                ::close(fd);
                if (!sized) {
                    error = "cannot size the image '" + path + "': " + std::strerror(errno);
                    return false;
                }
                auto image = DiskImage::Open(path, d.capacity, error);
                if (!image) {
                    if (error.empty()) error = "cannot write the image '" + path + "'";
                    return false;
                }
                // A disk in no array has role None and keeps an empty configuration sector.
                const MemberConfig config = ConfigFor(b.state, d.uid);
                if (config.role != ConfigRole::None && !WriteMemberConfig(*image, config)) {
                    error = "cannot write the image '" + path + "'";
                    return false;
                }
                images[d.uid] = image;
            }
            // Runs after the loop over all disks, because a half may be a stripe whose extents lie
            // on several images.
            for (Uid array : b.sampleData) {
                const SimArray* a = b.state.FindArray(array);
                for (Uid half : a->members)
                    if (!WriteSampleHalf(b.state, half, a->capacity, array, images)) {
                        error = "cannot write sample data";
                        return false;
                    }
            }
            for (Uid array : b.sourceOnly) {
                const SimArray* a = b.state.FindArray(array);
                // Only the first member is written, so the failed target does not hold the sample
                // data.
                if (!WriteSampleHalf(b.state, a->members.front(), a->capacity, array, images)) {
                    error = "cannot write sample data";
                    return false;
                }
            }
            // Saved last: if an earlier step fails there is no state file, and the folder can be
            // used for another attempt.
            store.Save(b.state, nullptr);
        } catch (const StateError& e) {
            error = e.what();
            return false;
        }
        return true;
    };
    if (build()) return true;
    // Removes the images only; folders made on the way stay.
    for (const auto& path : created) ::unlink(path.c_str());
    return false;
}

}  // namespace arvenza::sim
