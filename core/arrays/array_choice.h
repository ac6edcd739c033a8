// The rules of the dialogs that list arrays for the user to pick several
// of: Duplicating Array (the top-level mirrors that need a copy) and Delete
// unavailable array(s) (the top-level arrays the driver reports Disabled).
// The Qt dialogs only show the rows and pass the selection in.
#pragma once

#include <cstddef>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "driver/device_description.h"
#include "driver/driver_binding.h"

namespace arvenza {

// The result holds this many arrays at most; a larger selection gives the
// first ones in row order.
inline constexpr std::size_t kMaxChosenArrays = 8;

struct ArrayRow {
    DeviceEntry entry{};
    DeviceStatus status{};
    DeviceDescription description;
};

// Top-level mirrors (RAID 1 and RAID 0/1) in state NeedsRebuild, in
// enumeration order.
std::vector<ArrayRow> MirrorsNeedingDuplication(const Driver& driver);
// Top-level RAID 0, mirrors and JBODs in state Disabled; single disks and
// arrays inside other arrays are never listed.
std::vector<ArrayRow> UnavailableArrays(const Driver& driver);

class ArrayChoice {
public:
    explicit ArrayChoice(std::vector<ArrayRow> rows) : rows_(std::move(rows)) {}

    const std::vector<ArrayRow>& rows() const { return rows_; }
    // With no row the dialog ends at once as cancelled, never shown.
    bool ShowsNothing() const { return rows_.empty(); }

    void SetSelectedRows(std::set<std::size_t> rows);
    const std::set<std::size_t>& selectedRows() const { return selected_; }
    // The list got the focus: with nothing selected, the first row is.
    void OnListFocused();

    // OK: none while no row is selected (the dialog stays open); otherwise
    // the ids of the selected rows in row order, at most kMaxChosenArrays.
    std::optional<std::vector<DeviceId>> Accept() const;
    // The last Accept had to leave selected rows out.
    bool SelectionTruncated() const { return selected_.size() > kMaxChosenArrays; }

private:
    std::vector<ArrayRow> rows_;
    std::set<std::size_t> selected_;
};

}  // namespace arvenza
