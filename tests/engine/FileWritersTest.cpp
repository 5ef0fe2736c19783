// Every file the engine writes goes through the one atomic write: private modes, no planted link
// followed, all or nothing when the disk fills up. One row per writer.
#include "engine/app/CrashReporter.h"
#include "engine/app/DemoFile.h"
#include "engine/app/MemoryLeakTracker.h"
#include "engine/resources/ImageLib.h"
#include "engine/resources/PakWriter.h"
#include "engine/sound/DSoundManager.h"
#include "platform/audio/AudioMixer.h"
#include "platform/audio/SoundDevice.h"
#include "platform/music/SoundFixtures.h"

#include "common/TempDir.h"
#include "common/WriterChecks.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <memory>

namespace {

// Runs fn with the working folder set to folder (writers of fixed names write there).
bool InFolder(const std::string& folder, const std::function<bool()>& fn)
{
    // getcwd fills a fixed 4096-byte buffer. If it fails, or the change into folder fails, fn is
    // never run and the call reports false.
    char old[4096];
    if (!::getcwd(old, sizeof old) || ::chdir(folder.c_str()) != 0)
        return false;
    bool ok = fn();
    // The old folder is restored even when fn failed. The result is true only if fn succeeded and
    // the folder came back, so one row can't leave later rows in the wrong folder.
    return ::chdir(old) == 0 && ok;
}

std::string FolderOf(const std::string& path)
{
    // Keeps everything before the last '/', so "/tmp/a/crash.txt" gives "/tmp/a". With no '/',
    // rfind gives npos and the whole string comes back.
    return path.substr(0, path.rfind('/'));
}

std::unique_ptr<ImageLib::Image> Picture(int round)
{
    std::unique_ptr<ImageLib::Image> image(ImageLib::NewImage(8, 6));
    for (int i = 0; i < 8 * 6; ++i)
        image->mBits[i] = 0xFF000000u | uint32_t(i * 5 * round) << 8;
    return image;
}

} // namespace

TEST(FileWriters, EveryEngineWriterIsPrivateFollowsNoLinkAndIsAllOrNothing)
{
    plat::AudioMixer mixer;
    Kivo::DSoundManager sounds(std::make_unique<plat::SoundDevice>(mixer), false);
    qvtest::TempDir sources;
    // Slot 1 gets a sound loaded from a tiny AU fixture, so the sound cache row has something to
    // write.
    sources.Write("beep.au", qvtest::MakeAu(4, 1, 8000, 1, std::string("\xFF\xF0\x80\x00", 4)));
    ASSERT_TRUE(sounds.ReadAuFile(1, sources.File("beep.au")));

    struct Row {
        const char* writer;
        const char* fileName;
        qvtest::FileWriteFn write;
    };
    const Row rows[] = {
        {"sound cache", "beep.wav",
         [&](const std::string& target, int round) {
             // The source name gets round extra 'x' characters, so each round passes a different
             // name.
             return sounds.WriteCachedWave(1, target, "sounds\\beep" + std::string(size_t(round), 'x') + ".au");
         }},
        {"PNG image", "shot.png",
         [](const std::string& target, int round) { return ImageLib::WritePNG(target, Picture(round).get()); }},
        {"JPEG image", "shot.jpg",
         [](const std::string& target, int round) { return ImageLib::WriteJPEG(target, Picture(round).get()); }},
        {"archive", "main.pak",
         [](const std::string& target, int round) {
             PakWriter pak;
             // The entry grows by 40 bytes per round. Write runs only if Add succeeded.
             return pak.Add("data\\entry.txt", std::string(size_t(40 * round), 'e')) && pak.Write(target);
         }},
        {"demo", "kivoapp1.dmo",
         [](const std::string& target, int round) {
             Kivo::DemoFile demo;
             // Seed and update count both follow round, so successive saves differ.
             demo.seed = uint32_t(round);
             demo.productVersion = "1.03";
             demo.totalUpdates = round;
             return demo.Save(target);
         }},
        {"crash report", "crash.txt",
         [](const std::string& target, int round) {
             // WriteCrashFile takes no path and writes into the working folder, so it is run from
             // the target's folder.
             return InFolder(FolderOf(target), [&] {
                 return Kivo::CrashReporter::WriteCrashFile("Exception: number " + std::to_string(round) + "\r\n");
             });
         }},
        {"leak report", "mem_leaks.txt",
         [](const std::string& target, int round) {
             Kivo::MemoryLeakTracker tracker;
             // Size 16*round and line round make each round's report differ.
             tracker.AddAllocation(0x1000, 16 * round, "file.cpp", round);
             return tracker.WriteReport(target);
         }},
    };
    for (const Row& row : rows) {
        // Labels any failure with the writer's name.
        SCOPED_TRACE(row.writer);
        // Each row gets a fresh folder, so files from one writer never meet the checks of another.
        qvtest::TempDir dir;
        qvtest::ExpectWritesSafely(dir.File(row.fileName), row.write);
    }
}
