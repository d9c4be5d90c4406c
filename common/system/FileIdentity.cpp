/*
 * Takes a file's identity from stat(); a file that stat cannot read, or that is not a regular
 * file, has no identity.
 */
#include "common/system/FileIdentity.h"

#include <sys/stat.h>

namespace vm {

std::optional<FileIdentity> IdentityOf(const std::string& fileName) {
    struct stat st {};
    if (::stat(fileName.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    return FileIdentity{st.st_dev, st.st_ino, st.st_size, st.st_mtim.tv_sec, st.st_mtim.tv_nsec};
}

}  // namespace vm
