#pragma once
// What the message sink showed while a test ran.
#include "platform/ui/MessageSink.h"

#include <string>

namespace qvtest {

// The boxes the recorder caught since the last look, one "caption: text" line each; the
// recorder starts empty again. "" when nothing was shown, so EXPECT_EQ(Messages(r), "") fails
// with every text.
std::string Messages(plat::MessageRecorder& recorder);

} // namespace qvtest
