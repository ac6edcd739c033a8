// "Add physical disk to an array" for a disk just plugged in (dialog 266):
// the Critical mirrors that may take it; OK adds it to the first selected.
// The rules are SelectArrayRules'; this only shows them.
#pragma once

#include <QDialog>

#include "arrays/add_disk_rules.h"

namespace arvenza::console {

class FullRowListCtrl;

class SelectArrayDialog : public QDialog {
    Q_OBJECT
public:
    SelectArrayDialog(SelectArrayRules& rules, QWidget* parent = nullptr);

    // Shows the dialog unless no mirror qualifies (then it ends at once as
    // cancelled). True when it closed with OK.
    bool Run();

    FullRowListCtrl& list() const { return *list_; }
    void accept() override;

private:
    SelectArrayRules& rules_;
    FullRowListCtrl* list_;
};

}  // namespace arvenza::console
