/*
 * ULog formatter: the text form of ring records.
 *
 * Readers (the diag read-and-format command, tools) hand it records copied
 * out of a log by ulog_read.  A printf record holds only a format pointer
 * and raw argument words, so the conversion is re-run here one
 * conversion at a time, each rebuilt from its flags, width and
 * precision with the length modifier that matches the bytes actually taken
 * from the record: a format never makes the formatter read an argument the
 * record does not hold, never writes through %n and never reads extra
 * arguments for '*'.  Where a record cannot be formatted a fixed fallback
 * text takes its place and formatting goes on.  The other record types
 * are dumped in fixed layouts.  No state is kept between calls; the output
 * is always zero-terminated.
 *
 * A record's bytes are consumed through a bounded view (ulog_fmt_ctx) that
 * is limited to the record's own length, so nothing is read beyond it; the
 * records after it (the parts of a multipart message) are reached through
 * the view's stream.
 */
#include "core/ulog/ulog_fmt.h"

#include <cstdio>
#include <cstring>

#include "core/ulog/ulog_core.h"
#include "kora/kora.h"

namespace {

const char k_convs[] = "%EGXcdefgimnopstux";   /* ascending: binary search */
constexpr uint32_t SPEC_MAX = 126;
constexpr uint32_t DUMP_ROOM = 14;
constexpr uint32_t DUMP_ROOM64 = 28;
/* Width and precision digits stop adding up here (snprintf's limit). */
constexpr uint32_t WIDTH_SAT = 0x7FFFFFFF;
/* Beyond the room, a precision adds only zeros after this many more
 * characters (an integer's digits and prefix; a float's exact digits). */
constexpr uint32_t PREC_SLACK = 32;
constexpr uint32_t FLOAT_PREC_SLACK = 160;
/* The longest a converted value other than a string is, beyond its
 * precision (a float's integer digits, a sign, a prefix, an exponent). */
constexpr uint32_t VALUE_SLACK = 64;

const char T_NULL_FMT[] = "<NULL REFERENCE FORMAT STRING>";
const char T_NO_ARG[] = "<Format Specified Without Arg>";
const char T_NULL_REF[] = "<NULL REFERENCE>";
const char T_NULL_AMP[] = "<NULL pointer & reference>";
const char T_BAD_FMT[] = "<bad printf format>";
const char T_MPM[] = "<mpm>";
const char T_MP_ERR[] = "<Mutipart Err>";
const char T_ELLIPSIS[] = "<...>";
const char T_BAD_ARRAY[] = "<--->";

bool is_conv(char c)
{
    int lo = 0, hi = (int)sizeof(k_convs) - 2;
    while (lo <= hi) {
        int mid = (lo + hi) / 2;
        if (k_convs[mid] == c)
            return true;
        if ((unsigned char)k_convs[mid] < (unsigned char)c)
            lo = mid + 1;
        else
            hi = mid - 1;
    }
    return false;
}

uint32_t remaining(const ulog_fmt_ctx *c)
{
    return c->len1 + c->len2;
}

/* Takes n bytes; false (nothing taken) when fewer remain. */
bool take(ulog_fmt_ctx *c, void *dst, uint32_t n)
{
    if (remaining(c) < n)
        return false;
    uint8_t *d = (uint8_t *)dst;
    uint32_t a = n < c->len1 ? n : c->len1;
    if (d != nullptr)
        memcpy(d, c->p1, a);
    c->p1 += a;
    c->len1 -= a;
    if (n > a) {
        if (d != nullptr)
            memcpy(d + a, c->p2, n - a);
        c->p2 += n - a;
        c->len2 -= n - a;
    }
    return true;
}

void skip(ulog_fmt_ctx *c, uint32_t n)
{
    uint32_t r = remaining(c);
    take(c, nullptr, n < r ? n : r);
}

bool take32(ulog_fmt_ctx *c, uint32_t *v)
{
    uint8_t b[4];
    if (!take(c, b, 4))
        return false;
    *v = (uint32_t)b[0] | (uint32_t)b[1] << 8 | (uint32_t)b[2] << 16 | (uint32_t)b[3] << 24;
    return true;
}

bool take64(ulog_fmt_ctx *c, uint64_t *v)
{
    uint32_t lo, hi;
    if (remaining(c) < 8)
        return false;
    take32(c, &lo);
    take32(c, &hi);
    *v = (uint64_t)hi << 32 | lo;
    return true;
}

/* A view of the first n bytes of c (the current record's body). */
ulog_fmt_ctx sub_view(const ulog_fmt_ctx *c, uint32_t n)
{
    ulog_fmt_ctx s = *c;
    if (n < s.len1) {
        s.len1 = n;
        s.len2 = 0;
    } else if (n - s.len1 < s.len2) {
        s.len2 = n - s.len1;
    }
    return s;
}

void put_n(ulog_fmt_out *o, const char *s, uint32_t n)
{
    if (o->stopped || o->left <= 1)
        return;
    if (n > o->left - 1)
        n = o->left - 1;
    memcpy(o->buf + o->pos, s, n);
    o->pos += n;
    o->left -= n;
    o->buf[o->pos] = '\0';
}

void put(ulog_fmt_out *o, const char *s)
{
    put_n(o, s, (uint32_t)strlen(s));
}

void ellipsis(ulog_fmt_out *o)
{
    if (!o->stopped && o->left > sizeof(T_ELLIPSIS) - 1)
        put(o, T_ELLIPSIS);
    o->stopped = 1;
}

/* snprintf into the output; the result is cut at the space left. */
template <typename T>
void putf(ulog_fmt_out *o, const char *spec, T v)
{
    if (o->stopped || o->left <= 1)
        return;
    int n = snprintf(o->buf + o->pos, o->left, spec, v);
    if (n < 0) {
        o->buf[o->pos] = '\0';
        return;
    }
    uint32_t w = (uint32_t)n < o->left - 1 ? (uint32_t)n : o->left - 1;
    /* A %c of zero writes a zero: the text ends there, not after it. */
    w = (uint32_t)strnlen(o->buf + o->pos, w);
    o->buf[o->pos + w] = '\0';
    o->pos += w;
    o->left -= w;
}

/* One dump item, when room for it remains. */
template <typename T>
bool dump_item(ulog_fmt_out *o, const char *spec, T v, uint32_t room)
{
    if (o->stopped)
        return false;
    if (o->left <= room) {
        ellipsis(o);
        return false;
    }
    putf(o, spec, v);
    return true;
}

void newline_indent(ulog_fmt_out *o)
{
    put(o, "\n            ");
}

/* Rebuilds a conversion for snprintf: '%', its flags, width and
 * precision, the length modifier that matches the value, the conversion.
 * The flags are the characters "-+ #" anywhere in the conversion and a
 * '0' ahead of the width's other digits; the width is every other digit
 * before the first '.', the precision every digit after it, each stopping
 * growing at WIDTH_SAT.  Both are then bounded by the output's room (the
 * bytes left, `room`), so that snprintf's work stays within a few times
 * the text that can be kept, with the text kept unchanged: a precision
 * beyond room + PREC_SLACK (room + FLOAT_PREC_SLACK for a float, whose
 * digits are exact by then) adds only zeros past what is kept, and the
 * width is cut by as much; a width beyond room plus the longest the value
 * can be pads only past what is kept.  `str` is the string of a %s (its
 * length bounds the value), null otherwise. */
void clean_spec(const char *spec, uint32_t n, const char *mod, char conv, char *dst, uint32_t room,
                const char *str = nullptr)
{
    char flags[8];
    uint32_t nflags = 0, width = 0, prec = 0;
    bool has_width = false, has_prec = false;
    for (uint32_t i = 1; i + 1 < n; i++) {
        char ch = spec[i];
        if (ch == '-' || ch == '+' || ch == ' ' || ch == '#' || (ch == '0' && !has_prec && !has_width)) {
            if (memchr(flags, ch, nflags) == nullptr)
                flags[nflags++] = ch;
        } else if (ch == '.') {
            has_prec = true;
        } else if (ch >= '0' && ch <= '9') {
            uint32_t &v = has_prec ? prec : width;
            uint64_t grown = (uint64_t)v * 10 + (uint32_t)(ch - '0');
            v = grown > WIDTH_SAT ? WIDTH_SAT : (uint32_t)grown;
            has_width = has_width || !has_prec;
        }
    }
    bool is_float = conv == 'f' || conv == 'e' || conv == 'E' || conv == 'g' || conv == 'G';
    uint32_t value_max;
    if (conv == 's') {
        value_max = (uint32_t)(has_prec ? strnlen(str, prec) : strlen(str));
    } else {
        uint64_t bound = (uint64_t)room + (is_float ? FLOAT_PREC_SLACK : PREC_SLACK);
        if (has_prec && prec > bound) {
            /* The value grows by one character per precision digit (but
             * for a %g without '#', whose trailing zeros go), so the width
             * shrinks by as much as the precision to keep its padding. */
            uint32_t cut = prec - (uint32_t)bound;
            prec = (uint32_t)bound;
            bool g_trimmed = (conv == 'g' || conv == 'G') && memchr(flags, '#', nflags) == nullptr;
            if (!g_trimmed)
                width = width > cut ? width - cut : 0;
            has_width = width != 0;
        }
        value_max = (has_prec ? prec : 6) + VALUE_SLACK;
    }
    if (width > (uint64_t)room + value_max)
        width = (uint32_t)((uint64_t)room + value_max);
    int d = 0;
    dst[d++] = '%';
    for (uint32_t i = 0; i < nflags; i++)
        dst[d++] = flags[i];
    if (has_width)
        d += snprintf(dst + d, 12, "%u", (unsigned)width);
    if (has_prec && conv != 'c')
        d += snprintf(dst + d, 13, ".%u", (unsigned)prec);
    for (; *mod != '\0'; mod++)
        dst[d++] = *mod;
    dst[d++] = conv;
    dst[d] = '\0';
}

bool has(const char *spec, uint32_t n, const char *what)
{
    uint32_t w = (uint32_t)strlen(what);
    for (uint32_t i = 0; i + w <= n; i++)
        if (memcmp(spec + i, what, w) == 0)
            return true;
    return false;
}

int32_t fmt_record(ulog_fmt_ctx *stream, uint32_t nested);

/* A %m part: the next record of the stream, in place. */
void fmt_part(ulog_fmt_ctx *rec, uint32_t nested)
{
    ulog_fmt_out *o = rec->out;
    if (!rec->multipart_ok) {
        put(o, T_MPM);
        return;
    }
    (void)nested;
    ulog_fmt_ctx *st = rec->stream;
    if (st == nullptr || o->depth >= ULOG_FMT_MAX_DEPTH) {
        put(o, T_MP_ERR);
        return;
    }
    o->depth++;
    int32_t rc = fmt_record(st, 1);
    o->depth--;
    if (rc != 0)
        put(o, T_MP_ERR);
}

/* One conversion of a printf record (spec[0] = '%', spec[n-1] its
 * conversion, already checked to be in the set). */
void fmt_conv(ulog_fmt_ctx *rec, const char *spec, uint32_t n, uint32_t nested)
{
    ulog_fmt_out *o = rec->out;
    char conv = spec[n - 1];
    char clean[SPEC_MAX + 8];
    switch (conv) {
    case '%':
        put(o, " ");
        return;
    case 't':
        if (o->left <= DUMP_ROOM64) {
            ellipsis(o);
            return;
        }
        putf(o, "0x%016llX", (unsigned long long)kora_timer_get_ticks());
        return;
    case 'm':
        fmt_part(rec, nested);
        return;
    default:
        break;
    }
    if (has(spec, n, "*")) {
        put(o, T_BAD_FMT);
        return;
    }
    bool amp = has(spec, n, "&");
    bool wide = (has(spec, n, "llu") || has(spec, n, "lld") || has(spec, n, "llx") || has(spec, n, "llX"));
    uint32_t need = amp ? 4 : (wide ? 8 : 4);
    if (remaining(rec) < need) {
        put(o, T_NO_ARG);
        return;
    }
    uint64_t v = 0;
    if (amp) {
        uint32_t ptr;
        take32(rec, &ptr);
        if (ptr == 0) {
            put(o, T_NULL_AMP);
            return;
        }
        const void *p = (const void *)(uintptr_t)ptr;
        if (wide)
            memcpy(&v, p, 8);
        else {
            uint32_t w;
            memcpy(&w, p, 4);
            v = w;
        }
    } else if (wide) {
        take64(rec, &v);
    } else {
        uint32_t w;
        take32(rec, &w);
        v = w;
    }
    if (wide) {
        if (o->left <= DUMP_ROOM64) {
            ellipsis(o);
            return;
        }
    } else if (conv == 'f' || conv == 'e' || conv == 'E' || conv == 'g' || conv == 'G') {
        if (o->left <= DUMP_ROOM) {
            ellipsis(o);
            return;
        }
    } else if (o->left <= n) {
        ellipsis(o);
        return;
    }
    switch (conv) {
    case 's': {
        if (v == 0) {
            put(o, T_NULL_REF);
            return;
        }
        const char *str = (const char *)(uintptr_t)(uint32_t)v;
        clean_spec(spec, n, "", 's', clean, o->left, str);
        putf(o, clean, str);
        return;
    }
    case 'n':
        return;   /* nothing is written through a record's pointer */
    case 'p':
        clean_spec(spec, n, "", 'p', clean, o->left);
        putf(o, clean, (const void *)(uintptr_t)(uint32_t)v);
        return;
    case 'f':
    case 'e':
    case 'E':
    case 'g':
    case 'G': {
        float f;
        uint32_t w = (uint32_t)v;
        memcpy(&f, &w, 4);
        clean_spec(spec, n, "", conv, clean, o->left);
        putf(o, clean, (double)f);
        return;
    }
    case 'c':
        clean_spec(spec, n, "", 'c', clean, o->left);
        putf(o, clean, (int)(uint8_t)v);
        return;
    default:   /* d i o u x X */
        if (wide) {
            clean_spec(spec, n, "ll", conv, clean, o->left);
            putf(o, clean, (unsigned long long)v);
        } else {
            clean_spec(spec, n, "", conv, clean, o->left);
            putf(o, clean, (unsigned int)(uint32_t)v);
        }
        return;
    }
}

void fmt_printf(ulog_fmt_ctx *rec, uint32_t nested)
{
    ulog_fmt_out *o = rec->out;
    uint32_t fp;
    if (!take32(rec, &fp) || fp == 0) {
        put(o, T_NULL_FMT);
        return;
    }
    const char *f = (const char *)(uintptr_t)fp;
    while (*f != '\0' && !o->stopped) {
        if (*f != '%') {
            if (o->left <= 2) {
                o->stopped = 1;
                return;
            }
            put_n(o, f, 1);
            f++;
            continue;
        }
        /* Collect '%' and what follows up to a conversion character. */
        uint32_t n = 1;
        while (f[n] != '\0' && n <= SPEC_MAX && !is_conv(f[n]))
            n++;
        if (f[n] == '\0' || n > SPEC_MAX) {
            put(o, T_BAD_FMT);
            f += n; /* the broken conversion is dropped */
            continue;
        }
        n++;
        fmt_conv(rec, f, n, nested);
        f += n;
    }
}

/* 8-, 16- or 32-bit value dump (types 0 and 13, 14, 15). */
void dump_values(ulog_fmt_ctx *rec, uint32_t size)
{
    ulog_fmt_out *o = rec->out;
    for (;;) {
        if (size == 1) {
            uint8_t b;
            if (!take(rec, &b, 1) || !dump_item(o, "%02X, ", (unsigned)b, DUMP_ROOM))
                return;
        } else if (size == 2) {
            uint8_t b[2];
            if (!take(rec, b, 2) || !dump_item(o, "%04X, ", (unsigned)(b[0] | b[1] << 8), DUMP_ROOM))
                return;
        } else {
            uint32_t w;
            if (!take32(rec, &w) || !dump_item(o, "%8X, ", (unsigned)w, DUMP_ROOM))
                return;
        }
    }
}

void fmt_bytes(ulog_fmt_ctx *rec)
{
    ulog_fmt_out *o = rec->out;
    uint8_t b;
    for (uint32_t i = 0; take(rec, &b, 1); i++) {
        if (!dump_item(o, "%02X ", (unsigned)b, DUMP_ROOM))
            return;
        if ((i + 1) % 24 == 0 && remaining(rec) != 0)
            newline_indent(o);
        else if ((i + 1) % 4 == 0)
            put(o, " ");
    }
}

void fmt_string(ulog_fmt_ctx *rec)
{
    ulog_fmt_out *o = rec->out;
    uint8_t ch;
    while (take(rec, &ch, 1) && ch != 0) {
        if (o->left <= 1) {
            o->stopped = 1;
            return;
        }
        putf(o, "%c", (int)ch);
    }
}

void fmt_words(ulog_fmt_ctx *rec, bool breaks)
{
    ulog_fmt_out *o = rec->out;
    uint32_t w;
    for (uint32_t i = 0; take32(rec, &w); i++) {
        if (!dump_item(o, "0x%08X ", (unsigned)w, DUMP_ROOM))
            return;
        if (breaks && (i + 1) % 8 == 0 && remaining(rec) != 0)
            newline_indent(o);
    }
}

/* The array's element format: exactly one conversion between 'X' and 'x',
 * then only spaces, commas or semicolons.  Returns its length or 0. */
uint32_t array_spec(const char *f, char *conv)
{
    if (f == nullptr || f[0] != '%')
        return 0;
    uint32_t n = 1;
    while (f[n] != '\0' && n <= SPEC_MAX && !is_conv(f[n]))
        n++;
    char c = f[n];
    if (c == '\0' || c < 'X' || c > 'x' || c == '%' || c == 's' || c == 'm' || c == 'n' || c == 't' ||
        c == 'p' || c == 'e' || c == 'f' || c == 'g')
        return 0;
    for (uint32_t i = n + 1; f[i] != '\0'; i++)
        if (f[i] != ' ' && f[i] != ',' && f[i] != ';')
            return 0;
    *conv = c;
    return n + 1;
}

void fmt_array(ulog_fmt_ctx *rec)
{
    ulog_fmt_out *o = rec->out;
    uint32_t tag, desc;
    if (!take32(rec, &tag) || !take32(rec, &desc)) {
        put(o, T_BAD_ARRAY);
        return;
    }
    const char *f = (const char *)(uintptr_t)tag;
    char conv = 0;
    uint32_t n = array_spec(f, &conv);
    uint32_t size = desc >> 16, count = desc & 0xFFFF;
    if (n == 0 || (size != 1 && size != 2 && size != 4)) {
        put(o, T_BAD_ARRAY);
        return;
    }
    char clean[SPEC_MAX + 8];
    clean_spec(f, n, "", conv, clean, o->left);
    size_t tail = strlen(f + n);
    for (uint32_t i = 0; i < count; i++) {
        uint8_t b[4] = {};
        if (!take(rec, b, size))
            return;
        uint32_t v = (uint32_t)b[0] | (uint32_t)b[1] << 8 | (uint32_t)b[2] << 16 | (uint32_t)b[3] << 24;
        if (!dump_item(o, clean, (unsigned)v, DUMP_ROOM))
            return;
        put_n(o, f + n, (uint32_t)tail);
    }
}

/* Formats the next record of the stream and moves the stream past it.
 * -1 when the stream holds no complete record header. */
int32_t fmt_record(ulog_fmt_ctx *stream, uint32_t nested)
{
    ulog_fmt_out *o = stream->out;
    uint32_t w;
    if (!take32(stream, &w))
        return -1;
    uint32_t type = w & 0xFFFF, len = w >> 16;
    if (len < 4) {
        skip(stream, remaining(stream));   /* corrupt: nothing after it can be placed */
        return -1;
    }
    uint32_t body = len - 4;
    if (body > remaining(stream))
        return -1;
    ulog_fmt_ctx rec = sub_view(stream, body);
    skip(stream, ((len + 3) & ~3u) - 4);
    rec.stream = stream;
    if (!nested && (len < 5 || len > ULOG_FMT_MAX_RECORD))
        return 0;   /* not formatted; the stream goes on */
    bool has_ts = type >= 1 && type <= 9;
    uint64_t ts = 0;
    if (has_ts && !take64(&rec, &ts))
        has_ts = false;
    if (!nested && has_ts) {
        if (o->left <= DUMP_ROOM64) {
            ellipsis(o);
            return 0;
        }
        if (type == ULOG_REC_VECTOR)
            putf(o, "%llu: ", (unsigned long long)ts);
        else
            putf(o, "0x%016llX: ", (unsigned long long)ts);
    }
    switch (type) {
    case ULOG_REC_RAW:
    case ULOG_REC_DUMP8: dump_values(&rec, 1); break;
    case ULOG_REC_PRINTF: fmt_printf(&rec, nested); break;
    case ULOG_REC_BYTES: fmt_bytes(&rec); break;
    case ULOG_REC_STRING: fmt_string(&rec); break;
    case ULOG_REC_WORDS: fmt_words(&rec, true); break;
    case ULOG_REC_VECTOR: fmt_words(&rec, false); break;
    case ULOG_REC_ARRAY: fmt_array(&rec); break;
    case ULOG_REC_MULTIPART:
        /* The group's parts follow inside this record. */
        rec.stream = &rec;
        if (!rec.multipart_ok) {
            put(o, T_MPM);
        } else if (o->depth >= ULOG_FMT_MAX_DEPTH) {
            put(o, T_MP_ERR);
        } else {
            o->depth++;
            int32_t rc = fmt_record(&rec, 1);
            o->depth--;
            if (rc != 0)
                put(o, T_MP_ERR);
        }
        break;
    case ULOG_REC_DUMP16: dump_values(&rec, 2); break;
    case ULOG_REC_DUMP32: dump_values(&rec, 4); break;
    default: break;   /* 8 to 12 and unknown types: nothing */
    }
    if (!nested && !o->stopped && o->left > 1)
        put(o, "\n");
    return 0;
}

}  // namespace

