// "Edit Spare Disk": the three-page wizard that adds a free disk as the
// spare of the mirror selected in the Array tree, or removes its spare.
// The pages show what core/arrays/spare_edit says and end in its
// AddSpareDisk / RemoveSpareDisk; the wizard is built anew for each use.
#pragma once

#include <QWizard>
#include <QWizardPage>

#include <functional>
#include <optional>

#include "arrays/spare_edit.h"

class QLabel;
class QRadioButton;

namespace arvenza::console {

class FullRowListCtrl;

// What the pages share: the driver, the selection they work on (read
// when each page starts), and where messages, entries and refreshes go.
struct SpareWizardContext {
    const Driver& driver;
    std::function<std::optional<DeviceEntry>()> selectedMirror;
    UserInteraction& user;
    LogSink& log;
    ConfigChangeHooks& hooks;
};

class SpareChoicePage : public QWizardPage {
    Q_OBJECT
public:
    explicit SpareChoicePage(SpareWizardContext& context, QWidget* parent = nullptr);
    void initializePage() override;
    bool validatePage() override;
    int nextId() const override;
    SpareChoice choice() const;

    QRadioButton* addButton() const { return add_; }
    QRadioButton* removeButton() const { return remove_; }

private:
    SpareWizardContext& context_;
    QRadioButton* add_;
    QRadioButton* remove_;
};

class SpareDiskPage : public QWizardPage {
    Q_OBJECT
public:
    explicit SpareDiskPage(SpareWizardContext& context, QWidget* parent = nullptr);
    void initializePage() override;
    bool validatePage() override;
    int nextId() const override { return -1; }

    FullRowListCtrl* list() const { return list_; }
    QLabel* infoLine() const { return info_; }
    uint32_t mirrorMegabytes() const { return mirrorMegabytes_; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void OnListClick();
    void FitColumn();

    SpareWizardContext& context_;
    FullRowListCtrl* list_;
    QLabel* info_;
    SpareCandidateMarks marks_;
    std::optional<DeviceId> mirror_;
    uint32_t mirrorMegabytes_ = 0;
};

class SpareRemovePage : public QWizardPage {
    Q_OBJECT
public:
    explicit SpareRemovePage(SpareWizardContext& context, QWidget* parent = nullptr);
    void initializePage() override;
    bool validatePage() override;
    int nextId() const override { return -1; }
    const MirrorSpare& found() const { return found_; }

private:
    SpareWizardContext& context_;
    std::optional<DeviceId> mirror_;
    MirrorSpare found_;
};

class SpareWizard : public QWizard {
    Q_OBJECT
public:
    static constexpr int kFirstPageId = 238;  // dialog resources of the pages, for help topics
    SpareWizard(SpareWizardContext context, QWidget* parent = nullptr);

    SpareChoicePage* firstPage() const { return first_; }
    SpareDiskPage* addPage() const { return add_; }
    SpareRemovePage* removePage() const { return remove_; }

private:
    SpareWizardContext context_;
    SpareChoicePage* first_;
    SpareDiskPage* add_;
    SpareRemovePage* remove_;
};

}  // namespace arvenza::console
