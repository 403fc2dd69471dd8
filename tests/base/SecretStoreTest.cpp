/*
 * Checks a key-to-secret store, both held in memory and backed by a file. The file tests write
 * through one store and open another on the same path, so they see what reached the disk rather
 * than what the first store remembers. They cover file modes, damaged contents, failed writes and
 * read-only access. Log capture runs throughout, and the fixture searches the captured lines for
 * the test secret after each test.
 */
#include "engine/base/SecretStore.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "tests/base/TestFiles.h"

namespace {

using base_test::readFile;
using base_test::writeFile;
using engine::Log;
using engine::LogLevel;
using engine::SecretStore;

constexpr const char* kSecret = "s3cr3t-VALUE-do-not-log";

// Keeps only the permission bits, dropping the file type. If stat fails, the zeroed struct gives
// mode 0, which matches none of the modes expected here.
unsigned modeOf(const std::filesystem::path& p) {
    struct stat st {};
    ::stat(p.c_str(), &st);
    return st.st_mode & 0777;
}

class SecretStoreTest : public base_test::LogCaptureTest {
protected:
    // The scan has to come before the base TearDown, which stops the capture. It covers every test
    // of this fixture, so a new test gets the leak check without asking for it.
    void TearDown() override {
        for (const auto& line : Log::captured())
            EXPECT_EQ(line.text.find(kSecret), std::string::npos) << line.text;
        LogCaptureTest::TearDown();
    }
    // Declared before file, whose initialiser uses it; members are initialised in declaration
    // order.
    base_test::TempDir dir;
    std::filesystem::path file = dir / "secrets";
};

TEST_F(SecretStoreTest, InMemoryBasics) {
    auto s = SecretStore::inMemory();
    EXPECT_FALSE(s->get("id").has_value());
    s->set("id", kSecret);
    EXPECT_TRUE(s->has("id"));
    EXPECT_EQ(s->get("id"), kSecret);
    EXPECT_FALSE(s->has("ID"));
    s->set("empty", "");
    EXPECT_EQ(s->get("empty"), "") << "an empty secret is still present";
    s->erase("id");
    EXPECT_FALSE(s->has("id"));
}

TEST_F(SecretStoreTest, EveryChangeIsOnDiskAt0600) {
    const mode_t oldMask = ::umask(0);  // the private mode must not depend on the caller's umask
    // The umask belongs to the whole process, so it is put back straight after the writes, before
    // any check runs.
    auto s = SecretStore::openFile(file);
    s->set("id", kSecret);
    // The explicit lengths keep the embedded NUL bytes; without them both strings would end at the
    // first NUL. Tab, newline and 0xff must survive the file format as well.
    s->set(std::string("bin\0\n", 5), std::string("\xff\t\0", 3));
    ::umask(oldMask);
    EXPECT_EQ(modeOf(file), 0600u);
    {
        // The first store is still open here, so the data must have been written by set itself and
        // not on destruction.
        auto other = SecretStore::openFile(file);
        EXPECT_EQ(other->get("id"), kSecret);
        EXPECT_EQ(other->get(std::string("bin\0\n", 5)), std::string("\xff\t\0", 3));
    }
    s->erase("id");
    EXPECT_FALSE(SecretStore::openFile(file)->has("id"));
    EXPECT_EQ(errorCount(), 0u);
}

TEST_F(SecretStoreTest, LooseExistingFileIsTightenedAndLogged) {
    // The temporary store is gone at the end of this statement, so the mode is loosened on a file
    // that nobody holds open.
    SecretStore::openFile(file)->set("id", kSecret);
    ::chmod(file.c_str(), 0644);
    auto s = SecretStore::openFile(file);
    EXPECT_EQ(modeOf(file), 0600u);
    EXPECT_TRUE(Log::contains(LogLevel::Error, file.string()));
    EXPECT_EQ(s->get("id"), kSecret) << "the contents are still good";
}

TEST_F(SecretStoreTest, CorruptFileIsKeptAsideWithoutLoggingItsContents) {
    SecretStore::openFile(file)->set("id", kSecret);
    std::string content = readFile(file);
    content.back() = 'x';  // break the final newline, leaving the secret readable in the bytes
    writeFile(file, content);
    auto s = SecretStore::openFile(file);
    // A damaged file yields a usable but empty store, and its bytes survive unchanged under
    // another name.
    EXPECT_FALSE(s->has("id"));
    EXPECT_TRUE(Log::contains(LogLevel::Error, file.string()));
    const auto aside = base_test::asideCopies(file);
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(readFile(aside[0]), content);

    // The first damaged file was moved away, so this creates a new one. The count must go from one
    // to two: the second copy may not overwrite the first.
    writeFile(file, "opencity-prefs 1\nend\t0\t0000000000000000\n");
    SecretStore::openFile(file);
    EXPECT_EQ(base_test::asideCopies(file).size(), 2u) << "a prefs file is not a secrets file";
}

TEST_F(SecretStoreTest, FailedWriteKeepsTheValueInMemory) {
    // A plain file stands where the store needs a directory, so the write fails even for a user
    // whom permission bits would not stop.
    const std::filesystem::path blocker = dir / "plain";
    writeFile(blocker, "x");
    auto s = SecretStore::openFile(blocker / "secrets");
    s->set("id", kSecret);
    EXPECT_TRUE(Log::contains(LogLevel::Error, (blocker / "secrets").string()));
    EXPECT_EQ(s->get("id"), kSecret);
    EXPECT_TRUE(s->dirty()) << "the caller can tell the secret is not on disk";
    EXPECT_FALSE(s->save());
    std::filesystem::remove(blocker);
    s->set("other", "1");  // the next change writes everything
    EXPECT_FALSE(s->dirty());
    EXPECT_EQ(SecretStore::openFile(blocker / "secrets")->get("id"), kSecret);

    writeFile(dir / "plain2", "x");
    // The same obstacle again, but this time save() alone has to create the directory and write
    // the pending value.
    auto t = SecretStore::openFile(dir / "plain2" / "secrets");
    t->set("id", kSecret);
    std::filesystem::remove(dir / "plain2");
    EXPECT_TRUE(t->save()) << "a retry without a new change";
    EXPECT_EQ(modeOf(dir / "plain2" / "secrets"), 0600u);
    EXPECT_EQ(SecretStore::openFile(dir / "plain2" / "secrets")->get("id"), kSecret);
}

// A FIFO or directory in place of the file is refused without hanging and left where it is; so is
// damage in a read-only open, which also leaves loose permissions as they are.
TEST_F(SecretStoreTest, UnreadableFileIsRefusedAndReadOnlyChangesNothing) {
    // Opening a FIFO for reading normally blocks until a writer appears, so a store that did so
    // would hang the test here.
    ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
    EXPECT_EQ(SecretStore::openFile(file), nullptr);
    EXPECT_TRUE(Log::contains(LogLevel::Error, "not a regular file"));
    EXPECT_EQ(std::filesystem::status(file).type(), std::filesystem::file_type::fifo);
    std::filesystem::remove(file);
    std::filesystem::create_directory(file);
    EXPECT_EQ(SecretStore::openFile(file), nullptr);
    EXPECT_TRUE(base_test::asideCopies(file).empty());
    std::filesystem::remove(file);

    SecretStore::openFile(file)->set("id", kSecret);
    ::chmod(file.c_str(), 0644);
    auto ro = SecretStore::openFile(file, engine::StoreAccess::ReadOnly);
    ASSERT_NE(ro, nullptr);
    EXPECT_EQ(ro->get("id"), kSecret);
    EXPECT_EQ(modeOf(file), 0644u) << "read-only only reports the loose mode";
    ro->set("id", "other");
    EXPECT_TRUE(ro->dirty());
    // Destroying the store before reopening the file shows that its destructor does not write the
    // pending change either.
    ro.reset();
    EXPECT_EQ(SecretStore::openFile(file)->get("id"), kSecret);
    EXPECT_EQ(modeOf(file), 0600u);
}

}  // namespace
