/*
 * Exposes its ScoreList to views as a flat table: one row per list entry and the nine kColumn
 * positions as columns, with text and centring for cells and horizontal headers. SetList swaps the
 * whole list inside one model reset, so views re-read it at once.
 */
#include "server/scores/gui/ScoreModel.h"

namespace vm::scores {

void ScoreModel::SetList(ScoreList list) {
    beginResetModel();
    list_ = std::move(list);
    endResetModel();
}

int ScoreModel::rowCount(const QModelIndex& parent) const {
    // A valid parent would be a cell's child; a flat table has none.
    return parent.isValid() ? 0 : static_cast<int>(list_.size());
}

int ScoreModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(kColumnCount);
}

QVariant ScoreModel::data(const QModelIndex& index, int role) const {
    // An index past the list's end gives an empty value and reads nothing.
    if (!index.isValid() || index.row() >= rowCount()) return {};
    if (role == Qt::DisplayRole) {
        return QString::fromStdString(list_[static_cast<std::size_t>(index.row())][static_cast<std::size_t>(index.column())]);
    }
    if (role == Qt::TextAlignmentRole) return int(Qt::AlignCenter);
    return {};
}

QVariant ScoreModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= static_cast<int>(kColumnCount)) return {};
    if (role == Qt::DisplayRole) return QString::fromUtf8(kColumnTitles[static_cast<std::size_t>(section)]);
    if (role == Qt::TextAlignmentRole) return int(Qt::AlignCenter);
    return {};
}

}  // namespace vm::scores
