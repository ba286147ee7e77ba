#pragma once

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <ostream>
#include <sstream>
#include <string>
#include <system_error>

#include "quarn/file_io/ops.hpp"
#include "quarn/toml/value.hpp"

namespace Quarn::Toml {

// Lays a document value out as TOML: plain pairs first, then one header
// section per nested table; arrays on one line when short and free of tables,
// otherwise one element per line; tables inside arrays as inline tables.
class Writer {
public:
    static std::string dumps(const TomlValue& val) {
        std::ostringstream out;
        if (val.is_table()) {
            write_table(out, val.as_table(), "");
        } else {
            write_value(out, val, 0);
        }
        return std::move(out).str();
    }

    // The text is complete before the file is opened, so a value that cannot
    // be written never truncates an existing file.
    static void dump(const std::string& path, const TomlValue& val) {
        FileIO::write(path, dumps(val));
    }

    static void write_table(std::ostream& out, const toml::table& tbl, const std::string& prefix) {
        for (const auto& [key, value] : tbl) {
            if (!value.is_table()) {
                write_key(out, key);
                out << " = ";
                write_value(out, value, 0);
                out << '\n';
            }
        }
        for (const auto& [key, value] : tbl) {
            if (value.is_table()) {
                std::string full_key = prefix.empty() ? key_text(key)
                                                      : prefix + "." + key_text(key);
                out << "\n[" << full_key << "]\n";
                write_table(out, value.as_table(), full_key);
            }
        }
    }

    static void write_value(std::ostream& out, const TomlValue& val, int depth) {
        std::visit(
            [&](const auto& alternative) {
                using T = std::decay_t<decltype(alternative)>;
                if constexpr (std::is_same_v<T, TomlNone>) {
                    out << "::None::";
                } else if constexpr (std::is_same_v<T, bool>) {
                    out << (alternative ? "true" : "false");
                } else if constexpr (std::is_same_v<T, int64_t>) {
                    char digits[24];
                    auto end = std::to_chars(digits, digits + sizeof digits, alternative).ptr;
                    out.write(digits, end - digits);
                } else if constexpr (std::is_same_v<T, double>) {
                    out << format_float(alternative);
                } else if constexpr (std::is_same_v<T, TomlStr>) {
                    write_string(out, alternative);
                } else if constexpr (std::is_same_v<T, toml::array>) {
                    write_array(out, alternative, depth);
                } else {
                    write_inline_table(out, alternative);
                }
            },
            val.data);
    }

    static void write_array(std::ostream& out, const toml::array& arr, int depth) {
        if (arr.empty()) {
            out << "[]";
            return;
        }
        bool all_simple = !array_has_tables(arr) && arr.size() <= max_inline_elements;
        if (all_simple) {
            out << '[';
            for (size_t i = 0; i < arr.size(); ++i) {
                if (i > 0) {
                    out << ", ";
                }
                write_value(out, arr[i], depth);
            }
            out << ']';
            return;
        }
        std::string indent(static_cast<size_t>(depth + 1) * indent_width, ' ');
        out << "[\n";
        for (const TomlValue& element : arr) {
            out << indent;
            write_value(out, element, depth + 1);
            out << ",\n";
        }
        out << std::string(static_cast<size_t>(depth) * indent_width, ' ') << ']';
    }

    static void write_inline_table(std::ostream& out, const toml::table& tbl) {
        out << "{ ";
        bool first = true;
        for (const auto& [key, value] : tbl) {
            if (!first) {
                out << ", ";
            }
            first = false;
            write_key(out, key);
            out << " = ";
            write_value(out, value, 0);
        }
        out << " }";
    }

    // A single-line basic string. Control characters without a short escape
    // become \uXXXX, since TOML forbids them raw.
    static void write_string(std::ostream& out, const TomlStr& s) { out << quoted(s); }

