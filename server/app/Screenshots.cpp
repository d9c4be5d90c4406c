// Pictures of the administrator's windows for the README, drawn by the real
// window classes on Qt's offscreen platform in the current folder (which
// holds server.mdb with the demo data): velmora-screenshots OUTPUT_FOLDER.
// The score window is shown with a few sample results written into the copy
// of server.mdb it works on.
#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <cstdio>
#include <cstdlib>

#include "common/db/CADOConn.h"
#include "common/db/Tables.h"
#include "common/gui/Controls.h"
#include "common/gui/Fonts.h"
#include "common/settings/Settings.h"
#include "common/ui/Messages.h"
#include "server/admin/gui/CAboutDlg.h"
#include "server/admin/gui/CImportDlg.h"
#include "server/admin/gui/CVelmoraDlg.h"
#include "server/scores/gui/CAchievement.h"
#include "server/service/gui/CServerDlg.h"

namespace {

bool Save(QWidget& window, const QDir& out, const char* name) {
    window.show();
    QApplication::processEvents();
    const QString file = out.filePath(QString::fromUtf8(name));
    if (!window.grab().save(file)) {
        std::fprintf(stderr, "cannot write %s\n", file.toLocal8Bit().constData());
        return false;
    }
    std::printf("%s\n", file.toLocal8Bit().constData());
    window.hide();
    return true;
}

void SetText(QWidget* window, int id, const char* text) {
    vm::gui::FindControl<QLineEdit>(window, id)->setText(QString::fromUtf8(text));
}

// Sample hand-ins of the first eight examinees, as the exam service stores them.
bool StoreSampleResults() {
    const char* scores[] = {"92", "85.5", "100", "76", "88", "92", "64.5", "97"};
    const char* used[] = {"00:41:12", "00:38:40", "00:29:05", "00:52:31", "00:44:18", "00:36:57", "00:58:02", "00:33:46"};
    vm::CADOConn db;
    db.OpenConnection(vm::kServerDb);
    if (!db.IsOpen()) return false;
    bool ok = db.ExecuteStatement("update examinee set 备注='2024年度安全知识考试' where 编号=1", vm::kServerDb);
    for (int i = 0; i < 8 && ok; ++i) {
        ok = db.ExecuteStatement("update examinee set 得分=?,用时=?,状态=?,交卷时间=? where 编号=?", vm::kServerDb,
                                 {std::string(scores[i]), std::string(used[i]), std::string(vm::kStatusDone),
                                  "2024-06-01 10:" + std::to_string(10 + i * 5) + ":00", static_cast<long long>(i + 1)});
    }
    return db.CloseQuietly() && ok;
}

}  // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    if (argc != 2) {
        std::fprintf(stderr, "usage: velmora-screenshots OUTPUT_FOLDER\n");
        return 2;
    }
    QApplication app(argc, argv);
    const QDir out(QString::fromLocal8Bit(argv[1]));
    vm::RecordingSink messages;
    vm::SetMessageSink(&messages);
    vm::gui::InstallFontSubstitutions();

    using D = vm::CVelmoraDlg;
    bool ok = true;
    {
        D admin{vm::gui::DesktopHooks{}};
        ok &= Save(admin, out, "admin-login.png");
        SetText(&admin, D::IDC_USER, vm::kDefaultAdminUserName);
        SetText(&admin, D::IDC_PASSWORD, vm::kDefaultAdminPassword);
        admin.OnLogin();
        SetText(&admin, D::IDC_EXAM_NAME, "2024年度安全知识考试");
        SetText(&admin, D::IDC_SINGLE_COUNT, "10");
        SetText(&admin, D::IDC_TRUE_FALSE_COUNT, "5");
        SetText(&admin, D::IDC_MULTIPLE_COUNT, "5");
        SetText(&admin, D::IDC_TIME_LIMIT, "60");
        ok &= Save(admin, out, "admin-settings.png");
        vm::CImportExam import(QStringLiteral("questions.xls"), &admin);
        ok &= Save(import, out, "admin-import.png");
        vm::CAboutDlg about(&admin);
        ok &= Save(about, out, "admin-about.png");
    }
    if (!StoreSampleResults()) {
        std::fprintf(stderr, "cannot store the sample results in server.mdb\n");
        return 1;
    }
    {
        // The exam service window of the same exam, started on a free port:
        // the examinees who handed in show their results from the start.
        vm::ExamSettings settings{"10", "5", "5", "2024年度安全知识考试", "60", "统一卷"};
        vm::CServerDlg service(settings, 0);
        ok &= service.Opened();
        if (auto* start = vm::gui::FindControl<QPushButton>(&service, vm::CServerDlg::kIdStart)) start->click();
        ok &= service.Service().IsRunning();
        ok &= Save(service, out, "admin-service.png");
    }
    vm::CAchievement scores{vm::gui::DesktopHooks{}};
    scores.OnRanked();
    ok &= Save(scores, out, "admin-scores.png");
    for (const auto& m : messages.Messages()) std::fprintf(stderr, "message: %s\n", m.text.c_str());
    vm::SetMessageSink(nullptr);
    return ok && messages.Messages().empty() ? 0 : 1;
}
