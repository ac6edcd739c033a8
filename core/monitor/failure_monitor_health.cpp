#include "monitor/failure_monitor_health.h"

#include <filesystem>
#include <fstream>

#include <nlohmann/json.hpp>

#include "driver/device_enumerator.h"
#include "driver/device_text.h"
#include "util/format.h"
#include "util/json_schema.h"


namespace arvenza {

namespace {

// Arrays nest stripe > mirror > disk at most; the bound guards against a
// driver that reports a cycle.
constexpr int kMaxDepth = 8;

bool IsDisk(int32_t kind) { return kind == DeviceKind_HardDisk || kind == DeviceKind_Tape || kind == DeviceKind_CdRom; }

void CollectMembers(const Driver& driver, DeviceId array, int depth, std::vector<MemberHealth>& out) {
    if (depth > kMaxDepth) return;
    for (DeviceEnumerator e(driver, array); e.IsValid(); e.Next()) {
        const DeviceEntry entry = *e.Current();
        DeviceStatus s{};
        const bool readable = driver->DiskArray_GetStatus(entry.id, &s) != 0;
        if (!IsDisk(entry.kind)) {
            CollectMembers(driver, entry.id, depth + 1, out);
            continue;
        }
        MemberHealth m;
        m.readable = readable;
        m.spare = entry.isSpare != 0 || (readable && s.spare != 0);
        m.state = readable ? s.state : DeviceState_Disabled;
        m.location = readable ? Format("%u:%u:%u", s.controller + 1, s.channel + 1, s.device + 1) : "?";
        out.push_back(std::move(m));
    }
}

// Label values: backslash, double quote and line feed escaped.
std::string LabelValue(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\\') out += "\\\\";
        else if (c == '"') out += "\\\"";
        else if (c == '\n') out += "\\n";
        else out += c;
    }
    return out;
}

}  // namespace

std::vector<ArrayHealth> ReadArrayHealth(const Driver& driver, const RunningTaskHealth& tasks) {
    std::vector<ArrayHealth> arrays;
    for (DeviceEnumerator e(driver, DEVICE_ID_TOP_LEVEL); e.IsValid(); e.Next()) {
        const DeviceEntry entry = *e.Current();
        if (IsDisk(entry.kind)) continue;
        ArrayHealth a;
        a.id = entry.id;
        DeviceStatus s{};
        a.readable = driver->DiskArray_GetStatus(entry.id, &s) != 0;
        if (a.readable) {
            a.name = ArrayDisplayName(s);
            a.type = TypeName(s.type, s.layout);
            a.state = s.state;
            a.capacity = s.capacity;
        } else {
            a.name = Format("#%u", entry.id);
            a.state = DeviceState_Disabled;
        }
        CollectMembers(driver, entry.id, 0, a.members);
        if (const auto t = tasks.find(entry.id); t != tasks.end()) a.task = t->second;
        arrays.push_back(std::move(a));
    }
    return arrays;
}

bool IsUnhealthy(const ArrayHealth& a) {
    return !a.readable || a.state == DeviceState_Critical || a.state == DeviceState_Disabled;
}

bool AnyUnhealthy(const std::vector<ArrayHealth>& arrays) {
    for (const ArrayHealth& a : arrays)
        if (IsUnhealthy(a)) return true;
    return false;
}

std::string StateWord(int32_t state) {
    switch (state) {
        case DeviceState_Normal: return "Normal";
        case DeviceState_Critical: return "Critical";
        case DeviceState_Disabled: return "Disabled";
        case DeviceState_Synchronizing: return "Synchronizing";
        case DeviceState_NeedsRebuild: return "NeedsRebuild";
        default: return "Unknown";
    }
}

std::string HealthText(const std::vector<ArrayHealth>& arrays) {
    if (arrays.empty()) return "No arrays.\n";
    std::string out;
    for (const ArrayHealth& a : arrays) {
        out += Format("%-20s %-10s %-14s", a.name.c_str(), a.type.c_str(),
                      a.readable ? StateWord(a.state).c_str() : "Unreadable");
        std::string members;
        for (const MemberHealth& m : a.members) {
            if (!members.empty()) members += ", ";
            members += m.location + " " + StateWord(m.state) + (m.spare ? " (spare)" : "");
        }
        out += " " + members;
        if (a.task) out += Format("  [%s %.0f%%]", a.task->kind.c_str(), a.task->progress * 100);
        out += "\n";
    }
    return out;
}