    // True when an element of `arr` is itself a table; nested arrays are not
    // looked into.
    static bool array_has_tables(const toml::array& arr) {
        for (const TomlValue& element : arr) {
            if (element.is_table()) {
                return true;
            }
        }
        return false;
    }

    // The shortest text that reads back as the same double, laid out as
    // Python's repr does: fixed notation for decimal exponents from -4 to 15,
    // scientific otherwise, and always with a "." or an exponent so that it
    // reads back as a float.
    static std::string format_float(double value) {
        if (std::isnan(value)) {
            return std::signbit(value) ? "-nan" : "nan";
        }
        if (std::isinf(value)) {
            return value < 0 ? "-inf" : "inf";
        }
        // Shortest round-trip digits in the form d[.ddd]e±XX.
        char buffer[32];
        auto result = std::to_chars(buffer, buffer + sizeof buffer, std::fabs(value),
                                    std::chars_format::scientific);
        std::string_view scientific(buffer, static_cast<size_t>(result.ptr - buffer));
        size_t e_pos = scientific.find('e');
        std::string digits(scientific.substr(0, e_pos));
        if (digits.size() > 1) {
            digits.erase(1, 1); // the decimal point
        }
        std::string_view exponent_text = scientific.substr(e_pos + 1);
        if (exponent_text.starts_with('+')) {
            exponent_text.remove_prefix(1); // from_chars takes no "+"
        }
        int exponent = 0;
        std::from_chars(exponent_text.data(), exponent_text.data() + exponent_text.size(),
                        exponent);

        std::string text = std::signbit(value) ? "-" : "";
        if (exponent >= -4 && exponent < 16) {
            if (exponent < 0) {
                text += "0.";
                text.append(static_cast<size_t>(-exponent - 1), '0');
                text += digits;
            } else {
                size_t integral = static_cast<size_t>(exponent) + 1;
                if (digits.size() <= integral) {
                    text += digits;
                    text.append(integral - digits.size(), '0');
                    text += ".0";
                } else {
                    text += digits.substr(0, integral);
                    text += '.';
                    text += digits.substr(integral);
                }
            }
        } else {
            text += digits[0];
            if (digits.size() > 1) {
                text += '.';
                text += digits.substr(1);
            }
            text += exponent < 0 ? "e-" : "e+";
            int magnitude = std::abs(exponent);
            if (magnitude < 10) {
                text += '0';
            }
            text += std::to_string(magnitude);
        }
        return text;
    }

private:
    static constexpr size_t max_inline_elements = 5;
    static constexpr size_t indent_width = 4;

    static bool is_bare_key(const TomlStr& key) {
        if (key.empty()) {
            return false;
        }
        for (char c : key) {
            bool bare = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                        (c >= '0' && c <= '9') || c == '_' || c == '-';
            if (!bare) {
                return false;
            }
        }
        return true;
    }

    static void write_key(std::ostream& out, const TomlStr& key) {
        if (is_bare_key(key)) {
            out << key;
        } else {
            write_string(out, key);
        }
    }

    static std::string quoted(const TomlStr& s) {
        std::string escaped;
        escaped.reserve(s.size() + 2);
        escaped += '"';
        for (char c : s) {
            switch (c) {
            case '\t': escaped += "\\t"; break;
            case '\n': escaped += "\\n"; break;
            case '\r': escaped += "\\r"; break;
            case '\b': escaped += "\\b"; break;
            case '\f': escaped += "\\f"; break;
            case '"': escaped += "\\\""; break;
            case '\\': escaped += "\\\\"; break;
            default:
                if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
                    static constexpr char hex[] = "0123456789ABCDEF";
                    escaped += "\\u00";
                    escaped += hex[static_cast<unsigned char>(c) >> 4];
                    escaped += hex[c & 0xF];
                } else {
                    escaped += c;
                }
            }
        }
        escaped += '"';
        return escaped;
    }

    static std::string key_text(const TomlStr& key) {
        return is_bare_key(key) ? std::string(key.data(), key.size()) : quoted(key);
    }
};

} // namespace Quarn::Toml
