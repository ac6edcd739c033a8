#include "util/json_schema.h"

#include <cctype>

namespace arvenza {

std::string SnakeCaseKey(std::string_view name) {
    std::string key;
    for (size_t i = 0; i < name.size(); ++i) {
        const auto c = static_cast<unsigned char>(name[i]);
        if (std::isupper(c) && i > 0) {
            const bool afterLower = std::islower(static_cast<unsigned char>(name[i - 1])) != 0;
            // The last capital of a run that a lower-case letter follows
            // starts a word: "CAFile" is "ca" and "file".
            const bool endsRun = i + 1 < name.size() && std::isupper(static_cast<unsigned char>(name[i - 1])) &&
                                 std::islower(static_cast<unsigned char>(name[i + 1]));
            if (afterLower || endsRun) key += '_';
        }
        key += static_cast<char>(std::tolower(c));
    }
    return key;
}

}  // namespace arvenza
