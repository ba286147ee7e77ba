// The writers laid out straight from Python objects against the same writers
// fed the value tree that the objects convert to: the same text for every
// document, and for every document the conversion refuses, the same error.
// Run inside an embedded interpreter.
#include <gtest/gtest.h>
#include <pybind11/embed.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <utility>
#include <vector>

#include "quarn/nix/py_traits.hpp"
#include "quarn/nix/writer.hpp"
#include "quarn/py_tools/py_object_view.hpp"
#include "quarn/str_utils.hpp"
#include "quarn/toml/py_traits.hpp"
#include "quarn/toml/writer.hpp"

namespace py = pybind11;
using Quarn::PyTools::from_py;
using Quarn::PyTools::PyObjectView;
using Quarn::PyTools::write_from_py;

namespace {

py::scoped_interpreter interpreter;

using StringCheck = void (*)(std::string_view);
void any_string(std::string_view) {}

struct TomlFormat {
    static constexpr StringCheck check = any_string;

    std::string via_value_tree(const py::object& obj) const {
        Quarn::Toml::Arena arena(4096);
        return Quarn::Toml::Writer::dumps(from_py<Quarn::Toml::TomlValue>(obj, arena));
    }
    template <typename View> std::string write(const View& view, typename View::Node root) const {
        return Quarn::Toml::Writer::write(view, root);
    }
};

struct NixFormat {
    static constexpr StringCheck check = str::refuse_nul;
    Quarn::Nix::Writer writer;

    std::string via_value_tree(const py::object& obj) const {
        Quarn::Nix::Arena arena(4096);
        return writer.write(from_py<Quarn::Nix::NixValue>(obj, arena, check));
    }
    template <typename View> std::string write(const View& view, typename View::Node root) const {
        return writer.write(view, root);
    }
};

// Every layout option of the Nix writer away from its default, and the
// defaults.
std::vector<NixFormat> nix_formats() {
    std::vector<Quarn::Nix::WriterConfig> configs(8);
    configs[1].sort_keys = true;
    configs[2].inline_lists = false;
    configs[3].inline_arrays = false;
    configs[4].max_inline_list = 0;
    configs[5].float_scale = 3;
    configs[6].trailing_semicolon = false;
    configs[7].indent_spaces = 0;
    configs[7].newline = "\r\n";
    std::vector<NixFormat> formats;
    for (auto& config : configs) {
        formats.push_back(NixFormat{Quarn::Nix::Writer(config)});
    }
    return formats;
}

template <typename Format> std::vector<Format> formats();
template <> std::vector<TomlFormat> formats() { return {TomlFormat{}}; }
template <> std::vector<NixFormat> formats() { return nix_formats(); }

// The text written, or the type and message of the error raised.
template <typename Write> std::string outcome(Write&& write) {
    try {
        return "text: " + write();
    } catch (const py::error_already_set& error) {
        return "error: " + std::string(error.what());
    } catch (const std::exception& error) {
        return "error " + std::string(typeid(error).name()) + ": " + error.what();
    }
}

// What the layout straight from the objects makes of them: the text or the
// error of one of its own checks, as outcome() has them, or `left` when the
// view left an object to the value tree.
constexpr const char* left = "left to the value tree";

template <typename Format> std::string direct(const Format& format, const py::object& obj) {
    const PyObjectView<StringCheck> view(Format::check);
    const std::string written = outcome([&] { return format.write(view, {obj.ptr(), 0}); });
    return view.left_to_value_tree() ? left : written;
}

template <typename Format> std::string written(const Format& format, const py::object& obj) {
    return write_from_py(
        obj, [&](const auto& view, auto root) { return format.write(view, root); },
        [&] { return format.via_value_tree(obj); }, Format::check);
}

// Documents built by Python code, so that self-containing and generated ones
// can be among them.
py::dict make_scope() {
    py::dict scope;
    py::exec(R"(
import enum, random, string

class Number(int): pass
class Real(float): pass
class Text(str): pass
class Table(dict): pass
class Colour(enum.IntEnum):
    RED = 1

class Reversed(list):
    def __iter__(self):
        return reversed(list(super().__iter__()))

def nested(depth):
    value = []
    for _ in range(depth - 1):
        value = [value]
    return value

def itself():
    value = []
    value.append(value)
    return {'k': value}

def generated(seed):
    rng = random.Random(seed)
    def scalar():
        return rng.choice([
            None, True, False, rng.randint(-2**63, 2**63 - 1), rng.randint(-5, 5),
            rng.uniform(-1e6, 1e6), rng.choice([0.0, -0.0, 1e300, -5e-324, float('inf'),
                                                float('nan'), 0.1, -2.5]),
            ''.join(rng.choice(string.printable + 'é€😀\x00\x7f$"\\') for _ in range(rng.randint(0, 8))),
        ])
    def key():
        return rng.choice(['a', 'b-c', '', 'with space', 'if', 'é', 'x.y', '"q"', rng.choice(string.ascii_letters) * 3])
    def value(depth):
        kind = rng.random()
        if depth > 4 or kind < 0.5:
            return scalar()
        if kind < 0.75:
            return [value(depth + 1) for _ in range(rng.randint(0, 9))]
        return {key(): value(depth + 1) for _ in range(rng.randint(0, 6))}
    return {key(): value(0) for _ in range(rng.randint(0, 8))}
)",
             scope);
    return scope;
}

