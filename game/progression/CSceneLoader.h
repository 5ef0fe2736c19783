#pragma once
// The catalogue of the gods' worlds from "properties\image_settings.xml": for each world id, the
// image of its god and its floors (the lifeless strips from top to bottom, then the living ones in
// the same order). One loader serves the whole run; life scenes point at its definitions, so a
// reload updates definitions in place and never removes one.
#include <map>
#include <string>
#include <vector>

namespace kx {

struct CSceneDefinition {
    std::string id;
    std::string god_image;
    // Always an even count.
    std::vector<std::string> floors;
};

class CSceneLoader {
public:
    static constexpr const char* kDefaultFile = "properties\\image_settings.xml";

    // Created on first use by reading kDefaultFile; when that fails the error reaches the caller
    // (zr::gui::DataFileError, a std::runtime_error naming the file) and the next use tries
    // again. A use after exit raises "Dead Reference Detected".
    static CSceneLoader& Instance();
    static CSceneLoader* CreateInstance();

    // An empty catalogue (tests and tools fill it with LoadScenes).
    CSceneLoader() = default;
    CSceneLoader(const CSceneLoader&) = delete;
    CSceneLoader& operator=(const CSceneLoader&) = delete;

    // The definition with that id, or null.
    CSceneDefinition* GetScene(const std::string& id);
    // Reads a scenes file over the catalogue: rows with known ids update those definitions in
    // place. A row whose floors do not come in pairs is reported in an "image_setting error" box
    // and left out. A file that cannot be read raises zr::gui::DataFileError naming it.
    void LoadScenes(const std::string& path);
    size_t Count() const { return mScenes.size(); }

private:
    std::map<std::string, CSceneDefinition> mScenes;
};

} // namespace kx
