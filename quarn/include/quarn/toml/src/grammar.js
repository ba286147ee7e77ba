/**
 * @file TOML grammar for quarn's tomlcodec reader.
 *
 * The reader compares node symbols with the numbers in ../ast_symbols.hpp,
 * which follow from the order in which rules and anonymous tokens first
 * appear here. scripts/regen-grammars writes that header from the generated
 * parser, so reordering rules or tokens needs nothing but a regeneration;
 * renaming or hiding a node type or field the reader names breaks its build
 * or the grammar tests instead.
 */

/// <reference types="tree-sitter-cli/dsl" />
// @ts-check

const NEWLINE = /\r?\n/;

// The characters of strings: any but control characters other than tab,
// and but the delimiter (and, in basic strings, the backslash).
const BASIC_CHARACTER = /[^\x00-\x08\x0a-\x1f"\\\x7f]/;
const LITERAL_CHARACTER = /[^\x00-\x08\x0a-\x1f'\x7f]/;
const ESCAPE = /\\(["\\befnrt]|x[0-9A-Fa-f]{2}|u[0-9A-Fa-f]{4}|U[0-9A-Fa-f]{8})/;
// A backslash at the end of a line of a multi-line basic string, blanks
// between the two allowed; the reader drops it with the whitespace after it.
const LINE_ENDING_ESCAPE = /\\[ \t]*\r?\n/;

const DECIMAL = /[+-]?(0|[1-9](_?[0-9])*)/;
const DIGITS = /[0-9](_?[0-9])*/;
const EXPONENT = seq(/[eE]/, /[+-]?/, DIGITS);

const DATE = /[0-9]+-(0[1-9]|1[0-2])-(0[1-9]|[12][0-9]|3[01])/;
// Seconds, and a fraction only after them, may be left out.
const TIME = /([01][0-9]|2[0-3]):[0-5][0-9](:([0-5][0-9]|60)(\.[0-9]+)?)?/;
const DATE_TIME = seq(DATE, /[Tt ]/, TIME);
const OFFSET = /[Zz]|[+-]([01][0-9]|2[0-3]):[0-5][0-9]/;

module.exports = grammar({
  name: 'toml',

  // Space and tab only: a carriage return is accepted solely as part of a
  // CRLF newline, and line feeds are significant tokens.
  extras: $ => [$.comment, /[ \t]/],

  externals: $ => [$._line_ending_or_eof],

  // Inlined into pairs and inline tables, so that no node is built for it.
  inline: $ => [$._inline_pair],


  rules: {
    document: $ => seq(
      repeat(choice($.pair, $._newline)),
      repeat(choice($.table, $.table_array_element)),
    ),

    // A line break between pairs, tables and the elements of arrays and
    // inline tables. Hidden, as it was when it stood in those rules as a
    // bare pattern, but named, so that parse tables name it too.
    _newline: _ => NEWLINE,

    comment: _ => token(/#[^\x00-\x08\x0a-\x1f\x7f]*/),

    table: $ => seq(
      '[',
      field('name', choice($.dotted_key, $.bare_key, quotedKey($))),
      ']',
      $._line_ending_or_eof,
      repeat(choice($.pair, $._newline)),
    ),

    table_array_element: $ => seq(
      '[[',
      field('name', choice($.dotted_key, $.bare_key, quotedKey($))),
      ']]',
      $._line_ending_or_eof,
      repeat(choice($.pair, $._newline)),
    ),

    // The line break itself stays outside the pair (it belongs to the
    // document or table), so a pair ends where its line ends.
    pair: $ => seq($._inline_pair, $._line_ending_or_eof),

    // Shared by top-level pairs and inline tables; hidden so that its key and
    // value fields are answered by the visible parent.
    _inline_pair: $ => seq(
      field('key', choice($.dotted_key, $.bare_key, quotedKey($))),
      '=',
      field('value', value($)),
    ),

    // Left-recursive, so `a.b.c` nests as ((a . b) . c) and a walk over the
    // leftmost children yields the parts in source order.
    dotted_key: $ => seq(
      choice($.dotted_key, $.bare_key, quotedKey($)),
      '.',
      choice($.bare_key, quotedKey($)),
    ),

    bare_key: _ => /[A-Za-z0-9_-]+/,

    // A string is one token, which the reader decodes: each token costs the
    // parser about as much whatever its length. Named as a string or a
    // quoted key where it stands (value() and quotedKey() below).
    _basic_string: _ => token(seq('"', repeat(choice(BASIC_CHARACTER, ESCAPE)), '"')),

    _literal_string: _ => token(seq('\'', repeat(LITERAL_CHARACTER), '\'')),

    // A run of three or more quotes ends a multi-line string, the last three
    // closing it; one or two quotes before any other character are content.
    // (At most two may stand before the closing three; strict reads check.)
    _multiline_basic_string: _ => token(seq(
      '"""',
      repeat(seq(/"?"?/, choice(BASIC_CHARACTER, NEWLINE, ESCAPE, LINE_ENDING_ESCAPE))),
      '"""',
      repeat('"'),
    )),

    _multiline_literal_string: _ => token(seq(
      '\'\'\'',
      repeat(seq(/'?'?/, choice(LITERAL_CHARACTER, NEWLINE))),
      '\'\'\'',
      repeat('\''),
    )),

    integer: _ => token(choice(
      DECIMAL,
      /0x[0-9A-Fa-f](_?[0-9A-Fa-f])*/,
      /0o[0-7](_?[0-7])*/,
      /0b[01](_?[01])*/,
    )),

    float: _ => token(choice(
      seq(DECIMAL, choice(seq(/\./, DIGITS, optional(EXPONENT)), EXPONENT)),
      /[+-]?(inf|nan)/,
    )),

    boolean: _ => token(choice('true', 'false')),

    offset_date_time: _ => token(seq(DATE_TIME, OFFSET)),

    local_date_time: _ => token(DATE_TIME),

    local_date: _ => token(DATE),

    local_time: _ => token(TIME),

    // Newlines may stand anywhere between the brackets except inside an
    // element; one trailing comma is allowed.
    array: $ => seq(
      '[',
      repeat($._newline),
      optional(seq(
        field('element', value($)),
        repeat($._newline),
        repeat(seq(',', repeat($._newline), field('element', value($)), repeat($._newline))),
        optional(seq(',', repeat($._newline))),
      )),
      ']',
    ),

    // Laid out like an array: newlines may stand anywhere between the
    // braces except inside a pair, and one trailing comma is allowed.
    inline_table: $ => seq(
      '{',
      repeat($._newline),
      optional(seq(
        $._inline_pair,
        repeat($._newline),
        repeat(seq(',', repeat($._newline), $._inline_pair, repeat($._newline))),
        optional(seq(',', repeat($._newline))),
      )),
      '}',
    ),
  },
});

/**
 * The value alternatives, written out where a value may stand; a rule of its
 * own would add a symbol that the reader's numbering does not have.
 *
 * @param {GrammarSymbols<string>} $
 * @returns {ChoiceRule}
 */
function value($) {
  return choice(
    alias($._basic_string, $.string),
    alias($._multiline_basic_string, $.string),
    alias($._literal_string, $.string),
    alias($._multiline_literal_string, $.string),
    $.integer,
    $.float,
    $.boolean,
    $.offset_date_time,
    $.local_date_time,
    $.local_date,
    $.local_time,
    $.array,
    $.inline_table,
  );
}

/**
 * A quoted key: a single-line string token in key position.
 *
 * @param {GrammarSymbols<string>} $
 * @returns {ChoiceRule}
 */
function quotedKey($) {
  return choice(
    alias($._basic_string, $.quoted_key),
    alias($._literal_string, $.quoted_key),
  );
}
