// Shared set-ups of the device-tree and panel tests: a small adapter on the
// fake driver and a user-interaction script that records every message.
#pragma once

#include <cstring>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "driver/record_text.h"
#include "fake_driver.h"
#include "interact/user_interaction.h"
#include "views/device_tabs.h"

namespace arvenza::console::testing {

using arvenza::testing::ArrayStatus;
using arvenza::testing::DiskStatus;
using arvenza::testing::FakeDriver;

inline constexpr uint32_t k40GB = 40u * 1024 * 2048;

class RecordingInteraction final : public UserInteraction {
public:
    std::vector<Prompt> prompts;
    PromptAnswer Ask(const Prompt& prompt) override {
        prompts.push_back(prompt);
        return prompt.defaultAnswer;
    }
};

// A mirror with a spare, a RAID 0/1 of two stripes, a RAID 0, a JBOD and a
// single disk, on one controller whose second channel is empty, plus a
// second controller without channels.
struct SmallAdapter {
    DeviceId mirror = 0, mirrorDiskA = 0, mirrorDiskB = 0, spare = 0;
    DeviceId raid01 = 0, stripe1 = 0, stripe2 = 0;
    DeviceId raid0 = 0, jbod = 0, single = 0;

    explicit SmallAdapter(FakeDriver& fake) {
        DeviceStatus m = ArrayStatus(DeviceKind_Raid1, ArrayLayout_PlainMirror, "Data", k40GB);
        m.spare = 1;
        mirror = fake.Add(m);
        // Two disks of one model, told apart by place and serial.
        DeviceStatus a = DiskStatus("Maxtor 4D040H2", k40GB, DeviceState_Normal, 0, 0, 0);
        std::memcpy(a.serialNumber, "Y3K1QA7E", 8);
        DeviceStatus b = DiskStatus("Maxtor 4D040H2", k40GB, DeviceState_Normal, 0, 0, 1);
        std::memcpy(b.serialNumber, "Y3K1QB2F            ", SERIAL_NUMBER_SIZE);  // padded as ATA pads
        mirrorDiskA = fake.Add(a, mirror);
        mirrorDiskB = fake.Add(b, mirror);
        DeviceStatus s = DiskStatus("IBM-DTLA-307045", k40GB, DeviceState_Normal, 0, 0, 2);
        s.spare = 1;
        spare = fake.Add(s, mirror, true);

        raid01 = fake.Add(ArrayStatus(DeviceKind_Raid1, ArrayLayout_Raid01, "Both", 2 * k40GB));
        DeviceStatus stripe = ArrayStatus(DeviceKind_Raid0, ArrayLayout_Raid01, "", 2 * k40GB);
        stripe.blockSize = 64;
        stripe1 = fake.Add(stripe, raid01);
        stripe2 = fake.Add(stripe, raid01);
        fake.Add(DiskStatus("ST340016A", k40GB, DeviceState_Normal, 0, 1, 0), stripe1);
        fake.Add(DiskStatus("ST340016A", k40GB, DeviceState_Normal, 0, 1, 1), stripe1);
        fake.Add(DiskStatus("ST340016A", k40GB, DeviceState_Normal, 0, 2, 0), stripe2);
        fake.Add(DiskStatus("ST340016A", k40GB, DeviceState_Normal, 0, 2, 1), stripe2);

        DeviceStatus r0 = ArrayStatus(DeviceKind_Raid0, 0, "Fast", 2 * k40GB);
        r0.blockSize = 128;
        raid0 = fake.Add(r0);
        fake.Add(DiskStatus("WDC WD400BB", k40GB, DeviceState_Normal, 0, 3, 0), raid0);
        fake.Add(DiskStatus("WDC WD400BB", k40GB, DeviceState_Normal, 0, 3, 1), raid0);
        jbod = fake.Add(ArrayStatus(DeviceKind_Jbod, 0, "Big", 2 * k40GB));
        fake.Add(DiskStatus("QUANTUM FIREBALLlct20", k40GB, DeviceState_Normal, 0, 1, 2), jbod);
        DeviceStatus boot = DiskStatus("WDC WD800JB-00CRA1", 2 * k40GB, DeviceState_Normal, 0, 1, 3);
        boot.flags = DeviceFlag_Bootable;
        single = fake.Add(boot);

        ControllerInfo first{};
        SetFieldText(first.name, "K740");
        SetFieldText(first.manufacturer, "maker");
        first.interruptLevel = 11;
        first.channelCount = 2;
        first.channels[0].deviceCount = 3;
        first.channels[0].devices[0] = mirrorDiskA;
        first.channels[0].devices[1] = mirrorDiskB;
        first.channels[0].devices[2] = spare;
        first.channels[1].deviceCount = 0;
        fake.AddController(first);
        ControllerInfo second{};
        second.channelCount = 0;
        fake.AddController(second);
    }
};

// The tree pane on a SmallAdapter with both trees filled.
class TreePaneTest : public ::testing::Test {
protected:
    FakeDriver fake;
    SmallAdapter adapter{fake};
    RecordingInteraction interaction;
    DuplicationList duplications;
    std::unique_ptr<DeviceTabs> tabs;

    void BuildPane(QSize size) {
        tabs = std::make_unique<DeviceTabs>(fake.driver(), interaction, nullptr, duplications);
        tabs->resize(size);
        tabs->RefreshTrees(DeviceTabs::kRefreshBothTrees);
    }
    ArrayTree& arrays() { return tabs->arrayTree(); }
    ControllerTree& controllers() { return tabs->controllerTree(); }
};

}  // namespace arvenza::console::testing
