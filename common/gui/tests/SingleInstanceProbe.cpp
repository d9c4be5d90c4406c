// A stand-in program for the single-instance tests.
//   single_instance_probe FOLDER NAME hold   take the lock, print "locked", wait to be killed
//   single_instance_probe FOLDER NAME start  the programs' start-up rule, then print "running"
#include <QCoreApplication>
#include <cstdio>
#include <cstring>
#include <unistd.h>

#include "common/gui/SingleInstance.h"

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 4) return 2;
    const QString folder = QString::fromLocal8Bit(argv[1]);
    const QString name = QString::fromLocal8Bit(argv[2]);
    if (std::strcmp(argv[3], "hold") == 0) {
        vm::gui::SingleInstanceLock lock(name, folder);
        if (lock.TryAcquire() != vm::gui::SingleInstanceLock::Result::Acquired) return 3;
        std::printf("locked\n");
        std::fflush(stdout);
        for (;;) pause();
    }
    vm::gui::EnsureSingleInstance(name, folder);
    std::printf("running\n");
    return 0;
}
