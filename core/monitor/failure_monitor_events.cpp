/*
 * Sorts one driver event record into a dropped, a notice or a critical path and carries out what
 * that path needs. Handle picks the path, runs it and then gives the record's token back, so work
 * that reads the record has to finish first. Log entries, marks and rebuilds depend on whether
 * this monitor owns the adapter's alerting, which is asked again for each handled event; an
 * observer of a critical event still gets the pop-up, the alarm and a refresh. Disk details come
 * from the driver at the time of handling, with the record's own numbers as the fallback when a
 * disk cannot be read.
 */
#include "monitor/failure_monitor_events.h"

#include "driver/device_enumerator.h"
#include "driver/device_text.h"
#include "monitor/failure_monitor_health.h"
#include "util/format.h"

namespace arvenza {

namespace {

constexpr int kTmYearBase = 1900;

// Status records count from zero and the texts from one, so controller 0 is shown as Controller 1.
int Shown(uint32_t zeroBased) { return static_cast<int>(zeroBased) + 1; }

}  // namespace

// The driver, the log and the hooks are held by reference and must outlive the handler.
FailureEventHandler::FailureEventHandler(const Driver& driver, LogSink& log, FailureEventHooks& hooks)
    : driver_(driver), log_(log), hooks_(hooks), clock_([] { return std::time(nullptr); }) {}

FailureEventPath FailureEventHandler::Handle(FailureEvent& record) {
    FailureEventPath path = FailureEventPath::Released;
    // 0 and -1 both mean "nothing to report": a record that says so is
    // dropped without a trace rather than raising a critical alarm.
    if (record.eventCode != FailureEvent_None && record.eventCode != FAILURE_EVENT_NOTHING) {
        // The notice mark is tested before the kind of event, so a plug event without the mark
        // falls through to the critical path, where Compose has a text for it.
        if (record.plugNotice == PLUG_NOTICE_PLUGGED) {
            HandleNotice(record);
            path = FailureEventPath::Notice;
        } else if (UnpluggedDiskWasFree(record)) {
            HandleFreeDiskUnplugged(record);
            path = FailureEventPath::Notice;
        } else {
            HandleCritical(record);
            path = FailureEventPath::Critical;
        }
    }
    // The token goes back only after the chosen path has run, because the critical path still
    // passes the record to SendAutoRebuild and AutoRebuild.
    driver_.ReleaseEventData(record);
    // The notice paths have refreshed the trees themselves; the critical path leaves it to this
    // line, after the marks and the rebuild were asked for.
    if (path == FailureEventPath::Critical) hooks_.RefreshTrees();
    return path;
}

bool FailureEventHandler::OwnsAlerting() {
    if (!ownership_ || ownership_->OwnsAlerting()) return true;
    if (ownership_->TakeObserverNotice()) hooks_.AlertingLeftToOwner(kAlertingLeftToOwnerText);
    return false;
}

void FailureEventHandler::HandleNotice(const FailureEvent& record) {
    DeviceStatus disk{};
    const bool readable = driver_->DiskArray_GetStatus(record.disk, &disk) != 0;
    // Unreadable, nothing is known of the disk but what the record says.
    const std::string text =
        readable ? Format(kPluggedDiskFormat, Shown(disk.controller), Shown(disk.channel), Shown(disk.device))
                 : Format(kPluggedDiskFormat, record.controller, record.channel, record.device) +
                       kPluggedDiskUnreadableSuffix;
    if (!OwnsAlerting()) {
        // The owner logs the plug and asks or rebuilds.
        NoteObserved(text);
        hooks_.RefreshTrees();
        return;
    }
    log_.AppendLogEntry(LogEntryKind::Warning, text);
    hooks_.RefreshTrees();
    // An offer needs the disk's parent.
    if (!readable) return;
    // A disk without a parent is free and can be offered to a mirror; one with a parent can only
    // lead to the rebuild question below.
    if (disk.parent == DEVICE_ID_NONE) {
        hooks_.OfferAddDisk(record.disk);
        return;
    }
    if (disk.spare != 0) return;
    if (const auto mirror = MirrorNeedingRebuild(disk.parent)) hooks_.AskRebuild(*mirror);
}

// A readable status decides at once by its parent. Otherwise the top-level arrays are searched for
// one that may have lost the disk; with no arrays at all the answer is true. An unplug record
// whose outcome is FAILURE_EVENT_NOTHING is refused here and so takes the critical path.
bool FailureEventHandler::UnpluggedDiskWasFree(const FailureEvent& record) const {
    if (record.eventCode != FailureEvent_DiskUnplugged || record.outcome == FAILURE_EVENT_NOTHING) return false;
    DeviceStatus disk{};
    if (driver_->DiskArray_GetStatus(record.disk, &disk)) return disk.parent == DEVICE_ID_NONE;
    // Gone: only when no array could have lost it is the alarm spared.
    for (DeviceEnumerator top(driver_, DEVICE_ID_TOP_LEVEL); top.IsValid(); top.Next()) {
        const DeviceEntry& entry = *top.Current();
        // Disks listed at the top level belong to no array, so their state says nothing about a
        // lost member.
        if (entry.kind == DeviceKind_HardDisk || entry.kind == DeviceKind_Tape || entry.kind == DeviceKind_CdRom)
            continue;
        DeviceStatus array{};
        // An array that cannot be read counts as one that may have lost the disk, so doubt ends in
        // the alarm.
        if (!driver_->DiskArray_GetStatus(entry.id, &array) || array.state != DeviceState_Normal) return false;
    }
    return true;
}

void FailureEventHandler::HandleFreeDiskUnplugged(const FailureEvent& record) {
    // The same text as the critical path would write, but as a warning: no
    // pop-up, no beeping, no mail, no rebuild to try.
    if (OwnsAlerting())
        log_.AppendLogEntry(LogEntryKind::Warning,
                            Format(kUnpluggedDiskFormat, record.controller, record.channel, record.device));
    hooks_.RefreshTrees();
}

std::optional<DeviceId> FailureEventHandler::MirrorNeedingRebuild(DeviceId parent) const {
    DeviceId id = parent;
    for (int step = 0; step < kMaxParentWalk && id != DEVICE_ID_NONE; ++step) {
        DeviceStatus status{};
        if (!driver_->DiskArray_GetStatus(id, &status)) return std::nullopt;
        // The first mirror met decides, whatever lies above it. For a disk in a mirror inside a
        // stripe, step 0 reads the mirror and returns it if its state is NeedsRebuild; in another
        // state it ends the walk with no question.
        if (status.type == DeviceKind_Raid1) {
            if (status.state == DeviceState_NeedsRebuild) return id;
            return std::nullopt;
        }
        id = status.parent;
    }
    return std::nullopt;
}

void FailureEventHandler::HandleCritical(FailureEvent& record) {
    const CriticalTexts texts = Compose(record);
    // Asked once and kept, so that the log entry, the marks and the rebuild follow the same answer
    // even if ownership changes meanwhile.
    const bool owner = OwnsAlerting();
    // FactsOf reads the array's state here, before the marking and rebuild hooks below can act on
    // it.
    if (owner) log_.AppendAlertEntry(texts.description, FactsOf(record));
    else NoteObserved(texts.description);
    hooks_.ShowCriticalPopup(PopupText(texts));
    if (owner) hooks_.MarkFailedMembers(record.disk);
    hooks_.StartAlarm();
    // A hook that returns true has taken the rule over; running it here as well would ask for the
    // rebuild twice.
    if (owner && !hooks_.SendAutoRebuild(record)) AutoRebuild(record);
}

AlertFacts FailureEventHandler::FactsOf(const FailureEvent& record) const {
    AlertFacts facts;
    DeviceStatus disk{};
    if (record.eventCode == FAILURE_EVENT_NOTHING || !driver_->DiskArray_GetStatus(record.disk, &disk)) {
        // An unplugged disk is gone from the records: its place is in the event.
        if (record.eventCode == FailureEvent_DiskUnplugged)
            facts.disk = Format("%d:%d:%d", record.controller + 1, record.channel + 1, record.device + 1);
        return facts;
    }
    facts.disk = Format("%u:%u:%u", disk.controller + 1, disk.channel + 1, disk.device + 1);
    facts.serial = DiskSerialText(disk);
    // The top-level array, in the state the event left it.
    DeviceId id = disk.parent;
    // For a disk in a mirror inside a stripe, step 0 reads the mirror, whose parent is the stripe,
    // and step 1 reads the stripe, which has no parent and supplies the name and state. If a read
    // fails on the way, both stay empty and the disk's own facts are still returned.
    for (int step = 0; step < kMaxParentWalk && id != DEVICE_ID_NONE; ++step) {
        DeviceStatus array{};
        if (!driver_->DiskArray_GetStatus(id, &array)) break;
        if (array.parent == DEVICE_ID_NONE) {
            facts.array = ArrayDisplayName(array);
            facts.state = StateWord(array.state);
            break;
        }
        id = array.parent;
    }
    return facts;
}

void FailureEventHandler::NoteObserved(const std::string& description) {
    // A shared log already gets the owner's entry, so another one would show the event twice.
    if (ownership_ && ownership_->OwnerWritesOwnLog()) return;
    log_.AppendLogEntry(LogEntryKind::Warning, description + kObservedEventSuffix);
}

std::string FailureEventHandler::TimeText() const {
    const std::time_t now = clock_();
    std::tm t{};
#if defined(_WIN32)
    localtime_s(&t, &now);
#else
    localtime_r(&now, &t);
#endif
    // The tm fields count months from 0 and years from 1900: tm_mon 2, tm_mday 5 and tm_year 125
    // give 03/05/2025.
    return Format(kCriticalTimeFormat, t.tm_mon + 1, t.tm_mday, t.tm_year + kTmYearBase, t.tm_hour, t.tm_min,
                  t.tm_sec);
}

FailureEventHandler::CriticalTexts FailureEventHandler::Compose(const FailureEvent& record) const {
    CriticalTexts texts;
    if (record.eventCode == FailureEvent_None || record.eventCode == FAILURE_EVENT_NOTHING) return texts;
    texts.time = TimeText();
    // A record the driver marks as carrying no description, or a code we do
    // not know, still raises the alarm; it says what little is known rather
    // than an empty line.
    const bool known = record.eventCode == FailureEvent_DiskFailed || record.eventCode == FailureEvent_DiskPlugged ||
                       record.eventCode == FailureEvent_DiskUnplugged;
    if (record.outcome == FAILURE_EVENT_NOTHING || !known) {
        texts.description = Format(kUnknownEventFormat, record.eventCode, record.disk);
        return texts;
    }
    // Only the three known codes get this far, so the default case is the unplugged disk.
    switch (record.eventCode) {
        case FailureEvent_DiskFailed: {
            DeviceStatus disk{};
            if (driver_->DiskArray_GetStatus(record.disk, &disk))
                texts.description =
                    Format(kFailedDiskFormat, Shown(disk.controller), Shown(disk.channel), Shown(disk.device), "");
            else
                texts.description = Format(kFailedDiskFormat, record.controller, record.channel, record.device,
                                           kFailedDiskUnreadableSuffix);
            break;
        }
        case FailureEvent_DiskPlugged:
            texts.description = Format(kPluggedDiskFormat, record.controller, record.channel, record.device);
            break;
        default:
            texts.description = Format(kUnpluggedDiskFormat, record.controller, record.channel, record.device);
            break;
    }
    return texts;
}

std::string FailureEventHandler::PopupText(const CriticalTexts& texts) {
    return Format(kCriticalPopupFormat, texts.time.c_str(), texts.description.c_str());
}

// An answer other than Yes returns false without calling the hook.
bool FailureEventHandler::AskRebuild(DeviceId mirror, UserInteraction& user) {
    const Prompt question{kRebuildQuestionCaption, kRebuildQuestionText, PromptIcon::Warning, PromptButtons::YesNo,
                          PromptAnswer::Yes};
    if (user.Ask(question) != PromptAnswer::Yes) return false;
    hooks_.StartRebuild(mirror);
    return true;
}

std::optional<DeviceId> FailureEventHandler::AutoRebuild(const FailureEvent& record) {
    DeviceStatus disk{};
    DeviceStatus mirror{};
    const bool diskRead = driver_->DiskArray_GetStatus(record.disk, &disk);
    // A disk in no array has no mirror to rebuild: nothing to say.
    if (diskRead && disk.parent == DEVICE_ID_NONE) return std::nullopt;
    // The order matters: without a disk status, disk.parent is just the zero it was initialised
    // with, so the mirror is read only after the disk was.
    if (!diskRead || !driver_->DiskArray_GetStatus(disk.parent, &mirror)) {
        log_.AppendLogEntry(LogEntryKind::Warning, kAutoRebuildErrorText);
        return std::nullopt;
    }
    // Just the disk's direct parent is considered, unlike MirrorNeedingRebuild, which climbs the
    // chain.
    if (mirror.type != DeviceKind_Raid1 || mirror.state != DeviceState_NeedsRebuild) return std::nullopt;
    if (!HasTwoNormalMembers(driver_, disk.parent)) return std::nullopt;
    // The rebuilt position is set to 0 before the rebuild is asked for, so that no earlier
    // position is carried into it.
    driver_->DiskArray_SetRebuiltSectorEx(disk.parent, 0);
    hooks_.StartRebuild(disk.parent);
    return DeviceId{disk.parent};  // by value: the packed field is misaligned
}

}  // namespace arvenza
