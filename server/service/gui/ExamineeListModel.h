// The examinee list of the exam service window: one row per row of the
// status table, six columns ("序号", "姓名", "座位号", "状态", "成绩", "用时").
//
// Status events come from the service's worker threads. Post() only queues
// them under a mutex and, when the queue was empty, wakes the window's thread
// with a queued call; it never waits for that thread. The window's thread
// applies everything queued in one go (Drain), each event to its own row, and
// tells the view once per batch, so 10,000 examinees logging in at once cost
// the window a few batches instead of 30,000 repaints.
#pragma once

#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include <QAbstractTableModel>

#include "server/service/StatusTypes.h"

namespace vm::gui {

class ExamineeListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { kColNumber, kColName, kColSeat, kColStatus, kColScore, kColTimeUsed, kColumnCount };

    explicit ExamineeListModel(QObject* parent = nullptr);

    // The whole list (window's thread), replacing what was shown.
    void SetRows(std::vector<StatusRow> rows);
    const StatusRow& Row(std::size_t row) const { return rows_[row]; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // Any thread: queues a status event or a notice for the window's thread.
    void Post(const StatusEvent& event);
    void PostNotice(const std::string& text);

    // Called on the window's thread after each batch of notices (the window
    // shows them); the batch is never empty.
    void SetNoticeHandler(std::function<void(std::vector<std::string>)> handler);

    // Applies everything queued (window's thread). Returns the number of
    // status events applied.
    std::size_t Drain();

signals:
    // After a batch of status events was applied.
    void RowsChanged();

private:
    Q_INVOKABLE void DrainQueued() { Drain(); }
    void Wake();  // with mutex_ held

    std::vector<StatusRow> rows_;
    std::function<void(std::vector<std::string>)> noticeHandler_;

    std::mutex mutex_;
    std::vector<StatusEvent> queued_;
    std::vector<std::string> notices_;
    bool wakePending_ = false;
};

}  // namespace vm::gui
