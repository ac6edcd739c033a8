#include "views/device_tree.h"

#include <QFocusEvent>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <algorithm>

#include "views/device_image_list.h"

namespace arvenza::console {

namespace {

// Gives every row the tree's fixed height.
class FixedRowHeightDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        size.setHeight(kTreeRowHeight);
        return size;
    }
};

}  // namespace

DeviceTreeItem::DeviceTreeItem(TreeNode node) : QTreeWidgetItem(kItemType), node_(std::move(node)) {}

QVariant DeviceTreeItem::data(int column, int role) const {
    if (column != 0) return QTreeWidgetItem::data(column, role);
    switch (role) {
        case Qt::DisplayRole:
            return QString::fromUtf8(node_.label);
        case Qt::ToolTipRole: {
            if (node_.label.empty()) return {};
            return QString::fromUtf8(node_.label).left(kTooltipMaxCharacters);
        }
        case Qt::DecorationRole: {
            if (node_.icon == IconClass::None) return {};
            const QIcon icon = DeviceImageList::Shared().Icon(node_.icon);
            if (icon.isNull()) return {};
            return icon;
        }
        default:
            return QTreeWidgetItem::data(column, role);
    }
}

void DeviceTreeItem::NotifyChanged() { emitDataChanged(); }

DeviceTreeCtrl::DeviceTreeCtrl(TreeKind mode, const Driver& driver, QWidget* parent)
    : QTreeWidget(parent), driver_(driver), mode_(mode) {
    setObjectName(mode == TreeKind::Array ? QStringLiteral("ArrayTree") : QStringLiteral("ControllerTree"));
    setColumnCount(1);
    setHeaderHidden(true);
    setIconSize(QSize(DeviceImageList::kImageSize, DeviceImageList::kImageSize));
    setUniformRowHeights(true);
    setItemDelegate(new FixedRowHeightDelegate(this));
    setRootIsDecorated(true);
    setItemsExpandable(true);
    setDragEnabled(false);
    setAnimated(false);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    setFocusPolicy(Qt::StrongFocus);
    // Right-button presses and releases come to this tree itself; the
    // press rule and the menu on release are its own (below).
    setContextMenuPolicy(Qt::PreventContextMenu);
    setTextElideMode(Qt::ElideNone);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    header()->setStretchLastSection(false);
    header()->setSectionResizeMode(0, QHeaderView::Fixed);

    connect(this, &QTreeWidget::itemSelectionChanged, this, [this] {
        if (!filling_) emit nodeSelectionChanged();
    });
    connect(this, &QTreeWidget::itemCollapsed, this, &DeviceTreeCtrl::OnItemCollapsed);
    connect(this, &QTreeView::expanded, this, [this] { expandedSinceFill_ = true; });
    connect(selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current) { OnCurrentChanged(current); });
}

DeviceTreeItem* DeviceTreeCtrl::SelectedItem() const {
    const QList<QTreeWidgetItem*> selected = selectedItems();
    if (selected.isEmpty() || selected.front()->type() != DeviceTreeItem::kItemType) return nullptr;
    return static_cast<DeviceTreeItem*>(selected.front());
}

const TreeNode* DeviceTreeCtrl::SelectedNode() const {
    const DeviceTreeItem* item = SelectedItem();
    return item ? &item->node() : nullptr;
}

std::shared_ptr<StatusCache> DeviceTreeCtrl::FillStatuses() const {
    return sharedStatuses_ ? sharedStatuses_ : std::make_shared<StatusCache>(driver_);
}

// A collapsed branch keeps no selection hidden inside it: the collapsed
// item takes it over, so the tree still has one and the keyboard goes on
// from where the selection is.
void DeviceTreeCtrl::OnItemCollapsed(QTreeWidgetItem* item) {
    const QModelIndex current = currentIndex();
    bool selectionHidden = false;
    std::vector<QTreeWidgetItem*> pending;
    for (int i = 0; i < item->childCount(); ++i) pending.push_back(item->child(i));
    while (!pending.empty()) {
        QTreeWidgetItem* below = pending.back();
        pending.pop_back();
        if (below->isSelected() || (current.isValid() && itemFromIndex(current) == below)) selectionHidden = true;
        for (int i = 0; i < below->childCount(); ++i) pending.push_back(below->child(i));
    }
    if (selectionHidden)
        selectionModel()->setCurrentIndex(indexFromItem(item), QItemSelectionModel::ClearAndSelect);
}

// Qt moves the keyboard position without selecting in a few places (the
// first item when the tree gains the focus, Ctrl with the arrow keys); the
// tree draws its focus frame there, and the next arrow key would skip that
// item. The position is the selection here, as in the native tree.
void DeviceTreeCtrl::OnCurrentChanged(const QModelIndex& current) {
    if (filling_ || !current.isValid() || selectionModel()->isSelected(current)) return;
    selectionModel()->select(current, QItemSelectionModel::ClearAndSelect);
}

void DeviceTreeCtrl::FitColumnToLabels() {
    const int widest = std::max(0, sizeHintForColumn(0));
    const int width = std::max(widest, viewport()->width());
    if (header()->sectionSize(0) != width) header()->resizeSection(0, width);
}

