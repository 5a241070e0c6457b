#pragma once
// The typed reader and writer of one JSON file in the data folder. A plain value without cache
// or lock: every call goes to the disk, and each file has one owner that serialises its own
// loads and saves. Calls block on disk I/O.
//
// Every file shares one encoding: pretty-printed, sorted keys, "/" escaped as "\/", dates as
// ISO-8601 UTC with whole seconds ("2025-03-01T09:30:00Z"), UTF-8. T needs a JSONCoder.

#include "OndrixCore/Foundation/JSONCoding.h"
#include "OndrixCore/Foundation/JSONValue.h"
#include "OndrixCore/Storage/AtomicFile.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <utility>
#include <vector>

namespace ondrix {

template <typename T> class JSONFileStore
{
public:
    // `fileMode` is the mode the file has from its creation. Everything in the data folder is
    // the user's private data (memories, tasks, the settings), readable by the user alone
    // whatever the folder's mode, hence the default.
    explicit JSONFileStore(std::filesystem::path url, mode_t fileMode = 0600)
        : m_url(std::move(url)), m_fileMode(fileMode)
    {}

    const std::filesystem::path &url() const { return m_url; }
    const std::filesystem::path &path() const { return m_url; }

    // Whether a file system item exists at the path.
    bool exists() const { return itemExists(m_url); }

    // The stored record; nullopt when no file exists (nothing is created then). Throws
    // ondrix::Error when the file cannot be read, JSONError when it is not JSON and
    // DecodingError when it does not fit T. No default is substituted: what to do with a
    // broken file is the owner's decision.
    std::optional<T> load() const
    {
        const auto bytes = readFileIfExists(m_url);
        if (!bytes)
            return std::nullopt;
        return decode(*bytes);
    }

    // Encodes the record and replaces the file atomically, creating missing folders (mode
    // 0700). Throws JSONError when the record cannot be encoded (a NaN number) and ondrix::Error
    // when the write fails; in both cases the old file stays.
    void save(const T &value) const { writeFileAtomically(m_url, encode(value), m_fileMode); }

    // Removes the file if it exists; a missing file is fine. Throws ondrix::Error on failure.
    void remove() const { removeItemIfExists(m_url); }

    // The shared file encoding of a record, and its reverse (throws as load() does).
    static std::string encode(const T &value)
    {
        return toJSON(value, DateCoding::iso8601)
            .serialized({.pretty = true, .escapeSlashes = true});
    }
    static T decode(std::string_view bytes)
    {
        return fromJSON<T>(JSONValue::parse(bytes), DateCoding::iso8601);
    }

private:
    std::filesystem::path m_url;
    mode_t m_fileMode;
};

// The records of a file holding a JSON array of them that could be read, and whether that was all
// of the file.
template <typename Record> struct LoadedRecords
{
    std::vector<Record> records;
    bool whole = true;
};

// Reads such a file record by record: one record that cannot be decoded (an unknown value, a
// missing key) is skipped and costs none of the others. A missing file is an empty list, read
// whole; a file that cannot be read or parsed, or holds no array, gives none of its records.
template <typename Record>
LoadedRecords<Record> loadRecordByRecord(const std::filesystem::path &path)
{
    LoadedRecords<Record> loaded;
    try {
        const auto bytes = readFileIfExists(path);
        if (!bytes)
            return loaded;
        const JSONValue document = JSONValue::parse(*bytes);
        const JSONValue::Array *array = document.arrayPointer();
        if (!array) {
            loaded.whole = false;
            return loaded;
        }
        for (const auto &element : *array) {
            try {
                loaded.records.push_back(fromJSON<Record>(element, DateCoding::iso8601));
            } catch (const std::exception &) {
                loaded.whole = false;
            }
        }
    } catch (const std::exception &) {
        loaded.whole = false;
    }
    return loaded;
}

} // namespace ondrix
