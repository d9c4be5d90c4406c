// All-or-nothing writes on one open connection, rolled back unless committed.
//
//     ScopedTransaction transaction(db);
//     if (!transaction.Begun()) return ...;  // the write lock was not had
//     ... statements ...
//     if (!transaction.Commit()) return ...;  // rolled back at the scope's end
//
// The constructor begins the transaction (taking the write lock at once,
// waiting up to the busy timeout). Leaving the scope without a successful
// Commit — by a return, an exception or a failed commit — rolls back, so the
// connection is at rest again and can be kept for reuse. The rollback never
// throws and keeps the connection's LastError(). Transactions do not nest.
#pragma once

#include "common/db/CADOConn.h"

namespace vm {

class ScopedTransaction {
public:
    explicit ScopedTransaction(CADOConn& db) : db_(db), begun_(db.BeginTransaction()) {}
    ~ScopedTransaction() { Rollback(); }
    ScopedTransaction(const ScopedTransaction&) = delete;
    ScopedTransaction& operator=(const ScopedTransaction&) = delete;

    // False when the transaction could not begin (the connection is not
    // open, or another connection held the write lock too long).
    bool Begun() const { return begun_; }

    // Commits; false when nothing was begun or the commit failed.
    bool Commit() {
        if (!begun_ || committed_) return committed_;
        committed_ = db_.CommitTransaction();
        return committed_;
    }

    // Rolls back now unless committed; does nothing the second time.
    void Rollback() noexcept {
        if (!begun_ || committed_) return;
        begun_ = false;
        db_.RollbackTransaction();
    }

private:
    CADOConn& db_;
    bool begun_;
    bool committed_ = false;
};

}  // namespace vm
