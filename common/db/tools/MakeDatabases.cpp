// Build step: writes the shipped, empty server.mdb and client.mdb into the
// folder given as the only argument (the same work as `velmora-cli init`).
#include <clocale>
#include <iostream>

#include "common/db/DatabaseFile.h"
#include "common/ui/Messages.h"

int main(int argc, char** argv) {
    std::setlocale(LC_ALL, "C.UTF-8");
    vm::SetProgramName("velmora-make-databases");
    if (argc != 2) {
        std::cerr << "usage: velmora-make-databases FOLDER" << std::endl;
        return 2;
    }
    return vm::CreateShippedDatabases(argv[1]) ? 0 : 1;
}
