// Score-server replies are outside input: any bytes fill the tables within their bounds.
#include "game/progression/ScoreExchange.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string reply(reinterpret_cast<const char*>(data), size);
    std::vector<kx::CRecords::Record> global(kx::CRecords::max_global), daily(kx::CRecords::max_daily);
    kx::ParseScoreReply(reply, global, daily);
    if (global.size() != kx::CRecords::max_global || daily.size() != kx::CRecords::max_daily)
        __builtin_trap();
    for (const auto* table : {&global, &daily})
        for (const kx::CRecords::Record& r : *table)
            if (r.name.size() > kx::kMaxReplyTextBytes || r.level.size() > kx::kMaxReplyTextBytes)
                __builtin_trap();
    // No control byte reaches a table, and the log shows only printable bytes.
    for (const auto* table : {&global, &daily})
        for (const kx::CRecords::Record& r : *table)
            for (const std::string* text : {&r.name, &r.level})
                for (char c : *text)
                    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
                        __builtin_trap();
    for (char c : kx::PrintableText(reply, 512))
        if ((static_cast<unsigned char>(c) < 0x20 && c != '\n') || static_cast<unsigned char>(c) >= 0x7f)
            __builtin_trap();
    return 0;
}
