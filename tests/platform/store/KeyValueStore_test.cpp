/*
 * Checks a key-value store kept in an SQLite file, and the choice of the folder it lives in. Tests
 * of plain values mostly use a store in memory; the others open a file in a TempDir, close the
 * store by dropping its pointer and open the path again to see what reached the disk. For damaged
 * files a test puts bad bytes at the store's path, starts a LogCapture, opens the store and
 * usually hands both to expectSetAside. The capture has to exist before the open, because the
 * warnings are logged during it. EnvVar and AsOrdinaryUser change state of the whole process and
 * put it back when their scope ends.
 */
#include "platform/store/KeyValueStore.h"

#include "platform/core/Log.h"
#include "platform/store/DataDir.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <atomic>
#include <bit>
#include <cfloat>
#include <climits>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace platform {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

// A directory of its own for each test, removed with everything in it afterwards.
class TempDir {
public:
    TempDir() {
        // The process id tells processes apart and the counter the directories within one process.
        // The random number covers a directory left by an earlier run whose process id has come
        // round again.
        static std::atomic<int> counter{0};
        std::random_device random;
        path_ = fs::temp_directory_path() / ("tanks-store-test-" + std::to_string(getpid()) + "-" +
                                             std::to_string(counter++) + "-" + std::to_string(random()));
        fs::create_directories(path_);
    }
    ~TempDir() {
        // With an error_code a failed removal is ignored; the throwing form would end the test
        // program if it threw inside a destructor.
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    // A copy would remove the directory while the original still uses it.
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const fs::path& path() const { return path_; }
    // Some tests write the names of the companion files out as "progress.db-wal" and
    // "progress.db-shm", so they depend on fileName being "progress.db".
    fs::path store() const { return path_ / KeyValueStore::fileName; }

private:
    fs::path path_;
};

// Sets or unsets an environment variable for one test and puts the old value back.
class EnvVar {
public:
    // A null value unsets the variable. The old value is copied into a string first, because
    // setenv may overwrite the memory that getenv's pointer refers to.
    EnvVar(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~EnvVar() {
        if (old_)
            setenv(name_, old_->c_str(), 1);
        else
            unsetenv(name_);
    }
    EnvVar(const EnvVar&) = delete;
    EnvVar& operator=(const EnvVar&) = delete;

private:
    // Only the pointer is kept, so the name has to outlive the guard; the tests pass string
    // literals.
    const char* name_;
    // Empty means the variable was not set before, which is not the same as set to an empty text:
    // the destructor then unsets it.
    std::optional<std::string> old_;
};

// A file that cannot be opened also gives an empty string, so an empty result alone does not prove
// that the file exists.
std::string readBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Replaces the whole file. The stream is closed on return, so the bytes are there for a store
// opened next, and writing by size keeps NUL bytes.
void writeBytes(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

void overwriteAt(const fs::path& path, size_t offset, const std::string& bytes) {
    // Opening for both reading and writing leaves the rest of the file as it is, where writing
    // alone would empty it. The file has to exist already.
    std::fstream io(path, std::ios::binary | std::ios::in | std::ios::out);
    io.seekp(static_cast<std::streamoff>(offset));
    io.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Fills a store with enough values to span many pages, then closes it so that everything is checkpointed
// into the main file.
void fillStore(const fs::path& file, int keys) {
    auto store = KeyValueStore::open(file);
    for (int i = 0; i < keys; ++i)
        store->setString("key" + std::to_string(i), std::string(200, char('a' + i % 26)));
    // A store that fell back to memory would leave no file to damage, and the tests that call this
    // would then check nothing.
    ASSERT_FALSE(store->inMemory());
}

// The damaged files next to `file`, without their -wal/-shm/-journal companions.
std::vector<fs::path> asideFiles(const fs::path& file) {
    // Leaving out the companions makes one damaged database count as one entry. The order of a
    // directory listing is not defined, so a caller that expects several files has to sort what it
    // reads.
    std::vector<fs::path> found;
    std::string prefix = file.filename().string() + ".damaged-";
    for (const auto& entry : fs::directory_iterator(file.parent_path())) {
        std::string name = entry.path().filename().string();
        // rfind with position 0 can match only at the very start, which makes this a test for the
        // prefix.
        if (name.rfind(prefix, 0) != 0) continue;
        if (name.ends_with("-wal") || name.ends_with("-shm") || name.ends_with("-journal")) continue;
        found.push_back(entry.path());
    }
    return found;
}

// What a test of a damaged file checks: the warning names the file and where it went, the old bytes are
// kept there unchanged, and a fresh, working and persistent store took the old name.
void expectSetAside(const TempDir& dir, const LogCapture& capture, std::unique_ptr<KeyValueStore>& store,
                    const std::string& damagedBytes) {
    std::vector<fs::path> aside = asideFiles(dir.store());
    // The next lines read aside[0], so anything but one file ends the helper here. An ASSERT
    // returns only from this function, not from the test that called it.
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_TRUE(capture.contains(LogLevel::Warning, dir.store().string())) << "the warning names the file";
    EXPECT_TRUE(capture.contains(LogLevel::Warning, "moved it to '" + aside[0].string() + "'"));
    EXPECT_EQ(capture.count(LogLevel::Error), 0);
    // Compared as a bool, so that a failure does not print megabytes.
    EXPECT_TRUE(readBytes(aside[0]) == damagedBytes) << "the damaged file is kept exactly as it was found";

    EXPECT_FALSE(store->inMemory());
    EXPECT_EQ(store->file(), dir.store());
    // fillStore writes "key1", so for the damaged databases made with it this shows that no old
    // entry was carried over.
    EXPECT_FALSE(store->hasKey("key1"));
    EXPECT_TRUE(store->setInt("fresh", 5));
    // The first connection has to be closed before the second open, so that "fresh" is read back
    // from the file.
    store.reset();

    // A second capture sees only the reopening: the replacement must open without being taken for
    // damaged in its turn.
    LogCapture again;
    store = KeyValueStore::open(dir.store());
    EXPECT_EQ(store->getInt("fresh"), 5);
    EXPECT_EQ(again.count(LogLevel::Warning) + again.count(LogLevel::Error), 0);
}

// ---- Values --------------------------------------------------------------------------------------------

TEST(KeyValueStore, EachTypeReadsBackAndOtherTypesReadAsTheirDefault) {
    enum class Written { Nothing, Int, Float, String };
    struct Case {
        Written written;
        int asInt;
        float asFloat;
        std::string asString;
    };
    // No value is converted to another type: the int 42 asked for as a float gives 0.0 and asked
    // for as a text gives an empty one.
    const Case cases[] = {
        {Written::Nothing, 0, 0.0f, ""},
        {Written::Int, 42, 0.0f, ""},
        {Written::Float, 0, 2.5f, ""},
        {Written::String, 0, 0.0f, "hello"},
    };
    auto store = KeyValueStore::openInMemory();
    auto check = [&](const Case& c) {
        SCOPED_TRACE(static_cast<int>(c.written));
        // One store serves all cases, so each starts by clearing what the case before it wrote.
        store->deleteAll();
        if (c.written == Written::Int) store->setInt("k", 42);
        if (c.written == Written::Float) store->setFloat("k", 2.5f);
        if (c.written == Written::String) store->setString("k", "hello");
        EXPECT_EQ(store->hasKey("k"), c.written != Written::Nothing);
        EXPECT_EQ(store->getInt("k"), c.asInt);
        EXPECT_EQ(store->getFloat("k"), c.asFloat);
        EXPECT_EQ(store->getString("k"), c.asString);
        // A fallback given by the caller stands in for the default of the asked type.
        EXPECT_EQ(store->getInt("k", -7), c.written == Written::Int ? 42 : -7);
        EXPECT_EQ(store->getFloat("k", -7.5f), c.written == Written::Float ? 2.5f : -7.5f);
        EXPECT_EQ(store->getString("k", "none"), c.written == Written::String ? "hello" : "none");
    };
    for (const Case& c : cases)
        check(c);
}

TEST(KeyValueStore, WritingAnotherTypeReplacesTheValue) {
    auto store = KeyValueStore::openInMemory();
    store->setString("k", "text");
    store->setInt("k", 5);
    EXPECT_EQ(store->getInt("k"), 5);
    // The key still exists, now as an int, so asking for a text gives the fallback and not the old
    // "text".
    EXPECT_EQ(store->getString("k", "gone"), "gone");
    store->setFloat("k", 0.25f);
    EXPECT_EQ(store->getFloat("k"), 0.25f);
    EXPECT_EQ(store->getInt("k", -1), -1);
    store->setString("k", "again");
    EXPECT_EQ(store->getString("k"), "again");
    EXPECT_EQ(store->getFloat("k", -1.0f), -1.0f);
}

TEST(KeyValueStore, IntegersKeepTheirWholeRange) {
    auto store = KeyValueStore::openInMemory();
    for (int value : {0, 1, -1, INT_MAX, INT_MIN}) {
        ASSERT_TRUE(store->setInt("i", value));
        // The fallback 12345 is none of the values written, so a lost value cannot pass for a
        // stored one.
        EXPECT_EQ(store->getInt("i", 12345), value);
    }
}

TEST(KeyValueStore, FloatsKeepEveryBit) {
    auto store = KeyValueStore::openInMemory();
    const float values[] = {0.0f,
                            -0.0f,
                            1.5f,
                            -3.25e-7f,
                            FLT_MAX,
                            -FLT_MAX,
                            FLT_MIN,
                            std::numeric_limits<float>::denorm_min(),
                            std::numeric_limits<float>::infinity(),
                            -std::numeric_limits<float>::infinity()};
    for (float value : values) {
        ASSERT_TRUE(store->setFloat("f", value));
        // Compares the bits because 0.0f == -0.0f is true: a lost sign would pass an ordinary
        // comparison.
        EXPECT_EQ(std::bit_cast<uint32_t>(store->getFloat("f", 99.0f)), std::bit_cast<uint32_t>(value))
            << value;
    }
    // SQLite keeps a NaN as NULL; it still reads back as a NaN float, and as the default of other types.
    ASSERT_TRUE(store->setFloat("f", std::numeric_limits<float>::quiet_NaN()));
    EXPECT_TRUE(store->hasKey("f"));
    EXPECT_TRUE(std::isnan(store->getFloat("f")));
    EXPECT_EQ(store->getInt("f"), 0);
    EXPECT_EQ(store->getString("f"), "");
}

TEST(KeyValueStore, TextsKeepTheirBytes) {
    auto store = KeyValueStore::openInMemory();
    // The s suffix keeps the embedded NUL, giving 8 characters; a plain literal would stop after
    // "with". The long text is 1,048,576 characters, and the last one is not valid UTF-8.
    const std::string values[] = {"plain", "with\0nul"s, "Škoda ☢ 🚀", std::string(1 << 20, 'x'),
                                  "\xff\xfe not utf-8"};
    for (const std::string& value : values) {
        ASSERT_TRUE(store->setString("s", value));
        EXPECT_EQ(store->getString("s"), value);
    }
    // An empty text is a value, not an absent key; a default-constructed view has no data pointer at all.
    for (std::string_view empty : {std::string_view(""), std::string_view()}) {
        ASSERT_TRUE(store->setString("s", empty));
        EXPECT_TRUE(store->hasKey("s"));
        EXPECT_EQ(store->getString("s", "fallback"), "");
        // SQLite binds a null data pointer as NULL, which is how this store keeps a NaN float. If
        // the empty view were written that way, this would read as NaN instead of the fallback
        // 1.0.
        EXPECT_EQ(store->getFloat("s", 1.0f), 1.0f);
    }
}

TEST(KeyValueStore, KeysAreStoredLiterally) {
    // Among these are quotes, SQL fragments, wildcards, parameter names, a pair that differs only
    // in case, a key with a NUL inside and the empty key. Each is stored with its own index as the
    // value, so two keys that were taken for one would show up as a wrong number.
    const std::string keys[] = {"it's",
                                "\"double\"",
                                "'; DROP TABLE entries; --",
                                "\"); DELETE FROM entries; --",
                                "%",
                                "_",
                                "a%",
                                "*",
                                "?1",
                                ":name",
                                "@x",
                                "$x",
                                "\\",
                                "a",
                                "A",
                                " a ",
                                "a\0b"s,
                                "",
                                "ключ"};
    TempDir dir;
    auto check = [&](KeyValueStore& store) {
        for (size_t i = 0; i < std::size(keys); ++i)
            EXPECT_EQ(store.getInt(keys[i], -1), int(i)) << keys[i];
        // "ab" would be found if the NUL in "a\0b" were dropped, and "a\0" if keys were cut at the
        // NUL and so matched "a".
        EXPECT_FALSE(store.hasKey("ab"));
        EXPECT_FALSE(store.hasKey("a\0"s));
        EXPECT_FALSE(store.hasKey("abc")) << "no pattern matching";
    };
    auto store = KeyValueStore::open(dir.store());
    for (size_t i = 0; i < std::size(keys); ++i)
        ASSERT_TRUE(store->setInt(keys[i], int(i)));
    // Checked first on the store that wrote the keys and then on one opened afresh, so that the
    // form on disk is covered as well.
    check(*store);
    store.reset();
    store = KeyValueStore::open(dir.store());
    check(*store);

    // Taken as a LIKE pattern, "%" would delete every entry, so the two keys checked after it
    // would be gone.
    ASSERT_TRUE(store->deleteKey("%"));
    EXPECT_FALSE(store->hasKey("%"));
    EXPECT_TRUE(store->hasKey("a%"));
    EXPECT_TRUE(store->hasKey("a"));
}

TEST(KeyValueStore, EntriesListEveryReadableKeyInOrder) {
    TempDir dir;
    auto store = KeyValueStore::open(dir.store());
    store->setString("b text", "two\nlines");
    store->setInt("a", -7);
    store->setFloat("c", std::numeric_limits<float>::quiet_NaN());
    store->setFloat("d", 0.1f);
    sqlite3* db = nullptr;
    // A second, plain SQLite connection can write here while the store stays open, as the store
    // has no transaction running.
    ASSERT_EQ(sqlite3_open(dir.store().c_str(), &db), SQLITE_OK);
    // Values no getter reads (another program's) are left out.
    sqlite3_exec(db, "INSERT INTO entries VALUES ('wide', 9000000000), ('blob', x'00ff')", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    using K = KeyValueStore::Entry::Kind;
    const auto entries = store->entries();
    // Six rows are in the table: 9000000000 is above the int limit of 2147483647 and the blob is
    // no type the store has, which leaves four. They come sorted by key, although "b text" was
    // written before "a".
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(entries[0].key, "a");
    EXPECT_EQ(entries[0].kind, K::Int);
    EXPECT_EQ(entries[0].value, -7);
    EXPECT_EQ(entries[1].kind, K::Text);
    EXPECT_EQ(entries[1].text, "two\nlines");
    EXPECT_EQ(entries[2].kind, K::Float);
    EXPECT_TRUE(std::isnan(entries[2].real));
    EXPECT_EQ(entries[3].real, 0.1f);
    EXPECT_TRUE(KeyValueStore::openInMemory()->entries().empty());
}

TEST(KeyValueStore, HasKeyDeleteKeyAndDeleteAll) {
    TempDir dir;
    auto store = KeyValueStore::open(dir.store());
    EXPECT_FALSE(store->hasKey("a"));
    store->setInt("a", 1);
    store->setFloat("b", 2.0f);
    store->setString("c", "3");
    EXPECT_TRUE(store->hasKey("a"));
    EXPECT_TRUE(store->deleteKey("a"));
    EXPECT_FALSE(store->hasKey("a"));
    EXPECT_EQ(store->getInt("a"), 0);
    EXPECT_TRUE(store->deleteKey("never written")) << "deleting an absent key is not a failure";
    EXPECT_TRUE(store->hasKey("b"));

    EXPECT_TRUE(store->deleteAll());
    EXPECT_FALSE(store->hasKey("b"));
    EXPECT_FALSE(store->hasKey("c"));
    // Shows that the store still takes writes after deleteAll, and gives the reopened store a
    // value that must be there beside the ones that must not.
    store->setInt("after", 4);
    store.reset();

    store = KeyValueStore::open(dir.store());
    EXPECT_FALSE(store->hasKey("b"));
    EXPECT_EQ(store->getInt("after"), 4);
}

TEST(KeyValueStore, InMemoryStoreWorksAndSaysSo) {
    LogCapture capture;
    auto store = KeyValueStore::openInMemory();
    EXPECT_TRUE(store->inMemory());
    EXPECT_TRUE(store->file().empty());
    EXPECT_TRUE(store->setInt("a", 3));
    EXPECT_EQ(store->getInt("a"), 3);
    // A store in memory that was asked for is not worth a message; one that stands in for a file
    // that cannot be opened logs an error, as a later test checks.
    EXPECT_TRUE(capture.lines().empty());
}

// ---- Durability ----------------------------------------------------------------------------------------

TEST(KeyValueStore, ValuesSurviveReopening) {
    TempDir dir;
    LogCapture capture;
    {
        // The inner scope closes this store before the next one opens the file.
        auto store = KeyValueStore::open(dir.store());
        EXPECT_FALSE(store->inMemory());
        EXPECT_EQ(store->file(), dir.store());
        store->setInt("level", 7);
        store->setFloat("volume", 0.75f);
        store->setString("name", "Drokka");
    }
    auto store = KeyValueStore::open(dir.store());
    EXPECT_EQ(store->getInt("level"), 7);
    EXPECT_EQ(store->getFloat("volume"), 0.75f);
    EXPECT_EQ(store->getString("name"), "Drokka");
    EXPECT_TRUE(capture.lines().empty());
}

TEST(KeyValueStore, FileIsInWalMode) {
    TempDir dir;
    auto store = KeyValueStore::open(dir.store());
    store->setInt("a", 1);
    // Bytes 18 and 19 of the header are the write and read format versions; 2 means WAL.
    std::string header = readBytes(dir.store()).substr(0, 20);
    ASSERT_EQ(header.size(), 20u);
    EXPECT_EQ(header[18], 2);
    EXPECT_EQ(header[19], 2);
}

TEST(KeyValueStore, RelativePathIsMadeAbsolute) {
    TempDir dir;
    fs::path old = fs::current_path();
    fs::current_path(dir.path());
    auto store = KeyValueStore::open("progress.db");
    // The working directory belongs to the whole process, so it goes back before any check can
    // fail. It also shows that file() does not depend on where the process stands later.
    fs::current_path(old);
    EXPECT_EQ(store->file(), dir.store());
    EXPECT_TRUE(fs::exists(dir.store()));
}

TEST(KeyValueStore, TwoStoresOnOneFileSeeEachOthersWrites) {
    TempDir dir;
    auto first = KeyValueStore::open(dir.store());
    auto second = KeyValueStore::open(dir.store());
    EXPECT_TRUE(first->setInt("shared", 1));
    EXPECT_EQ(second->getInt("shared"), 1);
    EXPECT_TRUE(second->setInt("shared", 2));
    // A store that answered from its own cached copy would still say 1 here.
    EXPECT_EQ(first->getInt("shared"), 2);
}

// The main menu writes the sound slider every frame: a write of the value already stored must leave the
// file and its log untouched (no transaction, so no flush), and a changed value must still reach the disk.
TEST(KeyValueStore, WritingTheStoredValueAgainTouchesNoFile) {
    TempDir dir;
    auto store = KeyValueStore::open(dir.store());
    ASSERT_TRUE(store->setFloat("Sounds", 0.5f));
    ASSERT_TRUE(store->setInt("Coins", 50));
    ASSERT_TRUE(store->setString("GameId", "abc"));
    const auto wal = dir.path() / "progress.db-wal";
    const auto size = fs::file_size(wal);
    // The size alone would not do: after a checkpoint SQLite can write the log again from its
    // start, which changes the file without making it longer.
    const auto stamp = fs::last_write_time(wal);
    for (int i = 0; i < 200; ++i) {
        EXPECT_TRUE(store->setFloat("Sounds", 0.5f));
        EXPECT_TRUE(store->setInt("Coins", 50));
        EXPECT_TRUE(store->setString("GameId", "abc"));
    }
    EXPECT_EQ(fs::file_size(wal), size);
    EXPECT_EQ(fs::last_write_time(wal), stamp);

    // The same number under another type, -0.0 after 0.0 and a longer text are real changes.
    struct Change {
        const char* what;
        std::function<bool()> write;
        std::function<bool(KeyValueStore&)> check;
    };
    // Each change starts from the values written at the top: "Sounds" holds the float 0.5, "Coins"
    // the int 50 and "GameId" the text "abc". Going from 50 to 50.0f leaves the number as it was,
    // so the comparison that skips a write has to look at the type too.
    const Change changes[] = {
        {"int over float", [&] { return store->setInt("Sounds", 0); }, [](KeyValueStore& s) { return s.getInt("Sounds", 7) == 0; }},
        {"float over int", [&] { return store->setFloat("Coins", 50.0f); }, [](KeyValueStore& s) { return s.getFloat("Coins") == 50.0f; }},
        {"longer text", [&] { return store->setString("GameId", "abcd"); }, [](KeyValueStore& s) { return s.getString("GameId") == "abcd"; }},
    };
    for (const auto& c : changes) {
        SCOPED_TRACE(c.what);
        const auto before = fs::file_size(wal);
        EXPECT_TRUE(c.write());
        EXPECT_GT(fs::file_size(wal), before);
        // Reads through a second store, so the value comes from the files and not from the store
        // that wrote it. Closing that second store leaves the log in place, because SQLite removes
        // it only when the last connection closes.
        EXPECT_TRUE(c.check(*KeyValueStore::open(dir.store())));
    }
    ASSERT_TRUE(store->setFloat("Zero", 0.0f));
    const auto before = fs::file_size(wal);
    // The two zeros compare equal as floats, so a write skipped on == would lose the sign.
    EXPECT_TRUE(store->setFloat("Zero", -0.0f));
    EXPECT_GT(fs::file_size(wal), before);
    EXPECT_TRUE(std::signbit(KeyValueStore::open(dir.store())->getFloat("Zero")));
}

// The child writes and dies without closing anything, so nothing but the commit itself can have put the
// values on disk.
TEST(KeyValueStore, WriteSurvivesAKilledProcess) {
    enum class Death { Sigkill, Exit };
    struct Case {
        Death death;
        bool existingFile;
    };
    const Case cases[] = {
        {Death::Sigkill, false}, {Death::Sigkill, true}, {Death::Exit, false}, {Death::Exit, true}};
    auto check = [](const Case& c) {
        SCOPED_TRACE(std::string(c.death == Death::Sigkill ? "SIGKILL" : "_exit") +
                     (c.existingFile ? ", existing file" : ", new file"));
        TempDir dir;
        // The temporary store is closed at the end of this statement. No connection may be open
        // across the fork below, because SQLite connections must not be carried into a child
        // process.
        if (c.existingFile) KeyValueStore::open(dir.store())->setInt("earlier", 1);

        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            auto store = KeyValueStore::open(dir.store());
            bool ok = store->setInt("int", 11) && store->setFloat("float", 1.25f) &&
                      store->setString("text", "kept");
            // SIGKILL cannot be caught, so the process ends at this line. The result in ok then
            // goes unreported, and the parent finds a failed write only by reading the values.
            if (c.death == Death::Sigkill) raise(SIGKILL);
            // _exit runs no destructors and no exit handlers, so the store stays unclosed here
            // too.
            _exit(ok ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        if (c.death == Death::Sigkill) {
            ASSERT_TRUE(WIFSIGNALED(status));
            EXPECT_EQ(WTERMSIG(status), SIGKILL);
        } else {
            ASSERT_TRUE(WIFEXITED(status));
            EXPECT_EQ(WEXITSTATUS(status), 0) << "the child's writes reported failure";
        }
        // A clean close of the last connection would have removed the log, so its presence shows
        // that the values were never checkpointed by a close.
        EXPECT_TRUE(fs::exists(dir.path() / "progress.db-wal")) << "the child did not close the store";

        LogCapture capture;
        auto store = KeyValueStore::open(dir.store());
        EXPECT_EQ(store->getInt("int"), 11);
        EXPECT_EQ(store->getFloat("float"), 1.25f);
        EXPECT_EQ(store->getString("text"), "kept");
        if (c.existingFile) {
            EXPECT_EQ(store->getInt("earlier"), 1);
        }
        // Recovering from the log is ordinary work: it must neither log anything nor set the file
        // aside.
        EXPECT_TRUE(capture.lines().empty());
        EXPECT_TRUE(asideFiles(dir.store()).empty());
    };
    for (const Case& c : cases)
        check(c);
}

// ---- Damaged files -------------------------------------------------------------------------------------

TEST(KeyValueStore, GarbageFileIsSetAside) {
    TempDir dir;
    std::string garbage = "This is not a database, it is a saved game from another program.\n";
    // The product is reduced to one byte, so the tail mixes printable and unprintable characters:
    // i = 7 gives 259, which is stored as 3.
    for (int i = 0; i < 100; ++i)
        garbage += char(i * 37);
    writeBytes(dir.store(), garbage);
    LogCapture capture;
    auto store = KeyValueStore::open(dir.store());
    expectSetAside(dir, capture, store, garbage);
}

TEST(KeyValueStore, TruncatedDatabaseIsSetAside) {
    TempDir dir;
    // 400 values of 200 bytes make at least 80,000 bytes, more than the 65,536 that the check
    // below asks for.
    fillStore(dir.store(), 400);
    std::string bytes = readBytes(dir.store());
    ASSERT_GT(bytes.size(), 16u * 4096u) << "the store must span many pages for this test";
    // The copy in memory is cut to the same length as the file, so it is what the file set aside
    // must contain.
    bytes.resize(bytes.size() / 2);
    fs::resize_file(dir.store(), bytes.size());
    LogCapture capture;
    auto store = KeyValueStore::open(dir.store());
    expectSetAside(dir, capture, store, bytes);
}

TEST(KeyValueStore, DatabaseWithOverwrittenMiddleIsSetAside) {
    TempDir dir;
    fillStore(dir.store(), 400);
    size_t size = fs::file_size(dir.store());
    // Dividing and multiplying by 4096 rounds the middle down to a multiple of 4096: a size of
    // 100,000 would give 49,152. The header at the start stays whole, so the damage is found only
    // by looking further into the file than that.
    overwriteAt(dir.store(), size / 2 / 4096 * 4096, std::string(4096, '\xa5'));
    // Read after the damage is done, since the damaged bytes are what has to be kept.
    std::string bytes = readBytes(dir.store());
    LogCapture capture;
    auto store = KeyValueStore::open(dir.store());
    expectSetAside(dir, capture, store, bytes);
}

TEST(KeyValueStore, DatabaseOfAnotherLayoutIsSetAside) {
    // A valid SQLite file whose table has our name but not our columns or key.
    const char* layouts[] = {"CREATE TABLE entries (a, b)", "CREATE TABLE entries (key TEXT, value)"};
    for (const char* layout : layouts) {
        SCOPED_TRACE(layout);
        TempDir dir;
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(dir.store().c_str(), &db), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(db, layout, nullptr, nullptr, nullptr), SQLITE_OK);
        // Closing first makes sure the file is complete when its bytes are read for the
        // comparison.
        sqlite3_close(db);
        std::string bytes = readBytes(dir.store());

        LogCapture capture;
        auto store = KeyValueStore::open(dir.store());
        expectSetAside(dir, capture, store, bytes);
    }
}

TEST(KeyValueStore, SideFilesMoveWithTheDamagedFile) {
    TempDir dir;
    std::string garbage(8192, '\x5a');
    std::string wal = "a WAL that belongs to the damaged file";
    writeBytes(dir.store(), garbage);
    // SQLite finds a log by the name of its database. Left under the old name, this one would lie
    // beside the fresh store as if it were its own.
    writeBytes(dir.path() / "progress.db-wal", wal);
    writeBytes(dir.path() / "progress.db-shm", std::string(32768, '\0'));
    LogCapture capture;
    auto store = KeyValueStore::open(dir.store());
    std::vector<fs::path> aside = asideFiles(dir.store());
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(readBytes(aside[0]), garbage);
    EXPECT_EQ(readBytes(aside[0].string() + "-wal"), wal);
    EXPECT_TRUE(fs::exists(aside[0].string() + "-shm"));
    EXPECT_TRUE(capture.contains(LogLevel::Warning, "moved it to"));
    EXPECT_TRUE(store->setInt("fresh", 1));
    EXPECT_FALSE(store->inMemory());
}

TEST(KeyValueStore, EmptyFileWithAWalIsSetAsideWithItsWal) {
    // SQLite itself would delete such a WAL, and whatever it held with it.
    TempDir dir;
    writeBytes(dir.store(), "");
    std::string wal(4000, 'w');
    writeBytes(dir.path() / "progress.db-wal", wal);
    LogCapture capture;
    auto store = KeyValueStore::open(dir.store());
    // The main file is empty, as in EmptyFileIsAFreshStore, but there it is simply used. The log
    // beside it is what makes the difference.
    expectSetAside(dir, capture, store, "");
    std::vector<fs::path> aside = asideFiles(dir.store());
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_TRUE(readBytes(aside[0].string() + "-wal") == wal);
}

TEST(KeyValueStore, DamagedFilesInOneSecondGetTheirOwnNames) {
    TempDir dir;
    LogCapture capture;
    for (std::string garbage : {"first garbage", "second garbage", "third garbage"}) {
        writeBytes(dir.store(), garbage + std::string(600, '!'));
        // The temporary store sets the garbage aside, puts a fresh file in its place and closes at
        // once. The next round overwrites that fresh file with its own garbage.
        KeyValueStore::open(dir.store());
    }
    std::vector<fs::path> aside = asideFiles(dir.store());
    ASSERT_EQ(aside.size(), 3u);
    std::vector<std::string> contents;
    for (const fs::path& file : aside)
        contents.push_back(readBytes(file).substr(0, 6));
    std::sort(contents.begin(), contents.end());
    EXPECT_EQ(contents, (std::vector<std::string>{"first ", "second", "third "}));
    EXPECT_EQ(capture.count(LogLevel::Warning, "moved it to"), 3);
}

TEST(KeyValueStore, DatabaseWhoseHeaderForbidsWritingIsSetAside) {
    // A write version above 2 at byte 18 makes SQLite open the file read-only although it passes the
    // integrity check: every write of the run would fail. (Found by the store file's fuzzer.)
    TempDir dir;
    KeyValueStore::open(dir.store())->setInt("old", 1);
    std::string bytes = readBytes(dir.store());
    ASSERT_GT(bytes.size(), 18u);
    bytes[18] = 6;
    writeBytes(dir.store(), bytes);
    LogCapture capture;
    auto store = KeyValueStore::open(dir.store());
    EXPECT_FALSE(store->inMemory());
    EXPECT_TRUE(capture.contains(LogLevel::Warning, "refuses writes"));
    ASSERT_EQ(asideFiles(dir.store()).size(), 1u);
    EXPECT_TRUE(store->setInt("coins", 5));
    // The second store reads the value while the first is still open, which shows that the
    // replacement accepts writes and that they reach the file.
    EXPECT_EQ(KeyValueStore::open(dir.store())->getInt("coins"), 5);
}

TEST(KeyValueStore, EmptyFileIsAFreshStore) {
    // SQLite treats a zero-length file as an empty database, which is what a crash at creation leaves.
    TempDir dir;
    writeBytes(dir.store(), "");
    LogCapture capture;
    auto store = KeyValueStore::open(dir.store());
    EXPECT_TRUE(capture.lines().empty());
    EXPECT_FALSE(store->inMemory());
    EXPECT_TRUE(store->setInt("a", 1));
    EXPECT_TRUE(asideFiles(dir.store()).empty());
}

// ---- Files that cannot be opened -----------------------------------------------------------------------

TEST(KeyValueStore, UnopenableFileGivesAStoreInMemory) {
    TempDir dir;
    // A plain file in the middle of the path stops even root from creating anything below it, so
    // this case needs no change of user.
    writeBytes(dir.path() / "not-a-directory", "x");
    fs::path file = dir.path() / "not-a-directory" / "progress.db";
    LogCapture capture;
    auto store = KeyValueStore::open(file);
    ASSERT_NE(store, nullptr);
    EXPECT_TRUE(store->inMemory());
    EXPECT_TRUE(capture.contains(LogLevel::Error, file.string()));
    EXPECT_TRUE(capture.contains(LogLevel::Error, "kept in memory"));
    EXPECT_TRUE(store->setInt("a", 2));
    EXPECT_EQ(store->getInt("a"), 2);
}

TEST(KeyValueStore, DirectoryInTheWayIsNotMovedAside) {
    TempDir dir;
    fs::create_directory(dir.store());
    LogCapture capture;
    auto store = KeyValueStore::open(dir.store());
    EXPECT_TRUE(store->inMemory());
    EXPECT_TRUE(capture.contains(LogLevel::Error, dir.store().string()));
    // A directory is not a damaged store: it must stay where it is, neither renamed nor replaced
    // by a new file.
    EXPECT_TRUE(fs::is_directory(dir.store()));
    EXPECT_TRUE(asideFiles(dir.store()).empty());
}

// Root ignores file permissions, so under root (as CI runs) the tests of read-only places run the
// store as an ordinary user: the test's folder is handed to that user and the effective ids switch to
// it while the guard lives, and back to root afterwards.
class AsOrdinaryUser {
public:
    // Does nothing unless the process runs as root, since file permissions already bind an
    // ordinary user. Only what exists in the tree at this moment changes hands, so the tests build
    // their files first.
    explicit AsOrdinaryUser(const fs::path& tree) {
        if (geteuid() != 0) return;
        constexpr uid_t kUser = 65534; // "nobody" on most systems; only the number matters
        std::error_code ec;
        // lchown changes a symbolic link itself and not what it points to, so nothing outside the
        // tree is handed over.
        EXPECT_EQ(lchown(tree.c_str(), kUser, kUser), 0);
        for (const auto& e : fs::recursive_directory_iterator(tree, ec))
            EXPECT_EQ(lchown(e.path().c_str(), kUser, kUser), 0) << e.path();
        // The group goes first: once the effective user is no longer root, the process may not be
        // allowed to change its group.
        switched_ = setegid(kUser) == 0 && seteuid(kUser) == 0;
        EXPECT_TRUE(switched_) << "cannot take an ordinary user's ids: " << std::strerror(errno);
    }
    ~AsOrdinaryUser() {
        if (!switched_) return;
        // The other way round from the constructor: being root again is what permits the change of
        // group. It works because only the effective ids were changed.
        EXPECT_EQ(seteuid(0), 0);
        EXPECT_EQ(setegid(0), 0);
    }
    AsOrdinaryUser(const AsOrdinaryUser&) = delete;
    AsOrdinaryUser& operator=(const AsOrdinaryUser&) = delete;

private:
    // Stays false when the process was not root to begin with, so the destructor has nothing to
    // undo.
    bool switched_ = false;
};

TEST(KeyValueStore, UnwritableDirectoryGivesAStoreInMemory) {
    TempDir dir;
    fs::path locked = dir.path() / "locked";
    fs::create_directory(locked);
    // Without the write permission the directory can be listed and entered, but no file can be
    // created in it.
    fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec);
    // Declared after the TempDir, so it is destroyed first and the directory is removed with the
    // original ids.
    AsOrdinaryUser user(dir.path());
    LogCapture capture;
    auto store = KeyValueStore::open(locked / "progress.db");
    EXPECT_TRUE(store->inMemory());
    EXPECT_TRUE(capture.contains(LogLevel::Error, "kept in memory"));
    EXPECT_TRUE(store->setInt("a", 2));
    // Write permission has to return before the TempDir is destroyed, or an ordinary user could
    // not remove what the directory holds. The user who owns it now may make this change.
    fs::permissions(locked, fs::perms::owner_all);
}

TEST(KeyValueStore, ReadOnlyFileIsLeftAloneAndGivesAStoreInMemory) {
    TempDir dir;
    KeyValueStore::open(dir.store())->setInt("kept", 3);
    // Only the file is protected and its directory stays writable, so a rename would succeed: the
    // store has to decide by itself not to move the file.
    fs::permissions(dir.store(), fs::perms::owner_read);
    AsOrdinaryUser user(dir.path());
    LogCapture capture;
    auto store = KeyValueStore::open(dir.store());
    EXPECT_TRUE(store->inMemory());
    EXPECT_TRUE(capture.contains(LogLevel::Error, "read-only"));
    EXPECT_TRUE(asideFiles(dir.store()).empty());
    fs::permissions(dir.store(), fs::perms::owner_read | fs::perms::owner_write);
    // Opened normally once it is writable again, the file still has its old value.
    EXPECT_EQ(KeyValueStore::open(dir.store())->getInt("kept"), 3);
}

TEST(KeyValueStore, DamagedFileThatCannotBeMovedIsLeftAsItIs) {
    TempDir dir;
    fs::path locked = dir.path() / "locked";
    fs::create_directory(locked);
    std::string garbage(5000, '#');
    writeBytes(locked / "progress.db", garbage);
    // Renaming needs write permission on the directory and not on the file, so this makes the move
    // fail while the garbage can still be read.
    fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec);
    AsOrdinaryUser user(dir.path());
    LogCapture capture;
    auto store = KeyValueStore::open(locked / "progress.db");
    EXPECT_TRUE(store->inMemory());
    EXPECT_TRUE(capture.contains(LogLevel::Error, "could not be moved aside"));
    EXPECT_TRUE(capture.contains(LogLevel::Error, (locked / "progress.db").string()));
    // A warning is what announces a finished move; nothing was moved here, so only errors may be
    // logged.
    EXPECT_EQ(capture.count(LogLevel::Warning), 0);
    EXPECT_TRUE(readBytes(locked / "progress.db") == garbage);
    EXPECT_TRUE(store->setInt("a", 1));
    fs::permissions(locked, fs::perms::owner_all);
}

TEST(KeyValueStore, FileLockedByAnotherConnectionIsNotMovedAside) {
    TempDir dir;
    // The temporary store is closed at once, so the holder below meets no other connection.
    KeyValueStore::open(dir.store())->setInt("kept", 9);

    // An exclusive lock held by another connection (as by another instance of the game) is not damage.
    sqlite3* holder = nullptr;
    ASSERT_EQ(sqlite3_open(dir.store().c_str(), &holder), SQLITE_OK);
    // Under WAL, BEGIN EXCLUSIVE alone would still let other connections read. The exclusive
    // locking mode is what shuts them out altogether.
    ASSERT_EQ(
        sqlite3_exec(holder, "PRAGMA locking_mode=EXCLUSIVE; BEGIN EXCLUSIVE;", nullptr, nullptr, nullptr),
        SQLITE_OK);
    {
        LogCapture capture;
        auto store = KeyValueStore::open(dir.store());
        EXPECT_TRUE(store->inMemory());
        EXPECT_TRUE(capture.contains(LogLevel::Error, dir.store().string()));
        EXPECT_TRUE(capture.contains(LogLevel::Error, "another copy of the game"));
        EXPECT_EQ(capture.count(LogLevel::Warning), 0);
        EXPECT_TRUE(asideFiles(dir.store()).empty());
    }
    sqlite3_exec(holder, "COMMIT", nullptr, nullptr, nullptr);
    // In exclusive locking mode the COMMIT does not give up the lock; closing the connection does,
    // and the store can then open the file again.
    sqlite3_close(holder);

    auto store = KeyValueStore::open(dir.store());
    EXPECT_FALSE(store->inMemory());
    EXPECT_EQ(store->getInt("kept"), 9);
}

// ---- Data directory ------------------------------------------------------------------------------------

TEST(DataDir, ChoosesByOverrideThenXdgThenHome) {
    struct Case {
        // No value means that no override was given. A value holding an empty path is something
        // else: it is an error, even when the other two would do.
        std::optional<fs::path> override;
        const char* xdg;
        const char* home;
        std::optional<fs::path> expected; // None: an error.
    };
    const fs::path cwd = fs::current_path();
    // "tanks" is added below the XDG and home folders, while an override is taken as it stands. A
    // relative override is resolved against the working directory, but a relative XDG or home
    // value counts as unset.
    const Case cases[] = {
        {{}, "/xdg/data", "/home/u", "/xdg/data/tanks"},
        {{}, nullptr, "/home/u", "/home/u/.local/share/tanks"},
        {{}, "", "/home/u", "/home/u/.local/share/tanks"},
        {{}, "relative/data", "/home/u", "/home/u/.local/share/tanks"},
        {{}, "/xdg/data", nullptr, "/xdg/data/tanks"},
        {"/chosen", "/xdg/data", "/home/u", "/chosen"},
        {"chosen/dir", "/xdg/data", "/home/u", cwd / "chosen/dir"},
        {fs::path(), "/xdg/data", "/home/u", std::nullopt},
        {{}, nullptr, nullptr, std::nullopt},
        {{}, "relative", "also/relative", std::nullopt},
        {{}, nullptr, "", std::nullopt},
    };
    auto check = [](const Case& c) {
        SCOPED_TRACE(std::string("override ") + (c.override ? c.override->string() : "none") + ", XDG " +
                     (c.xdg ? c.xdg : "unset") + ", HOME " + (c.home ? c.home : "unset"));
        DataDirResult result = chooseDataDir(c.override, c.xdg, c.home);
        if (c.expected) {
            EXPECT_TRUE(result.ok()) << result.error;
            EXPECT_EQ(result.dir, *c.expected);
        } else {
            EXPECT_FALSE(result.ok());
            EXPECT_TRUE(result.dir.empty());
        }
    };
    for (const Case& c : cases)
        check(c);
}

TEST(DataDir, CreatesTheDirectoryFromXdgDataHome) {
    TempDir dir;
    // Neither "a" nor "b" exists yet, so the parents have to be created too. The temporary path
    // may go after this line, because setenv copies the value.
    EnvVar xdg("XDG_DATA_HOME", (dir.path() / "a" / "b").c_str());
    DataDirResult result = dataDir();
    ASSERT_TRUE(result.ok()) << result.error;
    EXPECT_EQ(result.dir, dir.path() / "a" / "b" / "tanks");
    EXPECT_TRUE(fs::is_directory(result.dir));
}

TEST(DataDir, FallsBackToHomeWhenXdgDataHomeIsUnsetOrRelative) {
    // The cast gives both list elements the type const char*; a bare nullptr would keep the loop
    // from deducing one.
    for (const char* xdgValue : {static_cast<const char*>(nullptr), "relative/path"}) {
        SCOPED_TRACE(xdgValue ? xdgValue : "unset");
        // Made anew in each round and declared before the two guards, so the variables are put
        // back before the directory that HOME names is removed.
        TempDir dir;
        EnvVar xdg("XDG_DATA_HOME", xdgValue);
        EnvVar home("HOME", dir.path().c_str());
        DataDirResult result = dataDir();
        ASSERT_TRUE(result.ok()) << result.error;
        EXPECT_EQ(result.dir, dir.path() / ".local" / "share" / "tanks");
        EXPECT_TRUE(fs::is_directory(result.dir));
    }
}

TEST(DataDir, OverrideWinsAndIsCreated) {
    TempDir dir;
    EnvVar xdg("XDG_DATA_HOME", (dir.path() / "xdg").c_str());
    DataDirResult result = dataDir(dir.path() / "given" / "here");
    ASSERT_TRUE(result.ok()) << result.error;
    EXPECT_EQ(result.dir, dir.path() / "given" / "here");
    EXPECT_TRUE(fs::is_directory(result.dir));
    // The override must also keep the unused choice from being created on the side.
    EXPECT_FALSE(fs::exists(dir.path() / "xdg"));

    // The directory and the store file name together are where the store lives.
    auto store = KeyValueStore::open(result.dir / KeyValueStore::fileName);
    EXPECT_EQ(store->file(), dir.path() / "given" / "here" / "progress.db");
    EXPECT_FALSE(store->inMemory());
}

TEST(DataDir, FileInTheWayIsAnError) {
    TempDir dir;
    writeBytes(dir.path() / "taken", "x");
    DataDirResult result = dataDir(dir.path() / "taken");
    EXPECT_FALSE(result.ok());
    EXPECT_NE(result.error.find((dir.path() / "taken").string()), std::string::npos) << result.error;
    // The first call meets a file where the directory itself should be, this one a file where its
    // parent should be.
    result = dataDir(dir.path() / "taken" / "below");
    EXPECT_FALSE(result.ok());
}

} // namespace
} // namespace platform
