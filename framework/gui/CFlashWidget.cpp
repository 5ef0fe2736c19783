/*
 * Wraps an engine Flash host in a widget. Construction and templates start a movie, Resize hands
 * the clamped size to the host, and Draw and Update pass straight to the host. A save stores only
 * the base widget and the movie name. On load the saved rectangle sizes the host first, and the
 * movie restarts without fitting, only when IsDataFolderPath accepts its path.
 */
#include "framework/gui/CFlashWidget.h"

#include "framework/serialization/ArchiveExport.h"

#include "engine/graphics/Graphics.h"
#include "engine/widgets/FlashWidget.h"

#include <boost/serialization/base_object.hpp>
#include <boost/serialization/string.hpp>

#include <algorithm>
#include <cstdlib>

namespace zr {
namespace gui {
namespace {

// The host draws through a picture of its size: a size from a script or a damaged save is kept
// to what a screen can show.
int HostExtent(float v)
{
    constexpr float kLargest = 8192;
    // Negative sizes give 0, and sizes are truncated: 10000.5 becomes 8192, while 300.7 becomes
    // 300.
    return v > 0 ? int(std::min(v, kLargest)) : 0; // also NaN
}

} // namespace

CFlashWidget::CFlashWidget() : CFlashWidget(std::string(), std::string(), 0) { }

CFlashWidget::CFlashWidget(const std::string& movie, const std::string& id, uint32_t layer)
    : CBaseWidget(id, layer), mFlash(std::make_shared<Kivo::FlashWidget>(0, nullptr)), mMovie(movie)
{
    mFlash->StartMovie(movie);
}

// The host is created before LoadFromTemplate runs, so PlayFlash there has a host to start the
// movie on.
CFlashWidget::CFlashWidget(const CLoader::CTemplate* t) : mFlash(std::make_shared<Kivo::FlashWidget>(0, nullptr))
{
    LoadFromTemplate(t);
}

CFlashWidget::~CFlashWidget()
{
    mFlash.reset();
}

const std::string& CFlashWidget::GetTypeId() const
{
    static const std::string type("CFlashWidget");
    return type;
}

void CFlashWidget::Draw(Kivo::Graphics* g)
{
    g->SaveState();
    PrepareGraphics(g);
    mFlash->Draw(g);
    g->RestoreState();
}

void CFlashWidget::Update(float)
{
    mFlash->Update();
}

void CFlashWidget::Resize(float width, float height)
{
    CBaseWidget::Resize(width, height);
    mFlash->SetBounds(0, 0, HostExtent(width), HostExtent(height));
}

void CFlashWidget::PlayFlash(const std::string& movie, bool fit)
{
    mMovie = movie;
    mFlash->StartMovie(movie);
    if (fit) {
        // atoi reads a variable that is not a number as 0, so fitting to a host that reports
        // nothing gives 0 x 0.
        const int height = std::atoi(mFlash->GetMovieVariable("height").c_str());
        const int width = std::atoi(mFlash->GetMovieVariable("width").c_str());
        Resize(float(width), float(height));
    }
}

void CFlashWidget::LoadFromTemplate(const CLoader::CTemplate* t)
{
    std::string movie;
    // PlayFlash runs before the common attributes are applied, and a template without "flash"
    // starts no movie.
    if (t && t->GetAttribute("flash", movie))
        PlayFlash(movie, true);
    CBaseWidget::LoadFromTemplate(t);
}

bool CFlashWidget::IsDataFolderPath(const std::string& movie)
{
    if (movie.empty())
        return true;
    // Rejects rooted paths such as "/a" or "\a" and drive paths such as "C:movie".
    if (movie[0] == '/' || movie[0] == '\\' || (movie.size() >= 2 && movie[1] == ':'))
        return false;
    for (unsigned char c : movie)
        if (c < 0x20 || c == 0x7F)
            return false;
    // ".." as a whole path component (either separator).
    size_t start = 0;
    // Using <= lets a trailing separator still produce a final empty component. For example,
    // "a/../b" splits into "a", "..", "b" and is rejected at the second part.
    while (start <= movie.size()) {
        const size_t end = movie.find_first_of("\\/", start);
        const std::string part = movie.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (part == "..")
            return false;
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return true;
}

template <class Archive> void CFlashWidget::serialize(Archive& ar, unsigned)
{
    ar& boost::serialization::base_object<CBaseWidget>(*this);
    ar& mMovie;
    if (Archive::is_loading::value) {
        // The saved size stands; a movie outside the data folder is not started.
        mFlash->SetBounds(0, 0, HostExtent(GetRect().mWidth), HostExtent(GetRect().mHeight));
        if (IsDataFolderPath(mMovie))
            PlayFlash(mMovie, false);
    }
}

// Only these two save archive types get the serialize body from this file.
template void CFlashWidget::serialize(serialization::CSaveOArchive&, unsigned);
template void CFlashWidget::serialize(serialization::CSaveIArchive&, unsigned);

} // namespace gui
} // namespace zr

ZR_SERIALIZATION_EXPORT_IMPLEMENT(zr::gui::CFlashWidget)
