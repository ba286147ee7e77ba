/*
 * External scanner of the TOML grammar.
 *
 * Two things in TOML cannot be written as regular tokens: the end of a logical
 * line after a pair or header (which must also accept the end of the input),
 * and the closing delimiter of a multi-line string, where up to two extra
 * quote characters may stand directly before the closing three. Both are
 * decided here; everything else is left to the generated lexer, which the
 * runtime runs whenever this scanner declines.
 *
 * The scanner keeps no state, so nothing is allocated or serialized.
 */

#include "tree_sitter/parser.h"

#include <stdbool.h>
#include <stdint.h>

/* Same order as the grammar's `externals`: index into valid_symbols. */
enum TokenType {
    LINE_ENDING_OR_EOF,
    MULTILINE_BASIC_STRING_CONTENT,
    MULTILINE_BASIC_STRING_END,
    MULTILINE_LITERAL_STRING_CONTENT,
    MULTILINE_LITERAL_STRING_END,
};

void* tree_sitter_toml_external_scanner_create(void) {
    return NULL;
}

void tree_sitter_toml_external_scanner_destroy(void* payload) {
    (void)payload;
}

unsigned tree_sitter_toml_external_scanner_serialize(void* payload, char* buffer) {
    (void)payload;
    (void)buffer;
    return 0;
}

void tree_sitter_toml_external_scanner_deserialize(void* payload, const char* buffer,
                                                   unsigned length) {
    (void)payload;
    (void)buffer;
    (void)length;
}

/*
 * At a delimiter character inside a multi-line string: emits either one piece
 * of content or the closing delimiter. A run of delimiters is handed out as
 * content one character at a time until exactly three remain, so five in a
 * row yield two content quotes and then the end. One or two delimiters
 * followed by anything else are content as a whole.
 */
bool tree_sitter_toml_external_scanner_scan_multiline_string_end(TSLexer* lexer,
                                                                 const bool* valid_symbols,
                                                                 int32_t delimiter,
                                                                 TSSymbol content_symbol,
                                                                 TSSymbol end_symbol) {
    if (!valid_symbols[end_symbol] || lexer->lookahead != delimiter) {
        return false;
    }

    lexer->advance(lexer, false);
    lexer->mark_end(lexer);
    if (lexer->lookahead != delimiter) {
        lexer->result_symbol = content_symbol;
        return true;
    }

    lexer->advance(lexer, false);
    if (lexer->lookahead != delimiter) {
        lexer->mark_end(lexer);
        lexer->result_symbol = content_symbol;
        return true;
    }

    lexer->advance(lexer, false);
    if (lexer->lookahead != delimiter) {
        lexer->mark_end(lexer);
        lexer->result_symbol = end_symbol;
        return true;
    }

    /* Four or more in a row: the first one cannot be part of the closing
     * three, so it is content (the token ends at the first mark). */
    lexer->result_symbol = content_symbol;
    return true;
}

/*
 * An empty token at the end of a line: trailing spaces and tabs are skipped
 * (left out of the token) and the line feed itself is left for the grammar's
 * newline token, which the document, table or array owns. A comment ends the
 * scan unsuccessfully; the generated lexer takes it as an extra, and the next
 * call, at the line feed, succeeds.
 */
static bool scan_line_ending_or_eof(TSLexer* lexer) {
    lexer->result_symbol = LINE_ENDING_OR_EOF;
    for (;;) {
        /* Test for the end first: a NUL byte inside the text also reads as a
         * lookahead of 0 but is not the end of the input. */
        if (lexer->eof(lexer) || lexer->lookahead == '\n') {
            return true;
        }
        switch (lexer->lookahead) {
        case ' ':
        case '\t':
            lexer->advance(lexer, true);
            break;
        case '\r':
            /* A carriage return is only accepted as the first half of CRLF. */
            lexer->advance(lexer, true);
            return lexer->lookahead == '\n';
        default:
            return false;
        }
    }
}

bool tree_sitter_toml_external_scanner_scan(void* payload, TSLexer* lexer,
                                            const bool* valid_symbols) {
    (void)payload;

    if (valid_symbols[MULTILINE_BASIC_STRING_END] && lexer->lookahead == '"') {
        return tree_sitter_toml_external_scanner_scan_multiline_string_end(
            lexer, valid_symbols, '"', MULTILINE_BASIC_STRING_CONTENT, MULTILINE_BASIC_STRING_END);
    }
    if (valid_symbols[MULTILINE_LITERAL_STRING_END] && lexer->lookahead == '\'') {
        return tree_sitter_toml_external_scanner_scan_multiline_string_end(
            lexer, valid_symbols, '\'', MULTILINE_LITERAL_STRING_CONTENT,
            MULTILINE_LITERAL_STRING_END);
    }
    if (valid_symbols[LINE_ENDING_OR_EOF]) {
        return scan_line_ending_or_eof(lexer);
    }
    return false;
}
