// The choice of the Verifying Options dialog: "Verify with fix" (value 0,
// the choice when the dialog opens) or "Verify only" (value 1).
#pragma once

namespace arvenza {

enum class VerifyOption : int { WithFix = 0, VerifyOnly = 1 };

// The verification task's `fix` for a choice.
constexpr bool FixOf(VerifyOption option) { return option == VerifyOption::WithFix; }

}  // namespace arvenza
