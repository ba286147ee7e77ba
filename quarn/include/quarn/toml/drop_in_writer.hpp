// drop_in_writer.hpp: Python objects laid out as TOML the way tomli-w lays
// them out, byte for byte, for quarn.toml.dumps.
#pragma once

#include <Python.h>
#include <pybind11/pybind11.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "quarn/toml/drop_in_containers.hpp"
#include "quarn/toml/drop_in_values.hpp"

namespace Quarn::Toml {

namespace py = pybind11;

namespace DropIn {

// tomli-w's gen_table_chunks: a table's pairs, then a section for each of
// its tables and each table of its arrays of tables that are not written
// inline. Each step asks and raises in tomli-w's order, so that of two
// faults the same one is raised: a table's values are sorted first (which
// renders the tables of its arrays of tables inline, to measure them), then
// its pairs are written, then its sections.
class Sections {
public:
    Sections(bool multiline_strings, size_t indent, bool may_cut_short)
        : values_(multiline_strings, indent, may_cut_short), indent_(indent) {}

    bool cut_short() const { return values_.cut_short(); }

    // tomli-w calls .items() of the document whatever it is; what has no
    // such method is refused before anything is written.
    std::string document(PyObject* obj) {
        if (!PyDict_CheckExact(obj) && !py::hasattr(obj, "items")) {
            throw py::type_error("Object of type '" + type_name(obj) +
                                 "' is not TOML serializable: a document must be a mapping");
        }
        table(obj, false);
        return std::move(out_);
    }

private:
    enum class Form {
        pair,                // key = value
        inline_tables,       // key = [ ... ], rendered while sorting (inline_arrays_)
        table,               // [key]
        tables_of_an_array,  // [[key]] for each table in `value`, a list or tuple
    };

    struct Entry {
        py::object key;
        py::object value;
        Form form;
        // Where the text of an inline_tables entry is in inline_arrays_.
        size_t text_from = 0;
        size_t text_size = 0;
    };

    static bool is_pair(const Entry& entry) {
        return entry.form == Form::pair || entry.form == Form::inline_tables;
    }

    void table(PyObject* obj, bool in_array) {
        const InlineValues::Level level(values_);
        const size_t first = entries_.size();
        bool has_pairs = false;
        bool has_tables = false;
        // The texts of the tables before are written by now.
        inline_arrays_.clear();
        visit_pairs(obj, [&](PyObject* key, PyObject* value) {
            if (is_pair(sorted(key, value))) {
                has_pairs = true;
            } else {
                has_tables = true;
            }
            return true;
        });
        const size_t end = entries_.size();

        bool written = false;
        if (in_array || (!header_.empty() && (has_pairs || !has_tables))) {
            out_ += in_array ? "[["sv : "["sv;
            out_ += header_;
            out_ += in_array ? "]]\n"sv : "]\n"sv;
            written = true;
        }
        for (size_t i = first; i < end; ++i) {
            const Entry& entry = entries_[i];
            if (is_pair(entry)) {
                values_.key(entry.key.ptr(), out_);
                out_ += " = "sv;
                if (entry.form == Form::pair) {
                    values_.value(entry.value.ptr(), 0, out_);
                } else {
                    out_.append(inline_arrays_, entry.text_from, entry.text_size);
                }
                out_ += '\n';
                written = true;
            }
        }
        // The sections below add entries of their own, past `end`: entries_
        // is read by index, as it may move.
        for (size_t i = first; i < end; ++i) {
            PyObject* key = entries_[i].key.ptr();
            PyObject* value = entries_[i].value.ptr();
            auto section = [&](PyObject* section_table, bool of_array) {
                if (written) {
                    out_ += '\n';
                }
                written = true;
                const size_t parent_length = header_.size();
                if (parent_length != 0) {
                    header_ += '.';
                }
                values_.key(key, header_);
                table(section_table, of_array);
                header_.resize(parent_length);
                return true;
            };
            if (entries_[i].form == Form::table) {
                section(value, false);
            } else if (entries_[i].form == Form::tables_of_an_array) {
                visit_elements(value, [&](PyObject* element) { return section(element, true); });
            }
        }
        entries_.resize(first);
    }

    // The entry of a pair of the table being written, in the form tomli-w
    // gives it: a table for a Mapping, an array of tables (a nonempty array
    // of Mappings only) inline when every table in it fits on its line, and
    // sections of it else.
    const Entry& sorted(PyObject* key, PyObject* value) {
        Entry& entry = entries_.emplace_back(Entry{py::reinterpret_borrow<py::object>(key),
                                                   py::reinterpret_borrow<py::object>(value),
                                                   Form::pair});
        if (is_mapping(value)) {
            entry.form = Form::table;
        } else if (is_array(value) && !is_empty(value)) {
            py::object elements = elements_of(value);
            bool all_tables = true;
            visit_elements(elements.ptr(), [&](PyObject* element) {
                all_tables = is_mapping(element);
                return all_tables;
            });
            if (all_tables) {
                if (rendered_inline(elements.ptr(), entry)) {
                    entry.form = Form::inline_tables;
                } else {
                    entry.form = Form::tables_of_an_array;
                    entry.value = std::move(elements);
                }
            }
        }
        return entry;
    }

    // Renders the array of tables `elements` into inline_arrays_ as tomli-w
    // writes it inline (at the left, so one indent deep), up to the first
    // table that does not fit on its line, and answers whether none did not.
    bool rendered_inline(PyObject* elements, Entry& entry) {
        const size_t from = inline_arrays_.size();
        inline_arrays_ += "[\n"sv;
        bool all_fit = true;
        visit_elements(elements, [&](PyObject* element) {
            inline_arrays_.append(indent_, ' ');
            all_fit = values_.fits_on_line(element, inline_arrays_);
            inline_arrays_ += ",\n"sv;
            return all_fit;
        });
        if (!all_fit) {
            inline_arrays_.resize(from);
            return false;
        }
        inline_arrays_ += ']';
        entry.text_from = from;
        entry.text_size = inline_arrays_.size() - from;
        return true;
    }

    InlineValues values_;
    size_t indent_;
    std::string out_;
    // The dotted name of the table being written, as its header shows it.
    std::string header_;
    // The arrays of tables of the table being written that are written
    // inline, rendered while its entries are sorted.
    std::string inline_arrays_;
    // The entries of the tables being written, each table's after its
    // parent's.
    std::vector<Entry> entries_;
};

} // namespace DropIn

// Runs with the interpreter lock held, since it reads the objects throughout
// (and, for types other than the exact built-in ones, calls their Python
// code as tomli-w does); what it refuses raises the Python exception tomli-w
// raises for it.
class DropInWriter {
public:
    DropInWriter(bool multiline_strings, size_t indent)
        : multiline_strings_(multiline_strings), indent_(indent) {}

    // The first layout stops rendering a table of an array of tables once
    // it is too long to be written inline, which tomli-w renders to its
    // end. So where that layout fails after cutting one short, the fault
    // tomli-w raises first may be in what it skipped: the layout that
    // renders everything runs again, to raise that one.
    std::string write(py::handle obj) const {
        DropIn::Sections quick(multiline_strings_, indent_, true);
        try {
            return quick.document(obj.ptr());
        } catch (...) {
            if (!quick.cut_short()) {
                throw;
            }
        }
        return DropIn::Sections(multiline_strings_, indent_, false).document(obj.ptr());
    }

private:
    bool multiline_strings_;
    size_t indent_;
};

} // namespace Quarn::Toml
