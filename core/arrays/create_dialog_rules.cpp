/*
 * Turns the driver's device list into rows and moves those rows between in-memory lists until a
 * creation call hands their ids to an ArrayCreator. Load comes first: it fills the available list.
 * A move takes a row out of one list and appends it to another, so a row sits in one list at a
 * time. A refused move leaves the lists unchanged. Rows keep the status read at loading, though
 * the size check for a mirror's source reads the driver again. The driver's arrays are not changed
 * before Create or CreateFromMemberPage runs.
 */
#include "arrays/create_dialog_rules.h"

#include <algorithm>
#include <limits>

#include "driver/device_enumerator.h"
#include "driver/device_text.h"
#include "monitor/failure_monitor_health.h"
#include "util/format.h"

namespace arvenza {

namespace {

constexpr unsigned kSectorsPerMegabyteShift = 11;
constexpr size_t kMinDisksForMirror = 2;
constexpr size_t kMinMembers = 2;
// Arrays nest stripe > mirror > disk; a driver reporting a cycle is not followed further.
constexpr int kMaxArrayNesting = 8;

constexpr const char* kCaptionWarning = "Warning";
constexpr const char* kCaptionError = "Error";
constexpr const char* kNotEnoughDrivesText =
    "Not enough drives to Create a RAID 1 Array.\nYou must have at least 2 drives available.";
constexpr const char* kBootableMirrorDiskText = "Bootable disk is not allowed to be a mirror disk or spare disk!";
constexpr const char* kCapacityText =
    "The capacity of the Source Disk must be equal to or smaller than the Target Disk or Spare Disk.\n";
constexpr const char* kBootableMemberText = "This is a bootable disk, you can not add it to this array.";
constexpr const char* kRaid0TwoDisksText = "You must select at least two disks to create a RAID 0 (Striping) Array.";
constexpr const char* kJbodTwoDisksText = "You must select at least two disks to create a JBOD (Volume) Array.";
constexpr const char* kJbodBootableText =
    "Bootable disk is only allowed to be the first member of a JBOD (Volume) Array!";

// DescribeDevice fills the row's status, and `wanted` is asked only afterwards, so a filter may
// test both the entry and the status.
std::vector<DeviceRow> TopLevelRows(const Driver& driver, const std::function<bool(const DeviceRow&)>& wanted) {
    std::vector<DeviceRow> rows;
    // The dialogs' own description: it must not add to the tree's list of
    // mirrors that need duplication.
    DuplicationList unused;
    for (DeviceEnumerator e(driver, DEVICE_ID_TOP_LEVEL); e.IsValid(); e.Next()) {
        DeviceRow row;
        row.entry = *e.Current();
        DeviceDescription description;
        DescribeDevice(driver, row.entry, description, &row.status, unused);
        if (description.listKind == ListKind::None) continue;  // status unreadable
        row.label = description.name;
        row.icon = description.iconClass;
        if (wanted(row)) rows.push_back(std::move(row));
    }
    return rows;
}

// Moves the element out before erasing its slot. The erase shifts later elements down by one, so
// indexes and references from that slot on are stale afterwards.
template <typename T>
T TakeAt(std::vector<T>& from, size_t index) {
    T value = std::move(from[index]);
    from.erase(from.begin() + static_cast<std::ptrdiff_t>(index));
    return value;
}

}  // namespace

// The shift divides by 2048 sectors and drops the remainder: 4095 sectors count as 1 MB, 4096 as
// 2.
uint32_t CapacityMegabytes(uint32_t capacitySectors) { return capacitySectors >> kSectorsPerMegabyteShift; }

uint32_t DeviceRow::megabytes() const { return CapacityMegabytes(status.capacity); }

std::vector<DeviceRow> FreeDiskRows(const Driver& driver) {
    return TopLevelRows(driver, [](const DeviceRow& r) {
        return r.entry.kind == DeviceKind_HardDisk && r.status.state == DeviceState_Normal;
    });
}

// Tests type, then parent, then state, and the first that fails gives the reason: a Critical disk
// inside an array is reported as belonging to that array.
std::string WhyNotFreeDisk(const Driver& driver, DeviceId device) {
    DeviceStatus s{};
    if (!driver->DiskArray_GetStatus(device, &s)) return "the status of the device cannot be read";
    // The record counts from zero and the text from one: controller 0, channel 1, device 1 reads
    // 1:2:2.
    const std::string where = Format("%u:%u:%u", s.controller + 1, s.channel + 1, s.device + 1);
    if (s.type != DeviceKind_HardDisk) {
        const std::string type = TypeName(s.type, s.layout);
        return Format("%s is a %s drive, not a hard disk", where.c_str(), type.empty() ? "non-disk" : type.c_str());
    }
    if (s.parent != DEVICE_ID_NONE) {
        // Named by the top-level array: that is the one commands take.
        DeviceStatus top{};
        // Climbs parent by parent. For a disk in a mirror in a stripe, the first step reads the
        // mirror and the second the stripe, which has no parent, so `top` ends on the stripe. A
        // failed read gives up the name and leaves "an array".
        DeviceId at = s.parent;
        bool read = false;
        for (int step = 0; step < kMaxArrayNesting && at != DEVICE_ID_NONE; ++step) {
            read = driver->DiskArray_GetStatus(at, &top);
            if (!read) break;
            if (top.parent == DEVICE_ID_NONE) break;
            at = top.parent;
        }
        const std::string name = read ? ArrayDisplayName(top) : std::string("an array");
        return s.spare ? Format("%s is the spare disk of %s", where.c_str(), name.c_str())
                       : Format("%s belongs to %s", where.c_str(), name.c_str());
    }
    if (s.state != DeviceState_Normal) return Format("%s is %s", where.c_str(), StateWord(s.state).c_str());
    return {};
}

std::vector<DeviceRow> MirrorRows(const Driver& driver) {
    return TopLevelRows(driver, [](const DeviceRow& r) {
        return r.entry.kind == DeviceKind_Raid1 &&
               (r.status.state == DeviceState_Normal || r.status.state == DeviceState_NeedsRebuild);
    });
}

// ---- Create RAID 1 ---------------------------------------------------------

MirrorDialogRules::MirrorDialogRules(const Driver& driver, UserInteraction& user) : driver_(driver), user_(user) {}

// The chosen lists are emptied because the fresh scan offers their disks again; a row kept there
// would appear twice.
bool MirrorDialogRules::Load() {
    available_ = FreeDiskRows(driver_);
    source_.clear();
    target_.clear();
    spare_.clear();
    if (available_.size() < kMinDisksForMirror) {
        user_.Tell(kCaptionWarning, kNotEnoughDrivesText, PromptIcon::Warning);
        return false;
    }
    // Source and target use up two disks, so a spare needs a third.
    spareCheckVisible_ = available_.size() > kMinDisksForMirror;
    return true;
}

const std::vector<DeviceRow>& MirrorDialogRules::rows(MirrorList list) const {
    switch (list) {
        case MirrorList::Source: return source_;
        case MirrorList::Target: return target_;
        case MirrorList::Spare: return spare_;
        case MirrorList::Available: break;
    }
    return available_;
}

// Casting const away is allowed here because this method is itself non-const. It keeps rows() as
// the one place that maps a list to its vector.
std::vector<DeviceRow>& MirrorDialogRules::Mutable(MirrorList list) {
    return const_cast<std::vector<DeviceRow>&>(rows(list));
}

// While a bootable source has CreateOnly disabled, a request for it is ignored and the option in
// force stays.
void MirrorDialogRules::SetOption(MirrorCreateOption option) {
    if (option == MirrorCreateOption::CreateOnly && !createOnlyEnabled_) return;
    option_ = option;
}

// Compares the buttons from before a move with those after it. A button that has just gone off
// gives the focus to the source list, as when the last available row is taken and Add is disabled.
// Callers must read addWas and removeWas before they touch a list.
MirrorDialogRules::Move MirrorDialogRules::Finish(Move move, bool addWas, bool removeWas) {
    if ((addWas && !addEnabled()) || (removeWas && !removeEnabled())) move.focus = MirrorList::Source;
    return move;
}

// Fills the source first, then the target, then the spare if one is wanted. A source that was
// taken back is filled again before anything else, so a new source may have to fit a target and
// spare already chosen.
MirrorDialogRules::Move MirrorDialogRules::Add(int row) {
    Move move;
    if (row < 0 || static_cast<size_t>(row) >= available_.size()) return move;
    if (chosen(MirrorList::Source) && chosen(MirrorList::Target) && (!spareWanted_ || chosen(MirrorList::Spare)))
        return move;
    const bool addWas = addEnabled(), removeWas = removeEnabled();
    const DeviceRow& disk = available_[static_cast<size_t>(row)];
    if (chosen(MirrorList::Source)) {
        if (disk.bootable()) {
            user_.Tell(kCaptionWarning, kBootableMirrorDiskText, PromptIcon::Warning);
            return move;
        }
        // Both sizes are whole megabytes, so a source of 4100 sectors and a disk of 4097 both
        // count as 2 and the disk is accepted.
        if (source_.front().megabytes() > disk.megabytes()) {
            user_.Tell(kCaptionWarning, kCapacityText, PromptIcon::Warning);
            return move;
        }
        if (!chosen(MirrorList::Target))
            move.into = MirrorList::Target;
        else if (spareWanted_ && !chosen(MirrorList::Spare))
            move.into = MirrorList::Spare;
        else
            return move;
    } else {
        // The smallest of the chosen target and spare bounds the source.
        uint32_t limit = std::numeric_limits<uint32_t>::max();
        // With a 500 MB target and a 400 MB spare the limit becomes 400, and a 450 MB source is
        // refused. With neither chosen it stays at the maximum and every size passes. An
        // unreadable status ends the move without a message.
        for (MirrorList list : {MirrorList::Target, MirrorList::Spare}) {
            if (!chosen(list) || (list == MirrorList::Spare && !spareWanted_)) continue;
            DeviceStatus status{};
            if (!driver_->DiskArray_GetStatus(rows(list).front().entry.id, &status)) return move;
            limit = std::min(limit, CapacityMegabytes(status.capacity));
        }
        if (limit < disk.megabytes()) {
            user_.Tell(kCaptionWarning, kCapacityText, PromptIcon::Warning);
            return move;
        }
        move.into = MirrorList::Source;
        // With CreateOnly, CreateMirrorArray overwrites the source's boot sector, so a bootable
        // source forces duplication.
        if (disk.bootable()) {
            option_ = MirrorCreateOption::DuplicateAndCreate;
            createOnlyEnabled_ = false;
        }
    }
    // `disk` refers into available_ and is invalid once TakeAt has erased the slot, so its last
    // use must stay above this line.
    Mutable(*move.into).push_back(TakeAt(available_, static_cast<size_t>(row)));
    return Finish(move, addWas, removeWas);
}

// The row goes to the end of the available list, not to its former place. Taking back the source
// enables CreateOnly again but leaves option_ as it is.
void MirrorDialogRules::BackToAvailable(MirrorList list) {
    auto& from = Mutable(list);
    if (from.empty()) return;
    available_.push_back(TakeAt(from, 0));
    if (list == MirrorList::Source) createOnlyEnabled_ = true;
}

// Empties the last focused list if it holds a disk; otherwise the first list with a selected row,
// in the order spare, target, source. An empty `selected` function counts as nothing selected.
MirrorDialogRules::Move MirrorDialogRules::Remove(std::optional<MirrorList> lastFocused,
                                                  const std::function<bool(MirrorList)>& selected) {
    Move move;
    const bool addWas = addEnabled(), removeWas = removeEnabled();
    std::optional<MirrorList> from;
    if (lastFocused && *lastFocused != MirrorList::Available && chosen(*lastFocused)) {
        from = lastFocused;
    } else {
        std::vector<MirrorList> order;
        if (spareWanted_ && chosen(MirrorList::Spare)) order.push_back(MirrorList::Spare);
        order.push_back(MirrorList::Target);
        order.push_back(MirrorList::Source);
        for (MirrorList list : order)
            if (chosen(list) && selected && selected(list)) {
                from = list;
                break;
            }
    }
    if (!from) return move;
    BackToAvailable(*from);
    move.into = MirrorList::Available;
    auto firstChosen = [this](std::initializer_list<MirrorList> lists) -> std::optional<MirrorList> {
        for (MirrorList list : lists)
            if (chosen(list)) return list;
        return std::nullopt;
    };
    // The focus moves to another list that still holds a disk. After the target is removed, that
    // is the spare, then the source, then Available if both are empty.
    switch (*from) {
        case MirrorList::Spare:
            move.focus = firstChosen({MirrorList::Target, MirrorList::Source}).value_or(MirrorList::Available);
            break;
        case MirrorList::Target:
            move.focus = firstChosen({MirrorList::Spare, MirrorList::Source}).value_or(MirrorList::Available);
            break;
        default:
            move.focus = firstChosen({MirrorList::Target, MirrorList::Spare}).value_or(MirrorList::Available);
            break;
    }
    // The empty Move comes back with a focus only if a button went off, and that focus overrides
    // the one chosen above. Removing the last chosen disk disables Remove, so the focus ends on
    // Source and not on Available.
    const Move finished = Finish(Move{}, addWas, removeWas);
    if (finished.focus) move.focus = finished.focus;
    return move;
}

MirrorDialogRules::Move MirrorDialogRules::MoveBack(MirrorList list) {
    Move move;
    if (list == MirrorList::Available || !chosen(list)) return move;
    const bool addWas = addEnabled(), removeWas = removeEnabled();
    BackToAvailable(list);
    move.into = MirrorList::Available;
    return Finish(move, addWas, removeWas);
}

// With no spare chosen BackToAvailable returns at once, so the box can be turned off at any point.
void MirrorDialogRules::SetSpareWanted(bool on) {
    spareWanted_ = on;
    if (!on) BackToAvailable(MirrorList::Spare);
}

std::optional<DeviceId> MirrorDialogRules::IdIn(MirrorList list) const {
    if (!chosen(list)) return std::nullopt;
    return rows(list).front().entry.id;
}

// An empty list passes no id; CreateMirrorArray does the checking and tells the user which disk is
// wanted.
CreationOutcome MirrorDialogRules::Create(ArrayCreator& creator, const std::string& name) const {
    return creator.CreateMirrorArray(IdIn(MirrorList::Source), IdIn(MirrorList::Target), spareWanted_,
                                     IdIn(MirrorList::Spare), option_, name);
}

// ---- member pages ------------------------------------------------------------

MemberPageRules::MemberPageRules(const Driver& driver, UserInteraction& user, MemberPageKind kind)
    : driver_(driver), user_(user), kind_(kind) {}

void MemberPageRules::Load() {
    available_ = kind_ == MemberPageKind::Raid10 ? MirrorRows(driver_) : FreeDiskRows(driver_);
    members_.clear();
}

bool MemberPageRules::Add(int row) {
    if (available_.empty()) return false;
    // A row past the end is handled like -1, so a stale selection takes the first row except in a
    // JBOD.
    if (row < 0 || static_cast<size_t>(row) >= available_.size()) {
        if (kind_ == MemberPageKind::Jbod) return false;
        row = 0;
    }
    if (available_[static_cast<size_t>(row)].bootable()) {
        user_.Tell(kCaptionWarning, kBootableMemberText, PromptIcon::Warning);
        return false;
    }
    members_.push_back(TakeAt(available_, static_cast<size_t>(row)));
    return true;
}

bool MemberPageRules::Remove(int row) {
    if (members_.empty()) return false;
    if (row < 0 || static_cast<size_t>(row) >= members_.size()) row = 0;
    available_.push_back(TakeAt(members_, static_cast<size_t>(row)));
    return true;
}

void MemberPageRules::AddAll() {
    if (kind_ == MemberPageKind::Jbod) return;
    // Counting down keeps the indexes still to be visited valid while TakeAt erases. Available A,
    // B, C become members C, B, A; if B is bootable it stays behind and the members are C, A.
    for (size_t i = available_.size(); i-- > 0;)
        if (!available_[i].bootable()) members_.push_back(TakeAt(available_, i));
}

bool MemberPageRules::CheckNext() {
    const bool jbod = kind_ == MemberPageKind::Jbod;
    if (members_.size() < kMinMembers) {
        user_.Tell(kCaptionError, jbod ? kJbodTwoDisksText : kRaid0TwoDisksText, PromptIcon::Error);
        return false;
    }
    // Starting at begin() + 1 relies on the size check above having returned for an empty list.
    if (jbod && std::any_of(members_.begin() + 1, members_.end(), [](const DeviceRow& r) { return r.bootable(); })) {
        user_.Tell(kCaptionWarning, kJbodBootableText, PromptIcon::Warning);
        return false;
    }
    return true;
}

// Every id is set here; the optional type is the one CreateStripeArray takes.
std::vector<std::optional<DeviceId>> MemberPageRules::MemberIds() const {
    std::vector<std::optional<DeviceId>> ids;
    for (const DeviceRow& r : members_) ids.emplace_back(r.entry.id);
    return ids;
}

// Members reach the driver in list order. A span has no block size, so blockSizeCode is unused for
// a JBOD; RAID 0 and RAID 1/0 share one call and differ in its last argument.
CreationOutcome CreateFromMemberPage(ArrayCreator& creator, const MemberPageRules& page, int32_t blockSizeCode,
                                     const std::string& name) {
    if (page.kind() == MemberPageKind::Jbod) {
        std::vector<DeviceId> ids;
        for (const DeviceRow& r : page.members()) ids.push_back(r.entry.id);
        return creator.CreateSpanArray(ids, name);
    }
    return creator.CreateStripeArray(page.MemberIds(), blockSizeCode, name, page.kind() == MemberPageKind::Raid10);
}

}  // namespace arvenza
