// list, controllers: the two device trees as text or JSON.
#include <cstdio>
#include <iostream>

#include <nlohmann/json.hpp>

#include "cli_context.h"
#include "driver/device_description.h"
#include "driver/device_enumerator.h"
#include "driver/device_text.h"
#include "driver/record_text.h"
#include "util/format.h"

namespace arvenza::cli {

namespace {

constexpr int kMaxDepth = 8;  // arrays nest at most stripe > mirror > disk

bool IsDiskLike(int32_t kind) {
    return kind == DeviceKind_HardDisk || kind == DeviceKind_Tape || kind == DeviceKind_CdRom;
}

// Tapes and CD-ROM drives report no meaningful capacity; the console's
// panel shows none for them either.
bool ShowsCapacity(int32_t kind) { return kind != DeviceKind_Tape && kind != DeviceKind_CdRom; }

std::string CapacityColumn(const nlohmann::json& node) {
    return node.contains("capacity") ? "  " + node["capacity"].get<std::string>() : std::string();
}

nlohmann::json DescribeNode(const Driver& driver, const DeviceEntry& entry, int depth) {
    DeviceDescription d;
    DeviceStatus s{};
    DescribeDevice(driver, entry, d, &s);
    nlohmann::json node;
    if (d.listKind == ListKind::None && d.name.empty()) {
        node["name"] = "(status unavailable)";
        node["id"] = entry.id;
        return node;
    }
    node["name"] = d.name;
    // The array's own name apart from the label, for scripts.
    if (!IsDiskLike(entry.kind) && s.parent == DEVICE_ID_NONE) node["array_name"] = ArrayDisplayName(s);
    const std::string type = TypeName(s.type, s.layout);
    node["type"] = type.empty() ? "Unknown" : type;
    node["status"] = StatusText(s);
    node["capacity_sectors"] = s.capacity;
    if (ShowsCapacity(entry.kind)) node["capacity"] = CapacityText(s.capacity);
    node["icon"] = static_cast<int>(d.iconClass);
    if (IsDiskLike(entry.kind)) {
        node["location"] = Format("%u:%u:%u", s.controller + 1, s.channel + 1, s.device + 1);
        node["spare"] = entry.isSpare != 0;
    }
    if (!IsDiskLike(entry.kind) && depth < kMaxDepth) {
        nlohmann::json members = nlohmann::json::array();
        for (DeviceEnumerator e(driver, entry.id); e.IsValid(); e.Next())
            members.push_back(DescribeNode(driver, *e.Current(), depth + 1));
        node["members"] = members;
    }
    return node;
}

void PrintNode(const nlohmann::json& node, int depth) {
    std::string line(static_cast<size_t>(depth) * 2, ' ');
    line += node.value("name", "");
    if (node.contains("status")) {
        line += "  [" + node["status"].get<std::string>() + "]" + CapacityColumn(node);
        if (node.contains("location")) line += "  at " + node["location"].get<std::string>();
    }
    std::puts(line.c_str());
    if (node.contains("members"))
        for (const auto& member : node["members"]) PrintNode(member, depth + 1);
}

int ListArrays(CliContext& context, bool json) {
    const Driver* driver = context.OpenDriverOrReport();
    if (!driver) return kExitFailure;
    // An adapter that cannot be read reports no controller: say so rather
    // than print an empty tree.
    if ((*driver)->RAIDController_GetNum() < 1) {
        std::fprintf(stderr, "There is no Controller detected!\n");
        return kExitFailure;
    }
    nlohmann::json tree = nlohmann::json::array();
    for (DeviceEnumerator e(*driver, DEVICE_ID_TOP_LEVEL); e.IsValid(); e.Next())
        tree.push_back(DescribeNode(*driver, *e.Current(), 0));
    if (json) {
        std::cout << tree.dump(2) << "\n";
    } else if (tree.empty()) {
        std::puts("(no arrays and no free disks)");
    } else {
        for (const auto& node : tree) PrintNode(node, 0);
    }
    return kExitOk;
}

int ListControllers(CliContext& context, bool json) {
    const Driver* driver = context.OpenDriverOrReport();
    if (!driver) return kExitFailure;
    const int32_t count = (*driver)->RAIDController_GetNum();
    if (count < 1) {
        std::fprintf(stderr, "There is no Controller detected!\n");
        return kExitFailure;
    }
    nlohmann::json controllers = nlohmann::json::array();
    for (int32_t b = 0; b < count; ++b) {
        ControllerInfo info{};
        if (!(*driver)->RAIDController_GetInfo(b, &info)) {
            std::fprintf(stderr, "There is no Controller detected!\n");
            return kExitFailure;
        }
        nlohmann::json controller;
        controller["name"] = Format("Controller %d", b + 1);
        controller["interrupt_level"] = info.interruptLevel;
        nlohmann::json channels = nlohmann::json::array();
        const int32_t channelCount = std::min<int32_t>(info.channelCount, MAX_CHANNELS);
        for (int32_t c = 0; c < channelCount; ++c) {
            const ChannelInfo& channel = info.channels[c];
            nlohmann::json devices = nlohmann::json::array();
            const int32_t deviceCount = std::min<int32_t>(channel.deviceCount, MAX_DEVICES_PER_CHANNEL);
            for (int32_t d = 0; d < deviceCount; ++d) {
                DeviceStatus s{};
                if (!(*driver)->DiskArray_GetStatus(channel.devices[d], &s)) continue;
                nlohmann::json device;
                device["name"] = FieldText(s.modelName);
                const std::string type = TypeName(s.type, s.layout);
                device["type"] = type.empty() ? "Unknown" : type;
                device["status"] = StatusText(s);
                device["capacity_sectors"] = s.capacity;
                if (ShowsCapacity(s.type)) device["capacity"] = CapacityText(s.capacity);
                device["location"] = Format("%u:%u:%u", s.controller + 1, s.channel + 1, s.device + 1);
                device["transfer_mode"] = TransferModeText(s.transferClass, s.transferMode);
                devices.push_back(device);
            }
            channels.push_back({{"name", Format("Channel %d", c + 1)}, {"devices", devices}});
        }
        controller["channels"] = channels;
        controllers.push_back(controller);
    }
    if (json) {
        std::cout << controllers.dump(2) << "\n";
        return kExitOk;
    }
    for (const auto& controller : controllers) {
        std::printf("%s  (IRQ %d)\n", controller["name"].get<std::string>().c_str(),
                    controller["interrupt_level"].get<int>());
        for (const auto& channel : controller["channels"]) {
            std::printf("  %s\n", channel["name"].get<std::string>().c_str());
            for (const auto& device : channel["devices"])
                std::printf("    %s  [%s]%s  at %s  %s\n", device["name"].get<std::string>().c_str(),
                            device["status"].get<std::string>().c_str(), CapacityColumn(device).c_str(),
                            device["location"].get<std::string>().c_str(),
                            device["transfer_mode"].get<std::string>().c_str());
        }
    }
    return kExitOk;
}

}  // namespace

void RegisterDeviceCommands(CLI::App& app, CliContext& context) {
    auto* list = app.add_subcommand("list", "show the Array tree");
    auto listJson = std::make_shared<bool>(false);
    list->add_flag("--json", *listJson, "print JSON nodes");
    list->callback([&context, listJson] { context.action = [&context, listJson] { return ListArrays(context, *listJson); }; });

    auto* controllers = app.add_subcommand("controllers", "show the Controller tree");
    auto controllersJson = std::make_shared<bool>(false);
    controllers->add_flag("--json", *controllersJson, "print JSON");
    controllers->callback([&context, controllersJson] {
        context.action = [&context, controllersJson] { return ListControllers(context, *controllersJson); };
    });
}

}  // namespace arvenza::cli
