// A disk's transfer modes as the "Set Transfer Mode" dialog lists them,
// for `transfer-mode DISK` and `controllers --json`: each family's modes,
// those above the disk's maximum marked unsupported, the current one named.
#include <cstdio>
#include <iostream>

#include "arrays/transfer_mode.h"
#include "cli_context.h"
#include "driver/device_text.h"
#include "util/json_schema.h"

namespace arvenza::cli {

// Turns the rows of TransferModeRows into JSON objects, in the same order. A row's mode is also
// the index into its family's text table, so it must not be negative or lie past that table's end.
nlohmann::json TransferModesJson(const DeviceStatus& status) {
    nlohmann::json rows = nlohmann::json::array();
    for (const TransferModeRow& row : TransferModeRows(status))
        rows.push_back({{json_key::kFamily, TransferFamilyWord(row.family)},
                        {json_key::kMode, row.mode},
                        {json_key::kText, TransferModeTexts(row.family)[static_cast<size_t>(row.mode)]},
                        {json_key::kSupported, row.supported},
                        {json_key::kCurrent, row.current}});
    return rows;
}

void PrintTransferModes(const std::string& location, const DeviceStatus& status, bool json) {
    // This branch returns before the printf calls below, so the listing never mixes with the
    // document on stdout.
    if (json) {
        nlohmann::json document = JsonDocument();
        document[json_key::kLocation] = location;
        document[json_key::kTransferMode] = TransferModeText(status.transferClass, status.transferMode);
        document[json_key::kTransferModes] = TransferModesJson(status);
        std::cout << JsonDocumentText(document);
        return;
    }
    // An empty text is shown as "unknown" here, while the JSON branch above writes the same text
    // unchanged.
    const std::string now = TransferModeText(status.transferClass, status.transferMode);
    std::printf("Transfer modes of the disk at %s (now %s):\n", location.c_str(), now.empty() ? "unknown" : now.c_str());
    for (const TransferModeRow& row : TransferModeRows(status)) {
        // Family and number are joined first so that %-8s pads them as one column: a word of six
        // characters gets two blanks, and one of nine is printed whole and shifts its line.
        const std::string word = Format("%s %d", TransferFamilyWord(row.family), row.mode);
        std::printf("  %-8s %s%s\n", word.c_str(), TransferModeTexts(row.family)[static_cast<size_t>(row.mode)].c_str(),
                    row.current ? (row.supported ? "  (current)" : "  (current; not supported by the disk)")
                    : row.supported ? ""
                                    : "  (not supported by the disk)");
    }
}

}  // namespace arvenza::cli
