// The keys of every JSON document arvenzactl prints, in one place so that
// one fact has one key whichever command prints it. Keys are snake_case;
// docs/json.md describes each one. A change that renames or removes a key,
// or changes what a value means, raises kJsonSchemaVersion; adding a key
// does not.
#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace arvenza::json_key {

// Every document is an object holding the schema version.
inline constexpr const char* kSchemaVersion = "schema_version";

// Lists of a document.
inline constexpr const char* kDevices = "devices";          // devices at one level: list, a channel
inline constexpr const char* kControllers = "controllers";
inline constexpr const char* kChannels = "channels";
inline constexpr const char* kArrays = "arrays";
inline constexpr const char* kMembers = "members";
inline constexpr const char* kEntries = "entries";
inline constexpr const char* kNotes = "notes";
inline constexpr const char* kUnavailable = "unavailable";  // check: arrays the adapter reports unavailable
inline constexpr const char* kBroken = "broken";            // check: arrays that need a disk added
inline constexpr const char* kNeedsDuplication = "needs_duplication";  // check: mirrors the console offers to copy

// A device: a disk, an array, a controller or a channel.
inline constexpr const char* kName = "name";                // the text the trees show for it
inline constexpr const char* kArrayName = "array_name";     // a top-level array's own name
inline constexpr const char* kId = "id";                    // the driver's handle, valid until a rescan
inline constexpr const char* kType = "type";                // "RAID 1", "Hard Disk", ...
inline constexpr const char* kState = "state";              // "Normal", "Critical", ... (StateWord)
inline constexpr const char* kStateCode = "state_code";     // the driver's number for the state
inline constexpr const char* kStateText = "state_text";     // the status as the trees show it
inline constexpr const char* kHealthy = "healthy";
inline constexpr const char* kReason = "reason";            // why an array is not healthy
inline constexpr const char* kAvailable = "available";      // the adapter could be read
inline constexpr const char* kArrayNumber = "array_number"; // the driver's array number, kept across renames
inline constexpr const char* kCopies = "copies";            // copies in progress on an array's mirrors, any program's
inline constexpr const char* kPositionSectors = "position_sectors"; // a copy's stored position
inline constexpr const char* kOwnerRunning = "owner_running";       // the copy's program still runs (null: unknown)
inline constexpr const char* kDeleted = "deleted";          // check: the unavailable array was deleted
inline constexpr const char* kCreationLeftover = "creation_leftover";  // check: a stripe an unfinished creation left
inline constexpr const char* kClean = "clean";              // check: nothing left to report
inline constexpr const char* kCapacitySectors = "capacity_sectors";
inline constexpr const char* kCapacity = "capacity";        // "%.2f GB" as the panel shows it
inline constexpr const char* kLocation = "location";        // "C:CH:D", 1-based
inline constexpr const char* kSerial = "serial";            // a disk's serial number; "" when none is known
inline constexpr const char* kSpare = "spare";
inline constexpr const char* kIcon = "icon";
inline constexpr const char* kTransferMode = "transfer_mode";
inline constexpr const char* kTransferModes = "transfer_modes";  // every mode of every family
inline constexpr const char* kFamily = "family";            // "pio", "mwdma", "udma" as transfer-mode takes it
inline constexpr const char* kMode = "mode";                // the mode's number within its family
inline constexpr const char* kText = "text";                // the mode as the dialog lists it
inline constexpr const char* kSupported = "supported";      // at most the disk's maximum
inline constexpr const char* kCurrent = "current";          // the disk's mode now
inline constexpr const char* kInterruptLevel = "interrupt_level";
inline constexpr const char* kTask = "task";
inline constexpr const char* kTaskKind = "kind";
inline constexpr const char* kTaskProgress = "progress";    // 0..1

// The event log.
inline constexpr const char* kFile = "file";
inline constexpr const char* kDescription = "description";
inline constexpr const char* kKind = "kind";
inline constexpr const char* kLine = "line";
inline constexpr const char* kTime = "time";                // as the log writes it, local time
inline constexpr const char* kTimeIso8601 = "time_iso8601"; // the same time with its UTC offset
inline constexpr const char* kExists = "exists";
inline constexpr const char* kDamagedLine = "damaged_line";
inline constexpr const char* kReadFailed = "read_failed";
inline constexpr const char* kError = "error";

}  // namespace arvenza::json_key

namespace arvenza {

// Raised when a key is renamed or removed or a value changes meaning.
inline constexpr int kJsonSchemaVersion = 1;

// An object holding only the schema version, for a command to fill.
inline nlohmann::json JsonDocument() { return nlohmann::json{{json_key::kSchemaVersion, kJsonSchemaVersion}}; }

// The document as printed: two-space indent, bytes that are not UTF-8
// replaced, a line end after the closing brace.
inline std::string JsonDocumentText(const nlohmann::json& document) {
    return document.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

// "LogFile" -> "log_file", "CAFile" -> "ca_file": a setting's name as a key.
std::string SnakeCaseKey(std::string_view name);

}  // namespace arvenza
