// The creation wizards, in wizard mode with a Help button:
// - "Create Stripe Array": member page, block size page, summary page
//   (RAID 0), or block size, member and summary pages over mirrors
//   (RAID 1/0);
// - "Create JBOD(Volume) Array": member page with the name, summary page.
// The pages only show MemberPageRules; Finish runs the creation, and the
// wizard stays on its last page when the creation refuses.
#pragma once

#include <QWizard>
#include <QWizardPage>

#include "arrays/create_dialog_rules.h"

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace arvenza::console {

class FullRowListCtrl;

// The member disks (or mirrors) of a stripe or a JBOD.
class CreateMembersPage : public QWizardPage {
    Q_OBJECT
public:
    CreateMembersPage(const Driver& driver, UserInteraction& user, MemberPageKind kind, QWidget* parent = nullptr);

    MemberPageRules& rules() { return rules_; }
    const MemberPageRules& rules() const { return rules_; }
    FullRowListCtrl& availableList() const { return *available_; }
    FullRowListCtrl& memberList() const { return *members_; }
    QPushButton& addButton() const { return *add_; }
    QPushButton& removeButton() const { return *remove_; }
    QPushButton* addAllButton() const { return addAll_; }
    // The JBOD's name field; null on the stripe's page.
    QLineEdit* nameField() const { return name_; }

    void initializePage() override;
    // Next: acts as the focused Add, Remove or Add All button, else checks.
    bool validatePage() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void OnAdd(bool fromButton);
    void OnRemove(bool fromButton);
    void OnAddAll();
    void AfterMove(FullRowListCtrl& from, FullRowListCtrl& to, bool fromButton);
    void Sync();
    void ShowLine(FullRowListCtrl& list, int row);

    const Driver& driver_;
    MemberPageRules rules_;
    bool loaded_ = false;
    FullRowListCtrl* available_;
    FullRowListCtrl* members_;
    QPushButton* add_;
    QPushButton* remove_;
    QPushButton* addAll_ = nullptr;
    QLineEdit* name_ = nullptr;
    QLabel* status_;
};

// "Please select the RAID 0 block size."
class StripeBlockPage : public QWizardPage {
    Q_OBJECT
public:
    // `overMirrors`: the page of the RAID 1/0 wizard.
    explicit StripeBlockPage(bool overMirrors = false, QWidget* parent = nullptr);
    QListWidget& blockSizes() const { return *blockSizes_; }
    int32_t blockSizeCode() const;

private:
    QListWidget* blockSizes_;
};

// The summary: the chosen members, the name (stripe), Create.
class CreateSummaryPage : public QWizardPage {
    Q_OBJECT
public:
    CreateSummaryPage(const CreateMembersPage& members, const StripeBlockPage* blockSize,
                       ArrayCreator& creator, QWidget* parent = nullptr);

    FullRowListCtrl& list() const { return *list_; }
    QLineEdit* nameField() const { return name_; }
    const CreationOutcome& outcome() const { return outcome_; }

    void initializePage() override;
    // Finish: the creation; false (the wizard stays) when it refused.
    bool validatePage() override;

private:
    const CreateMembersPage& members_;
    const StripeBlockPage* blockSize_;
    ArrayCreator& creator_;
    FullRowListCtrl* list_;
    QLineEdit* name_ = nullptr;
    int32_t blockSizeCode_ = 0;
    CreationOutcome outcome_;
};

class CreateWizard : public QWizard {
    Q_OBJECT
public:
    enum class Mode { Stripe, StripeOverMirrors, Span };

    CreateWizard(Mode mode, const Driver& driver, UserInteraction& user, ArrayCreator& creator,
                         QWidget* parent = nullptr);

    CreateMembersPage& membersPage() const { return *members_; }
    StripeBlockPage* blockSizePage() const { return blockSize_; }
    CreateSummaryPage& summaryPage() const { return *summary_; }

private:
    CreateMembersPage* members_;
    StripeBlockPage* blockSize_ = nullptr;
    CreateSummaryPage* summary_;
};

}  // namespace arvenza::console
