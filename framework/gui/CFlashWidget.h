#pragma once
// A widget that shows a Flash movie through the engine's Flash host, drawn at its own place and
// ticked on every update. No player exists on this platform: the host keeps its size, draws its
// frame and reports no movie variables, so a movie's own size reads as 0 x 0. Templates name it
// "flash_widget"; the Flash hint window holds one.
//
// Template: "flash" (the movie, played and taking its size), then the common attributes.
#include "framework/gui/CBaseWidget.h"

#include <memory>
#include <string>

namespace Kivo {
class FlashWidget;
}

namespace zr {
namespace gui {

class CFlashWidget : public CBaseWidget {
public:
    CFlashWidget(const std::string& movie, const std::string& id, uint32_t layer);
    explicit CFlashWidget(const CLoader::CTemplate* t);
    ~CFlashWidget() override;

    void Draw(Kivo::Graphics* g) override;
    // One tick of the host.
    void Update(float elapsed) override;
    const std::string& GetTypeId() const override;
    // The host takes the size.
    void Resize(float width, float height) override;
    void LoadFromTemplate(const CLoader::CTemplate* t) override;

    // Starts the movie; with fit, the widget takes the size the movie declares.
    void PlayFlash(const std::string& movie, bool fit);
    const std::string& GetMovie() const { return mMovie; }
    Kivo::FlashWidget* GetHost() const { return mFlash.get(); }

    // A movie named by a save is played only when it lies in the data folder: a relative path
    // without "..", of printable characters.
    static bool IsDataFolderPath(const std::string& movie);

    template <class Archive> void serialize(Archive& ar, unsigned);

private:
    friend class boost::serialization::access;
    // The construction a save is read into: no movie.
    CFlashWidget();

    std::shared_ptr<Kivo::FlashWidget> mFlash;
    std::string mMovie;
};

} // namespace gui
} // namespace zr

ZR_SERIALIZATION_EXPORT_KEY(zr::gui::CFlashWidget, "zr::gui::CFlashWidget")
