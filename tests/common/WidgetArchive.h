#pragma once
// A widget tree written to the bytes of a save archive and read back, as the game saves it.
#include "framework/gui/CBaseWidget.h"
#include "framework/serialization/CSaveIArchive.h"
#include "framework/serialization/CSaveOArchive.h"

#include <boost/serialization/shared_ptr.hpp>

#include <memory>
#include <sstream>
#include <string>

namespace qvtest {

inline std::string WriteWidget(const std::shared_ptr<zr::gui::CBaseWidget>& w)
{
    std::ostringstream os(std::ios::binary);
    {
        zr::serialization::CSaveOArchive oa(os);
        oa << w;
    }
    return os.str();
}

inline std::shared_ptr<zr::gui::CBaseWidget> ReadWidget(const std::string& bytes)
{
    std::istringstream is(bytes, std::ios::binary);
    zr::serialization::CSaveIArchive ia(is);
    std::shared_ptr<zr::gui::CBaseWidget> w;
    ia >> w;
    return w;
}

} // namespace qvtest
