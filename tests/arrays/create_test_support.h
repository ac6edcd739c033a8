// Shared by the creation tests: a fake adapter whose creations succeed by
// building the array in the fake's table, and hooks that record.
#pragma once

#include <string>
#include <vector>

#include "../tasks/task_test_support.h"
#include "arrays/create_operations.h"
#include "fake_driver.h"

namespace arvenza::testing {

struct RecordingCreationHooks : CreationHooks {
    void RefreshTrees() override { ++refreshes; }
    void StartCreateDuplicate(DeviceId mirror) override { duplications.push_back(mirror); }
    bool RestartComputer() override {
        ++restarts;
        return true;
    }
    int refreshes = 0;
    int restarts = 0;
    std::vector<DeviceId> duplications;
};

inline constexpr uint32_t kDiskSectors = 40000u << 11;  // 40 000 MB

struct CreationBench {
    FakeDriver fake;
    RecordingLog log;
    ScriptedUser user;
    RecordingCreationHooks hooks;
    ArrayCreator creator{fake.driver(), log, user, hooks};

    // A free disk at the 1-based location c:ch:d with a 4-sector image.
    DeviceId Disk(const std::string& model, uint32_t c, uint32_t ch, uint32_t d, uint32_t capacity = kDiskSectors) {
        fake.disks[{int(c - 1), int(ch - 1), int(d - 1)}] = std::vector<uint8_t>(4 * SECTOR_SIZE, 0xAB);
        return fake.Add(DiskStatus(model, capacity, DeviceState_Normal, c - 1, ch - 1, d - 1));
    }
    DeviceId Array(uint16_t type, uint16_t layout, const std::string& name, uint32_t capacity = kDiskSectors) {
        return fake.Add(ArrayStatus(type, layout, name, capacity));
    }

    // Creations succeed: the new array takes its members below it.
    void CreationsSucceed() {
        fake.onCreate = [this](const FakeDriver::CreateCall& call) {
            uint16_t type = DeviceKind_Raid0;
            uint16_t layout = 0;
            if (call.operation == "Mirror") type = DeviceKind_Raid1, layout = ArrayLayout_PlainMirror;
            if (call.operation == "Span") type = DeviceKind_Jbod;
            uint64_t capacity = 0;
            for (DeviceId m : call.members) capacity += fake.Status(m).capacity;
            if (type == DeviceKind_Raid1) capacity = fake.Status(call.members[0]).capacity;
            DeviceStatus status = ArrayStatus(type, layout, call.name, uint32_t(capacity));
            status.arrayNumber = int32_t(fake.devices_.size());
            const DeviceId id = fake.Add(status);
            for (DeviceId m : call.members) {
                fake.devices_.at(m).parent = id;
                fake.Status(m).parent = id;
            }
            return id;
        };
    }
};

}  // namespace arvenza::testing
