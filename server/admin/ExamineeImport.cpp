// The examinee import: examinee.xls, sheet "Sheet1", into the examinee list.
#include "server/admin/SheetImport.h"

namespace vm {
namespace {

const SheetLayout& ExamineeLayout() {
    static const SheetLayout layout{
        "examinee",
        "姓名|姓别|单位|部门|座位号|",
        {"姓名", "姓别", "单位", "部门", "座位号"},
        {true, true, true, true, true},
        "Excel考生表没有按照模板要求输入，导入失败！",
        "提示",
        "delete from  examinee where id not in(select min(id) from examinee group by "
        "姓名,单位,部门)",
        "delete from examinee where 姓名 is null",
        "考生表",
        nullptr,
    };
    return layout;
}

}  // namespace

ImportOutcome ImportExaminees(const std::filesystem::path& workbook,
                              const ImportProgress& progress) {
    return ImportSheet(ExamineeLayout(), workbook, progress);
}

}  // namespace vm
