// The work beneath the game's start-up, done with the raw libraries and nothing of ours: the
// start-up figure's counterpart. In the data folder it is run in: SDL's video, audio and timer
// with an 800 x 600 window and an open audio device; every XML file parsed with TinyXML; the
// checksums of the properties files with zlib; every PNG decoded to RGBA with libpng and every
// WAV read with SDL; every script compiled by Lua; the four faces the data names matched by
// fontconfig and their printable ASCII glyphs rendered by FreeType at their sizes; then a frame
// presented and everything closed.
//
//     quorvanta_raw_load        (run in the built data folder)
#include <SDL.h>
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <lua.hpp>
#include <png.h>
#include <tinyxml.h>
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

unsigned long Crc(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return crc32(crc32(0, nullptr, 0), reinterpret_cast<const Bytef*>(bytes.data()), uInt(bytes.size()));
}

bool DecodePng(const fs::path& file, std::vector<uint8_t>& pixels)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, file.c_str()))
        return false;
    image.format = PNG_FORMAT_BGRA;
    pixels.resize(PNG_IMAGE_SIZE(image));
    const bool ok = png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr) != 0;
    png_image_free(&image);
    return ok;
}

void Silence(void*, Uint8* stream, int len)
{
    SDL_memset(stream, 0, size_t(len));
}

struct Face {
    const char* family;
    int size;
    bool bold;
};

} // namespace

int main()
{
    int failures = 0;
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_AUDIO | SDL_INIT_TIMER) != 0)
        return std::fprintf(stderr, "SDL: %s\n", SDL_GetError()), 1;
    SDL_Window* window = SDL_CreateWindow("raw", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 800, 600, 0);
    SDL_AudioSpec want{}, have{};
    want.freq = 44100;
    want.format = AUDIO_S16SYS;
    want.channels = 2;
    want.samples = 1024;
    want.callback = Silence;
    const SDL_AudioDeviceID audio = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (!window || !audio)
        return std::fprintf(stderr, "SDL: %s\n", SDL_GetError()), 1;
    SDL_PauseAudioDevice(audio, 0);

    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    size_t pictures = 0, sounds = 0, documents = 0, scripts = 0;
    unsigned long sum = 0;
    std::vector<uint8_t> pixels;
    for (const fs::directory_entry& e : fs::recursive_directory_iterator(".")) {
        if (!e.is_regular_file())
            continue;
        const std::string ext = e.path().extension().string();
        if (ext == ".xml") {
            TiXmlDocument doc(e.path().string());
            failures += !doc.LoadFile();
            ++documents;
            if (e.path().parent_path().filename() == "properties")
                sum ^= Crc(e.path());
        } else if (ext == ".png") {
            failures += !DecodePng(e.path(), pixels);
            ++pictures;
        } else if (ext == ".wav") {
            SDL_AudioSpec spec;
            Uint8* buffer = nullptr;
            Uint32 length = 0;
            if (SDL_LoadWAV(e.path().c_str(), &spec, &buffer, &length))
                SDL_FreeWAV(buffer);
            else
                ++failures;
            ++sounds;
        } else if (ext == ".lua") {
            failures += luaL_loadfile(L, e.path().c_str()) != LUA_OK;
            lua_settop(L, 0);
            ++scripts;
        }
    }
    lua_close(L);

    FT_Library ft = nullptr;
    FT_Init_FreeType(&ft);
    FcInit();
    const Face faces[] = {
        {"DejaVu Sans", 12, true}, {"DejaVu Sans", 14, true}, {"DejaVu Sans", 11, false}, {"DejaVu Serif", 24, true}};
    for (const Face& f : faces) {
        FcPattern* pattern = FcPatternCreate();
        FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(f.family));
        FcPatternAddInteger(pattern, FC_WEIGHT, f.bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
        FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
        FcDefaultSubstitute(pattern);
        FcResult result = FcResultNoMatch;
        FcPattern* match = FcFontMatch(nullptr, pattern, &result);
        FcPatternDestroy(pattern);
        FcChar8* file = nullptr;
        FT_Face face = nullptr;
        if (!match || FcPatternGetString(match, FC_FILE, 0, &file) != FcResultMatch ||
            FT_New_Face(ft, reinterpret_cast<const char*>(file), 0, &face) != 0) {
            ++failures;
        } else {
            FT_Set_Pixel_Sizes(face, 0, FT_UInt(f.size));
            for (FT_ULong c = 32; c < 127; ++c)
                failures += FT_Load_Char(face, c, FT_LOAD_RENDER) != 0;
            FT_Done_Face(face);
        }
        if (match)
            FcPatternDestroy(match);
    }
    FT_Done_FreeType(ft);

    SDL_Surface* screen = SDL_GetWindowSurface(window);
    if (screen) {
        SDL_FillRect(screen, nullptr, 0);
        SDL_UpdateWindowSurface(window);
    }
    SDL_CloseAudioDevice(audio);
    SDL_DestroyWindow(window);
    SDL_Quit();
    std::printf("%zu pictures, %zu sounds, %zu XML files, %zu scripts, checksum %lx, %d failures\n", pictures, sounds,
                documents, scripts, sum, failures);
    return failures ? 1 : 0;
}
