// Conversion between document values and Python objects, run inside an
// embedded interpreter.
#include <gtest/gtest.h>
#include <pybind11/embed.h>

#include <csignal>
#include <string>
#include <utility>

#include "quarn/nix/py_traits.hpp"
#include "quarn/str_utils.hpp"
#include "quarn/toml/py_traits.hpp"

namespace py = pybind11;
using CollectionsVorn::Arena;
using Quarn::Nix::NixValue;
using Quarn::PyTools::from_py;
using Quarn::PyTools::to_py;
using Quarn::Toml::TomlValue;

namespace {

// The object has namespace scope, so Python is already running when gtest starts the first test.
// The tests share this one interpreter, and names that a test defines in __main__ through py::exec
// are still there for the tests after it.
py::scoped_interpreter interpreter;

// With no scope argument pybind11 evaluates in the current globals, which are those of __main__
// when no Python frame is running. That is how an expression can use the classes and variables a
// test has set up with py::exec.
py::object eval(const char* expression) { return py::eval(expression); }

// The Python exception type name of what `action` raises, and its message.
template <typename Action> std::pair<std::string, std::string> raised(Action action) {
    // The handlers go from the specific to the general. py::cast_error and py::type_error derive
    // from std::runtime_error, so with that handler first a TypeError would be reported as a
    // RuntimeError. The names given for C++ exceptions are those of the Python types pybind11
    // translates them to.
    try {
        action();
    } catch (py::error_already_set& error) {
        // The text of a Python error starts with its type name and can carry a traceback, so the
        // tests expecting KeyError, UnicodeDecodeError or Stopped compare the type alone.
        return {py::str(error.type().attr("__name__")), error.what()};
    } catch (py::cast_error& error) {
        return {"RuntimeError", error.what()};
    } catch (py::type_error& error) {
        return {"TypeError", error.what()};
    } catch (std::invalid_argument& error) {
        return {"ValueError", error.what()};
    } catch (std::runtime_error& error) {
        return {"RuntimeError", error.what()};
    }
    // Returning normally has a result of its own, so a test can also state that an input is
    // accepted.
    return {"nothing", ""};
}

// gtest builds a new fixture for each test, so no test sees another's arena. Being a member, the
// arena outlives the values that a test body builds with it.
template <typename V> struct ConvertTest : ::testing::Test {
    Arena arena{4096};
    V convert(const py::object& obj) { return from_py<V>(obj, arena); }
    py::object round_trip(const py::object& obj) { return to_py(convert(obj)); }
};

using ValueTypes = ::testing::Types<TomlValue, NixValue>;
// Each TYPED_TEST runs once with TomlValue and once with NixValue, so an expectation has to hold
// for both.
TYPED_TEST_SUITE(ConvertTest, ValueTypes);

} // namespace

TYPED_TEST(ConvertTest, ScalarsKeepTheirKindAndTablesTheirOrder) {
    TypeParam value = this->convert(eval("{'a': True, 'b': 1, 'c': 1.0, 'd': None, 'e': 'x'}"));
    using V = TypeParam;
    const auto& table = std::get<typename V::Table>(value.data);
    std::vector<size_t> kinds;
    for (const auto& [key, item] : table) {
        kinds.push_back(item.data.index());
    }
    EXPECT_EQ(kinds, (std::vector<size_t>{V::template index_of<bool>, V::template index_of<int64_t>,
                                          V::template index_of<double>,
                                          V::template index_of<typename V::NullType>,
                                          V::template index_of<typename V::String>}));
    py::object back = to_py(value);
    EXPECT_TRUE(back.equal(eval("{'a': True, 'b': 1, 'c': 1.0, 'd': None, 'e': 'x'}")));
    EXPECT_EQ(py::repr(back.attr("keys")()).cast<std::string>(),
              "dict_keys(['a', 'b', 'c', 'd', 'e'])");
    EXPECT_TRUE(py::isinstance<py::bool_>(back["a"]));
}

TYPED_TEST(ConvertTest, RoundTripsEveryKind) {
    // The two integers are the ends of the signed 64-bit range. The string with a NUL inside would
    // come back shortened if its length were taken from a terminator.
    const char* cases[] = {
        "[]",
        "{}",
        "[1, [2, [3, {'k': 'v'}]], 'x']",
        "-2**63",
        "2**63 - 1",
        "float('inf')",
        "'nul\\x00inside and \\u00e9\\U0001f600'",
        "{'': {'nested': {'deep': [[], {}]}}}",
    };
    for (const char* text : cases) {
        EXPECT_TRUE(this->round_trip(eval(text)).equal(eval(text))) << text;
    }
    // A tuple comes back as a list, and Python never holds (1, 2) equal to [1, 2], so this case
    // names its expected result separately.
    EXPECT_TRUE(this->round_trip(eval("(1, 2)")).equal(eval("[1, 2]")));
    // NaN is not equal to itself, so the loop above could not check it.
    py::object nan = this->round_trip(eval("float('nan')"));
    EXPECT_TRUE(std::isnan(nan.cast<double>()));
}

