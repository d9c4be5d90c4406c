// What tells that a file is still the one seen before: the same device and
// inode (not replaced), the same size and modification time (not rewritten).
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>

namespace vm {

struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    long long mtimeSeconds = 0;
    long long mtimeNanoseconds = 0;
    bool operator==(const FileIdentity&) const = default;
};

// The identity of a regular file; std::nullopt when there is none.
std::optional<FileIdentity> IdentityOf(const std::string& fileName);

}  // namespace vm
