/**
 * @file Nix data grammar for quarn's nixcodec reader.
 *
 * Covers the data subset of the Nix expression language: one value per
 * document, attribute sets with dotted attribute paths, lists, double-quoted
 * and indented strings, integers, floats, booleans, null, and any value in
 * parentheses. Everything else (functions, let, rec, inherit, with, paths,
 * operators, commas) is left to error recovery, and the reader rejects any
 * tree holding an error.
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

// A float needs its decimal point; after a lone leading zero at least one
// digit must follow it, so `0.` is the integer 0 followed by an error and
// `00.5` the integer `00` followed by `.5`, as in Nix's own lexer.
const MANTISSA = /([1-9][0-9]*\.[0-9]*|0?\.[0-9]+)/;
const EXPONENT = /([eE][+-]?[0-9]+)?/;

// The ASCII whitespace characters only: a no-break space or a byte-order
// mark is not blank to Nix, so it must not be blank here either.
const BLANK = /[\x09-\x0D\x20]/;

// A key written as a bare name. A digit can never begin one.
const NAME = /[A-Za-z_][A-Za-z0-9_'-]*/;

module.exports = grammar({
  name: 'nix',

  extras: $ => [BLANK, $.comment],

  // Hidden and inlined, so that the `value` and `element` fields sit directly
  // on the value nodes and the value kinds need no node of their own.
  inline: $ => [$._value, $._element],

  rules: {
    document: $ => field('value', $._value),

    _value: $ => choice(
      $.attrset,
      $.list,
      $.string,
      $.integer,
      $.float,
      $.boolean,
      $.null,
      $.parenthesized,
      $.indented_string,
    ),

    attrset: $ => seq('{', repeat($.binding), '}'),

    // The ";" is required after every binding, the last one included.
    binding: $ => choice(
      seq(field('path', $.attr_path), '=', field('value', $._value), ';'),
      seq(field('path', $.bare_path), field('value', $._value), ';'),
    ),

    attr_path: $ => seq(key($), repeat(seq('.', key($)))),

    // The common path, names and dots only, is one token together with the
    // blanks and the `=` after it, which the reader splits at the dots: a
    // binding of a scalar then costs the parser three tokens. The longest
    // match takes it wherever it fits; a path with a quoted segment, blanks
    // or a comment around a dot, or a comment before the `=`, is an
    // `attr_path`.
    bare_path: _ => token(seq(NAME, repeat(seq('.', NAME)), repeat(BLANK), '=')),

    // Only valid where a key may stand, so `true`, `false` and `null` are
    // ordinary names there.
    identifier: _ => NAME,

    // Elements have no separator: one ends where the next token begins.
    list: $ => seq('[', repeat(field('element', $._element)), ']'),

    // A list element is any value but a negative number: Nix reads a minus
    // sign there as subtraction, so `[ 1 -1 ]` and `[ -1 ]` are errors and
    // only `[ (-1) ]` holds minus one. The numbers here are tokens of their
    // own, without the minus sign, that the tree shows as `integer` and
    // `float` like the others.
    _element: $ => choice(
      $.attrset,
      $.list,
      $.string,
      alias($._unsigned_integer, $.integer),
      alias($._unsigned_float, $.float),
      $.boolean,
      $.null,
      $.parenthesized,
      $.indented_string,
    ),

    // One token from quote to quote, which the reader unescapes: a string
    // costs the parser what a number does, however many escapes it holds.
    // Comment openers and whitespace inside are content, and so is `${`:
    // the data subset has no interpolation. Any character but a line feed
    // may be escaped; the reader decides what each escape means.
    string: _ => token(seq('"', repeat(choice(/[^"\\]/, /\\[^\n]/)), '"')),

    integer: _ => /[+-]?[0-9]+/,

    float: _ => token(seq(/[+-]?/, MANTISSA, EXPONENT)),

    // Matched as plain character sequences, with no word boundary, since no
    // name is a value here: `[true1]` holds `true` and `1`, and `truex` is
    // `true` followed by an error.
    boolean: _ => token(choice('true', 'false')),

    null: _ => 'null',

    // Block comments do not nest: the first `*/` ends one.
    comment: _ => token(choice(
      /#[^\n]*/,
      seq('/*', /[^*]*\*+([^/*][^*]*\*+)*/, '/'),
    )),

    // Any depth, with comments inside: `( /* n */ (-1) )` is minus one.
    parenthesized: $ => seq('(', field('value', $._value), ')'),

    // One token too, kept as it stands: the reader removes the indentation
    // and decodes the escapes as Nix does. Every `''` inside is an escape
    // (`''$` for a dollar sign, `'''` for two quotes, `''\` before any
    // character, a line feed included) or the end; everything else is
    // content, comment openers and `${` included.
    indented_string: _ => token(seq(
      "''",
      repeat(choice(/[^']/, /'[^']/, /''[$']/, /''\\(.|\n)/)),
      "''",
    )),

    // A `+` sign is still allowed, as it is elsewhere in the grammar.
    _unsigned_integer: _ => /\+?[0-9]+/,

    _unsigned_float: _ => token(seq(/\+?/, MANTISSA, EXPONENT)),
  },
});

/**
 * One segment of an attribute path: a bare name or a quoted string, which may
 * hold dots and spaces and is still one segment.
 *
 * @param {GrammarSymbols<string>} $
 * @returns {ChoiceRule}
 */
function key($) {
  return choice($.identifier, $.string);
}
