// A disk under SQLite that can be made to refuse writes while a test runs:
// full (every write fails with SQLITE_FULL, as when the disk has no room
// left) or refusing (SQLITE_IOERR_WRITE, as when the file or its folder has
// turned read-only). Reads go on as before. Installed as SQLite's default
// file layer of this process, so it is under every connection opened after
// Install(), the service's kept ones included.
#pragma once

namespace vm::test {

enum class DiskMode { Normal, Full, Refusing };

// Idempotent; call before the first database is opened.
void InstallRefusingDisk();
void SetDiskMode(DiskMode mode);

}  // namespace vm::test
