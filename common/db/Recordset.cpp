/*
 * Implements an in-memory recordset over SQLite. Load runs the query once and copies every row;
 * navigation, reads and edits then work on that copy through a position index, where -1 is BOF and
 * rows.size() is EOF. For a plain select of all columns from one table, a hidden rowid is fetched
 * with each row, so changes, additions and deletions can be written back by rowid and the copy
 * refreshed from the table. Edits are buffered in pending and touched, and SavePending writes them
 * when the caller moves, adds or updates.
 */
#include <cctype>
#include <cstdio>
#include <regex>

#include <sqlite3.h>

#include "common/db/RecordsetImpl.h"

namespace vm {

// NULL gives an empty string and integers are written in decimal. Doubles get up to 15 significant
// digits, so 0.1 prints as 0.1 and 2.0 as 2.
std::string FieldText(const DbValue& value) {
    struct Visitor {
        std::string operator()(std::monostate) const { return {}; }
        std::string operator()(long long v) const { return std::to_string(v); }
        std::string operator()(double v) const {
            char buffer[40];
            std::snprintf(buffer, sizeof buffer, "%.15g", v);
            return buffer;
        }
        std::string operator()(const std::string& v) const { return v; }
    };
    return std::visit(Visitor{}, value);
}

namespace detail {

// Lets StatementPtr finalize a statement on every path, including when Prepare throws after
// preparing.
void StatementDeleter::operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }

namespace {

std::string ErrorText(Connection& connection) {
    return sqlite3_errmsg(connection.db->getHandle());
}

// The count must match exactly, so too many values are refused as well as too few. Value i is
// bound to placeholder i+1 because SQLite numbers parameters from 1.
void Bind(Connection& connection, sqlite3_stmt* statement, const std::vector<DbValue>& params) {
    const int expected = sqlite3_bind_parameter_count(statement);
    if (expected != static_cast<int>(params.size())) {
        throw DbError("The statement takes " + std::to_string(expected) + " parameters, " +
                      std::to_string(params.size()) + " were given.");
    }
    for (int i = 0; i < expected; ++i) {
        const DbValue& v = params[static_cast<size_t>(i)];
        int rc = SQLITE_OK;
        if (std::holds_alternative<long long>(v)) {
            rc = sqlite3_bind_int64(statement, i + 1, std::get<long long>(v));
        } else if (std::holds_alternative<double>(v)) {
            rc = sqlite3_bind_double(statement, i + 1, std::get<double>(v));
        } else if (std::holds_alternative<std::string>(v)) {
            const auto& s = std::get<std::string>(v);
            // SQLITE_TRANSIENT makes SQLite copy the text, so the params vector need not outlive
            // the statement.
            rc = sqlite3_bind_text64(statement, i + 1, s.data(), s.size(), SQLITE_TRANSIENT,
                                     SQLITE_UTF8);
        } else {
            rc = sqlite3_bind_null(statement, i + 1);
        }
        if (rc != SQLITE_OK) throw DbError(ErrorText(connection));
    }
}

}  // namespace

StatementPtr Prepare(Connection& connection, const std::string& sql,
                     const std::vector<DbValue>& params) {
    if (!connection.IsOpen()) throw DbError(kErrObjectClosed);
    sqlite3* db = connection.db->getHandle();
    sqlite3_stmt* raw = nullptr;
    const char* tail = nullptr;
    // The length passed includes the terminating NUL; tail is set to point just past the first
    // statement.
    if (sqlite3_prepare_v2(db, sql.c_str(), static_cast<int>(sql.size()) + 1, &raw, &tail) !=
        SQLITE_OK) {
        throw DbError(ErrorText(connection));
    }
    StatementPtr statement(raw);
    // Input of only blanks or comments prepares without error but gives no statement; it is
    // refused here.
    if (!statement) throw DbError("Invalid SQL statement: the statement is empty.");
    // Whatever follows must be blanks, comments or semicolons only.
    while (tail && *tail) {
        sqlite3_stmt* next = nullptr;
        const char* rest = nullptr;
        // Each remaining piece is prepared: a real statement or a syntax error counts as extra
        // text. When rest no longer moves, the end has been reached. So "select 1; -- note"
        // passes, while "select 1; select 2" throws.
        if (sqlite3_prepare_v2(db, tail, -1, &next, &rest) != SQLITE_OK || next) {
            sqlite3_finalize(next);
            throw DbError(kErrTrailingText);
        }
        if (rest == tail) break;
        tail = rest;
    }
    Bind(connection, statement.get(), params);
    return statement;
}

// Text and blob columns both become a std::string holding their exact bytes, including embedded
// zeros; an empty value gives a null pointer, read here as an empty string.
DbValue ColumnValue(sqlite3_stmt* statement, int index) {
    switch (sqlite3_column_type(statement, index)) {
    case SQLITE_INTEGER:
        return static_cast<long long>(sqlite3_column_int64(statement, index));
    case SQLITE_FLOAT:
        return sqlite3_column_double(statement, index);
    case SQLITE_NULL:
        return std::monostate{};
    default: {
        const auto* bytes = static_cast<const char*>(sqlite3_column_blob(statement, index));
        const int size = sqlite3_column_bytes(statement, index);
        return std::string(bytes ? bytes : "", static_cast<size_t>(size));
    }
    }
}

void RunToEnd(Connection& connection, sqlite3_stmt* statement) {
    int rc;
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
    }
    // Any step result other than ROW or DONE, such as a constraint violation, becomes a DbError
    // carrying the connection's message.
    if (rc != SQLITE_DONE) throw DbError(ErrorText(connection));
}

