// list, controllers: the two device trees as text or JSON.
#include <cstdio>
#include <functional>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "arrays/transfer_mode.h"
#include "cli_context.h"
#include "json_stream.h"
#include "driver/device_description.h"
#include "driver/device_enumerator.h"
#include "driver/device_text.h"
#include "driver/record_text.h"
#include "driver/status_cache.h"
#include "monitor/failure_monitor_health.h"
#include "util/format.h"
#include "util/json_schema.h"

namespace arvenza::cli {

namespace {

namespace key = json_key;

constexpr int kMaxDepth = 8;  // arrays nest at most stripe > mirror > disk

bool IsDiskLike(int32_t kind) {
    return kind == DeviceKind_HardDisk || kind == DeviceKind_Tape || kind == DeviceKind_CdRom;
}

// Tapes and CD-ROM drives report no meaningful capacity; the console's
// panel shows none for them either.
bool ShowsCapacity(int32_t kind) { return kind != DeviceKind_Tape && kind != DeviceKind_CdRom; }

std::string CapacityColumn(const nlohmann::json& node) {
    return node.contains(key::kCapacity) ? "  " + node[key::kCapacity].get<std::string>() : std::string();
}

std::string LocationOf(const DeviceStatus& s) {
    return Format("%u:%u:%u", s.controller + 1, s.channel + 1, s.device + 1);
}

// What `list`, `controllers` and `status` all say of a device, under the
// same keys: type, state (as `status` words it and as the trees show it),
// capacity, and a disk's location.
void AddStatusFacts(const DeviceStatus& s, int32_t kind, nlohmann::json& node) {
    const std::string type = TypeName(s.type, s.layout);
    node[key::kType] = type.empty() ? "Unknown" : type;
    node[key::kState] = StateWord(s.state);
    node[key::kStateCode] = int32_t{s.state};  // a copy: the packed field is misaligned
    node[key::kStateText] = StatusText(s);
    node[key::kCapacitySectors] = s.capacity;
    if (ShowsCapacity(kind)) node[key::kCapacity] = CapacityText(s.capacity);
    if (IsDiskLike(kind)) node[key::kLocation] = LocationOf(s);
    if (kind == DeviceKind_HardDisk) node[key::kSerial] = DiskSerialText(s);
}

// `statuses` is the listing's pass: each device's status is read once.
nlohmann::json DescribeNode(StatusCache& statuses, const DeviceEntry& entry, int depth) {
    const Driver& driver = statuses.driver();
    DeviceDescription d;
    DeviceStatus s{};
    DescribeDevice(statuses, entry, d, &s);
    nlohmann::json node;
    if (d.listKind == ListKind::None && d.name.empty()) {
        node[key::kName] = "(status unavailable)";
        node[key::kId] = entry.id;
        return node;
    }
    node[key::kName] = d.name;
    // The array's own name apart from the label, for scripts; inner arrays
    // too (a RAID 1/0's mirrors, a RAID 0/1's halves), which scripts must
    // tell apart as well.
    if (!IsDiskLike(entry.kind)) {
        // An inner array is named as it would be at the top: its own name,
        // else "Array #N" / "Mirror #N".
        DeviceStatus named = s;
        named.parent = DEVICE_ID_NONE;
        node[key::kArrayName] = ArrayDisplayName(named);
        node[key::kId] = entry.id;  // what `delete` and `rename` take where a name is ambiguous
    }
    AddStatusFacts(s, entry.kind, node);
    // A stripe of mirrors is told by its members, which the record lacks.
    if (entry.kind == DeviceKind_Raid0) node[key::kType] = DeviceTypeText(driver, entry.id, s);
    node[key::kIcon] = static_cast<int>(d.iconClass);
    if (IsDiskLike(entry.kind)) node[key::kSpare] = entry.isSpare != 0;
    if (!IsDiskLike(entry.kind) && depth < kMaxDepth) {
        nlohmann::json members = nlohmann::json::array();
        for (DeviceEnumerator e(driver, entry.id); e.IsValid(); e.Next())
            members.push_back(DescribeNode(statuses, *e.Current(), depth + 1));
        node[key::kMembers] = members;
    }
    return node;
}

void PrintNode(const nlohmann::json& node, int depth) {
    std::string line(static_cast<size_t>(depth) * 2, ' ');
    line += node.value(key::kName, "");
    if (node.contains(key::kStateText)) {
        std::string state = node[key::kStateText].get<std::string>();
        // The trees' "Critical" of a mirror that needs a rebuild, with the
        // driver's word `status` prints.
        if (state == "Critical" && node.value(key::kStateCode, -1) == DeviceState_NeedsRebuild)
            state = StateForPeople(DeviceState_NeedsRebuild);
        line += "  [" + state + "]" + CapacityColumn(node);
        if (node.contains(key::kLocation)) line += "  at " + node[key::kLocation].get<std::string>();
        if (node.contains(key::kSerial) && !node[key::kSerial].get<std::string>().empty())
            line += "  " + Format(kSerialLabelFormat, node[key::kSerial].get<std::string>().c_str());
    }
    std::puts(line.c_str());
    if (node.contains(key::kMembers))
        for (const auto& member : node[key::kMembers]) PrintNode(member, depth + 1);
}

int ListArrays(CliContext& context, bool json) {
    const Driver* driver = context.OpenDriverOrReport();
    if (!driver) return kExitFailure;
    // An adapter that cannot be read reports no controller: say so rather
    // than print an empty tree.
    if (!AdapterReadable(*driver)) return ReportAdapterUnavailable(json);
    nlohmann::json tree = nlohmann::json::array();
    StatusCache statuses(*driver);
    for (DeviceEnumerator e(*driver, DEVICE_ID_TOP_LEVEL); e.IsValid(); e.Next())
        tree.push_back(DescribeNode(statuses, *e.Current(), 0));
    if (json) {
        nlohmann::json document = JsonDocument();
        document[key::kDevices] = tree;
        std::cout << JsonDocumentText(document);
    } else if (tree.empty()) {
        std::puts("(no arrays and no free disks)");
    } else {
        for (const auto& node : tree) PrintNode(node, 0);
    }
    return kExitOk;
}

// A channel device as both listings of the controllers give it, its
// transfer modes aside; false when its status cannot be read.
bool ChannelDevice(const Driver& driver, DeviceId id, DeviceStatus& s, nlohmann::json& device) {
    if (!driver->DiskArray_GetStatus(id, &s)) return false;
    device[key::kName] = FieldText(s.modelName);
    AddStatusFacts(s, static_cast<int32_t>(s.type), device);
    device[key::kLocation] = LocationOf(s);  // whatever the kind: it sits on a channel
    device[key::kTransferMode] = TransferModeText(s.transferClass, s.transferMode);
    return true;
}

// Writes `object`'s members and one more, `key`, written by `write`, at its
// place in the printed order.
void WriteObjectWith(JsonStream& out, const nlohmann::json& object, const std::string& key,
                     const std::function<void()>& write) {
    out.BeginObject();
    bool written = false;
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (!written && key < it.key()) {
            out.Key(key);
            write();
            written = true;
        }
        out.Key(it.key());
        out.Value(*it);
    }
    if (!written) {
        out.Key(key);
        write();
    }
    out.EndObject();
}

// Disks alike (model, mode) list the same transfer modes: each distinct
// list is made and printed once, then written again as text. Asked where
// the list goes (its depth is the text's).
class TransferModesTexts {
public:
    const std::string& At(const JsonStream& out, const DeviceStatus& s) {
        std::string id = std::to_string(out.depth());
        for (const TransferModeRow& row : TransferModeRows(s)) {
            // Family and mode are small numbers, each fits a character.
            id += static_cast<char>(row.family);
            id += static_cast<char>(row.mode);
            id += static_cast<char>(row.supported * 2 + row.current);
        }
        auto it = texts_.find(id);
        if (it == texts_.end()) it = texts_.emplace(id, out.ValueText(TransferModesJson(s))).first;
        return it->second;
    }

private:
    std::map<std::string, std::string> texts_;
};

// The controller tree as one document written as it is read: at thousands
// of disks it is megabytes, never held whole.
void StreamControllersJson(const Driver& driver, const std::vector<ControllerInfo>& infos) {
    JsonStream out(stdout);
    TransferModesTexts modes;
    WriteObjectWith(out, JsonDocument(), key::kControllers, [&] {
        out.BeginArray();
        for (size_t b = 0; b < infos.size(); ++b) {
            const ControllerInfo& info = infos[b];
            const nlohmann::json controller{{key::kName, Format("Controller %d", int(b) + 1)},
                                            {key::kInterruptLevel, int32_t{info.interruptLevel}}};
            WriteObjectWith(out, controller, key::kChannels, [&] {
                out.BeginArray();
                const int32_t channelCount = std::min<int32_t>(info.channelCount, MAX_CHANNELS);
                for (int32_t c = 0; c < channelCount; ++c) {
                    const ChannelInfo& channel = info.channels[c];
                    const nlohmann::json named{{key::kName, Format("Channel %d", c + 1)}};
                    WriteObjectWith(out, named, key::kDevices, [&] {
                        out.BeginArray();
                        const int32_t deviceCount = std::min<int32_t>(channel.deviceCount, MAX_DEVICES_PER_CHANNEL);
                        for (int32_t d = 0; d < deviceCount; ++d) {
                            DeviceStatus s{};
                            nlohmann::json device;
                            if (!ChannelDevice(driver, channel.devices[d], s, device)) continue;
                            if (s.type != DeviceKind_HardDisk) {
                                out.Value(device);
                                continue;
                            }
                            WriteObjectWith(out, device, key::kTransferModes, [&] { out.Raw(modes.At(out, s)); });
                        }
                        out.EndArray();
                    });
                }
                out.EndArray();
            });
        }
        out.EndArray();
    });
    out.Finish();
}

void PrintControllersText(const Driver& driver, const std::vector<ControllerInfo>& infos) {
    for (size_t b = 0; b < infos.size(); ++b) {
        const ControllerInfo& info = infos[b];
        std::printf("Controller %d  (IRQ %d)\n", int(b) + 1, int{info.interruptLevel});
        const int32_t channelCount = std::min<int32_t>(info.channelCount, MAX_CHANNELS);
        for (int32_t c = 0; c < channelCount; ++c) {
            const ChannelInfo& channel = info.channels[c];
            std::printf("  Channel %d\n", c + 1);
            const int32_t deviceCount = std::min<int32_t>(channel.deviceCount, MAX_DEVICES_PER_CHANNEL);
            for (int32_t d = 0; d < deviceCount; ++d) {
                DeviceStatus s{};
                nlohmann::json device;
                if (!ChannelDevice(driver, channel.devices[d], s, device)) continue;
                const std::string serial = device.value(key::kSerial, "");
                std::printf("    %s  [%s]%s  at %s  %s%s\n", device[key::kName].get<std::string>().c_str(),
                            device[key::kStateText].get<std::string>().c_str(), CapacityColumn(device).c_str(),
                            device[key::kLocation].get<std::string>().c_str(),
                            device[key::kTransferMode].get<std::string>().c_str(),
                            serial.empty() ? "" : ("  " + Format(kSerialLabelFormat, serial.c_str())).c_str());
            }
        }
    }
}

int ListControllers(CliContext& context, bool json) {
    const Driver* driver = context.OpenDriverOrReport();
    if (!driver) return kExitFailure;
    const int32_t count = (*driver)->RAIDController_GetNum();
    if (count < 1) return ReportAdapterUnavailable(json);
    // Every controller's record before a line is printed: one that cannot
    // be read fails the listing with nothing else on stdout.
    std::vector<ControllerInfo> infos(static_cast<size_t>(count));
    for (int32_t b = 0; b < count; ++b) {
        if (!(*driver)->RAIDController_GetInfo(b, &infos[static_cast<size_t>(b)])) return ReportAdapterUnavailable(json);
    }
    if (json) StreamControllersJson(*driver, infos);
    else PrintControllersText(*driver, infos);
    return kExitOk;
}

}  // namespace

int ReportAdapterUnavailable(bool json) {
    if (json) std::fputs(HealthJson(AdapterHealth{}).c_str(), stdout);
    std::fprintf(stderr, "arvenzactl: %s\n", kAdapterUnavailableText);
    return kExitFailure;
}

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
