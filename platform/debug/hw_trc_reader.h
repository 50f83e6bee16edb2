/*
 * The statement reader of the hardware tracer's configuration language,
 * shared by the images' configuration parsers: the text normalisation
 * (blanks and tabs out, letters folded to lower case, a NUL after it),
 * statements ended by ';' with "//" comment lines and line ends between
 * them skipped, and the tokens of a statement, split at ':', ',' and ';'.
 *
 * A reader keeps its own position and statement buffer; one reader is used
 * by one thread at a time.
 */
#pragma once

#include <cstdint>

struct hw_trc_reader {
    char *text;
    uint32_t len;
    uint32_t pos; /* offset of the next statement */
    bool too_long;
    /* Only a statement something follows is returned (the integrated
     * image's reading of a text's last statement). */
    bool need_follow;
    uint32_t stmt_max;
    char *stmt; /* stmt_max + 1 bytes */
    char *tok_save;
};

/* Normalises text[0, len) in place up to its first NUL and writes a NUL
 * after the result (text must hold len + 1 bytes): the new length. */
uint32_t hw_trc_text_normalise(char *text, uint32_t len);
/* Starts reading text of len bytes (already normalised). */
void hw_trc_reader_start(hw_trc_reader *r, char *text, uint32_t len, char *stmt_buf, uint32_t stmt_max,
                         bool need_follow);
/* The next statement (NUL-terminated, without its ';'), or null at the
 * text's end or at a statement longer than stmt_max (too_long is set). */
char *hw_trc_reader_next_statement(hw_trc_reader *r);
/* The first and the following tokens of the last statement; null at its
 * end. */
char *hw_trc_reader_first_token(hw_trc_reader *r);
char *hw_trc_reader_next_token(hw_trc_reader *r);
/* Hexadecimal value of a token (optional "0x", up to its first non-digit);
 * 0 for null. */
uint32_t hw_trc_hex(const char *token);
