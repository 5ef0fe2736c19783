#pragma once
// What fonts need of the application: shared layer images and the error popup. The application
// object implements it and installs itself with SetGlobal.
#include <string>

#include "engine/graphics/SharedImageHandle.h"

namespace Kivo {

class FontHost {
public:
    virtual ~FontHost() = default;

    // The shared image of a program path; *loadedNow tells whether it was loaded by this call.
    // An empty handle when the image cannot be had.
    virtual SharedImageHandle AcquireSharedImage(const std::string& path, const std::string& variant,
                                                 bool* loadedNow) = 0;
    virtual void ShowErrorPopup(const std::string& message) = 0;

    static FontHost* GetGlobal();
    static void SetGlobal(FontHost* host);
};

} // namespace Kivo