TYPED_TEST(ConvertTest, SubclassesConvertAsTheirBaseKind) {
    py::exec(R"(
import enum, collections
class Colour(enum.IntEnum):
    RED = 3
class Real(float): pass
class Text(str): pass
class Reversed(list):
    def __iter__(self):
        return reversed(list(super().__iter__()))
class Shouty(dict):
    def __iter__(self):
        raise AssertionError('dict iteration must not be consulted')
)",
             py::globals());
    EXPECT_TRUE(this->round_trip(eval("Colour.RED")).equal(py::int_(3)));
    EXPECT_TRUE(this->round_trip(eval("Real(1.5)")).equal(py::float_(1.5)));
    EXPECT_TRUE(this->round_trip(eval("Text('t')")).equal(py::str("t")));
    // For a list subclass the overridden __iter__ decides the items and their order. For a dict
    // subclass it must not be called: the one in Shouty would raise.
    EXPECT_TRUE(this->round_trip(eval("Reversed([1, 2, 3])")).equal(eval("[3, 2, 1]")));
    EXPECT_TRUE(this->round_trip(eval("Shouty(a=1)")).equal(eval("{'a': 1}")));
    EXPECT_TRUE(this->round_trip(eval("collections.OrderedDict(b=1, a=2)")).equal(eval("{'b': 1, 'a': 2}")));
}

TYPED_TEST(ConvertTest, BytesKeysAreTakenByteForByte) {
    // The two bytes C3 A9 are the UTF-8 form of é, so the bytes key comes back as that
    // one-character str.
    py::object back = this->round_trip(eval("{'k': 1, b'z': 3, b'\\xc3\\xa9': 4}"));
    EXPECT_TRUE(back.equal(eval("{'k': 1, 'z': 3, '\\u00e9': 4}")));
}

// Both would become one key and one of the values would be lost.
TYPED_TEST(ConvertTest, StrAndBytesKeysOfTheSameTextAreRefused) {
    // Python accepts both keys in one dict because 'k' and b'k' are unequal; they collide only as
    // converted text. Both orders are tried, as the message must not depend on which key comes
    // first.
    for (const char* expression : {"{'k': 1, b'k': 2}", "{b'k': 1, 'k': 2}"}) {
        EXPECT_EQ(raised([&] { this->convert(eval(expression)); }),
                  std::make_pair(std::string("ValueError"),
                                 std::string("duplicate key 'k' (a str and a bytes key with the "
                                             "same text)")))
            << expression;
    }
}

TYPED_TEST(ConvertTest, RefusedObjectsRaiseThePythonErrorsOfTheirKind) {
    struct Case {
        const char* expression;
        const char* type;
        const char* message;
    };
    const Case cases[] = {
        {"b'x'", "TypeError", "Unsupported type: <class 'bytes'>"},
        {"{1, 2}", "TypeError", "Unsupported type: <class 'set'>"},
        {"object()", "TypeError", "Unsupported type: <class 'object'>"},
        {"{'k': [1, {'deep': set()}]}", "TypeError", "Unsupported type: <class 'set'>"},
        {"'\\ud800'", "RuntimeError",
         "string '\\ud800' holds a lone surrogate, which UTF-8 cannot encode"},
        {"{1: 'x'}", "RuntimeError", "int keys are not supported: 1"},
        {"{'\\udc00': 1}", "RuntimeError",
         "string '\\udc00' holds a lone surrogate, which UTF-8 cannot encode"},
    };
    for (const Case& c : cases) {
        auto [type, message] = raised([&] { this->convert(eval(c.expression)); });
        EXPECT_EQ(type, c.type) << c.expression;
        EXPECT_EQ(message.rfind(c.message, 0), 0u) << c.expression << ": " << message;
    }
}

