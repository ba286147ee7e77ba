// element_sink.hpp: where a reader hands the elements of a long array over
// as it reads them, instead of keeping them all in its value.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <variant>

#include "quarn/document/document_value.hpp"

namespace Quarn {

// A read of a long array in sections (toml/array_sections.hpp) holds one
// section's tree at a time, but the array's value grows to a value per
// element, several times what the caller keeps of each (a Python integer in
// a list costs a pointer). A taker makes what it keeps of each batch of
// elements as the read goes, and the reader keeps only a mark in the array's
// place (handed_over below), which the taker then stands in for.
//
// A taker is called on the reading thread, in the middle of the parse. The
// elements themselves are valid only for the call, but what they hold
// (strings, nested arrays and tables) lives in the reader's arena until the
// next read, or until the taker is told to forget it.
template <typename Value> class ElementSink {
public:
    // Elements are handed over in batches of about this many: few enough
    // calls for each to be cheap even when it has to wait for a lock, while
    // a batch stays small against the document.
    static constexpr size_t batch_elements = 1 << 18;

    // A new array, `depth` deep in the document: the number that names it.
    virtual size_t begin(int depth) = 0;

    // The next `elements` of array `array`. What this throws ends the read.
    virtual void take(size_t array, std::span<const Value> elements) = 0;

    // The read starts over: what was handed over so far is of no use.
    virtual void forget() = 0;

protected:
    ~ElementSink() = default;
};

// The mark that stands for an array handed over: an array of one FloatText
// whose characters are at `handed_over_mark`, which no text is, and whose
// size is the array's number.
inline constexpr char handed_over_mark = 0;

template <typename Value>
Value handed_over(size_t number, typename Value::Array array) {
    array.push_back(Value(FloatText{&handed_over_mark, static_cast<std::uint32_t>(number)}));
    return Value(std::move(array));
}

// The number of the array handed over that `array` marks, if it is a mark.
template <typename Array> std::optional<size_t> handed_over_number(const Array& array) {
    if (array.size() != 1) {
        return std::nullopt;
    }
    const auto* mark = std::get_if<FloatText>(&array.front().data);
    if (mark == nullptr || mark->data != &handed_over_mark) {
        return std::nullopt;
    }
    return mark->size;
}

} // namespace Quarn
