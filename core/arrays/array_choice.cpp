/*
 * Collects top-level arrays by a condition on their status and keeps the user's selection among
 * them. The list functions share one walk over the driver's devices and differ in the predicate
 * they pass; their rows are then given to an ArrayChoice. That class stores the selection as row
 * indexes, which stay valid because its rows are not changed after construction, and Accept turns
 * them into device ids.
 */
#include "arrays/array_choice.h"

#include <functional>

#include "driver/device_enumerator.h"

namespace arvenza {

namespace {

// The predicate sees the status that DescribeDevice filled in, and rows come out in enumeration
// order.
std::vector<ArrayRow> TopLevelRows(const Driver& driver, const std::function<bool(const DeviceStatus&)>& keep) {
    std::vector<ArrayRow> rows;
    // A private list: describing a row must not change what start-up offers.
    DuplicationList scratch;
    for (DeviceEnumerator top(driver, DEVICE_ID_TOP_LEVEL); top.IsValid(); top.Next()) {
        ArrayRow row;
        row.entry = *top.Current();
        DescribeDevice(driver, row.entry, row.description, &row.status, scratch);
        if (row.description.listKind == ListKind::None) continue;  // status unreadable
        if (keep(row.status)) rows.push_back(std::move(row));
    }
    return rows;
}

}  // namespace

std::vector<ArrayRow> MirrorsNeedingDuplication(const Driver& driver) {
    return TopLevelRows(driver, [](const DeviceStatus& s) {
        return s.type == DeviceKind_Raid1 && s.state == DeviceState_NeedsRebuild;
    });
}

std::vector<ArrayRow> UnavailableArrays(const Driver& driver) {
    return TopLevelRows(driver, [](const DeviceStatus& s) {
        return s.state == DeviceState_Disabled &&
               (s.type == DeviceKind_Raid0 || s.type == DeviceKind_Raid1 || s.type == DeviceKind_Jbod);
    });
}

// Filters in two steps because the leftover check needs the device id, which the predicate is not
// given.
std::vector<ArrayRow> CreationLeftovers(const Driver& driver) {
    std::vector<ArrayRow> rows = TopLevelRows(driver, [](const DeviceStatus& s) { return s.type == DeviceKind_Raid0; });
    std::erase_if(rows, [&driver](const ArrayRow& row) { return !IsCreationLeftover(driver, row.entry.id, row.status); });
    return rows;
}

std::vector<ArrayRow> ArraysOfferedForDeletion(const Driver& driver) {
    std::vector<ArrayRow> rows = UnavailableArrays(driver);
    // A Disabled stripe can be in both lists; skipping it here keeps an array from being offered
    // twice.
    for (ArrayRow& row : CreationLeftovers(driver))
        if (row.status.state != DeviceState_Disabled) rows.push_back(std::move(row));
    return rows;
}

// Dropping indexes past the end here is what lets Accept index rows_ unchecked.
void ArrayChoice::SetSelectedRows(std::set<std::size_t> rows) {
    selected_.clear();
    for (std::size_t row : rows)
        if (row < rows_.size()) selected_.insert(row);
}

void ArrayChoice::OnListFocused() {
    if (onFocus_ == FocusSelection::FirstRow && selected_.empty() && !rows_.empty()) selected_.insert(0);
}

std::optional<std::vector<DeviceId>> ArrayChoice::Accept() const {
    if (selected_.empty()) return std::nullopt;
    std::vector<DeviceId> ids;
    // The set iterates in ascending order, so with ten rows selected the eight topmost are
    // returned.
    for (std::size_t row : selected_) {
        if (ids.size() == kMaxChosenArrays) break;
        ids.push_back(rows_[row].entry.id);
    }
    return ids;
}

}  // namespace arvenza
