// writer.hpp: a document laid out as TOML text, in the fixed layout.
#pragma once

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>
#include <string_view>
#include <system_error>

#include "quarn/document/date_time.hpp"
#include "quarn/document/document_view.hpp"
#include "quarn/document/numbers.hpp"
#include "quarn/file_io/ops.hpp"
#include "quarn/document/stack_room.hpp"
#include "quarn/toml/bare_keys.hpp"
#include "quarn/toml/value.hpp"

namespace Quarn::Toml {

// Lays a document out as TOML: plain pairs first, then one header section
// per nested table; arrays on one line when short and free of tables,
// otherwise one element per line; tables inside arrays as inline tables.
class Writer {
public:
    static std::string dumps(const TomlValue& val) { return write(ValueTreeView<TomlValue>(), &val); }

    // The text is complete before the file is opened, so a value that cannot
    // be written never truncates an existing file.
    static void dump(const std::string& path, const TomlValue& val) {
        FileIO::write(path, dumps(val));
    }

    // The document at `root` of any view (document_view.hpp) as TOML text.
    template <typename View> static std::string write(const View& view, typename View::Node root) {
        std::string out;
        // Layout holds references to the view and the output, so both must outlive it. The header
        // starts empty because the root's pairs stand under no header line.
        Layout<View> layout{view, out, {}};
        if (view.kind(root) == ValueKind::table) {
            layout.table(root);
        } else {
            layout.value(root, 0);
        }
        return out;
    }

    // The shortest text that reads back as the same double, as Python's repr
    // lays it out (shortest_float_text), and TOML's words for the rest. Out
    // of line, as shortest_float_text is, for the layout loop's sake.
    [[gnu::noinline]] static std::string format_float(double value) {
        if (std::isnan(value)) {
            return std::signbit(value) ? "-nan" : "nan";
        }
        if (std::isinf(value)) {
            return value < 0 ? "-inf" : "inf";
        }
        return shortest_float_text(value, false);
    }

private:
    // Longest array that may stay on one line; a sixth element puts each element on its own line.
    static constexpr size_t max_inline_elements = 5;
    static constexpr size_t indent_width = 4;

