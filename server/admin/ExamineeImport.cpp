// The examinee import: examinee.xls, sheet "Sheet1", into the examinee list.
#include "common/db/Tables.h"
#include "common/ui/Captions.h"
#include "server/admin/SheetImport.h"

namespace vm {
namespace {

// The layout is built once, on the first call, and shared by every import. The heading row lists
// five names, each followed by "|", which map in order onto the five columns given next.
const SheetLayout& ExamineeLayout() {
    static const SheetLayout layout{
        kTableExaminee,
        "姓名|姓别|单位|部门|座位号|",
        {kColName, kColSex, kColUnit, kColDepartment, kColSeat},
        {true, true, true, true, true},
        "Excel考生表没有按照模板要求输入，导入失败！",
        kCaptionNotice,
        kSqlDeleteDuplicateExaminees,
        kSqlDeleteNamelessExaminees,
        "考生表",
        nullptr,
    };
    return layout;
}

}  // namespace

ImportOutcome ImportExaminees(const std::filesystem::path& workbook,
                              const ImportProgress& progress) {
    // All of the reading, checking and storing happens in ImportSheet with this layout; the
    // progress callback is passed on unchanged.
    return ImportSheet(ExamineeLayout(), workbook, progress);
}

}  // namespace vm