// Embedded double quotes are doubled, so a"b becomes "a""b".
std::string Quote(const std::string& identifier) {
    std::string out = "\"";
    for (char c : identifier) {
        if (c == '"') out += '"';
        out += c;
    }
    return out + "\"";
}

}  // namespace detail

namespace {

constexpr const char* kRowidColumn = "velmora_rowid_";

// "select * from <table> [where ...] [order by ...] [limit ...]": the rows of
// one table, which the recordset may then change.
bool SingleTableSelect(const std::string& sql, std::string& table, size_t& fromAt) {
    // Group 1 is everything before "from", so its length is where the rest of the query begins.
    // For "SELECT * FROM orders WHERE id=?", fromAt is 9 and table is orders. Column lists, joins
    // and quoted table names do not match, and after the name only a where/order/limit clause or
    // semicolons and blanks may follow.
    static const std::regex pattern(
        R"(^(\s*select\s+\*\s+)from\s+([A-Za-z_][A-Za-z0-9_]*)((\s+(where|order|limit)\b[\s\S]*)|[\s;]*)$)",
        std::regex::icase | std::regex::ECMAScript);
    std::smatch match;
    if (!std::regex_match(sql, match, pattern)) return false;
    table = match[2].str();
    fromAt = static_cast<size_t>(match.length(1));
    return true;
}

}  // namespace

void Recordset::Impl::Load(const std::string& sql, const std::vector<DbValue>& params) {
    detail::StatementPtr statement;
    size_t fromAt = 0;
    int first = 0;  // first visible column
    // The query is rewritten to fetch the rowid under the hidden column name ahead of all columns,
    // with the caller's clauses kept. If that cannot be prepared, table is cleared and the
    // original SQL is run as it stands, without changes.
    if (SingleTableSelect(sql, table, fromAt)) {
        try {
            statement = detail::Prepare(*connection,
                                        "select rowid as " + std::string(kRowidColumn) + ", * " +
                                            sql.substr(fromAt),
                                        params);
            first = 1;
        } catch (const DbError&) {
            table.clear();  // e.g. a view: read it as it is, without changes
        }
    }
    if (!statement) statement = detail::Prepare(*connection, sql, params);

    const int count = sqlite3_column_count(statement.get());
    // Column names come from the prepared statement, so a query that returns no rows still has
    // columns. The hidden rowid at index 0 is skipped.
    for (int i = first; i < count; ++i) columns.emplace_back(sqlite3_column_name(statement.get(), i));
    int rc;
    while ((rc = sqlite3_step(statement.get())) == SQLITE_ROW) {
        Row row;
        if (first) row.rowid = sqlite3_column_int64(statement.get(), 0);
        row.values.reserve(static_cast<size_t>(count - first));
        for (int i = first; i < count; ++i) row.values.push_back(detail::ColumnValue(statement.get(), i));
        rows.push_back(std::move(row));
    }
    // An error while stepping throws before open is set, so the recordset stays not open.
    if (rc != SQLITE_DONE) throw DbError(sqlite3_errmsg(connection->db->getHandle()));
    // live counts the rows not marked deleted; at load it equals the row count.
    live = static_cast<long>(rows.size());
    position = 0;
    open = true;
}

