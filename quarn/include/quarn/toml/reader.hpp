#pragma once

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "quarn/cpp_tree_sitter.hpp"
#include "quarn/file_io/ops.hpp"
#include "quarn/nesting.hpp"
#include "quarn/numbers.hpp"
#include "quarn/toml/ast_symbols.hpp"
#include "quarn/toml/value.hpp"

namespace Quarn::Toml {

// Turns TOML text into a document value whose strings, arrays and tables live
// in the reader's arena, valid until the next parse.
//
// The reader is tolerant: it reports no syntax errors and reads every pair
// and table that the parser could build around them. It fails only when a key
// path runs through a value that is not a table (std::bad_variant_access), on
// numbers it cannot represent, and on nesting deeper than max_nesting_depth.
class Reader {
public:
    Reader(ts::Language language, size_t arena_block_size)
        : parser_(language), arena_(arena_block_size) {}

    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;

    TomlValue parse(std::string_view source) {
        reset();
        return parse_document(source);
    }

    TomlValue parse_file(const std::filesystem::path& path) {
        reset();
        std::string content = FileIO::read(path);
        return parse_document(content);
    }

    void reset() { arena_.reset(); }
    Arena& arena() { return arena_; }

private:
    using KeyPath = std::vector<TomlStr>;

    TomlValue parse_document(std::string_view source) {
        ts::Tree tree = parser_.parseString(source);
        ts::Node document = tree.getRootNode();
        toml::table root = make_table();
        for (ts::Node child : ts::Children{document}) {
            if (!child.isNamed()) {
                continue;
            }
            switch (child.getSymbol()) {
            case sym::sym_table:
                parse_table(child, source, root);
                break;
            case sym::sym_table_array_element:
                parse_table_array(child, source, root);
                break;
            case sym::sym_pair:
                parse_pair(child, source, root);
                break;
            default: // comments and error nodes
                break;
            }
        }
        return TomlValue(std::move(root));
    }

    void parse_pair(ts::Node node, std::string_view source, toml::table& target) {
        ts::Node key_node = node.getChildByFieldName("key");
        ts::Node val_node = node.getChildByFieldName("value");
        if (key_node.isNull() || val_node.isNull()) {
            return;
        }
        insert_at_path(target, key_path(key_node, source), val_node, source, 0);
    }

    void parse_table(ts::Node node, std::string_view source, toml::table& root) {
        KeyPath path = header_path(node, source);
        if (path.empty()) {
            return;
        }
        toml::table& parent = ensure_path(root, prefix_of(path));
        toml::table& target = table_under(parent, path.back(), false);
        read_pairs(node, source, target);
    }

    void parse_table_array(ts::Node node, std::string_view source, toml::table& root) {
        KeyPath path = header_path(node, source);
        if (path.empty()) {
            return;
        }
        toml::table& parent = ensure_path(root, prefix_of(path));
        TomlValue& arr_val = parent[path.back()];
        if (arr_val.is_none()) {
            arr_val = TomlValue(make_array());
        }
        toml::table element = make_table();
        read_pairs(node, source, element);
        arr_val.as_array().push_back(TomlValue(std::move(element)));
    }

    // The key path of a [table] or [[array]] header; empty when error
    // recovery left the header without a name.
    KeyPath header_path(ts::Node node, std::string_view source) {
        ts::Node name_node = node.getChildByFieldName("name");
        return name_node.isNull() ? KeyPath() : key_path(name_node, source);
    }

    void read_pairs(ts::Node node, std::string_view source, toml::table& target) {
        for (ts::Node child : ts::Children{node}) {
            if (child.isNamed() && child.getSymbol() == sym::sym_pair) {
                parse_pair(child, source, target);
            }
        }
    }

    // Walks `path` from `root`, creating tables for absent keys. A key that
    // holds an array of tables stands for the array's last table, which is how
    // TOML reads `[fruit.physical]` or `[[fruit.variety]]` after `[[fruit]]`.
    toml::table& ensure_path(toml::table& root, std::span<const TomlStr> path) {
        toml::table* current = &root;
        for (const TomlStr& key : path) {
            current = &table_under(*current, key, true);
        }
        return *current;
    }

    // The table stored under `key` in `parent`, created if absent or null.
    // Anything else but a table (or, with `through_arrays`, an array ending in
    // a table) throws std::bad_variant_access.
    toml::table& table_under(toml::table& parent, const TomlStr& key, bool through_arrays) {
        TomlValue& val = parent[key];
        if (val.is_none()) {
            val = TomlValue(make_table());
        } else if (through_arrays && val.is_array() && !val.as_array().empty() &&
                   val.as_array().back().is_table()) {
            return val.as_array().back().as_table();
        }
        return val.as_table();
    }

    // Stores the value of `val_node` under `path` in `target`. The tables of
    // the path exist (or the path error is raised) before the value is read.
    void insert_at_path(toml::table& target, const KeyPath& path, ts::Node val_node,
                        std::string_view source, int depth) {
        if (path.empty()) {
            return;
        }
        toml::table& nested = ensure_path(target, prefix_of(path));
        nested.insert(path.back(), parse_value(val_node, source, depth));
    }