    template <typename View> struct Layout {
        using Node = typename View::Node;

        const View& view;
        std::string& out;
        // The dotted key of the table being written, as its header shows it.
        std::string header;
        // The levels of arrays and tables being laid out, the root table
        // the first, as the readers count them.
        int nesting = 0;

        // One more level while a container is laid out, which recurses:
        // refused where the stack has no room for it.
        struct Level {
            int& nesting;
            explicit Level(int& depth) : nesting(depth) {
                check_stack_room(nesting + 1);
                ++nesting;
            }
            Level(const Level&) = delete;
            Level& operator=(const Level&) = delete;
            ~Level() { --nesting; }
        };

        void table(Node tbl) {
            const Level level(nesting);
            for_each_entry(view, tbl, [&](std::string_view key, Node item) {
                if (view.kind(item) != ValueKind::table) {
                    write_key(key);
                    out += " = ";
                    value(item, 0);
                    out += '\n';
                }
            });
            for_each_entry(view, tbl, [&](std::string_view key, Node item) {
                if (view.kind(item) == ValueKind::table) {
                    const size_t parent_length = header.size();
                    if (parent_length != 0) {
                        header += '.';
                    }
                    append_key(header, key);
                    out += "\n[";
                    out += header;
                    out += "]\n";
                    table(item);
                    header.resize(parent_length);
                }
            });
        }

        void value(Node node, int depth) {
            switch (view.kind(node)) {
            case ValueKind::null:
                out += "::None::";
                break;
            case ValueKind::boolean:
                out += view.boolean(node) ? "true" : "false";
                break;
            case ValueKind::integer:
                append_decimal(out, view.integer(node));
                break;
            case ValueKind::floating:
                out += format_float(view.floating(node));
                break;
            case ValueKind::string:
                append_quoted(out, view.string(node));
                break;
            case ValueKind::array:
                array(node, depth);
                break;
            case ValueKind::table:
                inline_table(node);
                break;
            case ValueKind::date_time:
                date_time(node);
                break;
            case ValueKind::integer_text:
                integer_text(node);
                break;
            }
        }

        // Out of line, so that documents without dates or integers beyond
        // 64 bits keep the switch above as small as it was without them.
        [[gnu::noinline]] void date_time(Node node) {
            append_date_time(out, view.date_time(node));
        }

        // As the reader kept it (or as Python's str() wrote it), a TOML
        // integer literal of the same value.
        [[gnu::noinline]] void integer_text(Node node) { out += view.integer_text(node); }

        void array(Node arr, int depth) {
            const Level level(nesting);
            const size_t size = view.size(arr);
            if (size == 0) {
                out += "[]";
                return;
            }
            if (size <= max_inline_elements && !has_tables(arr)) {
                out += '[';
                bool first = true;
                for_each_element(view, arr, [&](Node element) {
                    if (!first) {
                        out += ", ";
                    }
                    first = false;
                    value(element, depth);
                });
                out += ']';
                return;
            }
            out += "[\n";
            for_each_element(view, arr, [&](Node element) {
                out.append(static_cast<size_t>(depth + 1) * indent_width, ' ');
                value(element, depth + 1);
                out += ",\n";
            });
            out.append(static_cast<size_t>(depth) * indent_width, ' ');
            out += ']';
        }

        void inline_table(Node tbl) {
            const Level level(nesting);
            out += "{ ";
            bool first = true;
            for_each_entry(view, tbl, [&](std::string_view key, Node item) {
                if (!first) {
                    out += ", ";
                }
                first = false;
                write_key(key);
                out += " = ";
                value(item, 0);
            });
            out += " }";
        }

        // True when an element of `arr` is itself a table; nested arrays are
        // not looked into.
        bool has_tables(Node arr) const {
            return !view.all_elements(
                arr, [&](Node element) { return view.kind(element) != ValueKind::table; });
        }

        void write_key(std::string_view key) { append_key(out, key); }
    };

    // Serves both pairs and header paths. Quoting matters most in paths, where a dot separates
    // keys: a key a.b under x must become x."a.b", or it would read back as two nested tables.
    static void append_key(std::string& out, std::string_view key) {
        if (is_bare_key(key)) {
            out += key;
        } else {
            append_quoted(out, key);
        }
    }

    // A single-line basic string. Control characters without a short escape
    // become \uXXXX, since TOML forbids them raw.
    static void append_quoted(std::string& out, std::string_view s) {
        out += '"';
        // Start of the stretch not yet copied. Plain characters are appended in whole runs, when a
        // character to escape or the end of the string is reached.
        size_t plain_from = 0;
        for (size_t i = 0; i < s.size(); ++i) {
            const char c = s[i];
            // The cast is needed where char is signed: bytes of multi-byte UTF-8 characters would
            // otherwise be negative and be taken for control characters. They pass through
            // unchanged.
            const bool plain = (static_cast<unsigned char>(c) >= 0x20 && c != 0x7F && c != '"' &&
                                c != '\\');
            if (plain) {
                continue;
            }
            out.append(s, plain_from, i - plain_from);
            plain_from = i + 1;
            switch (c) {
            case '\t': out += "\\t"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\b': out += "\\b"; break;
            case '\f': out += "\\f"; break;
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            default: {
                static constexpr char hex[] = "0123456789ABCDEF";
                out += "\\u00";
                out += hex[static_cast<unsigned char>(c) >> 4];
                out += hex[c & 0xF];
            }
            }
        }
        // Copies the run after the last escape; when the string ends with an escaped character,
        // this appends nothing.
        out.append(s, plain_from);
        out += '"';
    }
};

} // namespace Quarn::Toml
