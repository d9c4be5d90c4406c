// Paper assembly of the exam service.
//
// A paper is a random sample of the question bank: the set numbers of
// single-choice, true/false and multiple-choice questions, each type drawn
// without repetition and kept in drawing order. The draw goes through the
// staging table `interim` of server.mdb: the chosen questions are appended to
// it, read back in insertion order, turned into the paper text and deleted.
// `interim` is empty whenever no paper is being made, also after a failed
// assembly.
//
// Paper types: "统一卷" one paper for all (paper A, made when the service
// opens); "AB卷" paper A for odd seat numbers and paper B (made when the
// service starts) for even ones; "随机卷" a new draw for every login
// confirmation.
//
// Random papers ("随机卷") are drawn from a snapshot of the bank instead: the
// bank cannot change while the service is open, so the questions are read
// once, when the service opens, each already turned into its record of the
// paper text in wire encoding; a draw then only picks and joins records and
// never touches `interim`, which stays empty. A draw from the snapshot gives
// the same papers, flags and failure texts as one through `interim`.
//
// Thread safety: Assemble() holds the paper lock from the first draw to the
// finished text, so two assemblies never mix their rows in `interim`; draws
// from the snapshot need no lock and run side by side.
// Papers A and B are kept under their own small lock and never change once
// made; PaperForConnection() may be called from any thread.
#pragma once

#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/protocol/Result.h"

namespace vm {

class CADOConn;

// The paper type words of the exam settings.
inline constexpr const char* kPaperUnified = "统一卷";
inline constexpr const char* kPaperAB = "AB卷";
inline constexpr const char* kPaperRandom = "随机卷";

enum class PaperType { Unified, AB, Random };

// The two papers that are made once and kept.
enum class PaperLetter { A, B };

// std::nullopt for any text that is not one of the three words.
std::optional<PaperType> PaperTypeFromWord(std::string_view word);

struct QuestionCounts {
    int single = 0;     // "单选题"
    int trueFalse = 0;  // "判断题"
    int multiple = 0;   // "多选题"
};

// A finished paper: the whole paper message (4 header bytes, then the paper
// text in GB18030), shared by every connection that sends it.
using PaperMessage = std::shared_ptr<const std::string>;

// The paper text (UTF-8) inside a paper message; for checks and tests.
std::string PaperTextOf(const PaperMessage& message);

// Creates `interim` in the database file, or empties it when it exists.
// False when the table can neither be made nor emptied.
bool PrepareInterim(const std::string& databaseFile);

// Removes `interim` (the service's exit). The result is only informative.
bool DropInterim(const std::string& databaseFile);

class PaperAssembly {
public:
    PaperAssembly(std::string databaseFile, QuestionCounts counts, PaperType type);
    PaperAssembly(const PaperAssembly&) = delete;
    PaperAssembly& operator=(const PaperAssembly&) = delete;

    PaperType Type() const { return type_; }
    const QuestionCounts& Counts() const { return counts_; }

    // Draws a complete paper. Fails, with a text fit to show to the
    // administrator, when the bank cannot be read, holds fewer questions of a
    // type than asked for, a question cannot be staged or carried, `interim`
    // cannot be written, or the paper would exceed 65,535 bytes on the wire.
    // A failed paper is never handed out in part.
    Result<PaperMessage> Assemble();

    // Paper A (made when the service opens, unless the papers are random)
    // and paper B (made when the service starts, for "AB卷" only): MakePaper
    // assembles one and keeps it when it succeeds; KeptPaper is empty until then.
    Result<PaperMessage> MakePaper(PaperLetter letter);
    PaperMessage KeptPaper(PaperLetter letter) const;

    // Reads the bank into the snapshot random papers are drawn from; the
    // failure text when the bank cannot be read. Taken by the service when it
    // opens; otherwise the first random assembly takes it.
    std::optional<std::string> TakeBankSnapshot();

    // The paper for one login confirmation. `seat` is the seat number of the
    // connection's accepted login, nullptr when it has none (counts as even).
    // "统一卷": paper A; "AB卷": A for an odd seat, B otherwise; "随机卷": a
    // new assembly, handed out and not kept. Fails when the paper needed has
    // not been made or the assembly fails.
    Result<PaperMessage> PaperForConnection(const std::string* seat);

    struct BankSnapshot;

private:
    Result<PaperMessage> AssembleLocked();
    Result<PaperMessage> DrawThroughInterim(CADOConn& db);
    Result<PaperMessage> AssembleFromSnapshot(const BankSnapshot& bank) const;
    Result<std::shared_ptr<const BankSnapshot>> Snapshot();
    std::optional<std::string> DrawQuestions(CADOConn& db, const char* typeWord, int count);

    const std::string databaseFile_;
    const QuestionCounts counts_;
    const PaperType type_;

    std::mutex paperLock_;  // held for a whole assembly

    std::mutex snapshotMutex_;  // guards snapshot_
    std::shared_ptr<const BankSnapshot> snapshot_;
    // snapshot_ once taken; it is never replaced and lives as long as this.
    std::atomic<const BankSnapshot*> snapshotTaken_{nullptr};

    mutable std::mutex papersMutex_;  // guards kept_
    std::array<PaperMessage, 2> kept_;  // papers A and B
};

}  // namespace vm
