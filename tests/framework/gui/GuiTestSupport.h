#pragma once
// A headless application for widget tests: the framework's globals point at it (resource
// manager, cursor manager), the standard creators are registered, and small pictures can be
// written and loaded as image resources.
#include "engine/app/AppTestSupport.h"

#include "framework/gui/CCreatorRegistry.h"
#include "framework/gui/CCursorManager.h"
#include "framework/gui/ResourceAccess.h"
#include "framework/lua/FrameworkCreators.h"

#include "common/TestPictures.h"
#include "engine/resources/ImageLib.h"
#include "engine/resources/ResourceManager.h"
#include "engine/widgets/WidgetManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace qvtest {

inline void EnsureStandardCreators()
{
    if (!zr::gui::CCreatorRegistry::Instance().IsRegistered("image_widget"))
        zr::lua::RegisterFrameworkCreators();
}

// A picture of w x h pixels coloured by pixel(x, y) (0xAARRGGBB).
inline void WritePicture(const std::string& path, int w, int h, const std::function<uint32_t(int, int)>& pixel)
{
    ASSERT_TRUE(qvtest::WritePng(path, w, h, pixel));
}

class GuiTest : public ::testing::Test {
protected:
    GuiTest()
    {
        zr::gui::g_ResourceManager = app.GetResourceManager();
        zr::gui::CCursorManager::Instance().SetApplication(&app);
        EnsureStandardCreators();
        app.GetWidgetManager()->SetInputMapping(Kivo::Rect(0, 0, 800, 600), Kivo::Rect(0, 0, 800, 600));
    }
    ~GuiTest() override
    {
        zr::gui::g_ResourceManager = nullptr;
        zr::gui::CCursorManager::Instance().SetApplication(nullptr);
    }

    // Loads the images (Image elements of a manifest, paths relative to the scratch folder) as
    // the resource group "Test". Single quotes may stand for the manifest's double quotes.
    void LoadImages(std::string elements)
    {
        std::replace(elements.begin(), elements.end(), '\'', '"');
        files.Write("resources.xml",
                    "<?xml version=\"1.0\"?>\n<ResourceManifest><Resources id=\"Test\">"
                    "<SetDefaults path=\"" +
                        files.Path() + "\"/>" + elements + "</Resources></ResourceManifest>\n");
        ASSERT_TRUE(app.GetResourceManager()->ParseResourcesFile(files.File("resources.xml")))
            << app.GetResourceManager()->GetErrorMessage();
        ASSERT_TRUE(app.GetResourceManager()->LoadResources("Test")) << app.GetResourceManager()->GetErrorMessage();
    }

    UserFolders folders;
    TestApp app;
    TempDir files;
};

} // namespace qvtest
