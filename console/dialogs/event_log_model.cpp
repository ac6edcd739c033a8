/*
 * Serves the log records to the Qt view through two parallel vectors: records_ holds them as
 * handed over, and order_ maps each displayed row to an index in records_. SetRecords must run
 * before Sort has anything to arrange, and both replace order_ inside a model reset so the view
 * drops its old indexes and asks again. Every row lookup goes through order_, which is why display
 * and export agree.
 */
#include "dialogs/event_log_model.h"

#include <QApplication>
#include <QStyle>

namespace arvenza::console {

EventLogModel::EventLogModel(QObject* parent) : QAbstractTableModel(parent) {
    // The kinds' pictures, in kind order: regular, warning, critical.
    QStyle* style = QApplication::style();
    kindIcons_[0] = style->standardIcon(QStyle::SP_MessageBoxInformation);
    kindIcons_[1] = style->standardIcon(QStyle::SP_MessageBoxWarning);
    kindIcons_[2] = style->standardIcon(QStyle::SP_MessageBoxCritical);
}

// Starts again with the identity order, so an earlier sort does not survive new records; the
// caller has to call Sort again to get it back.
void EventLogModel::SetRecords(std::vector<LogRecord> records) {
    beginResetModel();
    records_ = std::move(records);
    // Both vectors must have the same length before the reset ends, because RecordAt does no range
    // check.
    order_.resize(records_.size());
    for (uint32_t i = 0; i < order_.size(); ++i) order_[i] = i;
    endResetModel();
}

void EventLogModel::Clear() { SetRecords({}); }

void EventLogModel::Sort(LogColumn column, bool ascending) {
    beginResetModel();
    order_ = SortedLogOrder(records_, column, ascending);
    endResetModel();
}

std::vector<LogRecord> EventLogModel::DisplayedRecords() const {
    std::vector<LogRecord> shown;
    shown.reserve(order_.size());
    // With order_ {2, 0, 1} the copy holds records 2, 0 and 1, in that sequence.
    for (const uint32_t index : order_) shown.push_back(records_[index]);
    return shown;
}

int EventLogModel::rowCount(const QModelIndex& parent) const {
    // Qt asks for the children of cells too; a table has none, hence 0 for a valid parent.
    return parent.isValid() ? 0 : static_cast<int>(order_.size());
}

int EventLogModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : kLogColumnCount; }

QVariant EventLogModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= static_cast<int>(order_.size())) return {};
    const LogRecord& record = RecordAt(index.row());
    const auto column = static_cast<LogColumn>(index.column());
    if (role == Qt::DisplayRole) {
        switch (column) {
            case LogColumn::Type: return QString::fromLatin1(LogRecordKindWord(record.kind));
            case LogColumn::Time: return QString::fromStdString(record.timeText);
            case LogColumn::Description: return QString::fromStdString(record.description);
        }
    }
    if (role == Qt::DecorationRole && column == LogColumn::Type) {
        const int kind = static_cast<int>(record.kind);
        // A kind outside the three pictures falls through to an empty value instead of reading
        // past kindIcons_.
        if (kind >= 0 && kind < 3) return kindIcons_[kind];
    }
    return {};
}

QVariant EventLogModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    switch (static_cast<LogColumn>(section)) {
        case LogColumn::Type: return QStringLiteral("Type");
        case LogColumn::Time: return QStringLiteral("Time");
        case LogColumn::Description: return QStringLiteral("Description");
    }
    return {};
}

}  // namespace arvenza::console
