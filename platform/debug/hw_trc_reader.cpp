/*
 * The configuration language's statement reader (see hw_trc_reader.h).
 */
#include "platform/debug/hw_trc_reader.h"

#include <cstring>

namespace {

bool is_sep(char c) { return c == ':' || c == ',' || c == ';' || c == '\r' || c == '\n'; }

char *token_from(hw_trc_reader *r, char *p)
{
    while (*p != 0 && is_sep(*p))
        p++;
    if (*p == 0) {
        r->tok_save = p;
        return nullptr;
    }
    char *start = p;
    while (*p != 0 && !is_sep(*p))
        p++;
    if (*p != 0)
        *p++ = 0;
    r->tok_save = p;
    return start;
}

}  // namespace

uint32_t hw_trc_text_normalise(char *text, uint32_t len)
{
    if (text == nullptr)
        return 0;
    uint32_t out = 0;
    for (uint32_t i = 0; i < len && text[i] != 0; i++) {
        char ch = text[i];
        if (ch == ' ' || ch == '\t')
            continue;
        if (ch >= 'A' && ch <= 'Z')
            ch = static_cast<char>(ch - 'A' + 'a');
        text[out++] = ch;
    }
    text[out] = 0;
    return out;
}

void hw_trc_reader_start(hw_trc_reader *r, char *text, uint32_t len, char *stmt_buf, uint32_t stmt_max,
                         bool need_follow)
{
    r->text = text;
    r->len = text != nullptr ? len : 0;
    r->pos = 0;
    r->too_long = false;
    r->need_follow = need_follow;
    r->stmt_max = stmt_max;
    r->stmt = stmt_buf;
    r->stmt[0] = 0;
    r->tok_save = stmt_buf;
}

char *hw_trc_reader_next_statement(hw_trc_reader *r)
{
    if (r->text == nullptr || r->too_long)
        return nullptr;
    const char *t = r->text;
    for (;;) {
        if (r->pos >= r->len || t[r->pos] == 0)
            return nullptr;
        char ch = t[r->pos];
        if (ch == '\n' || ch == '\r') {
            r->pos++;
            continue;
        }
        if (ch == '/' && r->pos + 1 < r->len && t[r->pos + 1] == '/') {
            while (r->pos < r->len && t[r->pos] != 0 && t[r->pos] != '\n')
                r->pos++;
            continue;
        }
        uint32_t end = r->pos;
        while (end < r->len && t[end] != 0 && t[end] != ';')
            end++;
        if (end >= r->len || t[end] == 0) {
            /* No ';' before the end: the statement is dropped. */
            r->pos = r->len;
            return nullptr;
        }
        uint32_t n = end - r->pos;
        if (n > r->stmt_max) {
            r->too_long = true;
            return nullptr;
        }
        if (r->need_follow && (end + 1 >= r->len || t[end + 1] == 0)) {
            r->pos = r->len;
            return nullptr;
        }
        memcpy(r->stmt, t + r->pos, n);
        r->stmt[n] = 0;
        r->pos = end + 1;
        r->tok_save = r->stmt;
        return r->stmt;
    }
}

char *hw_trc_reader_first_token(hw_trc_reader *r) { return token_from(r, r->stmt); }

char *hw_trc_reader_next_token(hw_trc_reader *r)
{
    if (r->tok_save == nullptr)
        return nullptr;
    return token_from(r, r->tok_save);
}

uint32_t hw_trc_hex(const char *t)
{
    if (t == nullptr)
        return 0;
    if (t[0] == '0' && (t[1] == 'x' || t[1] == 'X'))
        t += 2;
    uint32_t v = 0;
    for (; *t != 0; t++) {
        char ch = *t;
        uint32_t d;
        if (ch >= '0' && ch <= '9')
            d = static_cast<uint32_t>(ch - '0');
        else if (ch >= 'a' && ch <= 'f')
            d = static_cast<uint32_t>(ch - 'a' + 10);
        else if (ch >= 'A' && ch <= 'F')
            d = static_cast<uint32_t>(ch - 'A' + 10);
        else
            break;
        v = (v << 4) | d;
    }
    return v;
}