int32_t ulog_format(ulog_fmt_ctx *ctx, uint32_t nested)
{
    if (ctx == nullptr || ctx->out == nullptr)
        return -1;
    return fmt_record(ctx, nested);
}

int32_t ulog_format_multipart(ulog_fmt_ctx *ctx, uint32_t nested)
{
    if (ctx == nullptr || ctx->out == nullptr)
        return -1;
    (void)nested;
    return fmt_record(ctx, 1);
}

int32_t ulog_format_dump(ulog_fmt_ctx *ctx, uint32_t elem_size)
{
    if (ctx == nullptr || ctx->out == nullptr || (elem_size != 1 && elem_size != 2 && elem_size != 4))
        return -1;
    dump_values(ctx, elem_size);
    return 0;
}

void ulog_format_ellipsis(ulog_fmt_ctx *ctx)
{
    if (ctx != nullptr && ctx->out != nullptr)
        ellipsis(ctx->out);
}

int32_t ulog_format_record(const void *record, char *out, uint32_t out_size, uint32_t *used)
{
    if (used != nullptr)
        *used = 0;
    if (out == nullptr || out_size == 0)
        return -1;
    out[0] = '\0';
    if (record == nullptr)
        return -1;
    const uint8_t *r = (const uint8_t *)record;
    uint32_t len = (uint32_t)r[2] | (uint32_t)r[3] << 8;
    if (len < 5 || len > ULOG_FMT_MAX_RECORD)
        return -1;
    ulog_fmt_out o = {out, out_size, 0, 0, 0};
    ulog_fmt_ctx c = {r, len, nullptr, 0, &o, 1, nullptr};
    fmt_record(&c, 0);
    if (used != nullptr)
        *used = (len + 3) & ~3u;
    return 0;
}

uint32_t ulog_read_format(const uint8_t *data, uint32_t len, char *out, uint32_t out_size)
{
    if (out == nullptr || out_size == 0)
        return 0;
    out[0] = '\0';
    if (data == nullptr || len <= 4)
        return 0;
    ulog_fmt_out o = {out, out_size, 0, 0, 0};
    ulog_fmt_ctx c = {data + 4, len - 4, nullptr, 0, &o, 1, nullptr};
    while (!o.stopped && remaining(&c) >= 4)
        if (fmt_record(&c, 0) != 0)
            break;
    return o.pos;
}
