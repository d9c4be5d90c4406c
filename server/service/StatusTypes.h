// Statuses of the examinees while the exam service runs.
#pragma once

#include <cstddef>
#include <string>

namespace vm {

// Connection status codes and the status word each gives the examinee's row.
enum ConnectionStatus : int {
    kConnAnswered = 0,   // a login was answered, no paper yet: ""
    kConnPaperSent = 1,  // "已登录"
    kConnAnswering = 2,  // "答题中"
    kConnHandedIn = 3,   // "已考试"
    kConnLost = 4,       // "已断线"
    kConnNew = 5,        // new connection, or answering ended: ""
};

// The status word of a code ("" for 0, 5 and unknown codes).
const char* StatusWordOf(ConnectionStatus code);

// One row of the status table: the examinee list of the exam service.
struct StatusRow {
    std::string seat;      // 座位号
    std::string name;      // 姓名
    std::string status;    // status word
    std::string score;     // 得分
    std::string timeUsed;  // 用时
    bool operator==(const StatusRow&) const = default;
};

// A row of the status table changed. `row` counts from 0 in the order of the
// examinee table; `values` is the whole row after the change.
struct StatusEvent {
    std::size_t row = 0;
    StatusRow values;
    int code = kConnNew;  // the status code that was applied
    // For a hand-in: false when the result could not be written to server.mdb.
    bool stored = true;
};

}  // namespace vm
