/*
 * Renders a text particle's string once into an image the node owns, using a font found by id, and
 * shows it. Building waits until the text, the font id, the resource manager and the font are all
 * present; a loaded node builds after its text and font id are read.
 */
#include "framework/particles/CTextParticleNode.h"

#include "framework/gui/ResourceAccess.h"
#include "framework/serialization/ArchiveExport.h"

#include "engine/graphics/Font.h"
#include "engine/graphics/Graphics.h"
#include "engine/graphics/MemoryImage.h"

#include <boost/serialization/base_object.hpp>
#include <boost/serialization/string.hpp>

#include <utility>

namespace zr {
namespace graphics {

CTextParticleNode::CTextParticleNode() = default;

CTextParticleNode::CTextParticleNode(const std::string& text, const std::string& fontId) : mText(text), mFontId(fontId)
{
    BuildTextImage();
}

CTextParticleNode::CTextParticleNode(EmitterPtr emitter, const std::string& text, const std::string& fontId,
                                     bool eternal)
    : CParticleNode(std::move(emitter), eternal), mText(text), mFontId(fontId)
{
    BuildTextImage();
}

CTextParticleNode::~CTextParticleNode() = default;

void CTextParticleNode::BuildTextImage()
{
    if (mText.empty() || mFontId.empty() || mTextImage || !gui::g_ResourceManager)
        return;
    Kivo::Font* font = gui::FindFontById(mFontId);
    if (!font)
        return;
    // A space on each side pads the picture, and the text then starts one space width in.
    const int width = font->StringWidth(" " + mText + " ");
    const int height = font->GetHeight();
    // RenderPicture calls the lambda to draw into the new picture before it returns.
    mTextImage = RenderPicture(width, height, [&](Kivo::Graphics* g) {
        g->SetColor(Kivo::Color(255, 255, 255, 255));
        g->SetFont(font);
        // The baseline sits the descent above the bottom: height 20 and descent 5 draw at y 15.
        g->DrawText(mText, font->CharWidth(' '), height - font->GetDescent());
    });
    if (mTextImage)
        ShowRenderedPicture(mTextImage.get());
}

template <class Archive> void CTextParticleNode::serialize(Archive& ar, unsigned)
{
    ar& boost::serialization::base_object<CParticleNode>(*this);
    ar& mText& mFontId;
    if (Archive::is_loading::value)
        BuildTextImage();
}

template void CTextParticleNode::serialize(serialization::CSaveOArchive&, unsigned);
template void CTextParticleNode::serialize(serialization::CSaveIArchive&, unsigned);

} // namespace graphics
} // namespace zr

ZR_SERIALIZATION_EXPORT_IMPLEMENT(zr::graphics::CTextParticleNode)
