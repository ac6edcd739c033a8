// The transfer mode dialog's rules: the marks from the disk's status and
// its maxima, the clicks, OK's checks and the driver call.
#include <gtest/gtest.h>

#include "arrays/transfer_mode.h"
#include "fake_driver.h"
#include "dialog_recorders.h"

namespace arvenza {
namespace {

using testing::DiskStatus;
using testing::FakeDriver;

// Builds a disk from its current family and mode, followed by the highest multiword DMA and Ultra
// DMA modes it takes. There is no maximum for PIO.
DeviceStatus Disk(int32_t family, int32_t mode, uint8_t maxMw, uint8_t maxUdma) {
    DeviceStatus s = DiskStatus("D", 4096);
    s.transferClass = family;
    s.transferMode = mode;
    s.maxMwDmaMode = maxMw;
    s.maxUltraDmaMode = maxUdma;
    return s;
}

// Short names keep the expected lists readable. The position in a list is the family number, or
// the mode number within the chosen family.
constexpr int N = kMarkNone, C = kMarkChosen, U = kMarkUnavailable;

TEST(TransferModeChoice, MarksFollowTheStatusAndTheMaxima) {
    struct Case {
        const char* name;
        DeviceStatus status;
        int clickFamily;  // -1: none
        // The length of modeMarks follows the chosen family: five PIO modes, three multiword DMA,
        // six Ultra DMA, and none for an unknown family.
        std::vector<int> familyMarks, modeMarks;
    };
    // For multiword DMA 0 with a maximum of 1, mode 0 is chosen, 1 is free and 2 is unavailable. A
    // current mode above the maximum shows as unavailable, not chosen, and PIO modes stay
    // available even with both maxima at 0.
    const Case cases[] = {
        {"UDMA 2 of 4", Disk(TransferClass_UltraDma, 2, 2, 4), -1, {N, N, C}, {N, N, C, N, N, U}},
        {"PIO always all", Disk(TransferClass_Pio, 1, 0, 0), -1, {C, N, N}, {N, C, N, N, N}},
        {"MW DMA max 1", Disk(TransferClass_MultiwordDma, 0, 1, 5), -1, {N, C, N}, {C, N, U}},
        {"click MW DMA clears the mode", Disk(TransferClass_UltraDma, 2, 2, 4), 1, {N, C, N}, {N, N, N}},
        {"current above max is not shown marked", Disk(TransferClass_UltraDma, 5, 2, 4), -1, {N, N, C},
         {N, N, N, N, N, U}},
        {"unknown family marks nothing", Disk(7, 0, 2, 5), -1, {N, N, N}, {}},
    };
    for (const Case& c : cases) {
        TransferModeChoice choice(c.status);
        if (c.clickFamily >= 0) {
            EXPECT_TRUE(choice.ClickFamily(c.clickFamily)) << c.name;
        }
        EXPECT_EQ(choice.FamilyMarks(), c.familyMarks) << c.name;
        EXPECT_EQ(choice.ModeMarks(), c.modeMarks) << c.name;
    }
}

// The list outside the dialog: every family's rows, with the dialog's
// unavailable marks and the disk's mode now.
TEST(TransferModeChoice, RowsListEveryFamilyWithTheDialogsMarks) {
    struct Case {
        const char* name;
        DeviceStatus status;
        std::vector<bool> supported;  // PIO 0-4, MW DMA 0-2, UDMA 0-5
        // The rows run through the families in order, so Ultra DMA starts after 5 + 3 = 8 rows:
        // mode 2 is row 10 and mode 5 is row 13. A row can be both current and unsupported here,
        // unlike in the dialog's marks.
        int current;                  // index into the rows, -1: none
    };
    const Case cases[] = {
        {"UDMA 2, maxima MW 1 and UDMA 4", Disk(TransferClass_UltraDma, 2, 1, 4),
         {1, 1, 1, 1, 1, 1, 1, 0, 1, 1, 1, 1, 1, 0}, 5 + 3 + 2},
        {"PIO 4 on an old disk", Disk(TransferClass_Pio, 4, 0, 0), {1, 1, 1, 1, 1, 1, 0, 0, 1, 0, 0, 0, 0, 0}, 4},
        {"a current mode above the maximum", Disk(TransferClass_UltraDma, 5, 2, 4),
         {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0}, 13},
        {"unknown family", Disk(7, 0, 2, 5), {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<TransferModeRow> rows = TransferModeRows(c.status);
        // A fatal check, because the loop reads c.supported by the row's index.
        ASSERT_EQ(rows.size(), c.supported.size());
        for (size_t i = 0; i < rows.size(); ++i) {
            EXPECT_EQ(rows[i].supported, c.supported[i]) << i;
            EXPECT_EQ(rows[i].current, static_cast<int>(i) == c.current) << i;
            // The mode must be a valid index into its family's texts, so that each row has a name
            // to show.
            EXPECT_EQ(TransferModeTexts(rows[i].family).size() > static_cast<size_t>(rows[i].mode), true);
        }
        EXPECT_EQ(rows.front().family, 0);
        EXPECT_EQ(rows.back().family, 2);
        EXPECT_EQ(rows.back().mode, 5);
    }
    EXPECT_STREQ(TransferFamilyWord(0), "pio");
    EXPECT_STREQ(TransferFamilyWord(1), "mwdma");
    EXPECT_STREQ(TransferFamilyWord(2), "udma");
    // A number outside the three families gives an empty word, not a null pointer.
    EXPECT_STREQ(TransferFamilyWord(3), "");
}

TEST(TransferModeChoice, ClicksOnModes) {
    TransferModeChoice choice(Disk(TransferClass_UltraDma, 2, 2, 4));
    // A click returns whether anything changed, so false covers both an unavailable mode and one
    // already chosen.
    EXPECT_FALSE(choice.ClickMode(5));  // not available: the mark stays
    EXPECT_EQ(choice.mode(), 2);
    EXPECT_FALSE(choice.ClickMode(2));  // already chosen
    EXPECT_TRUE(choice.ClickMode(4));
    EXPECT_EQ(choice.ModeMarks(), (std::vector<int>{N, N, N, N, C, U}));
    // A click on another family clears the mode, but one on the family already marked must keep
    // it.
    EXPECT_FALSE(choice.ClickFamily(2));  // the marked family again: nothing
    EXPECT_EQ(choice.mode(), 4);
}

TEST(ApplyTransferMode, ChecksTheChoiceThenCallsTheDriver) {
    struct Case {
        const char* name;
        int family, mode;  // to click; mode -1 = none
        const char* message;
        // Written as the family code and the mode. The driver's code is not the dialog's family
        // number: 0, 1 and 2 become 0, 5 and 8, so Ultra DMA mode 3 is expected as 8,3.
        std::string call;  // empty: no call
        TransferModeOutcome outcome;
    };
    const Case cases[] = {
        {"no mode after a family click", 1, -1, "Please set submode!", "", TransferModeOutcome::Stay},
        {"the current mode again", 2, 2, nullptr, "", TransferModeOutcome::Stay},
        {"another UDMA mode", 2, 3, nullptr, "8,3", TransferModeOutcome::Close},
        {"a MW DMA mode", 1, 1, nullptr, "5,1", TransferModeOutcome::Close},
        {"a PIO mode", 0, 4, nullptr, "0,4", TransferModeOutcome::Close},
    };
    // Static so that the lambda below can reach it without a capture. It is shared by all the
    // cases and therefore emptied before each one.
    static std::vector<std::string> calls;
    for (const Case& c : cases) {
        FakeDriver fake;
        const DeviceId disk = fake.Add(Disk(TransferClass_UltraDma, 2, 2, 4));
        DriverFunctions table = fake.driver().functions();
        calls.clear();
        table.DiskArray_SetTransferMode = [](DeviceId, int32_t code, int32_t mode) -> int32_t {
            calls.push_back(std::to_string(code) + "," + std::to_string(mode));
            return 1;
        };
        std::string error;
        const auto driver = Driver::FromTable(table, error);
        TransferModeChoice choice(fake.Status(disk));
        // The disk starts at Ultra DMA 2, so clicking family 2 changes nothing, while family 0 or
        // 1 clears the mode and leaves it to the next click to set one.
        choice.ClickFamily(c.family);
        if (c.mode >= 0) choice.ClickMode(c.mode);
        testing::dialogs::RecordingUser user;
        testing::dialogs::RecordingHooks hooks;
        EXPECT_EQ(ApplyTransferMode(*driver, disk, choice, user, hooks), c.outcome) << c.name;
        EXPECT_EQ(calls, c.call.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.call}) << c.name;
        if (c.message) {
            ASSERT_EQ(user.prompts.size(), 1u) << c.name;
            EXPECT_EQ(user.prompts[0].text, c.message);
        } else {
            EXPECT_TRUE(user.prompts.empty()) << c.name;
        }
        // A restart is offered exactly when the driver was called, so neither a missing mode nor
        // an unchanged one leads to the question.
        EXPECT_EQ(hooks.restartOffers.size(), c.call.empty() ? 0u : 1u) << c.name;
        // The restart is asked, No (the next restart) the default and the
        // answer to Escape: never forced.
        for (const Prompt& offer : hooks.restartOffers) {
            EXPECT_EQ(offer.buttons, PromptButtons::YesNo) << c.name;
            EXPECT_EQ(offer.defaultAnswer, PromptAnswer::No) << c.name;
            EXPECT_NE(offer.text.find("No: the new mode takes effect at the next restart."), std::string::npos);
        }
    }
}

TEST(ApplyTransferMode, ADriverRefusalIsReportedAndOffersNoRestart) {
    FakeDriver fake;
    const DeviceId disk = fake.Add(Disk(TransferClass_UltraDma, 2, 2, 4));
    DriverFunctions table = fake.driver().functions();
    table.DiskArray_SetTransferMode = [](DeviceId, int32_t, int32_t) -> int32_t { return 0; };
    std::string error;
    const auto driver = Driver::FromTable(table, error);
    TransferModeChoice choice(fake.Status(disk));
    // Mode 0 differs from the current mode 2; choosing the same mode would stop before the driver
    // and never reach the refusal.
    choice.ClickMode(0);
    testing::dialogs::RecordingUser user;
    testing::dialogs::RecordingHooks hooks;
    // The dialog closes after a driver refusal too; it stays open just when the choice itself is
    // missing or unchanged.
    EXPECT_EQ(ApplyTransferMode(*driver, disk, choice, user, hooks), TransferModeOutcome::Close);
    ASSERT_EQ(user.prompts.size(), 1u);
    EXPECT_EQ(user.prompts[0].text, "Setting transfer mode failed!");
    EXPECT_EQ(user.prompts[0].caption, "Failure");
    EXPECT_TRUE(hooks.restartOffers.empty());
}

}  // namespace
}  // namespace arvenza
