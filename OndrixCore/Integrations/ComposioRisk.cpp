#include "OndrixCore/Integrations/ComposioRisk.h"

#include "OndrixCore/Foundation/Text.h"

#include <set>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

namespace ondrix {

const std::vector<std::string> &ComposioRisk::irreversible()
{
    static const std::vector<std::string> words = {
        "SEND",     "DELETE",  "REMOVE",   "TRASH",       "PAY",   "POST",   "PUBLISH",
        "TRANSFER", "BOOK",    "PURCHASE", "BUY",         "ORDER", "CHARGE", "REFUND",
        "CANCEL",   "ARCHIVE", "MERGE",    "INVITE",      "SHARE", "TWEET",  "REPLY",
        "FORWARD",  "DESTROY", "REVOKE",   "UNSUBSCRIBE", "BAN",   "KICK",
    };
    return words;
}

const std::vector<std::string> &ComposioRisk::sideEffect()
{
    static const std::vector<std::string> words = {
        "CREATE", "UPDATE",   "ADD",    "DRAFT",  "MOVE",   "INSERT", "PATCH",  "EDIT",
        "MODIFY", "SET",      "UPLOAD", "COPY",   "RENAME", "STAR",   "LABEL",  "MARK",
        "ASSIGN", "SCHEDULE", "UPSERT", "APPEND", "WRITE",  "SAVE",   "ENABLE", "DISABLE",
        "START",  "STOP",     "CLOSE",  "OPEN",   "REOPEN", "LOCK",   "UNLOCK", "PIN",
    };
    return words;
}

const std::vector<std::string> &ComposioRisk::readOnly()
{
    static const std::vector<std::string> words = {
        "GET",      "LIST",  "FETCH", "SEARCH", "FIND",   "READ",   "QUERY",    "RETRIEVE",
        "DESCRIBE", "COUNT", "CHECK", "VIEW",   "LOOKUP", "EXPORT", "DOWNLOAD",
    };
    return words;
}

namespace {

std::set<std::string> wordsOf(std::string_view slug)
{
    const std::string upper = uppercased(slug);
    std::set<std::string> words;
    std::string word;
    const auto *bytes = reinterpret_cast<const uint8_t *>(upper.data());
    const int32_t length = static_cast<int32_t>(upper.size());
    int32_t index = 0;
    while (index < length) {
        const int32_t start = index;
        UChar32 c;
        U8_NEXT(bytes, index, length, c);
        // An ill-formed byte sequence (c < 0) separates words like any other non-letter.
        if (c >= 0 && u_isalpha(c)) {
            word.append(upper, static_cast<size_t>(start), static_cast<size_t>(index - start));
        } else if (!word.empty()) {
            words.insert(std::move(word));
            word.clear();
        }
    }
    if (!word.empty())
        words.insert(std::move(word));
    return words;
}

bool sharesWord(const std::set<std::string> &words, const std::vector<std::string> &list)
{
    for (const std::string &listed : list) {
        if (words.count(listed))
            return true;
    }
    return false;
}

} // namespace

ToolRisk ComposioRisk::classify(std::string_view slug)
{
    const std::set<std::string> words = wordsOf(slug);
    if (sharesWord(words, irreversible()))
        return ToolRisk::irreversible;
    if (sharesWord(words, sideEffect()))
        return ToolRisk::sideEffect;
    if (sharesWord(words, readOnly()))
        return ToolRisk::readOnly;
    return ToolRisk::sideEffect;
}

} // namespace ondrix
