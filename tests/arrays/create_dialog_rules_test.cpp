// The creation dialogs' rules without widgets: moves, refusals, buttons.
#include <gtest/gtest.h>

#include "arrays/create_dialog_rules.h"
#include "create_test_support.h"
#include "driver/record_text.h"

namespace arvenza::testing {
namespace {

constexpr const char* kCapacityText =
    "The capacity of the Source Disk must be equal to or smaller than the Target Disk or Spare Disk.\n";

std::vector<std::string> Models(const std::vector<DeviceRow>& rows) {
    std::vector<std::string> out;
    for (const auto& r : rows) out.push_back(FieldText(r.status.modelName));
    return out;
}

int RowOf(const std::vector<DeviceRow>& rows, const std::string& model) {
    for (size_t i = 0; i < rows.size(); ++i)
        if (FieldText(rows[i].status.modelName) == model) return int(i);
    return -1;
}

struct MirrorBench : CreationBench {
    MirrorDialogRules rules{fake.driver(), user};
    int Avail(const std::string& model) { return RowOf(rules.rows(MirrorList::Available), model); }
};

TEST(MirrorDialogRules, SpareCheckShownWithMoreThanTwoFreeDisksAndTooFewEndTheDialog) {
    struct Case {
        int disks;
        bool loads, spareVisible;
    };
    for (const Case& c : {Case{1, false, false}, Case{2, true, false}, Case{3, true, true}}) {
        MirrorBench b;
        for (int i = 0; i < c.disks; ++i) b.Disk("D" + std::to_string(i), 1, 1, uint32_t(i + 1));
        b.Disk("Failed", 1, 2, 1);
        b.fake.Status(b.fake.order_.back()).state = DeviceState_Critical;
        EXPECT_EQ(b.rules.Load(), c.loads) << c.disks;
        if (!c.loads)
            EXPECT_EQ(b.user.texts().back(),
                      "Not enough drives to Create a RAID 1 Array.\nYou must have at least 2 drives available.");
        else
            EXPECT_EQ(b.rules.spareCheckVisible(), c.spareVisible) << c.disks;
    }
}

TEST(MirrorDialogRules, SourceChosenFirstMustNotExceedTheTargetInMegabytes) {
    struct Case {
        uint32_t sourceSectors, targetSectors;
        bool accepted;
    };
    // 40 001 MB against 40 000 MB; sizes inside one megabyte compare equal.
    for (const Case& c : {Case{40001u << 11, 40000u << 11, false}, Case{40000u << 11, 40000u << 11, true},
                          Case{(40000u << 11) + 2047, 40000u << 11, true}, Case{40000u << 11, 40001u << 11, true}}) {
        MirrorBench b;
        b.Disk("S", 1, 1, 1, c.sourceSectors);
        b.Disk("T", 1, 1, 2, c.targetSectors);
        ASSERT_TRUE(b.rules.Load());
        b.rules.Add(b.Avail("S"));
        const auto move = b.rules.Add(b.Avail("T"));
        EXPECT_EQ(move.into.has_value(), c.accepted) << c.sourceSectors << " " << c.targetSectors;
        EXPECT_EQ(!b.user.prompts.empty() && b.user.texts().back() == kCapacityText, !c.accepted);
    }
}

TEST(MirrorDialogRules, TargetChosenFirstBoundsTheSource) {
    for (uint32_t sourceMb : {40001u, 40000u}) {
        MirrorBench b;
        b.Disk("X", 1, 1, 1, 30000u << 11);
        b.Disk("T", 1, 1, 2, 40000u << 11);
        b.Disk("S", 1, 2, 1, sourceMb << 11);
        ASSERT_TRUE(b.rules.Load());
        b.rules.Add(b.Avail("X"));  // source
        b.rules.Add(b.Avail("T"));  // target
        b.rules.MoveBack(MirrorList::Source);
        ASSERT_EQ(Models(b.rules.rows(MirrorList::Target)), std::vector<std::string>{"T"});
        const auto move = b.rules.Add(b.Avail("S"));
        EXPECT_EQ(move.into.has_value(), sourceMb == 40000u) << sourceMb;
        if (sourceMb == 40001u) EXPECT_EQ(b.user.texts().back(), kCapacityText);
    }
}

TEST(MirrorDialogRules, BootableSourceForcesDuplicationUntilRemoved) {
    MirrorBench b;
    b.Disk("Boot", 1, 1, 1);
    b.fake.Status(b.fake.order_.back()).flags = DeviceFlag_Bootable;
    b.Disk("T", 1, 1, 2);
    b.Disk("U", 1, 2, 1);
    ASSERT_TRUE(b.rules.Load());
    b.rules.Add(b.Avail("Boot"));
    EXPECT_EQ(b.rules.option(), MirrorCreateOption::DuplicateAndCreate);
    EXPECT_FALSE(b.rules.createOnlyEnabled());
    b.rules.SetOption(MirrorCreateOption::CreateOnly);
    EXPECT_EQ(b.rules.option(), MirrorCreateOption::DuplicateAndCreate);
    b.rules.MoveBack(MirrorList::Source);
    EXPECT_TRUE(b.rules.createOnlyEnabled());
    EXPECT_EQ(Models(b.rules.rows(MirrorList::Available)), (std::vector<std::string>{"T", "U", "Boot"}));
    // As a target it is refused.
    b.rules.Add(b.Avail("T"));
    EXPECT_FALSE(b.rules.Add(b.Avail("Boot")).into);
    EXPECT_EQ(b.user.texts().back(), "Bootable disk is not allowed to be a mirror disk or spare disk!");
}

TEST(MirrorDialogRules, SpareListFillsOnlyWhenWantedAndEmptiesWhenTurnedOff) {
    MirrorBench b;
    for (const char* m : {"A", "B", "C", "D"}) b.Disk(m, 1, 1, uint32_t(m[0] - 'A' + 1));
    ASSERT_TRUE(b.rules.Load());
    b.rules.Add(0);
    b.rules.Add(0);
    EXPECT_FALSE(b.rules.Add(0).into) << "no spare wanted: nothing moves";
    b.rules.SetSpareWanted(true);
    EXPECT_EQ(b.rules.Add(0).into, MirrorList::Spare);
    EXPECT_EQ(Models(b.rules.rows(MirrorList::Spare)), std::vector<std::string>{"C"});
    b.rules.SetSpareWanted(false);
    EXPECT_EQ(Models(b.rules.rows(MirrorList::Available)), (std::vector<std::string>{"D", "C"}));
}

TEST(MirrorDialogRules, RemoveTakesTheFocusedListElseSpareTargetSourceAndMovesTheFocus) {
    struct Case {
        std::optional<MirrorList> focused;
        std::vector<MirrorList> selected;
        std::string removed;
        MirrorList focusAfter;
    };
    for (const Case& c : {Case{MirrorList::Target, {}, "B", MirrorList::Spare},
                          Case{MirrorList::Source, {}, "A", MirrorList::Target},
                          Case{std::nullopt, {MirrorList::Spare, MirrorList::Target}, "C", MirrorList::Target},
                          Case{MirrorList::Available, {MirrorList::Source}, "A", MirrorList::Target}}) {
        MirrorBench b;
        for (const char* m : {"A", "B", "C", "D"}) b.Disk(m, 1, 1, uint32_t(m[0] - 'A' + 1));
        ASSERT_TRUE(b.rules.Load());
        b.rules.SetSpareWanted(true);
        b.rules.Add(0), b.rules.Add(0), b.rules.Add(0);
        const auto move = b.rules.Remove(c.focused, [&](MirrorList l) {
            return std::find(c.selected.begin(), c.selected.end(), l) != c.selected.end();
        });
        EXPECT_EQ(Models(b.rules.rows(MirrorList::Available)).back(), c.removed);
        EXPECT_EQ(move.focus, c.focusAfter) << c.removed;
    }
}

TEST(MirrorDialogRules, OkHandsTheChoiceToTheCreation) {
    MirrorBench b;
    for (const char* m : {"A", "B", "C"}) b.Disk(m, 1, 1, uint32_t(m[0] - 'A' + 1));
    b.CreationsSucceed();
    ASSERT_TRUE(b.rules.Load());
    b.rules.SetSpareWanted(true);
    b.rules.Add(b.Avail("C")), b.rules.Add(b.Avail("A")), b.rules.Add(b.Avail("B"));
    b.rules.SetOption(MirrorCreateOption::DuplicateAndCreate);
    b.user.answers = {PromptAnswer::Yes};
    const auto out = b.rules.Create(b.creator, "M");
    EXPECT_EQ(out.result, CreationResult::Created);
    const auto& ids = b.fake.order_;
    EXPECT_EQ(b.fake.createCalls.at(0).members, (std::vector<DeviceId>{ids[2], ids[0], ids[1]}));
    EXPECT_EQ(b.hooks.duplications.size(), 1u);
}

// ---- member pages ----------------------------------------------------------

struct PageBench : CreationBench {
    explicit PageBench(MemberPageKind kind) : page(fake.driver(), user, kind) {}
    MemberPageRules page;
};

TEST(MemberPageRules, AddAllReversesTheOrderAndLeavesBootableDisks) {
    PageBench b(MemberPageKind::Raid0);
    b.Disk("A", 1, 1, 1), b.Disk("B", 1, 1, 2), b.Disk("Boot", 1, 2, 1), b.Disk("C", 1, 2, 2);
    b.fake.Status(b.fake.order_[2]).flags = DeviceFlag_Bootable;
    b.page.Load();
    b.page.AddAll();
    EXPECT_EQ(Models(b.page.members()), (std::vector<std::string>{"C", "B", "A"}));
    EXPECT_EQ(Models(b.page.available()), std::vector<std::string>{"Boot"});
    EXPECT_TRUE(b.page.addEnabled());
    EXPECT_FALSE(b.page.Add(0));
    EXPECT_EQ(b.user.texts().back(), "This is a bootable disk, you can not add it to this array.");
    // The order reaches the driver.
    b.CreationsSucceed();
    b.user.answers = {PromptAnswer::Yes, PromptAnswer::No};
    ASSERT_TRUE(b.page.CheckNext());
    CreateFromMemberPage(b.creator, b.page, BLOCK_SIZE_CODE_64K, "");
    const auto& ids = b.fake.order_;
    EXPECT_EQ(b.fake.createCalls.at(0).members, (std::vector<DeviceId>{ids[3], ids[1], ids[0]}));
}

TEST(MemberPageRules, AddWithoutSelectionAndRemoveAppends) {
    for (MemberPageKind kind : {MemberPageKind::Raid0, MemberPageKind::Jbod}) {
        PageBench b(kind);
        b.Disk("A", 1, 1, 1), b.Disk("B", 1, 1, 2), b.Disk("C", 1, 2, 1);
        b.page.Load();
        EXPECT_EQ(b.page.Add(-1), kind == MemberPageKind::Raid0) << "RAID 0 takes the first, JBOD nothing";
        b.page.Add(1);  // JBOD: B; RAID 0: C
        b.page.Remove(0);
        EXPECT_EQ(Models(b.page.available()).back(), kind == MemberPageKind::Raid0 ? "A" : "B");
        EXPECT_FALSE(b.page.addAllEnabled() && kind == MemberPageKind::Jbod);
    }
}

TEST(MemberPageRules, NextChecks) {
    struct Case {
        MemberPageKind kind;
        std::vector<std::string> members;  // "!" marks bootable
        std::string refusal;
    };
    const std::vector<Case> cases{
        {MemberPageKind::Raid0, {"A"}, "You must select at least two disks to create a RAID 0 (Striping) Array."},
        {MemberPageKind::Jbod, {"A"}, "You must select at least two disks to create a JBOD (Volume) Array."},
        {MemberPageKind::Jbod, {"A", "B!"}, "Bootable disk is only allowed to be the first member of a JBOD (Volume) Array!"},
        {MemberPageKind::Jbod, {"B!", "A"}, ""},
        {MemberPageKind::Raid0, {"A", "B"}, ""},
    };
    for (const Case& c : cases) {
        PageBench b(c.kind);
        b.Disk("A", 1, 1, 1), b.Disk("B", 1, 1, 2);
        b.page.Load();
        // Bootable disks cannot be added through Add: put them in place first.
        for (const auto& m : c.members) b.page.Add(RowOf(b.page.available(), m.substr(0, 1)));
        auto& members = const_cast<std::vector<DeviceRow>&>(b.page.members());
        for (size_t i = 0; i < c.members.size(); ++i)
            if (c.members[i].back() == '!') members[i].status.flags |= DeviceFlag_Bootable;
        EXPECT_EQ(b.page.CheckNext(), c.refusal.empty()) << c.refusal;
        if (!c.refusal.empty()) EXPECT_EQ(b.user.texts().back(), c.refusal);
    }
}

TEST(MemberPageRules, Raid10OffersHealthyMirrorsOnly) {
    PageBench b(MemberPageKind::Raid10);
    b.Array(DeviceKind_Raid1, ArrayLayout_PlainMirror, "Ok");
    b.Array(DeviceKind_Raid1, ArrayLayout_PlainMirror, "Rebuild");
    b.fake.Status(b.fake.order_.back()).state = DeviceState_NeedsRebuild;
    b.Array(DeviceKind_Raid1, ArrayLayout_PlainMirror, "Broken");
    b.fake.Status(b.fake.order_.back()).state = DeviceState_Critical;
    b.Array(DeviceKind_Raid0, 0, "Stripe");
    b.Disk("A", 1, 1, 1);
    b.page.Load();
    std::vector<std::string> names;
    for (const auto& r : b.page.available()) names.push_back(FieldText(r.status.arrayName));
    EXPECT_EQ(names, (std::vector<std::string>{"Ok", "Rebuild"}));
}

}  // namespace
}  // namespace arvenza::testing
