// Values and errors of the database, and the rows of a query (CADOConn.h is
// the connection they come from).
#pragma once

#include <memory>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

namespace vm {

class CADOConn;

// A field or parameter value; std::monostate is null.
using DbValue = std::variant<std::monostate, long long, double, std::string>;

// A database error; what() is the provider-style description.
class DbError : public std::runtime_error {
public:
    using runtime_error::runtime_error;
};

// "Reading a field as text": null -> "", text unchanged, integer -> decimal,
// real -> at most 15 significant digits without trailing zeros (85, 85.5).
std::string FieldText(const DbValue& value);

namespace detail {
struct Connection;
}

// Rows of one query with a static cursor: every row is read when the query
// runs, so RecordCount is exact before walking. A recordset of a query of the
// form "select * from <table> [where ...] [order by ...]" can also add, change
// and delete rows of that table (written through at once).
//
// Position: before the first row (BOF), on a row, or after the last row (EOF).
// An empty recordset is both BOF and EOF.
class Recordset {
public:
    ~Recordset();
    Recordset(const Recordset&) = delete;
    Recordset& operator=(const Recordset&) = delete;

    bool IsOpen() const;

    // All of the following throw DbError when the recordset is not open.
    bool IsEOF() const;
    bool IsBOF() const;
    long RecordCount() const;  // rows, without the deleted ones

    // Moving with pending changes (PutCollect / AddNew) saves them first, as
    // Update does. MoveNext at EOF and MovePrevious at BOF throw DbError.
    void MoveFirst();
    void MoveNext();
    void MovePrevious();
    void MoveLast();
    void Move(long n);  // to the n-th row counted from the FIRST row (0 = first);
                        // past the last -> EOF, negative -> BOF

    // The field of the current row (or of the row being added). Throws DbError
    // at BOF/EOF, on a deleted row and for an unknown column.
    std::string GetCollect(const std::string& column) const;  // read as text
    std::string GetCollect(int index) const;
    DbValue GetValue(const std::string& column) const;
    DbValue GetValue(int index) const;
    bool IsNull(const std::string& column) const;

    // Changes a field of the current row, or of the row begun by AddNew; the
    // change is written by Update. Values convert to the column's type.
    void PutCollect(const std::string& column, const DbValue& value);
    void AddNew();        // begins a new row (all fields null) and makes it current
    void Update();        // writes the pending new row or changes; a failure throws
                          // DbError and discards them
    void CancelUpdate();  // discards pending changes
    void Delete();        // deletes the current row from the table; it stays
                          // current (unreadable) until the next move

    void Close();  // throws DbError when not open

    std::vector<std::string> Columns() const;

    struct Impl;

private:
    friend class CADOConn;
    explicit Recordset(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

using RecordsetPtr = std::shared_ptr<Recordset>;

}  // namespace vm
