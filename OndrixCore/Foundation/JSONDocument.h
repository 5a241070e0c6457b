#pragma once
// A JSON text parsed for reading in place: its values are read where the parser left them,
// without building a JSONValue, for readers of many small documents (the events of a streamed
// reply) that need a few members of each. The text is read by exactly the rules of
// JSONValue::parse, and value() gives exactly the JSONValue it would give.
//
// Confined to one thread. A Value is a small handle into the document, valid until the
// document parses another text or is destroyed. Defined in JSONValue.cpp, beside the reader
// both use.

#include "OndrixCore/Foundation/JSONValue.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>

namespace ondrix {

class JSONDocument final
{
public:
    class Value
    {
    public:
        JSONValue::Kind kind() const;
        bool isNull() const { return kind() == JSONValue::Kind::null; }

        // The member named `key` when this is an object that has one; with a repeated key, its
        // last value, as in the JSONValue. Otherwise nullopt.
        std::optional<Value> find(std::string_view key) const;
        // find() for several keys in one pass over the members: found[i] for keys[i]. Both
        // spans have the same size.
        void findEach(std::span<const std::string_view> keys,
                      std::span<std::optional<Value>> found) const;
        // The element at `index` when this is an array that long; otherwise nullopt.
        std::optional<Value> at(size_t index) const;
        // The elements of an array; 0 for every other kind.
        size_t arraySize() const;

        // Read accessors; none converts between kinds. Numbers read as the JSONValue's double:
        // doubleValue() as that double, intValue() by JSONValue::intValue()'s rules.
        std::optional<std::string_view> stringValue() const;
        std::optional<double> doubleValue() const;
        std::optional<int64_t> intValue() const;

        // Member conveniences: the member's string or integer, or nullopt.
        std::optional<std::string_view> string(std::string_view key) const;
        std::optional<int64_t> integer(std::string_view key) const;

        // This value as a JSONValue of its own.
        JSONValue value() const;

    private:
        friend class JSONDocument;
        // The parser's handle of the value (a tape position), kept opaque here.
        alignas(8) unsigned char m_element[16] = {};
    };

    JSONDocument();
    ~JSONDocument();
    JSONDocument(const JSONDocument &) = delete;
    JSONDocument &operator=(const JSONDocument &) = delete;
    // Values stay valid across a move: what they point into does not move.
    JSONDocument(JSONDocument &&) noexcept;
    JSONDocument &operator=(JSONDocument &&) noexcept;

    // Parses `text` by the rules of JSONValue::parse and returns its root. Throws JSONError
    // where it throws, with the same text. Values of the text parsed before become invalid.
    Value parse(std::string_view text);

private:
    struct Readers;
    std::unique_ptr<Readers> m_readers;
};

} // namespace ondrix
