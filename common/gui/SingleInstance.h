// One running copy of a program per machine. The lock is a file named after
// the program ("Velmora", "Client") in the temporary folder, held for the life
// of the process. A copy that crashed leaves its file behind, but the next
// start sees that its owner is gone and takes the lock over.
#pragma once

#include <memory>

#include <QLockFile>
#include <QString>

namespace vm::gui {

class SingleInstanceLock {
public:
    // `folder` empty: the temporary folder.
    explicit SingleInstanceLock(const QString& programName, const QString& folder = {});

    enum class Result {
        Acquired,       // this object holds the lock
        HeldElsewhere,  // another running copy holds it
        Unavailable,    // the lock file cannot be made (e.g. no writable folder)
    };
    Result TryAcquire();
    bool Held() const { return held_; }
    QString FileName() const { return fileName_; }

private:
    QString fileName_;
    std::unique_ptr<QLockFile> lock_;
    bool held_ = false;
};

// Start-up rule of both programs: take the program's lock for the rest of the
// process, or end this copy at once, silently, with exit code 0, when another
// running copy holds it. A lock that cannot be made at all does not keep the
// program from running.
void EnsureSingleInstance(const QString& programName, const QString& folder = {});

}  // namespace vm::gui
