// A saved particle widget is outside input: damage is refused with an archive error, nothing
// leaks, and a tree that reads whole can be updated and drawn.
#include "framework/gui/CBaseWidget.h"
#include "framework/particles/CParticleWidget.h"
#include "framework/particles/ParticleLuaApi.h"
#include "framework/serialization/ArchiveExport.h"

#include "engine/graphics/Graphics.h"
#include "engine/graphics/MemoryImage.h"

#include <boost/serialization/shared_ptr.hpp>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <sstream>
#include <string>

// The script API names every particle class: linking it brings in the export of each of them.
static luabind::scope (*const gKeepClasses)() = &zr::graphics::ParticleClassesLuaScope;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    (void)gKeepClasses;
    std::istringstream is(std::string(reinterpret_cast<const char*>(data), size), std::ios::binary);
    std::shared_ptr<zr::gui::CBaseWidget> widget;
    try {
        zr::serialization::CSaveIArchive ia(is);
        ia >> widget;
    } catch (const std::bad_alloc&) {
        __builtin_trap(); // a length the reader should have refused
    } catch (const std::exception&) {
        return 0;
    }
    if (auto* particles = dynamic_cast<zr::gui::CParticleWidget*>(widget.get())) {
        Kivo::MemoryImage frame(nullptr);
        frame.ResetToSize(64, 48);
        Kivo::Graphics g(&frame);
        for (int i = 0; i < 3; ++i) {
            particles->Update(10);
            particles->Draw(&g);
        }
    }
    return 0;
}