    // All keys but the last, as a view: walking a path copies no key.
    static std::span<const TomlStr> prefix_of(const KeyPath& path) {
        return std::span<const TomlStr>(path).first(path.size() - 1);
    }

    KeyPath key_path(ts::Node node, std::string_view source) {
        KeyPath parts;
        collect_key_parts(node, source, parts);
        return parts;
    }

    // Dotted keys nest to the left (`a.b.c` is `(a.b).c`), so the recursion
    // yields the parts in source order; one level per dot.
    void collect_key_parts(ts::Node node, std::string_view source, KeyPath& parts,
                           int depth = 0) {
        if (node.getSymbol() != sym::sym_dotted_key) {
            parts.push_back(extract_key(node, source));
            return;
        }
        check_nesting(depth + 1);
        for (ts::Node child : ts::Children{node}) {
            if (!child.isNamed()) {
                continue;
            }
            switch (child.getSymbol()) {
            case sym::sym_bare_key:
            case sym::sym_quoted_key:
                parts.push_back(extract_key(child, source));
                break;
            case sym::sym_dotted_key:
                collect_key_parts(child, source, parts, depth + 1);
                break;
            default: // comments and error nodes
                break;
            }
        }
    }

    TomlStr extract_key(ts::Node node, std::string_view source) {
        std::string_view text = node.getSourceRange(source);
        if (node.getSymbol() == sym::sym_quoted_key && text.size() >= 2) {
            std::string_view body = text.substr(1, text.size() - 2);
            return text.front() == '"' ? unescape_string(body) : make_string(body);
        }
        return make_string(text);
    }

    TomlValue parse_value(ts::Node node, std::string_view source, int depth = 0) {
        std::string_view text = node.getSourceRange(source);
        switch (node.getSymbol()) {
        case sym::sym_boolean:
            return TomlValue(text == "true");
        case sym::sym_offset_date_time:
        case sym::sym_local_date_time:
        case sym::sym_local_date:
        case sym::sym_local_time:
            return TomlValue(make_string(text));
        case sym::sym_string:
            return TomlValue(parse_string(text));
        case sym::sym_integer:
            return TomlValue(parse_integer(text));
        case sym::sym_float:
            return TomlValue(parse_float(text));
        case sym::sym_array:
            check_nesting(depth + 1);
            return parse_array(node, source, depth + 1);
        case sym::sym_inline_table:
            check_nesting(depth + 1);
            return parse_inline_table(node, source, depth + 1);
        default: // error nodes and anything recovery left in value position
            return TOML_NULL;
        }
    }

    TomlValue parse_array(ts::Node node, std::string_view source, int depth) {
        toml::array arr = make_array();
        for (ts::Node child : ts::Children{node}) {
            if (child.isNamed() && child.getSymbol() != sym::sym_comment) {
                arr.push_back(parse_value(child, source, depth));
            }
        }
        return TomlValue(std::move(arr));
    }

    // The keys and values of an inline table are its named children in
    // order; each key is paired with the next named child that is neither a
    // key nor a comment.
    TomlValue parse_inline_table(ts::Node node, std::string_view source, int depth) {
        toml::table tbl = make_table();
        KeyPath pending;
        bool has_key = false;
        for (ts::Node child : ts::Children{node}) {
            if (!child.isNamed()) {
                continue;
            }
            switch (child.getSymbol()) {
            case sym::sym_bare_key:
            case sym::sym_quoted_key:
            case sym::sym_dotted_key:
                pending = key_path(child, source);
                has_key = true;
                break;
            case sym::sym_comment:
                break;
            default:
                if (has_key) {
                    insert_at_path(tbl, pending, child, source, depth);
                    has_key = false;
                }
            }
        }
        return TomlValue(std::move(tbl));
    }

    TomlStr parse_string(std::string_view text) {
        auto starts_with = [&](std::string_view prefix) { return text.starts_with(prefix); };
        if (text.size() >= 6 && (starts_with("\"\"\"") || starts_with("'''"))) {
            std::string_view body = text.substr(3, text.size() - 6);
            if (body.starts_with('\n')) {
                body.remove_prefix(1);
            } else if (body.starts_with("\r\n")) {
                body.remove_prefix(2);
            }
            return text.front() == '"' ? unescape_string(body) : make_string(body);
        }
        if (text.size() >= 2 && (text.front() == '"' || text.front() == '\'')) {
            std::string_view body = text.substr(1, text.size() - 2);
            return text.front() == '"' ? unescape_string(body) : make_string(body);
        }
        return make_string(text);
    }

    static std::string without_underscores(std::string_view text) {
        std::string digits;
        digits.reserve(text.size());
        for (char c : text) {
            if (c != '_') {
                digits += c;
            }
        }
        return digits;
    }

