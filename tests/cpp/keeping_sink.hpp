// keeping_sink.hpp: an element sink that keeps what a reader hands it over,
// for comparing reads that hand elements over with reads that keep them.
#pragma once

#include <quarn/document/element_sink.hpp>
#include <quarn/toml/value.hpp>

#include <cstddef>
#include <optional>
#include <span>
#include <vector>

namespace quarn_test {

using Quarn::Toml::TomlValue;

// Keeps copies of what it is handed, and puts them back in place of the
// marks.
class KeepingSink final : public Quarn::ElementSink<TomlValue> {
public:
    size_t begin(int depth) override {
        arrays_.emplace_back();
        depths.push_back(depth);
        return arrays_.size() - 1;
    }

    void take(size_t array, std::span<const TomlValue> elements) override {
        for (const TomlValue& element : elements) {
            arrays_[array].push_back(element);
        }
    }

    void forget() override {
        arrays_.clear();
        ++forgotten;
    }

    // `value` with each mark replaced by the elements it stands for.
    void put_back(TomlValue& value) const {
        if (value.is_table()) {
            for (auto& entry : value.as_table()) {
                put_back(entry.second);
            }
        } else if (value.is_array()) {
            TomlValue::Array& array = value.as_array();
            if (const std::optional<size_t> number = Quarn::handed_over_number(array)) {
                array.clear();
                for (const TomlValue& element : arrays_[*number]) {
                    array.push_back(element);
                }
            }
            for (TomlValue& element : array) {
                put_back(element);
            }
        }
    }

    size_t arrays() const { return arrays_.size(); }

    std::vector<int> depths;
    int forgotten = 0;

private:
    std::vector<std::vector<TomlValue>> arrays_;
};

} // namespace quarn_test
