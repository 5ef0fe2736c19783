#pragma once
// Records the calls a player interface makes into replaced entry points, as "Name(a,b)".
#include <string>
#include <vector>

namespace qvtest {

using Calls = std::vector<std::string>;

inline Calls& CallLog()
{
    static Calls calls;
    return calls;
}

template <typename... A> void LogCall(const char* name, A... args)
{
    std::string s = std::string(name) + "(";
    bool first = true;
    ((s += (first ? "" : ",") + std::to_string(args), first = false), ...);
    CallLog().push_back(s + ")");
}

// The calls made since the last take.
inline Calls TakeCalls()
{
    Calls c;
    c.swap(CallLog());
    return c;
}

} // namespace qvtest
