/*
 * Covers the typed key-value store from its behaviour in memory to its file on disk. Values go in
 * through typed setters, which mark the store dirty; save, the timed tick or destruction then
 * writes them out, and a second open of the same path shows what really reached the disk. The file
 * tests build damaged, unreadable or unwritable paths and check three things together: the
 * returned store, the captured log and the files left behind. Damage is moved aside, while a file
 * that cannot be read is refused and left alone.
 */
#include "engine/base/PrefsStore.h"

#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/fsuid.h>
#include <sys/stat.h>
#include <unistd.h>
#include <xxhash.h>

#include <fcntl.h>
#include <bit>
#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>

#include "tests/base/TestFiles.h"

namespace {

using base_test::readFile;
using base_test::TempDir;
using base_test::writeFile;
using engine::Log;
using engine::LogLevel;
using engine::PrefsStore;
using engine::PrefType;

// A file body sealed with a correct trailer, built here from the documented layout so that records
// the store must still refuse get past the checksum.
std::string sealed(const std::string& body, size_t count) {
    // The checksum covers the header and the records but not the end line, so a caller can pass a
    // wrong count and still have a matching sum.
    const std::string covered = "opencity-prefs 1\n" + body;
    char sum[17];
    std::snprintf(sum, sizeof sum, "%016llx",
                  static_cast<unsigned long long>(XXH3_64bits(covered.data(), covered.size())));
    return covered + "end\t" + std::to_string(count) + "\t" + sum + "\n";
}

TEST(PrefsStoreTest, TypesAreKeptApart) {
    auto p = PrefsStore::inMemory();
    p->setInt("n", 7);
    EXPECT_EQ(p->getInt("n"), 7);
    // A getter of another type does not convert: the int 7 is not returned as 7.0, the caller's
    // default is. A key has one value at a time, so setting another type replaces it.
    EXPECT_EQ(p->getFloat("n", 2.5f), 2.5f);
    EXPECT_EQ(p->getString("n", "dflt"), "dflt");

    p->setFloat("n", 1.5f);  // replaces the int
    EXPECT_EQ(p->getInt("n", -1), -1);
    EXPECT_EQ(p->getFloat("n"), 1.5f);
    p->setString("n", "text");
    EXPECT_EQ(p->getFloat("n", -2.f), -2.f);
    EXPECT_EQ(p->getString("n"), "text");
    ASSERT_EQ(p->entries().size(), 1u);
    EXPECT_EQ(p->entries()[0].type, PrefType::String);

    EXPECT_EQ(p->getInt("absent"), 0);
    EXPECT_EQ(p->getFloat("absent"), 0.f);
    EXPECT_EQ(p->getString("absent"), "");
    EXPECT_FALSE(p->hasKey("absent"));
}

TEST(PrefsStoreTest, KeysAreExactBytes) {
    auto p = PrefsStore::inMemory();
    p->setInt("Record/ 3", 1);
    p->setInt("Record/3", 2);
    p->setInt("record/3", 3);
    // The length must be given, since a string built from the bare literal would stop at the NUL
    // and name the key "a".
    p->setInt(std::string("a\0b", 3), 4);
    EXPECT_EQ(p->getInt("Record/ 3"), 1);
    EXPECT_EQ(p->getInt("Record/3"), 2);
    EXPECT_EQ(p->getInt("record/3"), 3);
    EXPECT_EQ(p->getInt(std::string("a\0b", 3)), 4);
    EXPECT_FALSE(p->hasKey("a"));

    p->deleteKey("Record/3");
    EXPECT_FALSE(p->hasKey("Record/3"));
    EXPECT_TRUE(p->hasKey("Record/ 3"));
    p->deleteAll();
    EXPECT_TRUE(p->entries().empty());
}

TEST(PrefsStoreTest, DirtyOnlyOnRealChanges) {
    auto p = PrefsStore::inMemory();
    EXPECT_FALSE(p->dirty());
    p->setFloat("f", 0.f);
    EXPECT_TRUE(p->dirty());
    // A store without a file has nothing to write, but save still succeeds and clears the dirty
    // state.
    EXPECT_TRUE(p->save());
    EXPECT_FALSE(p->dirty());

    p->setFloat("f", 0.f);
    p->deleteKey("absent");
    EXPECT_FALSE(p->dirty()) << "same value or missing key changes nothing";
    // 0 and -0 compare equal as floats and differ only in the sign bit, so the store cannot use
    // plain == to detect a change.
    p->setFloat("f", -0.f);
    EXPECT_TRUE(p->dirty()) << "-0 is a different value";
    p->save();
    p->setInt("f", 0);
    EXPECT_TRUE(p->dirty()) << "same number, other type";
    p->save();
    p->deleteAll();
    EXPECT_TRUE(p->dirty());
    p->save();
    // The store is already empty here, so clearing it again is no change.
    p->deleteAll();
    EXPECT_FALSE(p->dirty());
}

TEST(PrefsStoreTest, EntriesAndDumpAreSortedByUnsignedBytes) {
    auto p = PrefsStore::inMemory();
    // Byte 0xff is -1 as a signed char and would then sort before "B" (0x42). Compared unsigned it
    // comes last, and capitals come before lower case.
    p->setString("\xff", "hi");
    p->setInt("b", -42);
    p->setFloat("a", 0.1f);
    // The smallest denormal is about 1.4e-45, yet the dump shows 1e-45, which is enough digits to
    // read back as the same float.
    p->setFloat("B", std::numeric_limits<float>::denorm_min());
    p->setFloat("C", -0.f);
    p->setString("k\tey", "line1\nline2\\end\ttab");
    const auto e = p->entries();
    ASSERT_EQ(e.size(), 6u);
    EXPECT_EQ(e[0].key, "B");
    EXPECT_EQ(e[5].key, "\xff");
    // Tabs, newlines and backslashes are escaped in keys and values, so an entry stays on one line
    // with two real tabs. The byte 0xff passes through unchanged.
    EXPECT_EQ(p->dumpText(),
              "B\tfloat\t1e-45\n"
              "C\tfloat\t-0\n"
              "a\tfloat\t0.1\n"
              "b\tint\t-42\n"
              "k\\tey\tstring\tline1\\nline2\\\\end\\ttab\n"
              "\xff\tstring\thi\n");
}

class PrefsFileTest : public base_test::LogCaptureTest {
protected:
    TempDir dir;
    // Built from dir, which must stay declared above it because members are initialised in that
    // order.
    std::filesystem::path file = dir / "prefs.txt";
};

TEST_F(PrefsFileTest, EdgeValuesRoundTripBitExactly) {
    using F = std::numeric_limits<float>;
    // Ends in a real backslash followed by the characters x00. Text that looks like an escape must
    // come back as text, not as a NUL.
    const std::string binaryKey("\0\x01\xff\xfe\r\n\t\\x00", 11);
    // The length 12 includes the literal's own terminating NUL. The byte 0xc3 before the bracket
    // is a broken UTF-8 sequence, which the store must keep as it is.
    const std::string binaryValue("\0raw\x7f\x80\xc3(\\n\r", 12);
    const float floats[] = {-0.f,        F::denorm_min(), -F::denorm_min(), F::min(), F::max(),
                            F::lowest(), F::infinity(),   -F::infinity(),   0.1f,     F::epsilon()};
    {
        // The inner scope destroys this store before the file is opened again, so the values below
        // come from the disk.
        auto p = PrefsStore::openFile(file);
        p->setInt("min", INT32_MIN);
        p->setInt("max", INT32_MAX);
        p->setInt(binaryKey, -1);
        p->setInt("", 5);
        for (size_t i = 0; i < std::size(floats); ++i) p->setFloat("f" + std::to_string(i), floats[i]);
        p->setFloat("nan", F::quiet_NaN());
        p->setString("empty", "");
        p->setString("bin", binaryValue);
        p->setString("utf8 \xe6\x9d\xb1", "\xf0\x9f\x9a\x97");
        ASSERT_TRUE(p->save());
    }
    auto q = PrefsStore::openFile(file);
    EXPECT_EQ(q->getInt("min"), INT32_MIN);
    EXPECT_EQ(q->getInt("max"), INT32_MAX);
    EXPECT_EQ(q->getInt(binaryKey), -1);
    EXPECT_EQ(q->getInt("", 0), 5);
    for (size_t i = 0; i < std::size(floats); ++i) {
        // Bits are compared because == would accept 0 for -0. The default 7 is not in the list, so
        // a lost key cannot pass as a stored value.
        EXPECT_EQ(std::bit_cast<uint32_t>(q->getFloat("f" + std::to_string(i), 7.f)),
                  std::bit_cast<uint32_t>(floats[i]))
            << floats[i];
    }
    // NaN is unequal even to itself, and only its being NaN is checked, not its bits.
    EXPECT_TRUE(std::isnan(q->getFloat("nan")));
    EXPECT_TRUE(q->hasKey("empty"));
    EXPECT_EQ(q->getString("empty", "x"), "");
    EXPECT_EQ(q->getString("bin"), binaryValue);
    EXPECT_EQ(q->getString("utf8 \xe6\x9d\xb1"), "\xf0\x9f\x9a\x97");
    // Filling the store from the file does not count as a change.
    EXPECT_FALSE(q->dirty());
    EXPECT_EQ(errorCount(), 0u);

    const std::string text = readFile(file);
    EXPECT_TRUE(text.starts_with("opencity-prefs 1\n"));
    EXPECT_EQ(text.find('\0'), std::string::npos) << "control bytes are escaped in the file";
}

TEST_F(PrefsFileTest, MissingFileIsAnEmptyStoreWithoutError) {
    auto p = PrefsStore::openFile(dir / "sub" / "prefs.txt");
    EXPECT_TRUE(p->entries().empty());
    EXPECT_EQ(errorCount(), 0u);
    // A clean store leaves the disk alone and does not even create the directory. Only the first
    // real change does that.
    EXPECT_TRUE(p->save()) << "nothing to write";
    EXPECT_FALSE(std::filesystem::exists(dir / "sub"));
    p->setInt("a", 1);
    EXPECT_TRUE(p->save()) << "creates the directory";
    EXPECT_EQ(PrefsStore::openFile(dir / "sub" / "prefs.txt")->getInt("a"), 1);
}

TEST_F(PrefsFileTest, DestructionSavesPendingChanges) {
    // The temporary store dies at the end of this statement, and its destructor writes the value
    // before the next line opens the file.
    PrefsStore::openFile(file)->setString("k", "v");
    EXPECT_EQ(PrefsStore::openFile(file)->getString("k"), "v");
}

// Temp files of writes torn before their rename are removed on the next read-write open, but not
// one that a live writer still holds (its flock marks it).
TEST_F(PrefsFileTest, LeftoverTempFilesOfDeadWritersAreRemoved) {
    {
        auto p = PrefsStore::openFile(file);
        p->setInt("kept", 3);
        p->save();
    }
    auto tempNamed = [&](const std::string& suffix) {
        std::filesystem::path tmp = file;
        // Appends to the file name itself; the / operator would name a child of the file instead.
        tmp += suffix;
        // The value 9 differs from the saved 3, so reading 3 later shows that no temp file was
        // taken for the real one.
        writeFile(tmp, "opencity-prefs 1\ni\tkept\t9\n");
        return tmp;
    };
    const auto legacy = tempNamed(".tmp"), dead = tempNamed(".tmp-0badc0ffee00"),
               live = tempNamed(".tmp-live");
    // The lock belongs to this open file, so the store's own attempt to lock the path conflicts
    // although both are in one process. A read-only descriptor is enough for an exclusive flock.
    const int liveFd = ::open(live.c_str(), O_RDONLY);
    ASSERT_EQ(::flock(liveFd, LOCK_EX), 0);
    auto p = PrefsStore::openFile(file);
    EXPECT_EQ(p->getInt("kept"), 3);
    EXPECT_FALSE(std::filesystem::exists(legacy));
    EXPECT_FALSE(std::filesystem::exists(dead));
    EXPECT_TRUE(std::filesystem::exists(live)) << "a live writer's temp file stays";
    ::close(liveFd);
    // Closing the descriptor dropped the lock, so the same file now counts as left over and this
    // open removes it.
    PrefsStore::openFile(file);
    EXPECT_FALSE(std::filesystem::exists(live));
    EXPECT_EQ(errorCount(), 0u);
}

TEST_F(PrefsFileTest, CorruptFilesAreLoggedKeptAsideAndStartEmpty) {
    std::string valid;
    {
        auto p = PrefsStore::openFile(file);
        p->setInt("Money", 100);
        p->setString("Name", "Ann");
        p->save();
        valid = readFile(file);
    }
    auto replaced = [&](std::string from, std::string to) {
        std::string s = valid;
        // Changes the first match only. The text must occur in the valid file, because replace
        // throws when find returns npos.
        s.replace(s.find(from), from.size(), to);
        return s;
    };
    struct Case {
        const char* name;
        std::string content;
    };
    // The rows without sealed break the frame: header, end line, checksum or count. The sealed
    // rows carry a matching checksum and count, so only the record itself can be refused. For
    // example, 2147483648 is one more than the largest int32, and 3f80 has four hex digits where a
    // 32-bit float takes eight.
    const Case cases[] = {
        {"garbage", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16)},
        {"truncated mid-line", valid.substr(0, valid.find("Money") + 3)},
        {"torn before the end line", valid.substr(0, valid.find("end\t"))},
        {"bad checksum", replaced("100", "900")},
        {"empty file", ""},
        {"wrong header", replaced("opencity-prefs 1", "opencity-prefs 2")},
        {"trailing bytes", valid + "x"},
        {"record count", replaced("end\t2", "end\t3")},
        {"bad escape", sealed("s\tk\tbad\\q\n", 1)},
        {"raw control byte", sealed("s\tk\ta\rb\n", 1)},
        {"unknown type", sealed("x\tk\t1\n", 1)},
        {"missing field", sealed("i\tk\n", 1)},
        {"int overflow", sealed("i\tk\t2147483648\n", 1)},
        {"int with junk", sealed("i\tk\t12x\n", 1)},
        {"short float bits", sealed("f\tk\t3f80\n", 1)},
        {"duplicate key", sealed("i\tk\t1\ni\tk\t2\n", 2)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the copy kept by the previous case, so the single copy expected below is this
        // one's.
        for (const auto& old : base_test::asideCopies(file)) std::filesystem::remove(old);
        writeFile(file, c.content);
        Log::startCapture();
        auto p = PrefsStore::openFile(file);
        EXPECT_TRUE(p->entries().empty());
        EXPECT_FALSE(p->dirty());
        EXPECT_TRUE(Log::contains(LogLevel::Error, file.string()));
        // The damaged file is moved, not copied: its old path is free and its bytes survive
        // unchanged under the new name.
        EXPECT_FALSE(std::filesystem::exists(file));
        const auto aside = base_test::asideCopies(file);
        ASSERT_EQ(aside.size(), 1u);
        EXPECT_EQ(readFile(aside[0]), c.content);
    }
}

TEST_F(PrefsFileTest, SecondCorruptFileDoesNotOverwriteTheFirst) {
    writeFile(file, "first garbage");
    PrefsStore::openFile(file);
    writeFile(file, "second garbage");
    PrefsStore::openFile(file);
    const auto aside = base_test::asideCopies(file);
    ASSERT_EQ(aside.size(), 2u);
    // Compares the copies with each other, so the test does not depend on the order in which they
    // are listed.
    EXPECT_NE(readFile(aside[0]), readFile(aside[1]));
    EXPECT_EQ(errorCount(), 2u);
}

// Root ignores directory permissions; a non-root filesystem identity makes them apply to this thread.
class FsIdentity {
public:
    FsIdentity() {
        if (::geteuid() == 0) {
            ::setfsuid(65534);
            // setfsuid reports no errors; it returns the previous id whether or not it worked.
            // Calling it with the invalid id -1 changes nothing and so reads back the current one,
            // which is 65534 only if the switch succeeded.
            active_ = ::setfsuid(static_cast<uid_t>(-1)) == 65534;
        }
    }
    ~FsIdentity() {
        // The effective user id is not touched by setfsuid, so this takes the same branch as the
        // constructor and gives root its file access back.
        if (::geteuid() == 0) ::setfsuid(0);
    }
    bool permissionsApply() const { return ::geteuid() != 0 || active_; }

private:
    bool active_ = false;
};

// A file that is there but cannot be read is not damage: it stays exactly as it is, and the store
// refuses to open instead of starting empty over the player's save. A FIFO must not hang the open.
TEST_F(PrefsFileTest, UnreadableFilesAreLeftAloneAndRefused) {
    {
        auto p = PrefsStore::openFile(file);
        p->setInt("Money", 100);
    }
    const std::string saved = readFile(file);
    struct Case {
        const char* name;
        std::function<bool()> make;  // false: the case cannot apply here
        std::string reason;
    };
    // The order matters: each case first deletes what is at the path, and only the last one writes
    // the saved bytes back. The checks after the loop read that file, so the permission case must
    // stay last.
    const Case cases[] = {
        {"directory", [&] { return std::filesystem::create_directory(file); }, "not a regular file"},
        {"FIFO", [&] { return ::mkfifo(file.c_str(), 0644) == 0; }, "not a regular file"},
        {"no permission",
         [&] {
             writeFile(file, saved);
             return ::chmod(file.c_str(), 0) == 0;
         },
         "Permission denied"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(file);
        ASSERT_TRUE(c.make());
        const auto before = std::filesystem::status(file).type();
        for (auto access : {engine::StoreAccess::ReadWrite, engine::StoreAccess::ReadOnly}) {
            Log::startCapture();
            // Lives to the end of this pass, so the open and the checks run without root's
            // override, while the next case can clean up as root again.
            FsIdentity identity;
            // Only this case depends on permissions; a directory or a FIFO is refused for root as
            // well.
            if (!identity.permissionsApply() && std::string(c.name) == "no permission") continue;
            EXPECT_EQ(PrefsStore::openFile(file, access), nullptr);
            EXPECT_TRUE(Log::contains(LogLevel::Error, file.string()));
            EXPECT_TRUE(Log::contains(LogLevel::Error, c.reason));
            EXPECT_EQ(std::filesystem::status(file).type(), before);
            EXPECT_TRUE(base_test::asideCopies(file).empty());
        }
    }
    ::chmod(file.c_str(), 0644);
    EXPECT_EQ(readFile(file), saved) << "the unreadable save is intact";
    EXPECT_EQ(PrefsStore::openFile(file)->getInt("Money"), 100);
}

// The read-only open used to inspect a save beside a running game changes nothing on disk.
TEST_F(PrefsFileTest, ReadOnlyOpenReportsDamageAndNeverWrites) {
    writeFile(file, "opencity-prefs 1\ni\tMoney\t5\n");  // torn: no end line
    std::filesystem::path leftover = file;
    leftover += ".tmp-abandoned";
    writeFile(leftover, "x");
    {
        auto p = PrefsStore::openFile(file, engine::StoreAccess::ReadOnly);
        ASSERT_NE(p, nullptr);
        EXPECT_TRUE(p->foundDamaged());
        EXPECT_TRUE(p->entries().empty());
        EXPECT_TRUE(Log::contains(LogLevel::Error, "left in place"));
        // Changes are accepted in memory, but they can never be saved, so the store stays dirty.
        // The file is read again after the scope to show that destruction did not write them
        // either.
        p->setInt("Money", 7);
        EXPECT_FALSE(p->save());
        EXPECT_TRUE(p->dirty());
    }
    EXPECT_EQ(readFile(file), "opencity-prefs 1\ni\tMoney\t5\n");
    EXPECT_TRUE(base_test::asideCopies(file).empty());
    EXPECT_TRUE(std::filesystem::exists(leftover)) << "read-only leaves even stale temp files";

    auto p = PrefsStore::openFile(file);  // read-write: now it is moved aside
    EXPECT_TRUE(p->foundDamaged());
    EXPECT_EQ(base_test::asideCopies(file).size(), 1u);
    // The first read-write open moved the damaged file away, so this one finds no file at all.
    EXPECT_FALSE(PrefsStore::openFile(file)->foundDamaged()) << "a missing file is a first run";
}

TEST_F(PrefsFileTest, FailedSaveKeepsDirtyAndRetries) {
    struct Case {
        const char* name;
        std::filesystem::path file;
        std::function<void()> block, unblock;
    };
    const std::filesystem::path ro = dir / "ro", parentFile = dir / "plain";
    const Case cases[] = {
        {"read-only directory", ro / "prefs.txt", [&] { ::chmod(ro.c_str(), 0555); },
         [&] { ::chmod(ro.c_str(), 0755); }},
        {"parent is a file", parentFile / "prefs.txt", [&] { writeFile(parentFile, "x"); },
         [&] { std::filesystem::remove(parentFile); }},
    };
    std::filesystem::create_directory(ro);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Opened before the path is blocked, so that the open succeeds and the failure falls on
        // save.
        auto p = PrefsStore::openFile(c.file);
        p->setInt("a", 1);
        c.block();
        Log::startCapture();
        {
            // The scope ends before unblock runs, because chmod on a directory owned by root would
            // be refused under the other identity.
            FsIdentity identity;
            if (!identity.permissionsApply() && c.file.parent_path() == ro) {
                // The store still holds an unsaved change and writes it on destruction, so the
                // path must be usable again before leaving.
                c.unblock();
                continue;  // cannot drop root's override here; the other case covers the path
            }
            EXPECT_FALSE(p->save());
        }
        EXPECT_TRUE(Log::contains(LogLevel::Error, c.file.string()));
        EXPECT_TRUE(p->dirty());
        EXPECT_FALSE(std::filesystem::exists(c.file));
        c.unblock();
        // The same store retries without the value being set again: the failed save kept both the
        // change and its dirty mark.
        EXPECT_TRUE(p->save());
        EXPECT_FALSE(p->dirty());
        EXPECT_EQ(PrefsStore::openFile(c.file)->getInt("a"), 1);
    }
}

TEST_F(PrefsFileTest, TickSavesAfterTheIntervalSinceTheFirstChange) {
    auto p = PrefsStore::openFile(file);
    p->tick(10.0);  // clean time does not count
    p->setInt("a", 1);
    p->tick(1.5);
    p->setInt("b", 2);  // does not restart the interval
    // 1.5 + 0.49 is 1.99 s since the first change, just under the default interval of 2 s; the
    // next 0.01 reaches it. Had the second change restarted the clock, only 0.5 s would have
    // passed by then.
    p->tick(0.49);
    EXPECT_TRUE(p->dirty());
    EXPECT_FALSE(std::filesystem::exists(file));
    p->tick(0.01);
    EXPECT_FALSE(p->dirty());
    EXPECT_EQ(PrefsStore::openFile(file)->getInt("b"), 2);

    p->setAutosaveSeconds(0.25);
    p->setInt("a", 3);
    p->tick(0.2);
    EXPECT_TRUE(p->dirty());
    // 0.2 + 0.05 reaches the new interval of 0.25 s.
    p->tick(0.05);
    EXPECT_FALSE(p->dirty());

    p->setAutosaveSeconds(-1.0);
    p->tick(std::nan(""));
    p->tick(-0.1);
    // One error each for the negative interval, the NaN step and the negative step. The interval
    // stays at 0.25 s, which the save below relies on.
    EXPECT_EQ(errorCount(), 3u);
    p->setInt("a", 4);
    p->tick(0.25);
    EXPECT_FALSE(p->dirty()) << "invalid interval ignored";
}

// A disk that keeps failing is reported once, not at every autosave; recovery is reported and a
// later failure is reported again.
TEST_F(PrefsFileTest, FailedAutosaveWaitsAnotherIntervalAndLogsOnce) {
    const std::filesystem::path blocker = dir / "plain";
    writeFile(blocker, "x");
    // A regular file stands where the directory should be. The open still gives an empty store, as
    // for a missing file, and only saving fails.
    auto p = PrefsStore::openFile(blocker / "prefs.txt");
    p->setInt("a", 1);
    p->tick(2.0);
    EXPECT_EQ(errorCount(), 1u);
    // The failed attempt started a new interval, and 1.9 s is short of it.
    p->tick(1.9);
    EXPECT_EQ(errorCount(), 1u) << "no retry every frame";
    for (int i = 0; i < 10; ++i) p->tick(2.0);
    EXPECT_FALSE(p->save());
    EXPECT_EQ(errorCount(), 1u) << "the same failure is logged once";
    std::filesystem::remove(blocker);
    // With the blocker gone, this save creates a directory of the same name. That is why
    // remove_all is needed below before the path can be blocked again.
    p->tick(2.0);
    EXPECT_FALSE(p->dirty());
    EXPECT_TRUE(Log::contains(LogLevel::Message, "saved again"));

    std::filesystem::remove_all(blocker);
    writeFile(blocker, "x");
    p->setInt("a", 2);
    EXPECT_FALSE(p->save());
    EXPECT_EQ(errorCount(), 2u) << "a failure after a recovery is news again";
}

TEST(PrefsStoreTest, InMemoryAutosaveJustClears) {
    auto p = PrefsStore::inMemory();
    p->setInt("a", 1);
    // Reaching the interval clears the dirty mark as a save would, and the value stays readable.
    p->tick(2.0);
    EXPECT_FALSE(p->dirty());
    EXPECT_EQ(p->getInt("a"), 1);
}

}  // namespace
