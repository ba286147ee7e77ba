// harness_support.hpp: what the fuzz harnesses share: the failure they report
// and the comparison of document values.
#pragma once

#include <tree_sitter/api.h>

#include <cmath>
#include <stdexcept>
#include <string>
#include <variant>

#include "quarn/cpp_tree_sitter.hpp"

namespace quarn_fuzz {

// The reader numbered `N` of its kind, built on first use. A reader's result
// lives only until its next parse, so a round trip reads the text it wrote
// with a second reader.
template <typename Reader, int N> Reader& reader(const TSLanguage* language) {
    static Reader instance(ts::Language(language), 4096);
    return instance;
}

// A property of the system that an input broke. The harnesses never catch
// it: under libFuzzer it ends the run as a crash (through std::terminate),
// which saves the input, and the replay test reports it with the file's name.
class Broken : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

inline void require(bool holds, const std::string& what) {
    if (!holds) {
        throw Broken(what);
    }
}

// Whether `a` and `b` hold the same data. Tables are compared as sets of
// keys, since the writers may reorder them; floats through `same_float(a,
// b)`, since a writer may round them. Both trees come from a reader, so the
// recursion is bounded by the nesting limit.
template <typename V, typename SameFloat>
bool same_value(const V& a, const V& b, const SameFloat& same_float) {
    if (a.data.index() != b.data.index()) {
        return false;
    }
    return std::visit(
        [&](const auto& left) -> bool {
            using T = std::decay_t<decltype(left)>;
            const T& right = std::get<T>(b.data);
            if constexpr (std::is_same_v<T, double>) {
                return same_float(left, right);
            } else if constexpr (std::is_same_v<T, typename V::Array>) {
                if (left.size() != right.size()) {
                    return false;
                }
                for (size_t i = 0; i < left.size(); ++i) {
                    if (!same_value(left[i], right[i], same_float)) {
                        return false;
                    }
                }
                return true;
            } else if constexpr (std::is_same_v<T, typename V::Table>) {
                if (left.size() != right.size()) {
                    return false;
                }
                for (const auto& [key, value] : left) {
                    const V* other = right.find(key);
                    if (other == nullptr || !same_value(value, *other, same_float)) {
                        return false;
                    }
                }
                return true;
            } else {
                return left == right;
            }
        },
        a.data);
}

// The same double, or both NaN (whose sign and payload the readers drop).
inline bool same_double(double a, double b) {
    if (std::isnan(a) || std::isnan(b)) {
        return std::isnan(a) && std::isnan(b);
    }
    return a == b && std::signbit(a) == std::signbit(b);
}

} // namespace quarn_fuzz
