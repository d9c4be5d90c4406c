// The import's workbook reader on .xls files that may be damaged or crafted.
//
// The bytes are handed to the reader as a file (a memory file, nothing is
// written to disk); the reader reads it in a child process (IsolatedRun.h),
// so this checks what the program sees of any file. Properties: the reader either refuses the file with a
// reason or gives a table whose every row has a cell for every column, whose
// column names are never empty, and whose texts are valid UTF-8 (they go
// into server.mdb and, as GB18030, onto the wire).
#include <sanitizer/common_interface_defs.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "common/text/WireCodec.h"
#include "fuzz/FuzzCheck.h"
#include "server/admin/IsolatedRun.h"
#include "server/admin/Workbook.h"

namespace {

// The reading child is a copy of the fuzzer: without this, a sanitizer report
// in it (FreeXL reading past its buffers) would be filed as a crash of the
// target, although the reader has contained it and refused the file.
int g_devNull = -1;

void QuietChild() {
    __sanitizer_set_death_callback(nullptr);
    __sanitizer_set_report_fd(reinterpret_cast<void*>(static_cast<std::intptr_t>(g_devNull)));
}

int MemoryFile() {
    static const int fd = memfd_create("workbook.xls", 0);
    return fd;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    g_devNull = open("/dev/null", O_WRONLY | O_CLOEXEC);
    vm::SetIsolatedChildHook(&QuietChild);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const int fd = MemoryFile();
    FUZZ_CHECK(fd >= 0);
    FUZZ_CHECK(ftruncate(fd, 0) == 0);
    std::size_t written = 0;
    while (written < size) {
        const ssize_t n = pwrite(fd, data + written, size - written, static_cast<off_t>(written));
        FUZZ_CHECK(n > 0);
        written += static_cast<std::size_t>(n);
    }
    const std::string path = "/proc/self/fd/" + std::to_string(fd);

    vm::SheetTable table;
    std::string reason;
    if (!vm::ReadWorksheet(path, "Sheet1", table, reason)) {
        FUZZ_CHECK(!reason.empty());
        FUZZ_CHECK(table.header.empty() && table.rows.empty());
        return 0;
    }
    for (const std::string& name : table.header) {
        FUZZ_CHECK(!name.empty());
        FUZZ_CHECK(vm::IsValidUtf8(name));
    }
    for (const auto& row : table.rows) {
        FUZZ_CHECK(row.size() == table.header.size());
        for (const auto& cell : row) {
            if (!cell) continue;
            FUZZ_CHECK(!cell->empty());
            FUZZ_CHECK(vm::IsValidUtf8(*cell));
        }
    }
    return 0;
}