py::object document(const std::string& expression) {
    static const py::dict scope = make_scope();
    return py::eval(expression, scope);
}

template <typename Format> struct DirectWriterTest : ::testing::Test {};
using Formats = ::testing::Types<TomlFormat, NixFormat>;
TYPED_TEST_SUITE(DirectWriterTest, Formats);

} // namespace

TYPED_TEST(DirectWriterTest, WritesWhatTheValueTreePathWrites) {
    std::vector<std::string> documents = {
        "{}",
        "{'a': 1, 'b': -2, 'c': 2.5, 'd': True, 'e': 'x', 'f': None}",
        "{'t': {'u': {'v': 1}, 'w': [1, 2]}, 'x': 0, 'y': {}}",
        "{'arr': [{'a': 1}, {'b': [1, {'c': 2}]}], 'big': list(range(12)), 'tup': (1, 'a')}",
        "{'nested': [[1, [2, [3, [4]]]], [], [[]], [{}]], 'neg': [-1, -0.5, 3, -0.0]}",
        "{'': 1, 'a b': 2, 'é': 3, 'if': 4, 'a.b': 5, '\"': {'k\\n': 6}, 'x\\x7f': 7}",
        "{'s': 'tab\\t nl\\n cr\\r bs\\b ff\\f q\" bsl\\\\ $ ${x} \\x01 \\x7f é 😀'}",
        "{'f': [float('nan'), float('-nan'), float('inf'), float('-inf'), 1e16, 1e-5, 5e-324]}",
        "{'i': [-2**63, 2**63 - 1, Number(7), Colour.RED], 'r': Real(1.5), 's': Text('t')}",
        "Table(a=Table(b=1), c=[Table()])",
        "[1, 'two', {'three': 3}]",
        "-5",
        "'root'",
        "None",
        "{'deep': nested(998)}",
        "{'z': 1, 'a': {'z': [1, 2], 'a': {'m': 'é', 'e': 'z'}}}",
    };
    for (int seed = 0; seed < 200; ++seed) {
        documents.push_back("generated(" + std::to_string(seed) + ")");
    }
    for (const TypeParam& format : formats<TypeParam>()) {
        for (const std::string& expression : documents) {
            const py::object obj = document(expression);
            const std::string tree_text = outcome([&] { return format.via_value_tree(obj); });
            if (tree_text.starts_with("error")) {
                // NUL characters in generated strings, which Nix refuses.
                EXPECT_EQ(direct(format, obj), left) << expression;
                continue;
            }
            EXPECT_EQ(direct(format, obj), tree_text) << expression;
        }
    }
}

// Objects whose writing runs Python code or must be checked against each
// other (a list subclass's own __iter__, bytes keys next to str keys, keys of
// a str subclass) go through the value tree.
TYPED_TEST(DirectWriterTest, LeavesToTheValueTreeWhatOnlyItHandles) {
    const char* documents[] = {
        "{'r': Reversed([1, 2, 3])}",
        "{b'bytes': 1, 'str': 2}",
        "{Text('k'): 1}",
    };
    for (const TypeParam& format : formats<TypeParam>()) {
        for (const char* expression : documents) {
            const py::object obj = document(expression);
            EXPECT_EQ(direct(format, obj), left) << expression;
            EXPECT_EQ(outcome([&] { return written(format, obj); }),
                      outcome([&] { return format.via_value_tree(obj); }))
                << expression;
            EXPECT_TRUE(outcome([&] { return written(format, obj); }).starts_with("text"))
                << expression;
        }
    }
}

