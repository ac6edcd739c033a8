/*
 * Looks up the text of a command by its id and cuts it into parts at line feeds. Both the prompt
 * and the tooltip lookup go through CommandString, which copies the entry out of one constant map,
 * so an unknown id ends as an empty string in either. LastStringPart works on whatever string it
 * is given and does not touch the map.
 */
#include "common/command_strings.h"

#include <map>

#include "common/command_ids.h"

namespace arvenza::console {

namespace {

// The map is built on the first call and shared by later ones; as a local static its construction
// is thread-safe and independent of the start-up order of other globals.
const std::map<int, std::string>& Table() {
    // Ids have to be distinct: a second entry with the same id would be dropped without an error.
    static const std::map<int, std::string> table = {
        {kCmdCreateRaid1, "Create RAID 1 (Mirroring) Array\nMirroring\nRAID 1"},
        {kCmdCreateJbod, "Create JBOD (Volume) Array\nVolume\nJBOD"},
        {kCmdCreateRaid0, "Create RAID 0 (Striping) Array\nStriping\nRAID 0"},
        {kCmdEditSpare, "Add or Remove Spare disk of RAID 1 (Mirroring) Array \nAdd/Remove Spare\nSpare"},
        {kCmdCreateRaid01, "Create RAID 0/1 (Mirrored Striping) Array\nMirrored Striping\nRAID 0/1"},
        {kCmdEventLog, "View Event Log\nView Event Log\nEvent Log"},
        {kCmdHelpContents, "Show Vantrel Arvenza help contents"},
        {kCmdDuplicate, "Copy data from source disk to target disk."},
        {kCmdVerify, "Verify data consistency of a RAID1 or RAID0/1 array"},
        {kCmdAbortTask, "Abort Initializing\nAbort"},
        {kCmdSynchronize, "Copy data automatically from the source drive to the target drive"},
        {kCmdRename, "Rename an array"},
        {kCmdExit, "Close this management console"},
        {kCmdIconLegend, "Show icon legend"},
        {kCmdRescan, "Rescan the controller(s) to update disk configuration"},
        {kCmdCreateRaid10, "Create RAID 1/0 (Mirrored Striping) Array\nMirroring/Striping\nRAID 1/0"},
        {kCmdAlwaysOnTop, "Keep this window on top"},
        {kCmdInitialize, "Clear all data on the selected array"},
        {kCmdAddDisk, "Add a disk to an array"},
        {kCmdTransferMode, "Set transfer mode...\nSet Mode"},
        {kCmdDeleteArray, "Delete the selected array\nDelete"},
    };
    return table;
}

}  // namespace

std::optional<std::string> CommandString(int commandId) {
    const auto& table = Table();
    const auto it = table.find(commandId);
    if (it == table.end()) return std::nullopt;
    return it->second;
}

std::string CommandPrompt(int commandId) {
    const auto text = CommandString(commandId);
    if (!text) return {};
    // Without a line feed find gives npos, and substr then takes the whole string.
    return text->substr(0, text->find('\n'));
}

std::string CommandTooltip(int commandId) {
    const auto text = CommandString(commandId);
    if (!text) return {};
    const auto first = text->find('\n');
    if (first == std::string::npos) return {};
    const auto second = text->find('\n', first + 1);
    // "View Event Log\nView Event Log\nEvent Log" has line feeds at 14 and 29, so 29 - 14 - 1 = 14
    // characters are taken from 15. With only one line feed the rest of the string is the tooltip.
    return text->substr(first + 1, second == std::string::npos ? std::string::npos : second - first - 1);
}

std::string LastStringPart(const std::string& text) {
    const auto last = text.rfind('\n');
    // In a two-part string this is the same part as the tooltip. A final line feed makes last + 1
    // equal to the length, which substr accepts and answers with an empty string.
    return last == std::string::npos ? text : text.substr(last + 1);
}

}  // namespace arvenza::console
