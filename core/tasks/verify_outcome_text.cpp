/*
 * Builds the sentences for a verification's result, with each block count worded by one helper so
 * that singular and plural agree.
 */
#include "tasks/verify_outcome_text.h"

#include "util/format.h"

namespace arvenza {

std::string BlockCountText(uint32_t blocks) {
    // Only 1 takes the singular; 0 gives "0 blocks".
    return Format(blocks == 1 ? "%u block" : "%u blocks", blocks);
}

std::string VerifySuccessText(bool fix, uint32_t fixedBlocks) {
    if (!fix) return "Verifying mirror succeeded.";
    return Format("Verifying mirror succeeded. %s fixed.", BlockCountText(fixedBlocks).c_str());
}

std::string VerifyMismatchQuestion(uint32_t differingBlocks) {
    return Format("Verifying found %s mismatched. Do you want to synchronize it?",
                  BlockCountText(differingBlocks).c_str());
}

std::string VerifySucceededLogText(const std::string& name, bool fix, uint32_t fixedBlocks) {
    // Unlike the box, the log leaves out a count of 0: with fix and 0 blocks the box says "0
    // blocks fixed." while the log only reports success.
    if (!fix || fixedBlocks == 0) return Format("Array '%s' verifying succeeded.", name.c_str());
    return Format("Array '%s' verifying succeeded, %s fixed.", name.c_str(), BlockCountText(fixedBlocks).c_str());
}

std::string VerifyMismatchLogText(const std::string& name, uint32_t differingBlocks) {
    return Format("Array '%s' verifying found %s mismatched.", name.c_str(),
                  BlockCountText(differingBlocks).c_str());
}

}  // namespace arvenza
