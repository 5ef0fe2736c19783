/*
 * Checks demo recording and playback through the test app. While recording, outside reads
 * (registry values, a file's bytes) and synced bools and strings also go into the demo stream. On
 * playback those same calls answer from the stream in the order they were recorded, whatever the
 * store or the file now hold. Recorded failures replay as failures, and a replayed value never
 * grows past the caller's buffer.
 */
#include "AppTestSupport.h"

#include "platform/registry/RegistryStore.h"

#include <gtest/gtest.h>

using qvtest::TestApp;

// What a recorded run read from outside comes back on playback, even when the outside changed.
TEST(DemoSyncTest, RecordedOutsideValuesReplay)
{
    qvtest::UserFolders folders;
    folders.Tmp().Write("level.txt", "stripes");
    std::string file = folders.Tmp().File("level.txt");
    TestApp app;
    app.Demo().SetRecording(true);
    ASSERT_TRUE(app.WriteRegistryNumber("Score", 77));
    int32_t n = 0;
    ASSERT_TRUE(app.ReadRegistryNumber("Score", n));
    // A failed read is recorded too, so on playback it fails again instead of finding a value.
    EXPECT_FALSE(app.ReadRegistryNumber("Missing", n));
    Kivo::Buffer read;
    ASSERT_TRUE(app.ReadFileToBuffer(file, read));
    bool flag = true;
    app.SyncBoolWithDemo(flag);
    std::string text = "card name";
    app.SyncStringWithDemo(text);

    // Playback: the store and the file are gone; the stream answers.
    app.Demo().SetRecording(false);
    app.Demo().SetPlaying(true);
    app.Demo().Stream().SeekFront();
    ::unlink(file.c_str());
    app.SetRegistryKey("Test Company\\Qvt");
    // During playback the write still reports success, and the read below returns the recorded 77,
    // not 1.
    EXPECT_TRUE(app.WriteRegistryNumber("Score", 1));
    n = 0;
    ASSERT_TRUE(app.ReadRegistryNumber("Score", n));
    EXPECT_EQ(n, 77);
    EXPECT_FALSE(app.ReadRegistryNumber("Missing", n));
    Kivo::Buffer replayed;
    ASSERT_TRUE(app.ReadFileToBuffer(file, replayed));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(replayed.GetBytes()), size_t(replayed.GetDataLen())),
              "stripes");
    bool flag2 = false;
    app.SyncBoolWithDemo(flag2);
    EXPECT_TRUE(flag2);
    std::string text2;
    app.SyncStringWithDemo(text2);
    EXPECT_EQ(text2, "card name");
    // Reaching the end shows that every recorded item was consumed, one by one, in the order it
    // was recorded.
    EXPECT_TRUE(app.Demo().Stream().AtEnd());
}

TEST(DemoSyncTest, ReplayedReadNeverOverrunsTheCallersBuffer)
{
    qvtest::UserFolders folders;
    TestApp app;
    app.Demo().SetRecording(true);
    ASSERT_TRUE(app.WriteRegistryText("Name", "a long recorded text"));
    char big[64];
    uint32_t type = 0, size = sizeof big;
    ASSERT_TRUE(app.ReadRegistryValue("Name", type, big, size));
    app.Demo().SetRecording(false);
    app.Demo().SetPlaying(true);
    app.Demo().Stream().SeekFront();
    EXPECT_TRUE(app.WriteRegistryText("Name", "x"));
    char small[4] = {'k', 'k', 'k', 'k'};
    size = sizeof small;
    // The recorded text needs more than 4 bytes, so the read fails and leaves both the buffer and
    // size as they were.
    EXPECT_FALSE(app.ReadRegistryValue("Name", type, small, size));
    EXPECT_EQ(small[0], 'k');
    EXPECT_EQ(size, 4u);
}

TEST(DemoSyncTest, FileReadsReportMissingFiles)
{
    qvtest::UserFolders folders;
    TestApp app;
    Kivo::Buffer b;
    const uint8_t keep[2] = {1, 2};
    b.SetData(keep, 2);
    EXPECT_FALSE(app.ReadFileToBuffer(folders.Tmp().File("none.bin"), b));
    // A missing file fails the read and leaves the buffer's two bytes in place.
    EXPECT_EQ(b.GetDataLen(), 2);
}
