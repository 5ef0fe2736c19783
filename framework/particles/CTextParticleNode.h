#pragma once
// A particle showing a line of text: the text is rendered once, in white, into a picture of its
// own (the node's colour then tints it), centred on the node's position. A saved node renders
// its text again when it is read back.
#include "framework/particles/CParticleNode.h"

#include <memory>
#include <string>

namespace zr {
namespace graphics {

class CTextParticleNode : public CParticleNode {
public:
    CTextParticleNode();
    // fontId names a font resource; nothing is shown when it is not loaded.
    CTextParticleNode(const std::string& text, const std::string& fontId);
    CTextParticleNode(EmitterPtr emitter, const std::string& text, const std::string& fontId, bool eternal);
    ~CTextParticleNode() override;

    const std::string& GetText() const { return mText; }
    const std::string& GetFontId() const { return mFontId; }

    template <class Archive> void serialize(Archive& ar, unsigned);

private:
    void BuildTextImage();

    std::unique_ptr<Kivo::MemoryImage> mTextImage;
    std::string mText;
    std::string mFontId;
};

} // namespace graphics
} // namespace zr

ZR_SERIALIZATION_EXPORT_KEY(zr::graphics::CTextParticleNode, "zr::graphics::CTextParticleNode")
