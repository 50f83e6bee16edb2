/*
 * ULog record formatter: turns ring records into text.
 */
#pragma once

#include <cstdint>

/* The text being written, shared by a record and its nested parts. */
struct ulog_fmt_out {
    char *buf;
    uint32_t left;     /* bytes left, the terminating zero included */
    uint32_t pos;
    uint8_t stopped;   /* the output filled: nothing more is written */
    uint8_t depth;     /* nesting of multipart parts being formatted */
};

#define ULOG_FMT_MAX_DEPTH 8u

/* A run of record bytes, possibly in two pieces (when it wraps the ring);
 * bytes are consumed from piece 1 first. */
struct ulog_fmt_ctx {
    const uint8_t *p1;
    uint32_t len1;
    const uint8_t *p2;
    uint32_t len2;
    ulog_fmt_out *out;
    uint8_t multipart_ok;
    /* The records that follow the one being formatted (for %m parts);
     * null when none can be fetched. */
    ulog_fmt_ctx *stream;
};

#define ULOG_FMT_MAX_RECORD 1023u

/* Formats one whole record; -1 (empty output) for a length below 5 or above
 * 1023.  *used gets the record length rounded up to 4. */
int32_t ulog_format_record(const void *record, char *out, uint32_t out_size, uint32_t *used);
/* Formats the next record of ctx; nested = 1 for the parts of a multipart. */
int32_t ulog_format(ulog_fmt_ctx *ctx, uint32_t nested);
int32_t ulog_format_multipart(ulog_fmt_ctx *ctx, uint32_t nested);
int32_t ulog_format_dump(ulog_fmt_ctx *ctx, uint32_t elem_size);
void ulog_format_ellipsis(ulog_fmt_ctx *ctx);
/* Formats every whole record of a ulog_read buffer (after its 4-byte
 * header) into zero-terminated text; returns the text length. */
uint32_t ulog_read_format(const uint8_t *data, uint32_t len, char *out, uint32_t out_size);