void Recordset::Impl::RequireOpen() const {
    if (!open) throw DbError(detail::kErrObjectClosed);
}

// An exact match is tried before an ASCII case-insensitive one, so of two names that differ only
// in case, the exact spelling wins.
int Recordset::Impl::ColumnIndex(const std::string& column) const {
    auto same = [](const std::string& a, const std::string& b) {
        if (a.size() != b.size()) return false;
        for (size_t i = 0; i < a.size(); ++i) {
            if (std::tolower(static_cast<unsigned char>(a[i])) !=
                std::tolower(static_cast<unsigned char>(b[i]))) {
                return false;
            }
        }
        return true;
    };
    // Callers mostly spell the name as the table does: that is found first.
    for (size_t i = 0; i < columns.size(); ++i) {
        if (columns[i] == column) return static_cast<int>(i);
    }
    for (size_t i = 0; i < columns.size(); ++i) {
        if (same(columns[i], column)) return static_cast<int>(i);
    }
    throw DbError(detail::kErrNoSuchItem);
}

const std::vector<DbValue>& Recordset::Impl::CurrentValues() const {
    // While an edit or add is pending, reads see the buffered values, so a new row's unset fields
    // read as NULL.
    if (edit != Edit::None) return pending;
    if (position < 0 || position >= static_cast<long>(rows.size()) ||
        rows[static_cast<size_t>(position)].deleted) {
        throw DbError(detail::kErrNoCurrentRecord);
    }
    return rows[static_cast<size_t>(position)].values;
}

// Negative starts are clamped to 0; returns rows.size(), the EOF position, when no live row
// follows.
long Recordset::Impl::NextLive(long from) const {
    const long n = static_cast<long>(rows.size());
    for (long i = std::max(from, 0L); i < n; ++i) {
        if (!rows[static_cast<size_t>(i)].deleted) return i;
    }
    return n;
}

// Returns -1, the BOF position, when no live row comes before.
long Recordset::Impl::PreviousLive(long from) const {
    for (long i = std::min(from, static_cast<long>(rows.size()) - 1); i >= 0; --i) {
        if (!rows[static_cast<size_t>(i)].deleted) return i;
    }
    return -1;
}

// Re-reads one row by rowid so the copy shows what the table actually stored, such as column
// defaults. The column order matches Load's, because Load selected the same columns after the
// hidden rowid. A row that is gone throws the row-gone message.
std::vector<DbValue> Recordset::Impl::ReadRow(long long rowid) {
    auto statement = detail::Prepare(*connection,
                                     "select * from " + detail::Quote(table) + " where rowid=?",
                                     {DbValue(rowid)});
    std::vector<DbValue> values;
    const int rc = sqlite3_step(statement.get());
    if (rc == SQLITE_ROW) {
        const int count = sqlite3_column_count(statement.get());
        for (int i = 0; i < count; ++i) values.push_back(detail::ColumnValue(statement.get(), i));
        return values;
    }
    if (rc == SQLITE_DONE) throw DbError(detail::kErrRowGone);
    throw DbError(sqlite3_errmsg(connection->db->getHandle()));
}