std::string HealthJson(const std::vector<ArrayHealth>& arrays) {
    namespace key = json_key;
    nlohmann::json list = nlohmann::json::array();
    for (const ArrayHealth& a : arrays) {
        nlohmann::json members = nlohmann::json::array();
        for (const MemberHealth& m : a.members)
            members.push_back({{key::kLocation, m.location},
                               {key::kState, StateWord(m.state)},
                               {key::kStateCode, m.state},
                               {key::kSpare, m.spare}});
        nlohmann::json j = {{key::kArrayName, a.name},
                            {key::kType, a.type},
                            {key::kState, a.readable ? StateWord(a.state) : "Unreadable"},
                            {key::kStateCode, a.state},
                            {key::kHealthy, !IsUnhealthy(a)},
                            {key::kCapacitySectors, a.capacity},
                            {key::kMembers, members}};
        if (a.task) j[key::kTask] = {{key::kTaskKind, a.task->kind}, {key::kTaskProgress, a.task->progress}};
        list.push_back(std::move(j));
    }
    nlohmann::json root = JsonDocument();
    root[key::kHealthy] = !AnyUnhealthy(arrays);
    root[key::kArrays] = list;
    return JsonDocumentText(root);
}

std::string PrometheusText(const std::vector<ArrayHealth>& arrays) {
    std::string out;
    out += "# HELP arvenza_array_state State code of a top-level array: 0 Normal, 1 Critical, 2 Disabled, "
           "3 Synchronizing, 4 NeedsRebuild.\n# TYPE arvenza_array_state gauge\n";
    for (const ArrayHealth& a : arrays)
        out += Format("arvenza_array_state{array=\"%s\",type=\"%s\"} %d\n", LabelValue(a.name).c_str(),
                      LabelValue(a.type).c_str(), a.state);
    out += "# HELP arvenza_array_healthy 1 unless the array is Critical, Disabled or unreadable.\n"
           "# TYPE arvenza_array_healthy gauge\n";
    for (const ArrayHealth& a : arrays)
        out += Format("arvenza_array_healthy{array=\"%s\"} %d\n", LabelValue(a.name).c_str(), IsUnhealthy(a) ? 0 : 1);
    out += "# HELP arvenza_member_state State code of a member disk (same codes as arvenza_array_state).\n"
           "# TYPE arvenza_member_state gauge\n";
    for (const ArrayHealth& a : arrays)
        for (const MemberHealth& m : a.members)
            out += Format("arvenza_member_state{array=\"%s\",disk=\"%s\",spare=\"%d\"} %d\n",
                          LabelValue(a.name).c_str(), LabelValue(m.location).c_str(), m.spare ? 1 : 0, m.state);
    out += "# HELP arvenza_task_progress_ratio Progress of a running mirror task or verification, 0 to 1.\n"
           "# TYPE arvenza_task_progress_ratio gauge\n";
    for (const ArrayHealth& a : arrays)
        if (a.task)
            out += Format("arvenza_task_progress_ratio{array=\"%s\",task=\"%s\"} %.4f\n", LabelValue(a.name).c_str(),
                          LabelValue(a.task->kind).c_str(), a.task->progress);
    return out;
}

bool WriteFileAtomically(const std::string& path, const std::string& text, std::string& error) {
    namespace fs = std::filesystem;
    const fs::path target(path);
    const fs::path temporary = target.parent_path() / ("." + target.filename().string() + ".tmp");
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << text;
        out.flush();
        if (!out) {
            error = "cannot write " + temporary.string();
            std::error_code ignored;
            fs::remove(temporary, ignored);
            return false;
        }
    }
    std::error_code ec;
    fs::rename(temporary, target, ec);
    if (ec) {
        error = "cannot replace " + path + ": " + ec.message();
        fs::remove(temporary, ec);
        return false;
    }
    return true;
}

}  // namespace arvenza
