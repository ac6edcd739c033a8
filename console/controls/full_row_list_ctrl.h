// The report-style list of the dialogs: rows drawn by the program across
// the whole width, the selected row highlighted, a 32 x 32 picture per row
// and an optional state mark before it.
#pragma once

#include <QColor>
#include <QIcon>
#include <QStringList>
#include <QTreeWidget>
#include <QVariant>
#include <vector>

namespace arvenza::console {

class FullRowListCtrl : public QTreeWidget {
    Q_OBJECT
public:
    static constexpr int kIconSize = 32;
    static constexpr int kStateImageSize = 16;
    static constexpr int kFixedFontCellHeight = 12;
    static constexpr int kRowDataRole = Qt::UserRole;
    static constexpr int kRowStateRole = Qt::UserRole + 1;

    explicit FullRowListCtrl(QWidget* parent = nullptr);

    // Options: full-row selection and highlighting of the selected row even
    // without the focus are on; the fixed "Courier New" row font is off.
    void SetFullRowSelect(bool on);
    bool FullRowSelect() const { return fullRowSelect_; }
    void SetHighlightSelected(bool on);
    bool HighlightSelected() const { return highlightSelected_; }
    void SetFixedFont(bool on);

    void SetTextColour(const QColor& colour);
    void SetTextBackground(const QColor& colour);
    void SetListBackground(const QColor& colour);
    QColor TextColour() const { return textColour_; }
    QColor TextBackground() const { return textBackground_; }

    // Columns by title and width; alignment of a column's texts (left,
    // right or centre) as the column's format.
    void SetColumns(const QStringList& titles, const QList<int>& widths);
    void SetColumnAlignment(int column, Qt::Alignment alignment);

    // State marks: state n (1-based) shows images[n - 1]; 0 shows none.
    void SetStateImages(std::vector<QIcon> images);

    // A row with `texts` (one per column), its picture and its data.
    int AddRow(const QIcon& icon, const QStringList& texts, const QVariant& data = {});
    void RemoveRow(int row);
    int RowCount() const { return topLevelItemCount(); }
    QString RowText(int row, int column = 0) const;
    QVariant RowData(int row) const;
    void SetRowState(int row, int state);
    int RowState(int row) const;
    void SelectRow(int row);
    // The first selected row, -1 for none; all selected rows in order.
    int SelectedRow() const;
    QList<int> SelectedRows() const;

    // Whether `row` is drawn highlighted now.
    bool IsRowHighlighted(int row) const;

protected:
    void drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void DrawCell(QPainter& painter, const QModelIndex& index, int column, const QRect& cell, bool highlighted) const;
    QPixmap RowIcon(const QIcon& icon, bool highlighted) const;

    bool fullRowSelect_ = true;
    bool highlightSelected_ = true;
    QColor textColour_;
    QColor textBackground_;
    std::vector<QIcon> stateImages_;
};

}  // namespace arvenza::console
