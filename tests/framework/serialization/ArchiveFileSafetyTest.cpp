#include "framework/serialization/ArchiveFile.h"

#include "common/TempDir.h"
#include "common/WriterChecks.h"

#include <gtest/gtest.h>

#include <boost/serialization/string.hpp>

// Save files are written like every other file: private, through no planted link, whole or not
// at all.
TEST(ArchiveFile, SavesArePrivateFollowNoLinkAndAreAllOrNothing)
{
    qvtest::TempDir dir;
    qvtest::ExpectWritesSafely(dir.File("state"), [](const std::string& target, int round) {
        return zr::serialization::WriteArchiveFile(
            target, [&](zr::serialization::CSaveOArchive& oa) { oa << std::string(size_t(50 * round), 's'); });
    });
}
