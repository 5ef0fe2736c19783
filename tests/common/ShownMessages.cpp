/*
 * Joins each caught box into a "caption: text" line, then clears the recorder for the next look.
 */
#include "common/ShownMessages.h"

namespace qvtest {

std::string Messages(plat::MessageRecorder& recorder)
{
    std::string all;
    for (const plat::MessageRecord& m : recorder.Records())
        all += m.caption + ": " + m.text + "\n";
    recorder.Clear();
    return all;
}

} // namespace qvtest
