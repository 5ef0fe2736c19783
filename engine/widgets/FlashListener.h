#pragma once
// Receives the events of a Flash widget's movie; the widget's owner implements it.
#include <string>

namespace Kivo {

class FlashListener {
public:
    virtual ~FlashListener() = default;
    // A playing movie stopped by itself while the widget was not paused.
    virtual void OnMovieFinished(int widgetId) = 0;
    virtual void OnFSCommand(int widgetId, const std::string& command, const std::string& argument) = 0;
};

} // namespace Kivo
