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
    return 0;
}