// TOML keeps an int beyond 64 bits as the decimal text of its int value, of
// an int subclass too, whatever its __str__ says, and converts the text back
// to an int of that value; from any integer text, but for decimal digits
// past the interpreter's limit, which raise ValueError as int() and str()
// raise it.
TEST(TomlConversion, IntsBeyond64BitsAreKeptAsTheirText) {
    py::exec(R"(
class Loud(int):
    def __str__(self):
        return 'loud'
    __repr__ = __str__
)",
             py::globals());
    Arena arena{4096};
    const std::pair<const char*, const char*> cases[] = {
        {"2**63", "9223372036854775808"},
        {"-2**63 - 1", "-9223372036854775809"},
        {"Loud(2**100)", "1267650600228229401496703205376"},
    };
    for (const auto& [expression, decimal] : cases) {
        const TomlValue value = from_py<TomlValue>(eval(expression), arena);
        ASSERT_TRUE(std::holds_alternative<Quarn::IntegerText>(value.data)) << expression;
        EXPECT_EQ(std::get<Quarn::IntegerText>(value.data).text(), decimal) << expression;
        const py::object back = to_py(value);
        EXPECT_TRUE(PyLong_CheckExact(back.ptr())) << expression;
        EXPECT_TRUE(back.equal(eval(expression))) << expression;
    }
    const std::string hex = "0x" + std::string(5000, 'f');
    EXPECT_TRUE(to_py(TomlValue(Quarn::IntegerText::copy(hex, arena)))
                    .equal(eval("16**5000 - 1")));
    const auto expect_past_the_limit = [](const std::pair<std::string, std::string>& error) {
        EXPECT_EQ(error.first, "ValueError");
        EXPECT_TRUE(error.second.starts_with(
            "ValueError: Exceeds the limit (4300 digits) for integer string conversion"))
            << error.second;
    };
    const std::string too_many_digits(5000, '9');
    expect_past_the_limit(
        raised([&] { to_py(TomlValue(Quarn::IntegerText::copy(too_many_digits, arena))); }));
    expect_past_the_limit(raised([&] { from_py<TomlValue>(eval("10**5000"), arena); }));
}

// Nix's integers are 64 bits: an int beyond them is refused, quoted while
// Python will write it out.
TEST(NixConversion, IntsBeyond64BitsAreRefused) {
    Arena arena{4096};
    const std::pair<const char*, const char*> cases[] = {
        {"2**63", "integer 9223372036854775808 does not fit in 64 bits"},
        {"-2**63 - 1", "integer -9223372036854775809 does not fit in 64 bits"},
        {"10**5000", "integer of 16610 bits does not fit in 64 bits"},
    };
    for (const auto& [expression, message] : cases) {
        EXPECT_EQ(raised([&] { from_py<NixValue>(eval(expression), arena); }),
                  std::make_pair(std::string("RuntimeError"), std::string(message)))
            << expression;
    }
}

// Python code run while a container is converted (a list subclass's
// __iter__) must not resize the containers being walked: items would be lost
// or read twice. The documents are those of the Python tests (resized.py).
TYPED_TEST(ConvertTest, ContainersResizedDuringConversionAreRefused) {
    py::module_::import("sys").attr("path").attr("insert")(0, QUARN_PYTHON_TESTS);
    py::module_ resized = py::module_::import("resized");
    // Each row holds a function that makes a fresh document and the message its conversion must
    // give.
    for (py::handle row : resized.attr("RESIZED")) {
        const auto make = py::reinterpret_borrow<py::tuple>(row)[0];
        const std::string message = py::str(py::reinterpret_borrow<py::tuple>(row)[1]);
        EXPECT_EQ(raised([&] { this->convert(make()); }),
                  std::make_pair(std::string("RuntimeError"), message))
            << py::str(make.attr("__name__")).cast<std::string>();
    }
    // The counterpart to the rows above: this document has to convert without an error.
    EXPECT_EQ(raised([&] { this->convert(resized.attr("dict_refilled_by_an_item")()); }).first,
              "nothing");
}

// A string check refuses a string or key, and the error names where it sits,
// as the command line names a None that TOML cannot hold.
TYPED_TEST(ConvertTest, RefusedStringsAreNamedByTheirPath) {
    auto convert_checked = [&](const char* expression) {
        return raised([&] { from_py<TypeParam>(eval(expression), this->arena, str::refuse_nul); });
    };
    const std::string reason = "Nix strings cannot hold NUL characters, found one at ";
    // A path is written as Python subscripts with indexes from 0. In the third case it goes
    // through key 'k', item 1, key 'j' and item 1 of the tuple. A refused key ends its own path,
    // and bytes keys keep their b prefix.
    const std::pair<const char*, const char*> cases[] = {
        {"'a\\x00b'", "document"},
        {"{'k': 'a\\x00b'}", "document['k']"},
        {"{'k': ['ok', {'j': (1, '\\x00')}]}", "document['k'][1]['j'][1]"},
        {"{'a\\x00b': 1}", "document['a\\x00b']"},
        {"{b'k': {'\\x00': None}}", "document[b'k']['\\x00']"},
        {"{'k': {b'\\x00': None}}", "document['k'][b'\\x00']"},
    };
    for (const auto& [expression, path] : cases) {
        EXPECT_EQ(convert_checked(expression),
                  std::make_pair(std::string("ValueError"), reason + path))
            << expression;
    }
    EXPECT_EQ(convert_checked("{'k': ['a', 'b']}").first, "nothing");
}

