// The item data of a device-tree item: what the node stands for and what the
// information panel shows for it. Owned by its tree item; a refill frees it.
#pragma once

#include <optional>
#include <string>

#include "driver/device_description.h"
#include "views/node_lines.h"

namespace arvenza::console {

// Which tree a node belongs to; also the tab index of that tree.
enum class TreeKind : int { Array = 0, Controller = 1 };

struct TreeNode {
    std::string label;                 // the text shown for the item
    std::optional<DeviceEntry> entry;  // none for controller and channel nodes
    ListKind listKind = ListKind::None;
    IconClass icon = IconClass::None;
    NodeLines lines;  // built when first read
    TreeKind tree = TreeKind::Array;
};

}  // namespace arvenza::console
