/*
 * Drives the exam service from one controlling thread. Open builds the kept connections, the paper
 * assembly and the request handler, and keeps them only if every check passes. Start makes the
 * connection engine once, listens, makes paper B, then runs the engine. Stop ends the engine and
 * closes the handler's database. control_ makes the control calls run one at a time. objects_
 * guards the pointers that queries from worker-thread listeners read, and is always taken after
 * control_.
 */
#include "server/service/ExamService.h"

#include "common/db/ConnectionReuse.h"
#include "common/db/ScopedConnection.h"
#include "common/db/Tables.h"
#include "common/text/LeadingNumber.h"
#include "common/ui/Captions.h"
#include "common/ui/Messages.h"
#include "server/service/ConnectionEngine.h"
#include "server/service/ServiceEntry.h"

namespace vm {

ExamService::ExamService(std::string databaseFile) : databaseFile_(std::move(databaseFile)) {}

// Stopping first means the worker threads have ended and the database is closed before any member
// is destroyed.
ExamService::~ExamService() { Stop(); }

namespace {

// Logins and hand-ins find examinees by seat number; files made before the
// index existed get it here. Without it they still work, only slower.
void EnsureSeatIndex(const std::string& databaseFile) {
    ScopedConnection db(databaseFile);
    if (db.IsOpen()) db.ExecuteStatement(kSqlCreateSeatIndex, databaseFile);
}

}  // namespace

void ExamService::SetStatusListener(StatusListener listener, StatusRunEnd runEnd) {
    // The listener is stored for a handler made by a later Open and is passed on to one that
    // already exists.
    std::lock_guard lock(control_);
    std::lock_guard objects(objects_);
    statusListener_ = listener;
    statusRunEnd_ = runEnd;
    if (handler_) handler_->SetStatusListener(std::move(listener), std::move(runEnd));
}

void ExamService::SetNoticeListener(NoticeListener listener) {
    std::lock_guard lock(control_);
    std::lock_guard objects(objects_);
    noticeListener_ = listener;
    if (handler_) handler_->SetNoticeListener(std::move(listener));
}

void ExamService::SetClock(ClockFunction clock) {
    std::lock_guard lock(control_);
    std::lock_guard objects(objects_);
    clock_ = clock;
    if (handler_) handler_->SetClock(std::move(clock));
}

bool ExamService::Open(const ExamSettings& settings) {
    std::lock_guard lock(control_);
    // Stop never resets handler_, so once an Open succeeds, every later Open on this object is
    // refused.
    if (handler_) return false;
    const auto type = PaperTypeFromWord(settings.paperType);
    if (!type) {
        ShowMessage("考卷选项“" + settings.paperType + "”无效，应为统一卷、AB卷或随机卷。", kCaptionWarning);
        return false;
    }
    // An empty result means the exam name was refused; the refusal text explains why.
    auto answer = RequestHandler::BuildSettingsAnswer(settings.timeLimit, settings.examName);
    if (!answer) {
        ShowMessage(ExamNameRefusal(settings.examName), kCaptionWarning);
        return false;
    }
    // Only leading digits count, so "12" gives 12, and an empty or non-digit text gives 0.
    const QuestionCounts counts{LeadingInteger(settings.singleCount),
                                LeadingInteger(settings.trueFalseCount),
                                LeadingInteger(settings.multipleCount)};
    // Everything is built in locals and moved into members only at the end. Any failure below
    // therefore leaves the service closed, with no partial state.
    auto keep = std::make_unique<KeepConnections>(databaseFile_);
    auto papers = std::make_unique<PaperAssembly>(databaseFile_, counts, *type);
    auto handler = std::make_unique<RequestHandler>(databaseFile_, *papers, *answer);
    // Listeners and a clock set before Open are handed to the new handler here.
    if (statusListener_) handler->SetStatusListener(statusListener_, statusRunEnd_);
    if (noticeListener_) handler->SetNoticeListener(noticeListener_);
    if (clock_) handler->SetClock(clock_);

    // An exam must not run on a table that cannot store its results.
    if (!handler->LoadStatusTable()) {
        ShowMessage(kOpenExamineesUnreadable, "警告");
        return false;
    }
    EnsureSeatIndex(databaseFile_);
    PrepareInterim(databaseFile_);
    // A fixed paper is made now, so a bank that cannot supply it fails Open instead of Start.
    // Random papers only need the bank snapshot.
    if (*type != PaperType::Random) {
        auto paper = papers->MakePaper(PaperLetter::A);
        if (!paper) {
            ShowMessage(paper.error(), kCaptionWarning);
            return false;
        }
    } else if (auto failure = papers->TakeBankSnapshot()) {
        ShowMessage(*failure, kCaptionWarning);
        return false;
    }
    // objects_ is taken only to publish the results, so queries are not blocked during the
    // database work above.
    std::lock_guard objects(objects_);
    keepConnections_ = std::move(keep);
    settings_ = settings;
    papers_ = std::move(papers);
    handler_ = std::move(handler);
    return true;
}

bool ExamService::IsOpen() const {
    std::lock_guard lock(objects_);
    return handler_ != nullptr;
}

std::vector<StatusRow> ExamService::Rows() const {
    std::lock_guard lock(objects_);
    return handler_ ? handler_->Rows() : std::vector<StatusRow>{};
}

bool ExamService::Start(std::uint16_t port) {
    std::lock_guard lock(control_);
    // Refused before Open and while running. After a Stop, the same engine is reused.
    if (!handler_ || (engine_ && engine_->IsRunning())) return false;
    if (!engine_) {
        std::lock_guard objects(objects_);
        engine_ = std::make_unique<ConnectionEngine>(*handler_);
    }
    if (!engine_->Listen(port)) return false;
    // Paper B exists before the first connection is accepted.
    if (papers_->Type() == PaperType::AB && !papers_->KeptPaper(PaperLetter::B)) {
        auto paper = papers_->MakePaper(PaperLetter::B);
        if (!paper) {
            // Closes the socket Listen just opened, so a later Start can listen again.
            engine_->Stop();
            ShowMessage(paper.error(), kCaptionWarning);
            return false;
        }
    }
    return engine_->Run();
}

bool ExamService::IsRunning() const {
    std::lock_guard lock(objects_);
    return engine_ && engine_->IsRunning();
}

std::uint16_t ExamService::Port() const {
    std::lock_guard lock(objects_);
    return engine_ ? engine_->Port() : 0;
}

std::size_t ExamService::WorkerCount() const {
    std::lock_guard lock(objects_);
    return engine_ ? engine_->WorkerCount() : 0;
}

std::size_t ExamService::CheckHeartbeats() {
    std::lock_guard lock(control_);
    if (!engine_ || !handler_) return 0;
    // The handler's Now is used, so a clock set through SetClock drives the timeout.
    return engine_->CheckHeartbeats(handler_->Now());
}

std::size_t ExamService::LiveConnections() const {
    std::lock_guard lock(objects_);
    return engine_ ? engine_->LiveConnections() : 0;
}

void ExamService::ResetStatus(const std::string& seat) {
    std::lock_guard lock(control_);
    if (handler_) handler_->StatusChange(seat, kConnNew);
}

bool ExamService::ResetStatus(std::size_t row, const std::string& expected) {
    std::lock_guard lock(control_);
    return handler_ && handler_->ResetStatusIf(row, expected);
}

void ExamService::Stop() {
    std::lock_guard lock(control_);
    // The engine stops first, so no worker thread still uses the handler's database when it
    // closes.
    if (engine_) engine_->Stop();
    if (handler_) handler_->CloseDatabase();
    // No more work of the service: its kept connections are closed.
    keepConnections_.reset();
}

bool ExamService::RemoveInterim() { return DropInterim(databaseFile_); }

}  // namespace vm
