/*
 * Checks the record file underneath a store: saving and loading records, telling apart the
 * outcomes of a load, and moving a damaged file aside. A StoreFile remembers which file it last
 * loaded, and reject depends on that, so the order of load, outside replacement and reject is what
 * the second test is about.
 */
#include "engine/base/StoreFile.h"

#include <gtest/gtest.h>

#include "tests/base/TestFiles.h"

namespace {

using base_test::readFile;
using base_test::writeFile;
using engine::StoreFile;

class StoreFileTest : public base_test::LogCaptureTest {
protected:
    // Each of these members is initialised from the one before, so their order matters.
    base_test::TempDir dir;
    std::filesystem::path file = dir / "store.dat";
    StoreFile store{file, {.header = "test-store 1", .what = "Test"}};
};

TEST_F(StoreFileTest, LoadTellsMissingLoadedAndDamagedApart) {
    EXPECT_EQ(store.load().status, StoreFile::LoadStatus::Missing);
    ASSERT_TRUE(store.save({{"a", "b"}, {""}}));
    const auto loaded = store.load();
    EXPECT_EQ(loaded.status, StoreFile::LoadStatus::Loaded);
    // A record holding one empty field must come back as such, not vanish or turn into a record
    // without fields.
    EXPECT_EQ(loaded.records, (std::vector<StoreFile::Record>{{"a", "b"}, {""}}));
    // A correct header with nothing after it is damage, not an empty store.
    writeFile(file, "test-store 1\n");
    EXPECT_EQ(store.load().status, StoreFile::LoadStatus::Damaged);
    EXPECT_EQ(base_test::asideCopies(file).size(), 1u);
    // One error in total, so neither the missing file nor the good load logged any.
    EXPECT_EQ(errorCount(), 1u);
}

// The owner rejects what it loaded; if another writer has replaced the file meanwhile, the new file
// is not the damaged one and must stay.
TEST_F(StoreFileTest, RejectLeavesAFileReplacedSinceItWasRead) {
    ASSERT_TRUE(store.save({{"old"}}));
    ASSERT_EQ(store.load().status, StoreFile::LoadStatus::Loaded);
    StoreFile other(file, {.header = "test-store 1", .what = "Test"});
    ASSERT_TRUE(other.save({{"new"}}));
    const std::string replaced = readFile(file);
    store.reject("nonsense record");
    EXPECT_EQ(readFile(file), replaced);
    EXPECT_TRUE(base_test::asideCopies(file).empty());
    EXPECT_TRUE(engine::Log::contains(engine::LogLevel::Error, "replaced since it was read"));

    // Loading again makes the new file the one that store has read, so now the same reject does
    // move it aside.
    ASSERT_EQ(store.load().status, StoreFile::LoadStatus::Loaded);
    store.reject("nonsense record");
    ASSERT_EQ(base_test::asideCopies(file).size(), 1u);
    EXPECT_EQ(readFile(base_test::asideCopies(file)[0]), replaced);
}

}  // namespace
