// A simulated adapter for a test: a fresh temporary adapter folder made by
// `arvenza-sim init` from a preset, the driver library loaded over it, and
// helpers to find devices and look straight into the disk images. The
// folder is removed when the fixture goes.
//
// Each fixture loads its own copy of libarvenza_sim.so, so two fixtures in
// one test process are two independent driver instances (like two
// processes sharing or not sharing an adapter folder).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "driver/driver_binding.h"

namespace arvenza::testing {

class SimAdapterFixture {
public:
    // preset: demo, mirror, degraded, raid01 or large; diskSize like "8M".
    explicit SimAdapterFixture(const std::string& preset = "demo", const std::string& diskSize = "8M");
    // A second driver instance over the folder of `other` (no new adapter),
    // as another process would see it. Let it go before `other`, which
    // removes the folder.
    static std::unique_ptr<SimAdapterFixture> SharingFolderOf(const SimAdapterFixture& other);
    ~SimAdapterFixture();
    SimAdapterFixture(const SimAdapterFixture&) = delete;
    SimAdapterFixture& operator=(const SimAdapterFixture&) = delete;

    // False when the adapter could not be made or the library not loaded;
    // error() says why. Use ASSERT_TRUE(fixture.ok()) << fixture.error().
    bool ok() const { return driver_ != nullptr; }
    const std::string& error() const { return error_; }

    const Driver& driver() const { return *driver_; }
    const std::string& folder() const { return folder_; }

    // Runs `arvenza-sim --adapter FOLDER args...`; returns its exit code and
    // (optionally) what it printed on stdout and stderr together.
    int RunTool(const std::vector<std::string>& args, std::string* output = nullptr) const;

    // The current handle of the device at "1:2:1" (1-based, as shown), or
    // DEVICE_ID_NONE. Searches the controller records.
    DeviceId FindByLocation(const std::string& location) const;
    // The current handle of the array named `name`, at any depth, or
    // DEVICE_ID_NONE. Searches the array tree.
    DeviceId FindArray(const std::string& name) const;
    // Status of `id`; a zeroed record with state Disabled when the call fails.
    DeviceStatus Status(DeviceId id) const;
    // Member handles of an array in enumeration order (spare last).
    std::vector<DeviceEntry> Members(DeviceId array) const;

    // The image file of the disk at `location`, from `arvenza-sim show`.
    std::string ImagePath(const std::string& location) const;
    // Reads sectors straight from an image (no driver); empty on failure.
    std::vector<uint8_t> ReadImage(const std::string& location, uint64_t firstSector, uint32_t count) const;
    bool WriteImage(const std::string& location, uint64_t firstSector, const std::vector<uint8_t>& data) const;
    // Bytes of the image file actually allocated on disk (sparse check).
    uint64_t AllocatedBytes(const std::string& location) const;

    // Sets the rebuild block the adapter answers (small blocks: a copy of a
    // small disk in many steps) by editing the state file, as a hand edit
    // does; the driver sees it at its next tree fill. False when the file
    // could not be read or written.
    bool SetRebuildBlockSectors(uint32_t sectors) const;

private:
    struct Shared {};
    SimAdapterFixture(Shared, const std::string& folder);
    void LoadDriver();

    std::string folder_;
    bool ownsFolder_ = false;
    std::string libraryCopy_;
    std::string error_;
    std::unique_ptr<Driver> driver_;
};

}  // namespace arvenza::testing
