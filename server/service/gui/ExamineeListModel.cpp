/*
 * A Qt table model holding a copy of the status rows, shown as six centred columns led by a
 * 1-based running number. Worker threads call Post and PostNotice, which only append to queues
 * guarded by mutex_ and schedule at most one queued DrainQueued call. Drain, run on the model's
 * thread, takes everything queued at once, copies each event's row in, signals one dataChanged
 * range and passes the notices to the handler.
 */
#include "server/service/gui/ExamineeListModel.h"

#include <algorithm>

namespace vm::gui {

ExamineeListModel::ExamineeListModel(QObject* parent) : QAbstractTableModel(parent) {}

void ExamineeListModel::SetRows(std::vector<StatusRow> rows) {
    beginResetModel();
    rows_ = std::move(rows);
    endResetModel();
}

int ExamineeListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int ExamineeListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : kColumnCount;
}

QVariant ExamineeListModel::data(const QModelIndex& index, int role) const {
    // Rows past the copy give nothing; the number column is computed from the row index, not
    // stored.
    if (!index.isValid() || index.row() >= static_cast<int>(rows_.size())) return {};
    if (role == Qt::TextAlignmentRole) return int(Qt::AlignCenter);
    if (role != Qt::DisplayRole) return {};
    const StatusRow& row = rows_[index.row()];
    switch (index.column()) {
    case kColNumber: return QString::number(index.row() + 1);
    case kColName: return QString::fromStdString(row.name);
    case kColSeat: return QString::fromStdString(row.seat);
    case kColStatus: return QString::fromStdString(row.status);
    case kColScore: return QString::fromStdString(row.score);
    case kColTimeUsed: return QString::fromStdString(row.timeUsed);
    default: return {};
    }
}

QVariant ExamineeListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal) return {};
    if (role == Qt::TextAlignmentRole) return int(Qt::AlignCenter);
    if (role != Qt::DisplayRole) return {};
    static const char* const titles[kColumnCount] = {"序号", "姓名", "座位号", "状态", "成绩", "用时"};
    if (section < 0 || section >= kColumnCount) return {};
    return QString::fromUtf8(titles[section]);
}

void ExamineeListModel::SetNoticeHandler(std::function<void(std::vector<std::string>)> handler) {
    noticeHandler_ = std::move(handler);
}

void ExamineeListModel::Post(const StatusEvent& event) {
    std::lock_guard lock(mutex_);
    queued_.push_back(event);
    Wake();
}

void ExamineeListModel::PostNotice(const std::string& text) {
    std::lock_guard lock(mutex_);
    notices_.push_back(text);
    Wake();
}

// Called with mutex_ held; wakePending_ holds a burst of posts to one queued call until Drain
// clears it, so 500 events posted before the window's thread runs yield a single call.
void ExamineeListModel::Wake() {
    if (wakePending_) return;
    wakePending_ = true;
    // By name: the call is built inside Qt, so nothing of this thread's
    // making crosses to the window's thread except through mutex_.
    QMetaObject::invokeMethod(this, "DrainQueued", Qt::QueuedConnection);
}

std::size_t ExamineeListModel::Drain() {
    std::vector<StatusEvent> events;
    std::vector<std::string> notices;
    {
        std::lock_guard lock(mutex_);
        events.swap(queued_);
        notices.swap(notices_);
        // Cleared together with the swap, inside the lock, so a post after this point schedules a
        // new call instead of being stranded.
        wakePending_ = false;
    }
    if (!events.empty()) {
        // first starts at the row count and last at 0, so when every event's row is out of range,
        // first > last and nothing is signalled. Events for rows 7 and 3 give one range, rows 3 to
        // 7, from the status column to the time-used column.
        std::size_t first = rows_.size(), last = 0;
        for (StatusEvent& e : events) {
            if (e.row >= rows_.size()) continue;
            rows_[e.row] = std::move(e.values);
            first = std::min(first, e.row);
            last = std::max(last, e.row);
        }
        if (first <= last) {
            emit dataChanged(index(static_cast<int>(first), kColStatus),
                             index(static_cast<int>(last), kColTimeUsed), {Qt::DisplayRole});
            emit RowsChanged();
        }
    }
    // Notices are handed over only after the rows have been applied; the handler may open message
    // boxes.
    if (!notices.empty() && noticeHandler_) noticeHandler_(std::move(notices));
    // The count covers every event taken, out-of-range ones included.
    return events.size();
}

}  // namespace vm::gui
