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

// A line break. The same pattern is used, as an immediate token, inside
// multi-line strings, where no whitespace or comment may come before it.
const NEWLINE = /\r?\n/;

// Runs of multi-line string text. Immediate: they continue a string
// directly, so no whitespace or comment is skipped before them.
const BASIC_CONTENT = token.immediate(/[^\x00-\x08\x0a-\x1f"\\\x7f]+/);
const LITERAL_CONTENT = token.immediate(/[^\x00-\x08\x0a-\x1f'\x7f]+/);

const ESCAPE = /\\(["\\befnrt]|x[0-9A-Fa-f]{2}|u[0-9A-Fa-f]{4}|U[0-9A-Fa-f]{8})/;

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

  externals: $ => [
    $._line_ending_or_eof,
    $._multiline_basic_string_content,
    $._multiline_basic_string_end,
    $._multiline_literal_string_content,
    $._multiline_literal_string_end,
  ],

  rules: {
    document: $ => seq(
      repeat(choice($.pair, NEWLINE)),
      repeat(choice($.table, $.table_array_element)),
    ),

    // Below the string content tokens, so that a '#' inside a string is
    // content even though comments are extras and thus valid there too;
    // otherwise the longer comment match would swallow the rest of the line.
    comment: _ => token(prec(-1, /#[^\x00-\x08\x0a-\x1f\x7f]*/)),

    table: $ => seq(
      '[',
      field('name', choice($.dotted_key, $.bare_key, quotedKey($))),
      ']',
      $._line_ending_or_eof,
      repeat(choice($.pair, NEWLINE)),
    ),

    table_array_element: $ => seq(
      '[[',
      field('name', choice($.dotted_key, $.bare_key, quotedKey($))),
      ']]',
      $._line_ending_or_eof,
      repeat(choice($.pair, NEWLINE)),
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

    // Multi-line strings; single-line ones are tokens of the same name
    // (value() below).
    string: $ => choice(
      $._multiline_basic_string,
      $._multiline_literal_string,
    ),

    // A single-line string is one token, which the reader decodes: each
    // token costs the parser about as much whatever its length. Named as a
    // string or a quoted key where it stands.
    _basic_string: _ => token(seq(
      '"',
      repeat(choice(/[^\x00-\x08\x0a-\x1f"\\\x7f]/, ESCAPE)),
      '"',
    )),

    // Quote runs inside the string and the closing delimiter are decided by
    // the external scanner; everything else is lexed here.
    _multiline_basic_string: $ => seq(
      '"""',
      repeat(choice(
        BASIC_CONTENT,
        $._multiline_basic_string_content,
        token.immediate(NEWLINE),
        $.escape_sequence,
        alias($._escape_line_ending, $.escape_sequence),
      )),
      $._multiline_basic_string_end,
    ),

    escape_sequence: _ => token.immediate(ESCAPE),

    // A backslash at the end of a line in a multi-line basic string, blanks
    // between the two allowed; the reader drops it together with the
    // whitespace that follows.
    _escape_line_ending: _ => token.immediate(/\\[ \t]*\r?\n/),

    _literal_string: _ => token(seq('\'', /[^\x00-\x08\x0a-\x1f'\x7f]*/, '\'')),

    _multiline_literal_string: $ => seq(
      '\'\'\'',
      repeat(choice(
        LITERAL_CONTENT,
        $._multiline_literal_string_content,
        token.immediate(NEWLINE),
      )),
      $._multiline_literal_string_end,
    ),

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
      repeat(NEWLINE),
      optional(seq(
        field('element', value($)),
        repeat(NEWLINE),
        repeat(seq(',', repeat(NEWLINE), field('element', value($)), repeat(NEWLINE))),
        optional(seq(',', repeat(NEWLINE))),
      )),
      ']',
    ),

    // Laid out like an array: newlines may stand anywhere between the
    // braces except inside a pair, and one trailing comma is allowed.
    inline_table: $ => seq(
      '{',
      repeat(NEWLINE),
      optional(seq(
        $._inline_pair,
        repeat(NEWLINE),
        repeat(seq(',', repeat(NEWLINE), $._inline_pair, repeat(NEWLINE))),
        optional(seq(',', repeat(NEWLINE))),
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
    alias($._literal_string, $.string),
    $.string,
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
