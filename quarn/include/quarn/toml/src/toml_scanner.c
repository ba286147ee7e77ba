/*
 * External scanner of the TOML grammar.
 *
 * One thing in TOML cannot be written as a regular token: the end of a
 * logical line after a pair or header, which must also accept the end of the
 * input, and takes the blank and comment-only lines after it. It is decided
 * here; everything else is left to the generated lexer, which the runtime
 * runs whenever this scanner declines.
 *
 * The scanner keeps no state, so nothing is allocated or serialized.
 */

#include "tree_sitter/parser.h"

#include <stdbool.h>
#include <stdint.h>

/* Same order as the grammar's `externals`: index into valid_symbols. */
enum TokenType {
    LINE_ENDING_OR_EOF,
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
 * Whether `c`, a lookahead inside a comment, may stand there: a tab, or no
 * control character, DEL or undecodable byte. A comment line that holds
 * another is left to the generated lexer, which ends the comment before it,
 * as it always has.
 */
static bool comment_character(int32_t c) {
    return c == '\t' || (c >= 0x20 && c != 0x7F);
}

/*
 * After the line break that ends a pair or header: the blank lines and
 * comment-only lines that follow go into the same token, so that the parser
 * spends one token on them all. The token ends after the last whole line
 * taken (the mark), before the blanks of the next line that holds anything
 * else, so that line's tokens start where they always did.
 */
static void take_blank_and_comment_lines(TSLexer* lexer) {
    for (;;) {
        while (lexer->lookahead == ' ' || lexer->lookahead == '\t') {
            lexer->advance(lexer, false);
        }
        if (lexer->eof(lexer)) {
            lexer->mark_end(lexer);
            return;
        }
        if (lexer->lookahead == '#') {
            do {
                lexer->advance(lexer, false);
            } while (!lexer->eof(lexer) && comment_character(lexer->lookahead));
            if (lexer->eof(lexer)) {
                lexer->mark_end(lexer);
                return;
            }
        }
        if (lexer->lookahead == '\r') {
            lexer->advance(lexer, false);
        }
        if (lexer->lookahead != '\n' || lexer->eof(lexer)) {
            return;
        }
        lexer->advance(lexer, false);
        lexer->mark_end(lexer);
    }
}

/*
 * The end of a line: trailing spaces and tabs are skipped (left out of the
 * token), then the line break and the blank or comment-only lines after it
 * are taken, or nothing at the end of the input. A comment ends the scan
 * unsuccessfully; the generated lexer takes it as an extra, and the next
 * call, at the line break, succeeds.
 */
static bool scan_line_ending_or_eof(TSLexer* lexer) {
    lexer->result_symbol = LINE_ENDING_OR_EOF;
    for (;;) {
        /* Test for the end first: a NUL byte inside the text also reads as a
         * lookahead of 0 but is not the end of the input. */
        if (lexer->eof(lexer)) {
            return true;
        }
        switch (lexer->lookahead) {
        case ' ':
        case '\t':
            lexer->advance(lexer, true);
            break;
        case '\r':
            /* A carriage return is only accepted as the first half of CRLF. */
            lexer->advance(lexer, false);
            if (lexer->lookahead != '\n' || lexer->eof(lexer)) {
                return false;
            }
            /* fall through */
        case '\n':
            lexer->advance(lexer, false);
            lexer->mark_end(lexer);
            take_blank_and_comment_lines(lexer);
            return true;
        default:
            return false;
        }
    }
}

bool tree_sitter_toml_external_scanner_scan(void* payload, TSLexer* lexer,
                                            const bool* valid_symbols) {
    (void)payload;

    if (valid_symbols[LINE_ENDING_OR_EOF]) {
        return scan_line_ending_or_eof(lexer);
    }
    return false;
}