TYPED_TEST(ConvertTest, IterationErrorsPassThroughUnchanged) {
    py::exec(R"(
class Broken(list):
    def __iter__(self):
        raise KeyError('from iteration')
)",
             py::globals());
    // The broken list sits inside another one, so the KeyError also has to pass through the
    // conversion of the outer list.
    auto [type, message] = raised([&] { this->convert(eval("[Broken([1])]")); });
    EXPECT_EQ(type, "KeyError");
}

TYPED_TEST(ConvertTest, InvalidUtf8RaisesUnicodeDecodeError) {
    // The bytes FF and FE never occur in UTF-8. Building the value accepts them, and the error
    // comes only when a Python str is made.
    TypeParam text(std::string_view("\xff\xfe"), this->arena);
    EXPECT_EQ(raised([&] { to_py(text); }).first, "UnicodeDecodeError");
}

TYPED_TEST(ConvertTest, DeepOrSelfContainingInputIsRefusedWithoutCrashing) {
    // The self-containing list and dict have no innermost level, so a walk without a depth limit
    // would not end.
    py::exec(R"(
deep = []
for _ in range(100000):
    deep = [deep]
looped = []
looped.append(looped)
looped_dict = {}
looped_dict['self'] = looped_dict
ok = []
for _ in range(999):
    ok = [ok]
)",
             py::globals());
    for (const char* name : {"deep", "looped", "looped_dict"}) {
        auto [type, message] = raised([&] { this->convert(eval(name)); });
        EXPECT_EQ(type, "ValueError") << name;
        EXPECT_NE(message.find("nesting deeper than 1000 levels"), std::string::npos) << message;
    }
    // 1000 levels are accepted: 999 lists around the innermost empty one.
    EXPECT_TRUE(this->round_trip(eval("ok")).equal(eval("ok")));
}

TYPED_TEST(ConvertTest, DeepValuesAreRefusedOnTheWayToPython) {
    // Built by hand from the inside out, since from_py would refuse this depth: each round moves
    // the value into a new array, giving 1501 nested arrays.
    TypeParam value{typename TypeParam::Array(this->arena)};
    for (int i = 0; i < 1500; ++i) {
        typename TypeParam::Array outer(this->arena);
        outer.push_back(std::move(value));
        value = TypeParam(std::move(outer));
    }
    EXPECT_EQ(raised([&] { to_py(value); }).first, "ValueError");
}

// A key repeated across tables becomes one str object, however long the
// document; keys too long to be kept are made anew but stay equal.
TYPED_TEST(ConvertTest, RepeatedKeysShareOneStrObject) {
    const std::string long_key(100, 'k');
    py::object back = this->round_trip(eval(
        ("[{'name': i, 'é': i, '" + long_key + "': i} for i in range(3000)]").c_str()));
    auto key_at = [&](int row, int column) -> py::object {
        // A list made from a dict holds its keys in order, so column 0 is 'name', 1 is 'é' and 2
        // is the long key.
        py::list keys(back[py::int_(row)]);
        return keys[column];
    };
    for (int column : {0, 1}) {
        EXPECT_TRUE(key_at(0, column).is(key_at(2999, column))) << column;
    }
    EXPECT_TRUE(key_at(0, 2).equal(key_at(2999, 2)));
}

// A signal that arrives while a long value is converted runs its Python
// handler during the conversion, whose exception stops it: Ctrl-C does not
// wait for the end of a large document.
TYPED_TEST(ConvertTest, ASignalHandlerThatRaisesStopsTheConversion) {
    py::exec(R"(
import signal
class Stopped(Exception):
    pass
def stop(signum, frame):
    raise Stopped
previous = signal.signal(signal.SIGUSR1, stop)
)");
    // The list makes 60,001 values: itself, 20,000 rows and 40,000 scalars. The conversion back
    // has to notice the signal somewhere among them.
    TypeParam value = this->convert(eval("[[i, str(i)] for i in range(20_000)]"));
    // Only native code runs between the signal and the conversion, so its
    // handler can run nowhere else.
    std::raise(SIGUSR1);
    EXPECT_EQ(raised([&] { to_py(value); }).first, "Stopped");
    // Without this, the run for the second value type would save stop as the previous handler.
    py::exec("signal.signal(signal.SIGUSR1, previous)");
}
