// The score list as a table model: the nine columns of the score window, every
// cell centred, the whole list replaced at once (a list of thousands of rows
// is laid out once, not row by row).
#pragma once

#include <QAbstractTableModel>

#include "server/scores/ScoreList.h"

namespace vm::scores {

class ScoreModel : public QAbstractTableModel {
    Q_OBJECT
public:
    using QAbstractTableModel::QAbstractTableModel;

    void SetList(ScoreList list);
    void Clear() { SetList({}); }
    const ScoreList& List() const { return list_; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    ScoreList list_;
};

}  // namespace vm::scores
