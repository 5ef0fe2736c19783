#pragma once
// Live-editable constants: a literal written as KIVO_M(literal) (or KIVO_M1 .. KIVO_M9 for more
// uses on one line) can be changed while the program runs. Each use site owns a descriptor
// whose tag names its source file, its site number and its line; the debug key Alt+R re-reads
// the source files of the sites in use and stores the literals written there now.
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

namespace Kivo {

struct LiveConstantValue {
    bool modified = false;
    int32_t intValue = 0;
    double numberValue = 0.0;
    std::string textValue;
};

constexpr size_t kLiveConstantTagSize = 512;

// The descriptor a use site owns: state (non-zero until registered), its value record, and the
// tag "KIVOMODVAL" + source path + site number + "," + line.
struct LiveConstantSite {
    uint8_t state;
    LiveConstantValue* value;
    char tag[kLiveConstantTagSize];
};

struct LiveConstantFile {
    bool inUse = false;
    // Site number -> (descriptor, line).
    std::map<int32_t, std::pair<LiveConstantSite*, int32_t>> sites;
};

std::map<std::string, LiveConstantFile>& LiveConstantRegistry();
// Named integer constants the integer literal parser accepts.
std::map<std::string, int32_t>& LiveConstantNames();
// Seconds since 1970 of the newest source seen by a reparse; 0 before the first.
int64_t& LiveConstantLastChangeTime();

void RegisterLiveConstantSite(LiveConstantSite* site);
void AttachLiveConstantValue(LiveConstantSite* site);
void ScanImageForLiveConstants();
bool ScanForLiveConstantTags(const void* start, size_t byteCount);
bool SplitLiveConstantTag(std::string& tag, int32_t& siteNumber, int32_t& line);
bool ParseLiveConstantString(const char* text, std::string& out);
bool ParseLiveConstantInt(const char* text, int32_t& out);
bool ParseLiveConstantDouble(const char* text, double& out);
// True when a source file changed since the last reparse; problems are shown in message boxes.
bool ReparseLiveConstants();

// What a use site gives: its own literal until a reparse stored a value of that kind.
inline int LiveConstantRead(int literal, const LiveConstantValue& v)
{
    return v.modified ? v.intValue : literal;
}
inline double LiveConstantRead(double literal, const LiveConstantValue& v)
{
    return v.modified ? (v.numberValue != 0.0 || v.intValue == 0 ? v.numberValue : v.intValue) : literal;
}
inline float LiveConstantRead(float literal, const LiveConstantValue& v)
{
    return float(LiveConstantRead(double(literal), v));
}
inline const char* LiveConstantRead(const char* literal, const LiveConstantValue& v)
{
    return v.modified ? v.textValue.c_str() : literal;
}

} // namespace Kivo

#define KIVO_LIVE_STR2(x) #x
#define KIVO_LIVE_STR(x) KIVO_LIVE_STR2(x)
#define KIVO_LIVE_SITE(literal, number)                                                                                \
    ::Kivo::LiveConstantRead(literal, []() -> const ::Kivo::LiveConstantValue& {                                       \
        static ::Kivo::LiveConstantSite site = {                                                                       \
            1, nullptr, "KIVOMODVAL" __FILE__ KIVO_LIVE_STR(number) "," KIVO_LIVE_STR(__LINE__)};                      \
        if (site.state != 0)                                                                                           \
            ::Kivo::RegisterLiveConstantSite(&site);                                                                   \
        return *site.value;                                                                                            \
    }())
#define KIVO_M(literal) KIVO_LIVE_SITE(literal, __COUNTER__)
#define KIVO_M1(literal) KIVO_LIVE_SITE(literal, __COUNTER__)
#define KIVO_M2(literal) KIVO_LIVE_SITE(literal, __COUNTER__)
#define KIVO_M3(literal) KIVO_LIVE_SITE(literal, __COUNTER__)
#define KIVO_M4(literal) KIVO_LIVE_SITE(literal, __COUNTER__)
#define KIVO_M5(literal) KIVO_LIVE_SITE(literal, __COUNTER__)
#define KIVO_M6(literal) KIVO_LIVE_SITE(literal, __COUNTER__)
#define KIVO_M7(literal) KIVO_LIVE_SITE(literal, __COUNTER__)
#define KIVO_M8(literal) KIVO_LIVE_SITE(literal, __COUNTER__)
#define KIVO_M9(literal) KIVO_LIVE_SITE(literal, __COUNTER__)
