/*
 * Stores what a node's lines are made of, either status records with an entry or a controller's
 * record, and turns it into text on the first read.
 */
#include "views/node_lines.h"

namespace arvenza::console {

NodeLines NodeLines::Deferred(std::shared_ptr<StatusCache> statuses, ListKind listKind, const DeviceEntry& entry,
                              MirrorTaskState tasks) {
    NodeLines lines;
    lines.statuses_ = std::move(statuses);
    lines.listKind_ = listKind;
    lines.entry_ = entry;
    lines.tasks_ = tasks;
    return lines;
}

NodeLines NodeLines::Deferred(std::shared_ptr<const ControllerInfo> controller, ListKind listKind) {
    NodeLines lines;
    lines.controller_ = std::move(controller);
    lines.listKind_ = listKind;
    return lines;
}

const PropertyLines& NodeLines::Get() const {
    // The first result is kept for good, so a later change in the records shows only through a new
    // NodeLines. With neither source set, the result is empty lines.
    if (!built_) {
        if (statuses_)
            built_ = BuildPropertyLines(*statuses_, listKind_, entry_, tasks_);
        else if (controller_)
            built_ = BuildPropertyLines(listKind_, *controller_);
        else
            built_.emplace();
    }
    return *built_;
}

}  // namespace arvenza::console
