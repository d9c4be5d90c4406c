// The examinee program's reading of a paper message from the exam service.
//
// Properties: a payload is either refused with a reason or read into a paper
// whose every field is free of the separators, and a paper that was read
// gives back exactly the payload it came from when it is written again.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "common/protocol/Paper.h"
#include "common/text/WireCodec.h"
#include "fuzz/FuzzCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view payload(reinterpret_cast<const char*>(data), size);
    const auto paper = vm::proto::ParsePaperPayload(payload);
    if (!paper) {
        FUZZ_CHECK(!paper.error().empty());
        return 0;
    }
    for (const auto& q : paper->questions) {
        for (const std::string* field : {&q.type, &q.stem, &q.answer, &q.points, &q.a, &q.b, &q.c, &q.d}) {
            FUZZ_CHECK(vm::proto::IsPaperFieldText(*field));
            FUZZ_CHECK(vm::IsValidUtf8(*field));
        }
    }
    const auto text = vm::proto::BuildPaperText(*paper);
    FUZZ_CHECK(text.ok());
    const auto wire = vm::Utf8ToWire(*text);
    FUZZ_CHECK(wire.has_value());
    FUZZ_CHECK(*wire == payload);
    return 0;
}
