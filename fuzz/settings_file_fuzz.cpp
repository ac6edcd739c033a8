// The settings file reader over any text; whatever it accepts, it writes
// back in a form that reads again as the same settings.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_check.h"
#include "settings/registry_file_backend.h"

using namespace arvenza;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    SettingEntries entries;
    int errorLine = 0;
    std::string error;
    if (!ParseRegistryText(text, entries, errorLine, error)) {
        FUZZ_CHECK(entries.empty());
        FUZZ_CHECK(errorLine >= 1);
        FUZZ_CHECK(!error.empty());
        return 0;
    }
    const std::string written = SerializeRegistryText(entries);
    SettingEntries again;
    FUZZ_CHECK(ParseRegistryText(written, again, errorLine, error));
    FUZZ_CHECK(again == entries);
    FUZZ_CHECK(SerializeRegistryText(again) == written);
    return 0;
}
