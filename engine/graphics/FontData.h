#pragma once
// The shared data of an image font: runs a font descriptor (or reads the older image-plus-widths
// format) into a character map and a list of layers.
#include <list>
#include <map>
#include <memory>
#include <string>

#include "engine/graphics/DescParser.h"
#include "engine/graphics/FontLayer.h"

namespace Kivo {

class FontHost;
class Image;
class MemoryImage;

class FontData : public DescParser {
public:
    FontData();
    ~FontData() override;

    // False only when already initialized; mInitialized tells whether the file loaded.
    bool Load(FontHost* app, const std::string& fileName);
    // The older format: an image of characters side by side and a text file of widths. The data
    // keeps its own copy of the image, so it never depends on the caller's image staying alive.
    bool LoadLegacy(Image* image, const std::string& widthFileName);

    void Retain() { ++mRefCount; }
    void Release();

    bool ElementToLayer(const DataElement* element, FontLayer** layer);

    bool ReportError(const std::string& message) override;
    bool ExecuteCommand(ListDataElement* params) override;

    bool mInitialized = false;
    int mRefCount = 0;
    FontHost* mApp = nullptr;
    int mDefaultPointSize = 0;
    unsigned char mCharMap[256];
    std::list<FontLayer> mFontLayerList;
    std::map<std::string, FontLayer*> mFontLayerMap;
    std::string mSourceFile;
    std::string mFontErrorHeader;

private:
    using Elements = std::vector<std::unique_ptr<DataElement>>;

    FontLayer* AddLayer(const std::string& name, const FontLayer* source);

    bool Converted(bool ok);
    bool ReadName(const DataElement* element, std::string* out);
    bool ReadInt(const DataElement* element, int* out);
    bool ReadLayer(const DataElement* element, FontLayer** out);
    bool ReadListOfIntLists(const DataElement* element, std::vector<std::vector<int>>* out, bool* entryInvalid);

    bool CmdDefine(const Elements& p);
    bool CmdCreateHorzSpanRectList(const Elements& p);
    bool CmdSetDefaultPointSize(const Elements& p);
    bool CmdSetCharMap(const Elements& p);
    bool CmdCreateLayer(const Elements& p);
    bool CmdCreateLayerFrom(const Elements& p);
    bool CmdLayerAddTags(const Elements& p, std::vector<std::string> FontLayer::*tags);
    bool CmdLayerPointRange(const Elements& p);
    bool CmdLayerSetInt(const Elements& p, int FontLayer::*field);
    bool CmdLayerSetImage(const Elements& p);
    bool CmdLayerSetDrawMode(const Elements& p);
    bool CmdLayerSetColor(const Elements& p, Color FontLayer::*field);
    bool CmdLayerSetOffset(const Elements& p);
    bool CmdLayerSetCharInts(const Elements& p, int FontLayerChar::*field);
    bool CmdLayerSetImageMap(const Elements& p);
    bool CmdLayerSetCharOffsets(const Elements& p);
    bool CmdLayerSetKerningPairs(const Elements& p);

    std::unique_ptr<MemoryImage> mLegacyImage;
};

} // namespace Kivo