    // Decimal, or hexadecimal, octal or binary after a 0x/0o/0b prefix. A
    // literal that does not fit 64 signed bits raises std::overflow_error
    // (OverflowError in Python) rather than wrapping.
    static int64_t parse_integer(std::string_view text) {
        std::string s = without_underscores(text);
        int base = 10;
        size_t start = 0;
        if (s.size() >= 2 && s[0] == '0') {
            switch (s[1]) {
            case 'x': case 'X': base = 16; break;
            case 'o': case 'O': base = 8; break;
            case 'b': case 'B': base = 2; break;
            }
            if (base != 10) {
                start = 2;
            }
        }
        return parse_int64(std::string_view(s).substr(start), base, text);
    }

    // "inf" and "nan" with their signs by name (every NaN is the quiet NaN
    // with the sign bit clear); everything else by std::from_chars, which
    // rounds to the nearest double whatever the process locale is. A
    // magnitude too large for a double, or so small that it becomes zero,
    // raises std::out_of_range "stod" rather than silently changing value.
    static double parse_float(std::string_view text) {
        std::string s = without_underscores(text);
        std::string_view unsigned_part = s;
        if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
            unsigned_part.remove_prefix(1);
        }
        if (unsigned_part == "inf") {
            return s[0] == '-' ? -std::numeric_limits<double>::infinity()
                               : std::numeric_limits<double>::infinity();
        }
        if (unsigned_part == "nan") {
            return std::numeric_limits<double>::quiet_NaN();
        }
        return parse_double(s);
    }

    // Decodes a basic string's body into the arena. An escape that names no
    // Unicode scalar value (a surrogate, or beyond U+10FFFF) decodes to
    // U+FFFD, so the result is always valid UTF-8 when the input is; a
    // backslash that starts no known escape (only in text the parser already
    // rejected) is kept as written.
    TomlStr unescape_string(std::string_view body) {
        TomlStr out = make_string("");
        out.reserve(body.size());
        size_t i = 0;
        while (i < body.size()) {
            char c = body[i];
            if (c != '\\' || i + 1 >= body.size()) {
                out += c;
                ++i;
                continue;
            }
            char kind = body[i + 1];
            i += 2;
            switch (kind) {
            case 'b': out += '\b'; break;
            case 't': out += '\t'; break;
            case 'n': out += '\n'; break;
            case 'f': out += '\f'; break;
            case 'r': out += '\r'; break;
            case '"': out += '"'; break;
            case '\\': out += '\\'; break;
            case 'u':
            case 'U': {
                size_t digits = kind == 'u' ? 4 : 8;
                uint32_t code_point = 0;
                auto [end, error] = std::from_chars(body.data() + i, body.data() + std::min(i + digits, body.size()), code_point, 16);
                if (error != std::errc() || end != body.data() + i + digits) {
                    out += '\\';
                    out += kind;
                    break;
                }
                append_utf8(out, code_point);
                i += digits;
                break;
            }
            default:
                if (size_t after = skip_line_ending_escape(body, i - 2); after != 0) {
                    i = after;
                } else {
                    out += '\\';
                    out += kind;
                }
            }
        }
        return out;
    }

    // For a backslash at `backslash` that ends its line (optionally followed
    // by spaces or tabs first), the position after the line ending and all
    // whitespace and blank lines that follow; 0 when it does not end a line.
    static size_t skip_line_ending_escape(std::string_view body, size_t backslash) {
        size_t i = backslash + 1;
        while (i < body.size() && (body[i] == ' ' || body[i] == '\t')) {
            ++i;
        }
        if (i < body.size() && body[i] == '\n') {
            i += 1;
        } else if (i + 1 < body.size() && body[i] == '\r' && body[i + 1] == '\n') {
            i += 2;
        } else {
            return 0;
        }
        while (i < body.size()) {
            if (body[i] == ' ' || body[i] == '\t' || body[i] == '\n') {
                ++i;
            } else if (body[i] == '\r' && i + 1 < body.size() && body[i + 1] == '\n') {
                i += 2;
            } else {
                break;
            }
        }
        return i;
    }

    static void append_utf8(TomlStr& out, uint32_t code_point) {
        bool surrogate = code_point >= 0xD800 && code_point <= 0xDFFF;
        if (surrogate || code_point > 0x10FFFF) {
            code_point = 0xFFFD;
        }
        if (code_point < 0x80) {
            out += static_cast<char>(code_point);
        } else if (code_point < 0x800) {
            out += static_cast<char>(0xC0 | (code_point >> 6));
            out += static_cast<char>(0x80 | (code_point & 0x3F));
        } else if (code_point < 0x10000) {
            out += static_cast<char>(0xE0 | (code_point >> 12));
            out += static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code_point & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (code_point >> 18));
            out += static_cast<char>(0x80 | ((code_point >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code_point & 0x3F));
        }
    }

    TomlStr make_string(std::string_view sv) { return TomlStr(sv, CollectionsVorn::ArenaAlloc<char>(arena_)); }
    toml::array make_array() { return toml::array(CollectionsVorn::ArenaAlloc<TomlValue>(arena_)); }
    toml::table make_table() { return toml::table(CollectionsVorn::ArenaAlloc<char>(arena_)); }

    ts::Parser parser_;
    Arena arena_;
};

} // namespace Quarn::Toml
