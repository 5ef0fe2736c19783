#pragma once
// A full level-2 board on the built demo data (three stripes of twelve holes, most of them
// filled, a bonus, the conveyor with a switching and a fill shape among nine, a shape in the
// cursor piece), drawn through the display driver on the software-surface or the 3D path.
#include "engine/app/KivoAppBase.h"
#include "engine/display/DDImage.h"
#include "engine/display/DDInterface.h"
#include "engine/display/DisplayHost.h"
#include "engine/graphics/Graphics.h"
#include "engine/graphics/ImageHost.h"
#include "engine/resources/ResourceManager.h"
#include "framework/gui/ResourceAccess.h"
#include "game/core/CConstants.h"
#include "game/board/CBonus.h"
#include "game/board/CCursor.h"
#include "game/board/CFillShape.h"
#include "game/board/CHole.h"
#include "game/board/CPipeline.h"
#include "game/board/CShape.h"
#include "game/board/CStripe.h"
#include "game/board/CStripeArea.h"
#include "game/board/CSwitchShape.h"
#include "game/board/ShapeLoader.h"
#include "platform/surface/DirectDraw.h"

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <vector>

namespace qvbench {

using namespace kx;

class BenchApp : public Kivo::KivoAppBase {
public:
    BenchApp() { SetScreenSize(800, 600); }
};

constexpr int kCell = 60;
const Kivo::Color kColors[3] = {Kivo::Color(64, 170, 176), Kivo::Color(216, 92, 120), Kivo::Color(120, 186, 88)};

struct Board {
    explicit Board(bool threeD) : driver(&host)
    {
        std::filesystem::current_path(QV_BENCH_DATA_DIR);
        Kivo::ImageHost::SetGlobal(nullptr);
        driver.mIs3D = threeD;
        driver.Init(nullptr, true);
        driver.mDD->SetPresenter([](const uint32_t*, int, int) {});
        Kivo::DDImage::SetDefaultDriver(&driver);
        zr::gui::g_ResourceManager = app.GetResourceManager();
        app.GetResourceManager()->ParseResourcesFile("properties\\resources.xml");
        app.GetResourceManager()->LoadResources("General");
        CConstants::Instance().Load("properties/constants.xml");
        ShapeLoader_LoadShapes();
        CFillShape::LoadSettings();
        CBonus::LoadBonuses();
        CStripe::LoadStripeImages();
        std::srand(5);

        area->MoveTo(40, 86);
        area->Resize(720, 250);
        for (int s = 0; s < 3; ++s) {
            auto stripe = std::make_shared<CStripe>(s % 2 ? -36 : 36);
            stripe->Resize(12 * kCell, kCell);
            std::vector<std::shared_ptr<CHole>> holes;
            for (int i = 0; i < 12; ++i) {
                auto hole = std::make_shared<CHole>((i + s) % 4);
                hole->Resize(kCell, kCell);
                stripe->InsertHole(hole);
                holes.push_back(hole);
            }
            stripe->GenerateImage();
            for (int i = 0; i < 12; ++i)
                if (i % 3 != 1)
                    holes[i]->InsertShape(std::make_shared<CShape>(holes[i]->GetShapeID(), kColors[i % 3]));
            if (s == 0)
                holes[1]->SetBonus(CBonus(500, 500, 1e9f, "coins"));
            area->InsertStripe(stripe);
        }
        area->StartPlay();
        for (int i = 0; i < 1000 && !area->IsPlaying(); ++i)
            area->UpdateFrame(10);

        pipeline->MoveTo(48, 392);
        pipeline->Resize(504, 60);
        for (int i = 0; i < 7; ++i)
            pipeline->AddShape(std::make_shared<CShape>(i % 4, kColors[i % 3]));
        auto switching = std::make_shared<CSwitchShape>(700, Kivo::Color(255, 255, 255));
        for (int id = 0; id < 4; ++id)
            switching->AddID(id);
        pipeline->AddShape(switching);
        auto fill = std::make_shared<CFillShape>(400);
        for (const Kivo::Color& c : kColors)
            fill->AddColor(c);
        fill->Resize(kCell, kCell);
        pipeline->AddShape(fill);
        for (int i = 0; i < 1000; ++i)
            pipeline->UpdateFrame(10);

        cursor->Resize(800, 600);
        cursor->MouseMove(400, 300);
        cursor->SetShape(std::make_shared<CShape>(2, kColors[2]));
    }
    ~Board()
    {
        // The app here has no display, so a picture freed later would stay in the driver's list
        // of textured pictures: the driver lets go of its textures first.
        driver.Cleanup();
        // The catalogues load once a run in the game; a benchmark builds its board more than once.
        PurgeShapes();
        ShapeLoader_Reset();
        CFillShape::ReleaseSettings();
        CBonus::ResetCatalogue();
        CStripe::ResetDecoration();
        zr::gui::g_ResourceManager = nullptr;
        Kivo::DDImage::SetDefaultDriver(nullptr);
    }

    void Step()
    {
        for (zr::gui::CBaseWidget* w :
             {static_cast<zr::gui::CBaseWidget*>(area.get()), static_cast<zr::gui::CBaseWidget*>(pipeline.get()),
              static_cast<zr::gui::CBaseWidget*>(cursor.get())}) {
            w->Update(10);
            w->UpdateFrame(10);
        }
        Kivo::Graphics g(driver.GetFrameImage());
        g.SetColor(Kivo::Color(24, 28, 48));
        g.FillRect(0, 0, 800, 600);
        area->Draw(&g);
        pipeline->Draw(&g);
        cursor->Draw(&g);
        driver.Redraw();
    }

    BenchApp app;
    Kivo::DisplayHost host;
    Kivo::DDInterface driver;
    std::shared_ptr<CStripeArea> area = std::make_shared<CStripeArea>(nullptr);
    std::shared_ptr<CPipeline> pipeline = std::make_shared<CPipeline>(nullptr);
    std::shared_ptr<CCursor> cursor = std::make_shared<CCursor>(nullptr);
};

} // namespace qvbench
