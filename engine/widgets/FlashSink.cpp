#include "engine/widgets/FlashSink.h"

#include "engine/widgets/FlashWidget.h"

namespace Kivo {

int32_t FlashSink::Invoke(int32_t memberId, const std::vector<Argument>& arguments)
{
    switch (memberId) {
    case kFSCommand:
        // Only the event's own shape (command and argument, both strings) reaches the listener.
        if (mWidget && arguments.size() == 2 && arguments[0].isString && arguments[1].isString)
            mWidget->OnFSCommand(arguments[1].isNull ? std::string() : arguments[1].text,
                                 arguments[0].isNull ? std::string() : arguments[0].text);
        return 0;
    case kOnProgress:
    case kOnReadyStateChange: return 0;
    default: return kMemberNotFound;
    }
}

} // namespace Kivo
