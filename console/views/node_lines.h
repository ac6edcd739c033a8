// The property lines of a tree node, built when first asked for. A fill
// describes thousands of nodes and the information panel shows one, so a
// node keeps what its lines are made of (the fill's status records, shared
// by every node of that fill, or its controller's record) and builds them
// once on demand. The lines say what the fill read: an array tree fill reads
// every array before its members, and a refresh of both trees shares the
// records, so building the lines asks the driver nothing. Only the
// controller tree filled alone has not read the arrays of its disks; those
// are read into the records when such a disk's lines are first built. The
// GUI thread makes and reads nodes; the shared records are not guarded.
#pragma once

#include <memory>
#include <optional>

#include "driver/status_cache.h"
#include "views/property_lines.h"

namespace arvenza::console {

class NodeLines {
public:
    NodeLines() = default;
    // Lines already built (a refreshed node, a test's own).
    NodeLines(PropertyLines lines) : built_(std::move(lines)) {}

    // The lines of an enumerated device or array, from the fill's records.
    static NodeLines Deferred(std::shared_ptr<StatusCache> statuses, ListKind listKind, const DeviceEntry& entry,
                              MirrorTaskState tasks);
    // The lines of a controller or channel, from the controller's record.
    static NodeLines Deferred(std::shared_ptr<const ControllerInfo> controller, ListKind listKind);

    const PropertyLines& operator*() const { return Get(); }
    const PropertyLines* operator->() const { return &Get(); }

private:
    const PropertyLines& Get() const;

    mutable std::optional<PropertyLines> built_;
    std::shared_ptr<StatusCache> statuses_;
    std::shared_ptr<const ControllerInfo> controller_;
    ListKind listKind_ = ListKind::None;
    DeviceEntry entry_{};
    MirrorTaskState tasks_;
};

}  // namespace arvenza::console
