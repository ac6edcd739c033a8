// The rules of the dialogs that list arrays for the user to pick several
// of: Duplicating Array (the top-level mirrors that need a copy) and Delete
// unavailable array(s) (the top-level arrays the driver reports Disabled,
// and those an unfinished creation left).
// The Qt dialogs only show the rows and pass the selection in.
#pragma once

#include <cstddef>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "driver/creation_leftover.h"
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
// Stripes a RAID 0/1 creation built but never mirrored (the program was
// ended in between): the top-level arrays IsCreationLeftover picks.
std::vector<ArrayRow> CreationLeftovers(const Driver& driver);
// What the start-up check offers to delete: the unavailable arrays, then
// the leftovers of creations, in enumeration order each.
std::vector<ArrayRow> ArraysOfferedForDeletion(const Driver& driver);

// What the list's getting the focus selects: Duplicating Array picks its
// first row for the user; the deletion dialog leaves every row to be chosen.
enum class FocusSelection { Nothing, FirstRow };

class ArrayChoice {
public:
    explicit ArrayChoice(std::vector<ArrayRow> rows, FocusSelection onFocus = FocusSelection::Nothing)
        : rows_(std::move(rows)), onFocus_(onFocus) {}

    const std::vector<ArrayRow>& rows() const { return rows_; }
    // With no row the dialog ends at once as cancelled, never shown.
    bool ShowsNothing() const { return rows_.empty(); }

    void SetSelectedRows(std::set<std::size_t> rows);
    const std::set<std::size_t>& selectedRows() const { return selected_; }
    // The list got the focus: with nothing selected, the first row is when
    // the choice was made with FocusSelection::FirstRow.
    void OnListFocused();

    // OK: none while no row is selected (the dialog stays open); otherwise
    // the ids of the selected rows in row order, at most kMaxChosenArrays.
    std::optional<std::vector<DeviceId>> Accept() const;
    // The last Accept had to leave selected rows out.
    bool SelectionTruncated() const { return selected_.size() > kMaxChosenArrays; }

private:
    std::vector<ArrayRow> rows_;
    FocusSelection onFocus_;
    std::set<std::size_t> selected_;
};

}  // namespace arvenza