void Recordset::Impl::SavePending() {
    if (edit == Edit::None) return;
    const Edit kind = edit;
    std::vector<DbValue> values = pending;
    std::vector<bool> set = touched;
    // The pending changes are consumed whether or not they can be written.
    edit = Edit::None;
    pending.clear();
    touched.clear();

    std::string names, marks, assignments;
    std::vector<DbValue> params;
    // Only touched columns are written. For example, setting name and qty gives names "name","qty"
    // (each quoted), marks ?,? and assignments "name"=?,"qty"=?, with params in the same order.
    for (size_t i = 0; i < columns.size(); ++i) {
        if (!set[i]) continue;
        const std::string name = detail::Quote(columns[i]);
        names += (names.empty() ? "" : ",") + name;
        marks += marks.empty() ? "?" : ",?";
        assignments += (assignments.empty() ? "" : ",") + name + "=?";
        params.push_back(values[i]);
    }
    const std::string target = detail::Quote(table);
    // An add with no touched column inserts a row of defaults.
    if (kind == Edit::Adding) {
        try {
            auto statement = detail::Prepare(
                *connection,
                names.empty() ? "insert into " + target + " default values"
                              : "insert into " + target + "(" + names + ") values(" + marks + ")",
                params);
            detail::RunToEnd(*connection, statement.get());
        } catch (...) {
            // A failed insert restores the position held before AddNew; the buffered values are
            // already gone.
            position = positionBeforeAdd;
            throw;
        }
        Row row;
        // The new rowid comes from the connection. The row is re-read, appended at the end of the
        // copy and made current, whatever order the query had.
        row.rowid = sqlite3_last_insert_rowid(connection->db->getHandle());
        row.values = ReadRow(row.rowid);
        rows.push_back(std::move(row));
        ++live;
        position = static_cast<long>(rows.size()) - 1;
        return;
    }
    // A change that touched no column writes nothing.
    if (assignments.empty()) return;
    Row& row = rows[static_cast<size_t>(position)];
    params.push_back(row.rowid);
    auto statement = detail::Prepare(
        *connection, "update " + target + " set " + assignments + " where rowid=?", params);
    detail::RunToEnd(*connection, statement.get());
    // No changed row means the row was deleted, or its rowid changed, after it was loaded.
    if (sqlite3_changes(connection->db->getHandle()) == 0) throw DbError(detail::kErrRowGone);
    row.values = ReadRow(row.rowid);
}

// ---- Recordset ---------------------------------------------------------------

