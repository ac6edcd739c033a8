// What a finished verification says, in the user's box and in the event
// log: one place for the console and the command line. A "block" is one
// block of the task's loop (the driver's rebuild block size), counted as
// blocks whatever its length in sectors.
#pragma once

#include <cstdint>
#include <string>

namespace arvenza {

// "1 block", "3 blocks".
std::string BlockCountText(uint32_t blocks);

// The box of a verification that ended Finished with nothing left
// differing: "Verifying mirror succeeded." (a check), or with fix
// "Verifying mirror succeeded. 3 blocks fixed.".
std::string VerifySuccessText(bool fix, uint32_t fixedBlocks);

// The question after a check found differing blocks: synchronize the
// mirror from its source half?
std::string VerifyMismatchQuestion(uint32_t differingBlocks);

// Event-log entries of a finished verification, for the mirror `name`:
// the success (with fix, the count of blocks it repaired), and the error a
// check that found differing blocks writes.
std::string VerifySucceededLogText(const std::string& name, bool fix, uint32_t fixedBlocks);
std::string VerifyMismatchLogText(const std::string& name, uint32_t differingBlocks);

}  // namespace arvenza