// Ints beyond 64 bits go through the value tree too, which TOML writes in
// full and Nix, whose integers are 64 bits, refuses.
TYPED_TEST(DirectWriterTest, LeavesIntsBeyond64BitsToTheValueTree) {
    const char* documents[] = {
        "{'big': 2**63}",
        "{'small': -2**63 - 1}",
        "{'i': [1, Number(2**64)], 't': {'u': -2**100}}",
    };
    for (const TypeParam& format : formats<TypeParam>()) {
        for (const char* expression : documents) {
            const py::object obj = document(expression);
            EXPECT_EQ(direct(format, obj), left) << expression;
            const std::string expected = outcome([&] { return format.via_value_tree(obj); });
            EXPECT_EQ(outcome([&] { return written(format, obj); }), expected) << expression;
            EXPECT_EQ(expected.starts_with("text"), (std::is_same_v<TypeParam, TomlFormat>))
                << expression << ": " << expected;
        }
    }
}

// Once the view leaves an object, the layout gets no more elements or
// entries to lay out, so that a long document left to the value tree costs
// the direct path little.
TEST(PyObjectView, VisitsNothingMoreOnceItLeavesAnObject) {
    const PyObjectView<StringCheck> view(any_string);
    const py::object list = document("[1, Reversed(), 2, 3]");
    const py::object table = document("{'a': 1, 'b': 2}");
    using Node = PyObjectView<StringCheck>::Node;
    std::vector<Quarn::ValueKind> seen;
    EXPECT_FALSE(view.all_elements(Node{list.ptr(), 0}, [&](Node element) {
        seen.push_back(view.kind(element));
        return true;
    }));
    EXPECT_EQ(seen, (std::vector{Quarn::ValueKind::integer, Quarn::ValueKind::null}));
    EXPECT_TRUE(view.left_to_value_tree());
    EXPECT_FALSE(view.all_entries(Node{table.ptr(), 0}, [&](std::string_view, Node) {
        ADD_FAILURE() << "an entry visited after the view left an object";
        return true;
    }));
}

// Each refused document is not written on the direct path either, and is
// then refused with the conversion's error, the first one in the
// conversion's order even where the layout meets another one first (plain
// pairs go ahead of tables in TOML).
TYPED_TEST(DirectWriterTest, RefusesWithTheValueTreePathsErrors) {
    const char* documents[] = {
        "{'o': object()}",
        "{'s': {1, 2}}",
        "{'surrogate': '\\ud800'}",
        "{'\\udfff': 1}",
        "{1: 'int key'}",
        "{'a': 1, b'a': 2}",
        "{'deep': nested(1000)}",
        "itself()",
        "{'t': {'first': 2**64}, 'later': object()}",
        "{'a': [1, {'b': [None, object()]}]}",
        "{'nul': 'a\\x00b'}",
        "{'k\\x00': 1}",
        "object()",
    };
    for (const TypeParam& format : formats<TypeParam>()) {
        for (const char* expression : documents) {
            const py::object obj = document(expression);
            const std::string expected = outcome([&] { return format.via_value_tree(obj); });
            if (expected.starts_with("text")) {
                // NUL is refused by Nix output only.
                EXPECT_EQ(direct(format, obj), expected) << expression;
                continue;
            }
            // Left to the value tree, or too deep for the nesting limit.
            EXPECT_FALSE(direct(format, obj).starts_with("text")) << expression;
            EXPECT_EQ(outcome([&] { return written(format, obj); }), expected) << expression;
        }
    }
}

// The Nix writer's own guard, for callers that do not check the layout
// options as the module does: an indentation whose width times the depth
// does not fit in a string, or wraps around to a short one, is refused on
// both paths instead of written short.
TEST(NixWriterIndentation, TooLargeForAStringIsRefused) {
    const std::pair<const char*, size_t> cases[] = {
        {"{'a': [1]}", SIZE_MAX},
        // 3 levels of this indentation wrap around 2**64 to 2 spaces.
        {"[[{'a': 1}]]", 6148914691236517206u},
    };
    for (const auto& [expression, width] : cases) {
        Quarn::Nix::WriterConfig config;
        config.indent_spaces = width;
        const NixFormat format{Quarn::Nix::Writer(config)};
        const py::object obj = document(expression);
        for (const std::string& result : {direct(format, obj),
                                          outcome([&] { return format.via_value_tree(obj); })}) {
            EXPECT_TRUE(result.starts_with("error")) << expression << ": " << result;
            EXPECT_NE(result.find("spaces does not fit in a string"), std::string::npos)
                << expression << ": " << result;
        }
    }
}
