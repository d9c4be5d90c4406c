// Interim build of the access class: every operation reports that the
// database layer is not available yet. Replaced by the SQLite implementation.
#include "common/db/CADOConn.h"

namespace vm {
namespace {
[[noreturn]] void Unavailable() { throw DbError("The database layer is not available in this build."); }
}  // namespace

namespace detail {
struct Connection {};
}  // namespace detail
struct Recordset::Impl {};

std::string FieldText(const DbValue&) { Unavailable(); }
Recordset::Recordset(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Recordset::~Recordset() = default;
bool Recordset::IsOpen() const { return false; }
bool Recordset::IsEOF() const { Unavailable(); }
bool Recordset::IsBOF() const { Unavailable(); }
long Recordset::RecordCount() const { Unavailable(); }
void Recordset::MoveFirst() { Unavailable(); }
void Recordset::MoveNext() { Unavailable(); }
void Recordset::MovePrevious() { Unavailable(); }
void Recordset::MoveLast() { Unavailable(); }
void Recordset::Move(long) { Unavailable(); }
std::string Recordset::GetCollect(const std::string&) const { Unavailable(); }
std::string Recordset::GetCollect(int) const { Unavailable(); }
DbValue Recordset::GetValue(const std::string&) const { Unavailable(); }
DbValue Recordset::GetValue(int) const { Unavailable(); }
bool Recordset::IsNull(const std::string&) const { Unavailable(); }
void Recordset::PutCollect(const std::string&, const DbValue&) { Unavailable(); }
void Recordset::AddNew() { Unavailable(); }
void Recordset::Update() { Unavailable(); }
void Recordset::CancelUpdate() { Unavailable(); }
void Recordset::Delete() { Unavailable(); }
void Recordset::Close() { Unavailable(); }
std::vector<std::string> Recordset::Columns() const { Unavailable(); }

CADOConn::CADOConn() = default;
CADOConn::~CADOConn() = default;
void CADOConn::OpenConnection(const std::string&) {}
RecordsetPtr CADOConn::QueryRows(const std::string&, const std::string&, const std::vector<DbValue>&) {
    return RecordsetPtr(new Recordset(nullptr));
}
bool CADOConn::ExecuteStatement(const std::string&, const std::string&, const std::vector<DbValue>&) { return false; }
void CADOConn::CloseConnection() {}
bool CADOConn::IsOpen() const { return false; }
bool CADOConn::BeginTransaction() { return false; }
bool CADOConn::CommitTransaction() { return false; }
void CADOConn::RollbackTransaction() {}
SQLite::Database* CADOConn::Handle() { return nullptr; }
const std::string& CADOConn::LastError() const { return lastError_; }
void CreateDatabaseFile(const std::string&, const std::string&, const std::string&) { Unavailable(); }
const std::string& ServerSchema() { static const std::string s; return s; }
const std::string& ClientSchema() { static const std::string s; return s; }
}  // namespace vm
