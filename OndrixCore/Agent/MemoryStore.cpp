#include "OndrixCore/Agent/MemoryStore.h"

#include "OndrixCore/Foundation/Text.h"
#include "OndrixCore/Storage/AtomicFile.h"

#include <algorithm>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

namespace ondrix {

JSONValue JSONCoder<MemoryItem>::encode(const MemoryItem &item, DateCoding dates)
{
    return JSONValue::object({{"id", item.id.string()},
                              {"fact", item.fact},
                              {"createdAt", encodeDate(item.createdAt, dates)}});
}

MemoryItem JSONCoder<MemoryItem>::decode(const JSONValue &json, DateCoding dates)
{
    const auto idText = requireString(json, "id");
    const auto id = UUID::parse(idText);
    if (!id)
        throw DecodingError("Wrong type for key 'id'.");
    return MemoryItem{*id, requireString(json, "fact"), requireDate(json, "createdAt", dates)};
}

MemoryStore::MemoryStore(std::filesystem::path file) : m_store(std::move(file))
{
    // Record by record: one fact that cannot be decoded (an id that is no UUID, a missing key)
    // is skipped and costs none of the others. The user's facts are in a file not read whole
    // somewhere, so a copy of it is kept for recovery (see commitLocked) before it is written
    // over.
    auto [items, whole] = loadRecordByRecord<MemoryItem>(m_store.path());
    m_items = std::move(items);
    m_unreadableFileKept = whole;
}

std::vector<MemoryItem> MemoryStore::all() const
{
    MutexLock lock(m_mutex);
    return m_items;
}

MemoryItem MemoryStore::add(const std::string &fact)
{
    const auto trimmed = trimmingWhitespaceAndNewlines(fact);
    if (trimmed.empty())
        throw Error("Missing 'fact'.");
    MutexLock lock(m_mutex);
    for (const auto &item : m_items) {
        if (equalsIgnoringCase(item.fact, trimmed))
            return item;
    }
    MemoryItem item{UUID::random(), trimmed, Date::now()};
    std::vector<MemoryItem> items = m_items;
    items.push_back(item);
    if (items.size() > kMaxFacts)
        items.erase(items.begin(),
                    items.begin() + static_cast<std::ptrdiff_t>(items.size() - kMaxFacts));
    commitLocked(std::move(items));
    return item;
}

void MemoryStore::remove(const UUID &id)
{
    MutexLock lock(m_mutex);
    std::vector<MemoryItem> items = m_items;
    std::erase_if(items, [&](const MemoryItem &item) { return item.id == id; });
    commitLocked(std::move(items));
}

void MemoryStore::clear()
{
    MutexLock lock(m_mutex);
    commitLocked({});
}

void MemoryStore::commitLocked(std::vector<MemoryItem> items)
{
    if (!m_unreadableFileKept) {
        // Kept beside the file, never in its place: should the write below fail, the file is
        // still there, and the facts it held are read again at the next start.
        if (itemExists(m_store.path())) {
            try {
                keepUnreadableFileBeside(m_store.path(), Date::now());
            } catch (const Error &error) {
                throw Error("Couldn't keep a copy of the memory file, which could not be read in "
                            "full (" +
                            error.description() + "); nothing was saved.");
            }
        }
        m_unreadableFileKept = true;
    }
    m_store.save(items);
    // Only what the file holds is remembered.
    m_items = std::move(items);
}

namespace {

// Lower-cased words split at every character that is neither a letter nor a number.
std::vector<std::string> queryWords(const std::string &query)
{
    const auto lower = lowercased(query);
    std::vector<std::string> words;
    std::string current;
    const auto *bytes = reinterpret_cast<const uint8_t *>(lower.data());
    const int32_t length = static_cast<int32_t>(lower.size());
    for (int32_t i = 0; i < length;) {
        const int32_t start = i;
        UChar32 c;
        U8_NEXT(bytes, i, length, c);
        if (c >= 0 && (u_isalpha(c) || u_isdigit(c) || u_charType(c) == U_LETTER_NUMBER ||
                       u_charType(c) == U_OTHER_NUMBER)) {
            current.append(lower, static_cast<size_t>(start), static_cast<size_t>(i - start));
        } else if (!current.empty()) {
            words.push_back(std::move(current));
            current.clear();
        }
    }
    if (!current.empty())
        words.push_back(std::move(current));
    return words;
}

} // namespace

std::vector<MemoryItem> MemoryStore::search(const std::string &query, int64_t limit) const
{
    std::vector<std::string> words;
    for (auto &word : queryWords(query)) {
        if (graphemeCount(word) > 2)
            words.push_back(std::move(word));
    }
    std::vector<MemoryItem> candidates;
    {
        MutexLock lock(m_mutex);
        for (const auto &item : m_items) {
            if (words.empty()) {
                candidates.push_back(item);
                continue;
            }
            const auto fact = lowercased(item.fact);
            if (std::any_of(words.begin(), words.end(), [&](const std::string &word) {
                    return fact.find(word) != std::string::npos;
                }))
                candidates.push_back(item);
        }
    }
    if (limit <= 0)
        return {};
    const auto keep = std::min<size_t>(candidates.size(), static_cast<size_t>(limit));
    return std::vector<MemoryItem>(candidates.end() - static_cast<std::ptrdiff_t>(keep),
                                   candidates.end());
}

} // namespace ondrix
