// The Event Log list's model: one row per listed record, three columns
// ("Type", "Time", "Description"), texts made when the view asks for them
// and the kind's picture in the first column. Sorting goes through the
// core's order (an index per row; the records themselves never move), so
// a big log sorts in a few milliseconds.
#pragma once

#include <QAbstractTableModel>
#include <QIcon>

#include <vector>

#include "monitor/event_log_listing.h"

namespace arvenza::console {

class EventLogModel : public QAbstractTableModel {
    Q_OBJECT
public:
    static constexpr int kTypeWidth = 75;
    static constexpr int kTimeWidth = 130;
    static constexpr int kDescriptionWidth = 800;

    explicit EventLogModel(QObject* parent = nullptr);

    void SetRecords(std::vector<LogRecord> records);
    void Clear();
    void Sort(LogColumn column, bool ascending);
    const LogRecord& RecordAt(int row) const { return records_[order_[static_cast<size_t>(row)]]; }
    // The rows' records in the order shown (what Save as writes).
    std::vector<LogRecord> DisplayedRecords() const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    std::vector<LogRecord> records_;  // in file order
    std::vector<uint32_t> order_;     // row -> index into records_
    QIcon kindIcons_[3];
};

}  // namespace arvenza::console
