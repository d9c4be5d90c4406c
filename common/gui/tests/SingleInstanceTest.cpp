/*
 * Tests the single-instance lock both within one process and across processes. The cross-process
 * cases run the probe program, found at SINGLE_INSTANCE_PROBE, in its "hold" and "start" modes.
 * The fixture's temporary directory is the lock folder, and each lock is per name, so "Client" and
 * "Velmora" never block each other. The cases cover a second lock while the first is held, a
 * second copy that ends with status 0 and no output, a lock file left behind by a killed holder,
 * and a folder that does not exist.
 */
#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

#include "common/gui/SingleInstance.h"
#include "tests/support/TestDir.h"

namespace vm::gui {
namespace {

using Result = SingleInstanceLock::Result;

class SingleInstanceTest : public test::TestDir {
protected:
    QString Folder() const { return QString::fromStdString(Dir().string()); }

    // Starts a copy that takes the lock and keeps it until it is killed.
    std::unique_ptr<QProcess> StartHolder(const QString& name) {
        auto p = std::make_unique<QProcess>();
        p->start(SINGLE_INSTANCE_PROBE, {Folder(), name, "hold"});
        // Waiting for the "locked" line, not merely for the process to start, makes sure the
        // holder owns the lock before a competing copy runs; 10000 is milliseconds.
        EXPECT_TRUE(p->waitForReadyRead(10000));
        EXPECT_EQ(p->readAllStandardOutput(), "locked\n");
        return p;
    }

    struct Run { int exitCode; QByteArray out, err; };
    Run StartCopy(const QString& name, const QString& folder) {
        QProcess p;
        p.start(SINGLE_INSTANCE_PROBE, {folder, name, "start"});
        EXPECT_TRUE(p.waitForFinished(10000));
        return {p.exitCode(), p.readAllStandardOutput(), p.readAllStandardError()};
    }
};

TEST_F(SingleInstanceTest, SecondLockFailsWhileTheFirstIsHeld) {
    auto first = std::make_unique<SingleInstanceLock>("Client", Folder());
    SingleInstanceLock second("Client", Folder());
    SingleInstanceLock otherProgram("Velmora", Folder());
    EXPECT_EQ(first->TryAcquire(), Result::Acquired);
    EXPECT_EQ(second.TryAcquire(), Result::HeldElsewhere);
    EXPECT_EQ(otherProgram.TryAcquire(), Result::Acquired);
    // Destroying the first lock releases it, so the same second object that was refused can now
    // acquire.
    first.reset();
    EXPECT_EQ(second.TryAcquire(), Result::Acquired);
}

TEST_F(SingleInstanceTest, SecondCopyEndsSilently) {
    auto holder = StartHolder("Velmora");
    const Run second = StartCopy("Velmora", Folder());
    EXPECT_EQ(second.exitCode, 0);
    EXPECT_EQ(second.out, "");
    EXPECT_EQ(second.err, "");
    // The other program is not affected.
    EXPECT_EQ(StartCopy("Client", Folder()).out, "running\n");
    // Killing and reaping the holder keeps it from outliving the test and holding the folder's
    // lock.
    holder->kill();
    holder->waitForFinished();
}

TEST_F(SingleInstanceTest, LockOfACrashedCopyDoesNotBlock) {
    auto holder = StartHolder("Client");
    holder->kill();  // SIGKILL: no chance to remove its lock file
    ASSERT_TRUE(holder->waitForFinished(10000));
    // Checking that the file survived the SIGKILL makes the next steps really test a stale lock
    // file, not an absent one.
    ASSERT_TRUE(QFile::exists(Folder() + "/Client.lock"));

    EXPECT_EQ(StartCopy("Client", Folder()).out, "running\n");
    SingleInstanceLock lock("Client", Folder());
    EXPECT_EQ(lock.TryAcquire(), Result::Acquired);
}

TEST_F(SingleInstanceTest, LockThatCannotBeMadeDoesNotKeepTheProgramFromRunning) {
    const QString missing = Folder() + "/no/such/folder";
    SingleInstanceLock lock("Client", missing);
    // An unmakeable lock reports Unavailable, not HeldElsewhere, and the start-up rule still lets
    // the copy print "running".
    EXPECT_EQ(lock.TryAcquire(), Result::Unavailable);
    EXPECT_EQ(StartCopy("Client", missing).out, "running\n");
}

}  // namespace
}  // namespace vm::gui
