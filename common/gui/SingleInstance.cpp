#include "common/gui/SingleInstance.h"

#include <QDir>
#include <cstdlib>

namespace vm::gui {

SingleInstanceLock::SingleInstanceLock(const QString& programName, const QString& folder)
    : fileName_(QDir(folder.isEmpty() ? QDir::tempPath() : folder).filePath(programName + ".lock")),
      lock_(std::make_unique<QLockFile>(fileName_)) {
    // A running copy may hold its lock for days: never take a lock over
    // because of its age, only because its owner process is gone.
    lock_->setStaleLockTime(0);
}

SingleInstanceLock::Result SingleInstanceLock::TryAcquire() {
    if (held_) return Result::Acquired;
    held_ = lock_->tryLock(0);
    if (held_) return Result::Acquired;
    return lock_->error() == QLockFile::LockFailedError ? Result::HeldElsewhere : Result::Unavailable;
}

void EnsureSingleInstance(const QString& programName, const QString& folder) {
    static std::unique_ptr<SingleInstanceLock> lock;
    if (lock && lock->Held()) return;
    lock = std::make_unique<SingleInstanceLock>(programName, folder);
    if (lock->TryAcquire() == SingleInstanceLock::Result::HeldElsewhere) std::_Exit(0);
}

}  // namespace vm::gui
