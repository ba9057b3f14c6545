#pragma once
// The persistent key/value store: integers, floats and texts by key, kept in one SQLite file in the
// user's data directory (see DataDir.h). Every write is its own transaction and is on disk when the call
// returns, so a crash or a killed process never loses a value the game was told was saved.
//
// Nothing here throws. An absent key, or a key read as another type than it was written, reads as the
// fallback. A damaged store file is moved aside with a warning and a fresh store started; when no file
// can be opened at all the store keeps its values in memory for the run and says so in the log.
//
// A store is used from one thread at a time.

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

class KeyValueStore {
public:
    /// The store's file name inside the data directory.
    static constexpr std::string_view fileName = "progress.db";

    /// Opens the store in `file`, creating it when absent. The parent directory must exist. Never null:
    /// a damaged file is moved aside (warning) and a fresh one started; a file that cannot be opened at
    /// all gives a store in memory (error), which inMemory() reports.
    static std::unique_ptr<KeyValueStore> open(const std::filesystem::path& file);
    /// A store that forgets its values when it is destroyed, for tests and headless runs.
    static std::unique_ptr<KeyValueStore> openInMemory();

    ~KeyValueStore();
    KeyValueStore(const KeyValueStore&) = delete;
    KeyValueStore& operator=(const KeyValueStore&) = delete;

    /// The value of `key`, or `fallback` when the key is absent or holds a float or a text.
    int getInt(std::string_view key, int fallback = 0) const;
    /// The value of `key`, or `fallback` when the key is absent or holds an integer or a text.
    float getFloat(std::string_view key, float fallback = 0.0f) const;
    /// The value of `key`, or `fallback` when the key is absent or holds an integer or a float.
    std::string getString(std::string_view key, std::string_view fallback = {}) const;

    // A key holds one value: writing replaces whatever the key held, of any type. Each returns true once
    // the value is durable (or held, for a store in memory); false means the write failed and was logged.
    bool setInt(std::string_view key, int value);
    bool setFloat(std::string_view key, float value);
    bool setString(std::string_view key, std::string_view value);

    bool hasKey(std::string_view key) const;
    /// Returns true when the key is absent afterwards, whether or not it was there.
    bool deleteKey(std::string_view key);
    /// Removes every key. Returns false when that failed (logged).
    bool deleteAll();

    /// One stored key and its value, as a recording of a run lists them.
    struct Entry {
        enum class Kind { Int, Float, Text };
        std::string key;
        Kind kind = Kind::Int;
        int value = 0;
        float real = 0.0f; // a NaN for a stored NULL, as getFloat reads it
        std::string text;
    };
    /// Every key whose value reads back through a getter, by key order. Values no getter can read (a
    /// blob, an integer wider than int, from another program) are left out.
    std::vector<Entry> entries() const;

    /// The absolute path of the store file; empty for a store in memory.
    const std::filesystem::path& file() const;
    /// True when values are not saved to disk, either by request or because no file could be opened.
    bool inMemory() const { return file().empty(); }

private:
    struct Impl;
    explicit KeyValueStore(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

} // namespace platform