Recordset::Recordset(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Recordset::~Recordset() = default;

bool Recordset::IsOpen() const { return impl_ && impl_->open; }

// While adding, the recordset stands on the new row, so it is neither at EOF nor at BOF.
bool Recordset::IsEOF() const {
    impl_->RequireOpen();
    if (impl_->edit == Impl::Edit::Adding) return false;
    return impl_->position >= static_cast<long>(impl_->rows.size());
}

bool Recordset::IsBOF() const {
    impl_->RequireOpen();
    if (impl_->edit == Impl::Edit::Adding) return false;
    // BOF is also true at the end when no live row remains, so an empty recordset reports both BOF
    // and EOF.
    return impl_->position < 0 ||
           (impl_->live == 0 && impl_->position >= static_cast<long>(impl_->rows.size()));
}

long Recordset::RecordCount() const {
    impl_->RequireOpen();
    return impl_->live;
}

// Every move first saves a pending edit; if saving throws, the move does not happen.
void Recordset::MoveFirst() {
    impl_->RequireOpen();
    impl_->SavePending();
    impl_->position = impl_->NextLive(0);
}

void Recordset::MoveNext() {
    impl_->RequireOpen();
    impl_->SavePending();
    // Moving on from EOF throws, but from BOF (-1) it goes to the first live row.
    if (impl_->position >= static_cast<long>(impl_->rows.size())) {
        throw DbError(detail::kErrNoCurrentRecord);
    }
    impl_->position = impl_->NextLive(impl_->position + 1);
}

void Recordset::MovePrevious() {
    impl_->RequireOpen();
    impl_->SavePending();
    // Moving back from BOF throws, but from EOF it goes to the last live row.
    if (impl_->position < 0) throw DbError(detail::kErrNoCurrentRecord);
    impl_->position = impl_->PreviousLive(impl_->position - 1);
}

void Recordset::MoveLast() {
    impl_->RequireOpen();
    impl_->SavePending();
    const long last = impl_->PreviousLive(static_cast<long>(impl_->rows.size()) - 1);
    // With no live rows, the position becomes EOF rather than BOF.
    impl_->position = last >= 0 ? last : static_cast<long>(impl_->rows.size());
}

// Counts n live rows from the first, not from the current position. With rows 0 to 3 and row 1
// deleted, Move(2) goes 0, then 2, then 3. Any negative n goes to BOF, or to EOF when no row is
// live.
void Recordset::Move(long n) {
    impl_->RequireOpen();
    impl_->SavePending();
    if (n < 0) {
        impl_->position = impl_->live == 0 ? static_cast<long>(impl_->rows.size()) : -1;
        return;
    }
    long at = impl_->NextLive(0);
    for (long i = 0; i < n && at < static_cast<long>(impl_->rows.size()); ++i) {
        at = impl_->NextLive(at + 1);
    }
    impl_->position = at;
}

std::string Recordset::GetCollect(const std::string& column) const {
    return FieldText(GetValue(column));
}

std::string Recordset::GetCollect(int index) const { return FieldText(GetValue(index)); }

DbValue Recordset::GetValue(const std::string& column) const {
    impl_->RequireOpen();
    const int index = impl_->ColumnIndex(column);
    // The column name is checked before the current row, so an unknown name throws no-such-item
    // even at EOF.
    return impl_->CurrentValues()[static_cast<size_t>(index)];
}

DbValue Recordset::GetValue(int index) const {
    impl_->RequireOpen();
    if (index < 0 || index >= static_cast<int>(impl_->columns.size())) {
        throw DbError(detail::kErrNoSuchItem);
    }
    return impl_->CurrentValues()[static_cast<size_t>(index)];
}

bool Recordset::IsNull(const std::string& column) const {
    return std::holds_alternative<std::monostate>(GetValue(column));
}

void Recordset::PutCollect(const std::string& column, const DbValue& value) {
    impl_->RequireOpen();
    // Only a recordset loaded from a single table can change.
    if (impl_->table.empty()) throw DbError(detail::kErrNotUpdatable);
    const auto index = static_cast<size_t>(impl_->ColumnIndex(column));
    // The first PutCollect copies the current row into the buffer, throwing at BOF or EOF; later
    // calls add to the same buffer until it is saved or cancelled.
    if (impl_->edit == Impl::Edit::None) {
        impl_->pending = impl_->CurrentValues();
        impl_->touched.assign(impl_->columns.size(), false);
        impl_->edit = Impl::Edit::Changing;
    }
    impl_->pending[index] = value;
    impl_->touched[index] = true;
}

void Recordset::AddNew() {
    impl_->RequireOpen();
    if (impl_->table.empty()) throw DbError(detail::kErrNotUpdatable);
    impl_->SavePending();
    // Any pending edit is saved first; the position is then kept so a cancelled or failed add can
    // return to it.
    impl_->positionBeforeAdd = impl_->position;
    impl_->pending.assign(impl_->columns.size(), std::monostate{});
    impl_->touched.assign(impl_->columns.size(), false);
    impl_->edit = Impl::Edit::Adding;
}

void Recordset::Update() {
    impl_->RequireOpen();
    // Writes the buffer; does nothing when no edit is pending.
    impl_->SavePending();
}

void Recordset::CancelUpdate() {
    impl_->RequireOpen();
    if (impl_->edit == Impl::Edit::Adding) impl_->position = impl_->positionBeforeAdd;
    impl_->edit = Impl::Edit::None;
    impl_->pending.clear();
    impl_->touched.clear();
}

void Recordset::Delete() {
    impl_->RequireOpen();
    if (impl_->table.empty()) throw DbError(detail::kErrNotUpdatable);
    if (impl_->edit == Impl::Edit::Adding) {  // nothing written yet: just drop the new row
        CancelUpdate();
        return;
    }
    // A pending change to the current row is discarded, not saved, before the delete.
    CancelUpdate();
    impl_->CurrentValues();  // throws when there is no current row
    auto& row = impl_->rows[static_cast<size_t>(impl_->position)];
    auto statement = detail::Prepare(*impl_->connection,
                                     "delete from " + detail::Quote(impl_->table) + " where rowid=?",
                                     {DbValue(row.rowid)});
    detail::RunToEnd(*impl_->connection, statement.get());
    // The row stays in the copy, marked deleted, so other rows keep their positions. The position
    // stays on it until the next move, and reading it throws.
    row.deleted = true;
    --impl_->live;
}

void Recordset::Close() {
    // Closing drops the copy and any buffered edit. Afterwards every call except IsOpen throws, a
    // second Close included.
    impl_->RequireOpen();
    impl_->open = false;
    impl_->edit = Impl::Edit::None;
    impl_->pending.clear();
    impl_->touched.clear();
    impl_->rows.clear();
    impl_->columns.clear();
    impl_->live = 0;
    impl_->connection.reset();
}

std::vector<std::string> Recordset::Columns() const {
    impl_->RequireOpen();
    return impl_->columns;
}

}  // namespace vm