// Runs after every layout: fills, expanding, collapsing, resizing.
void DeviceTreeCtrl::updateGeometries() {
    QTreeWidget::updateGeometries();
    if (fittingColumn_) return;
    fittingColumn_ = true;
    FitColumnToLabels();
    fittingColumn_ = false;
}

void DeviceTreeCtrl::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::RightButton) {
        QTreeWidget::mousePressEvent(event);
        return;
    }
    // The right button moves an existing selection, it never makes one.
    setFocus(Qt::MouseFocusReason);
    if (SelectedItem()) {
        if (QTreeWidgetItem* under = itemAt(event->position().toPoint())) setCurrentItem(under);
    }
    event->accept();
}

void DeviceTreeCtrl::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::RightButton) {
        QTreeWidget::mouseReleaseEvent(event);
        return;
    }
    event->accept();
    OnContextRequest(event->globalPosition().toPoint());
}

void DeviceTreeCtrl::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::RightButton) {
        event->accept();
        return;
    }
    QTreeWidget::mouseDoubleClickEvent(event);
}

void DeviceTreeCtrl::keyPressEvent(QKeyEvent* event) {
    const bool menuKey = event->key() == Qt::Key_Menu ||
                         (event->key() == Qt::Key_F10 && event->modifiers() == Qt::ShiftModifier);
    if (menuKey) {
        event->accept();
        if (DeviceTreeItem* item = SelectedItem()) {
            scrollToItem(item);
            OnContextRequest(viewport()->mapToGlobal(visualItemRect(item).center()));
        }
        return;
    }
    QTreeWidget::keyPressEvent(event);
}

QItemSelectionModel::SelectionFlags DeviceTreeCtrl::selectionCommand(const QModelIndex& index,
                                                                     const QEvent* event) const {
    const QItemSelectionModel::SelectionFlags flags = QTreeWidget::selectionCommand(index, event);
    // A click on no item (below the last one) changes nothing.
    if (!index.isValid()) return QItemSelectionModel::NoUpdate;
    const bool wouldDeselect = flags.testAnyFlags(QItemSelectionModel::Deselect | QItemSelectionModel::Toggle);
    if (wouldDeselect && selectionModel()->isSelected(index)) return QItemSelectionModel::NoUpdate;
    return flags;
}

void DeviceTreeCtrl::focusInEvent(QFocusEvent* event) {
    QTreeWidget::focusInEvent(event);
    viewport()->update();
}

void DeviceTreeCtrl::focusOutEvent(QFocusEvent* event) {
    QTreeWidget::focusOutEvent(event);
    viewport()->update();
}

void DeviceTreeCtrl::ResetViewAfterFill() {
    // Every row was collapsed as its level finished (LevelFill::Finish).
    expandedSinceFill_ = false;
    selectionModel()->clear();
    verticalScrollBar()->setValue(0);
    horizontalScrollBar()->setValue(0);
}

DeviceTreeCtrl::LevelFill::LevelFill(QTreeWidgetItem* parent) : parent_(parent) {}

DeviceTreeItem* DeviceTreeCtrl::LevelFill::Place(TreeNode node) {
    if (added_.isEmpty() && reused_ < parent_->childCount()) {
        QTreeWidgetItem* existing = parent_->child(reused_);
        if (existing->type() == DeviceTreeItem::kItemType) {
            ++reused_;
            auto* item = static_cast<DeviceTreeItem*>(existing);
            const bool shownChanged = item->node().label != node.label || item->node().icon != node.icon;
            item->node() = std::move(node);
            if (shownChanged) item->NotifyChanged();
            return item;
        }
    }
    auto* item = new DeviceTreeItem(std::move(node));
    added_.append(item);
    return item;
}

void DeviceTreeCtrl::LevelFill::Finish() {
    if (finished_) return;
    finished_ = true;
    const int kept = reused_;
    if (kept < parent_->childCount()) {
        // Taking the whole level at once tells the view once, where taking
        // rows one by one would make it rework its rows for each.
        QList<QTreeWidgetItem*> children = parent_->takeChildren();
        for (int i = kept; i < children.size(); ++i) delete children[i];
        children.resize(kept);
        parent_->addChildren(children);
    }
    if (!added_.isEmpty()) parent_->addChildren(added_);
    added_.clear();
    // A fill leaves every row collapsed. The rows are asked only when one
    // was expanded since the last fill (the view reports every expansion,
    // expandAll() included); collapseAll() would lay every row out again
    // even when nothing was. A row not in the tree yet was made by this
    // fill and is not expanded.
    auto* tree = static_cast<DeviceTreeCtrl*>(parent_->treeWidget());
    if (!tree || !tree->expandedSinceFill_ || parent_ == tree->invisibleRootItem()) return;
    if (parent_->isExpanded()) parent_->setExpanded(false);
}

DeviceTreeCtrl::FillScope::FillScope(DeviceTreeCtrl& tree) : tree_(tree), wasFilling_(tree.filling_) {
    tree_.filling_ = true;
}

DeviceTreeCtrl::FillScope::~FillScope() {
    tree_.filling_ = wasFilling_;
    if (wasFilling_) return;
    // A fill that selects nothing leaves no keyboard position either.
    const QModelIndex current = tree_.currentIndex();
    if (current.isValid() && !tree_.selectionModel()->isSelected(current))
        tree_.selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
    emit tree_.nodeSelectionChanged();
}

}  // namespace arvenza::console
