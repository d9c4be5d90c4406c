/*
 * Turns test sheets into a JSON description and has an external Python script write the workbook
 * file from it. WriteWorkbook serializes each sheet as {"name":…,"rows":[[cell,…],…]}, using
 * JsonCell for each cell. It writes the description next to the target as the path plus ".json"
 * and runs the script with the description and target paths. It then deletes the description and
 * asserts that the script exited with status 0.
 */
#include "server/admin/tests/WorkbookWriter.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>

#include <gtest/gtest.h>

#include "common/text/JsonText.h"
#include "tests/support/TestDir.h"

namespace vm::test {
namespace {

// Numbers use %.17g, which gives a double enough digits to read back unchanged: 1 becomes 1 and
// 0.1 becomes 0.10000000000000001. Empty cells, and any other kind, become null.
std::string JsonCell(const XCell& cell) {
    switch (cell.kind) {
        case XCell::Kind::Text: return JsonString(cell.text);
        case XCell::Kind::Number: {
            char buf[64];
            std::snprintf(buf, sizeof buf, "%.17g", cell.number);
            return buf;
        }
        default: return "null";
    }
}

}  // namespace

void WriteWorkbook(const std::filesystem::path& path, const std::vector<XSheet>& sheets) {
    std::string json = "[";
    for (std::size_t s = 0; s < sheets.size(); ++s) {
        if (s) json += ",";
        json += "{\"name\":" + JsonString(sheets[s].name) + ",\"rows\":[";
        for (std::size_t r = 0; r < sheets[s].rows.size(); ++r) {
            if (r) json += ",";
            json += "[";
            for (std::size_t c = 0; c < sheets[s].rows[r].size(); ++c) {
                if (c) json += ",";
                json += JsonCell(sheets[s].rows[r][c]);
            }
            json += "]";
        }
        json += "]}";
    }
    json += "]";
    const auto description = std::filesystem::path(path.string() + ".json");
    {
        std::ofstream out(description, std::ios::binary);
        out << json;
    }
    const auto script = SourceDir() / "tools" / "workbooks" / "write_workbook.py";
    const std::string command = std::string(VELMORA_PYTHON) + " '" + script.string() + "' '" +
                                description.string() + "' '" + path.string() + "'";
    const int rc = std::system(command.c_str());
    // The description is removed before the assertion, so it is gone even when the script fails.
    std::filesystem::remove(description);
    ASSERT_EQ(rc, 0) << command;
}

}  // namespace vm::test
