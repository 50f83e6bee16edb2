/*
 * Diag F3 messages: the text diagnostics of the protection domain.
 *
 * A call site owns a constant descriptor (subsystem id, level bit, "file:
 * format" or a hash of the format) and passes 32-bit arguments.  When the
 * host has enabled that subsystem and level on stream 1, the message goes
 * into the diag buffer as one record: the ext form (code 0x79) carries the
 * format and file name, the terse form (code 0x92) only the hash, and the
 * host formats it.  Independently of the masks, a compact copy may go into
 * the F3 trace ring, which survives in a crash dump.
 *
 * Senders are any thread.  The masks are written only by the diag client's
 * receive thread (diag_lsm_msg_read_masks), after the whole image from the
 * driver has been checked, so a wrong image never leaves masks half
 * replaced.  The drop counters are plain counters; the trace ring is
 * reserved with compare-and-swap so concurrent writers get disjoint bytes.
 * While the diag channel is closed every send returns at once.
 */
#include "core/diag/diag_msg.h"

#include <array>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "core/dal/dal_device.h"
#include "core/dal/dal_timetick.h"
#include "core/diag/diag_bytes.h"
#include "core/diag/diag_lsm.h"
#include "core/diag/diagbuf_mpd.h"
#include "core/diag/diagpkt.h"
#include "core/memheap/malloc.h"

uint32_t msg_any_enabled;
uint32_t msg_drop_count;
uint32_t msg_drop_total;
uint32_t bzt_v4_drop_count_f3;
uint8_t *msg_mask_image;
diag_ts_hook_type diag_ts_hook;
f3_trace_type f3_trace;

namespace {

struct ssid_range {
    int16_t first;
    int16_t last;
};

constexpr ssid_range msg_ranges[MSG_MASK_TBL_CNT] = {
    {0, 130},      {500, 506},     {1000, 1007},   {2000, 2008},   {3000, 3014},
    {4000, 4010},  {4500, 4584},   {4600, 4616},   {5000, 5036},   {5500, 5517},
    {6000, 6081},  {6500, 6521},   {7000, 7003},   {7100, 7111},   {7200, 7201},
    {8000, 8000},  {8500, 8532},   {9000, 9008},   {9500, 9521},   {10200, 10210},
    {10251, 10255}, {10300, 10300}, {10350, 10377}, {10400, 10416}, {10500, 10505},
};

constexpr uint32_t row_ids(uint32_t r) { return (uint32_t)(msg_ranges[r].last - msg_ranges[r].first + 1); }

constexpr std::array<uint32_t, MSG_MASK_TBL_CNT + 1> make_row_starts()
{
    std::array<uint32_t, MSG_MASK_TBL_CNT + 1> s{};
    for (uint32_t r = 0; r < MSG_MASK_TBL_CNT; r++)
        s[r + 1] = s[r] + row_ids(r);
    return s;
}
constexpr auto row_start = make_row_starts();
constexpr uint32_t MSG_IDS = row_start[MSG_MASK_TBL_CNT];
static_assert(MSG_IDS * 4 + MSG_MASK_TBL_CNT * 4 == MSG_MASK_IMAGE_SIZE, "mask image size");

constexpr uint32_t MSG_LEVELS_ALL = 0x1F;
constexpr uint32_t WIDEST_ROW = 131;

constexpr std::array<uint32_t, WIDEST_ROW> make_bt()
{
    std::array<uint32_t, WIDEST_ROW> a{};
    for (auto &w : a)
        w = MSG_LEVELS_ALL;
    return a;
}
constexpr std::array<uint32_t, WIDEST_ROW> msg_bt_masks = make_bt();

uint32_t msg_rt_masks[2][MSG_IDS];

constexpr uint32_t EXT_HDR = 20;
constexpr uint32_t TERSE_HDR = 24;
constexpr uint8_t MSG_PRIORITY = 2;
constexpr uint32_t MSG_MAX_ARGS = 32;
constexpr uint32_t TS_HOOK_BITS = 0x3FF;
/* diag_msg_send_var: room for the text beyond the format itself. */
constexpr uint32_t VAR_SLACK = 305;
constexpr uint32_t VAR_TEXT_SLACK = 281;

const msg_const bad_trace_buf = {(uint16_t)__LINE__, 18, MSG_LEGACY_HIGH,
                                 "diag_msg:Invalid buffer provided"};

/* The image's own bounds: its constant strings lie inside. */
extern "C" const char __ehdr_start[];
extern "C" const char _end[];

/* A terse descriptor holds a hash with low bits set where an ext one holds
 * a pointer.  The target keeps format strings word-aligned; this build's
 * compiler places string constants at any byte, so a pointer into the
 * image's own constants also counts as text (the build-time hashes are
 * chosen outside that range). */
bool is_terse(const msg_const *desc)
{
    uintptr_t f = (uintptr_t)desc->fmt;
    if ((f & 3u) == 0)
        return false;
    return f < (uintptr_t)__ehdr_start || f >= (uintptr_t)_end;
}

/* "file:format" split at the first colon; no colon: no file name. */
void split_fmt(const char *s, const char **file, uint32_t *file_len, const char **fmt,
               uint32_t *fmt_len)
{
    const char *colon = s != nullptr ? strchr(s, ':') : nullptr;
    if (s == nullptr) {
        *file = *fmt = "";
        *file_len = *fmt_len = 0;
        return;
    }
    if (colon == nullptr) {
        *file = "";
        *file_len = 0;
        *fmt = s;
    } else {
        *file = s;
        *file_len = (uint32_t)(colon - s);
        *fmt = colon + 1;
    }
    *fmt_len = (uint32_t)strnlen(*fmt, MSG_FMT_MAX);
}

bool mask_passes(uint16_t ss_id, uint32_t ss_mask)
{
    for (uint32_t r = 0; r < MSG_MASK_TBL_CNT; r++) {
        const msg_mask_tbl_type *row = &msg_mask_tbl[r];
        if ((int16_t)ss_id < row->ssid_first || (int16_t)ss_id > row->ssid_last ||
            row->rt_mask == nullptr)
            continue;
        return (row->rt_mask[(int16_t)ss_id - row->ssid_first] & ss_mask) != 0;
    }
    return false;
}

void count_drop(bool terse)
{
    msg_drop_count++;
    msg_drop_total++;
    if (terse) {
        /* The counter restarts rather than stick at its top. */
        if (bzt_v4_drop_count_f3 == 0xFFFFFFFFu)
            bzt_v4_drop_count_f3 = 0;
        bzt_v4_drop_count_f3++;
    }
}

/* Bytes 1 to 19 of a record: timestamp type, arguments, drops, time, line,
 * subsystem and level. */
void fill_header(uint8_t *rec, uint16_t line, uint16_t ss_id, uint32_t ss_mask, uint32_t count)
{
    rec[1] = diag_ts_hook != nullptr ? 2 : 0;
    rec[2] = (uint8_t)count;
    uint32_t drops = __atomic_exchange_n(&msg_drop_count, 0u, __ATOMIC_RELAXED);
    rec[3] = (uint8_t)(drops > 255 ? 255 : drops);
    time_type ts = 0;
    if (diag_time_fn != nullptr)
        diag_time_fn(&ts);
    else
        time_get(&ts);
    if (diag_ts_hook != nullptr)
        ts = (ts & ~(uint64_t)TS_HOOK_BITS) | (diag_ts_hook() & TS_HOOK_BITS);
    for (int i = 0; i < 8; i++)
        rec[4 + i] = (uint8_t)(ts >> (8 * i));
    diag_put_u16(rec + 12, line);
    diag_put_u16(rec + 14, ss_id);
    diag_put_u32(rec + 16, ss_mask);
}

/* Puts one message with its arguments into the diag buffer; true when it
 * went in. */
bool send_record(const msg_const *desc, const uint32_t *args, uint32_t count)
{
    bool terse = is_terse(desc);
    uint32_t len = 0;
    uint8_t *rec = diag_msg_alloc(desc, count, &len, terse ? 1 : 0);
    if (rec == nullptr)
        return false;
    uint32_t at = terse ? TERSE_HDR : EXT_HDR;
    for (uint32_t i = 0; i < count; i++)
        diag_put_u32(rec + at + 4 * i, args[i]);
    if (!terse) {
        const char *file, *fmt;
        uint32_t file_len, fmt_len;
        split_fmt(desc->fmt, &file, &file_len, &fmt, &fmt_len);
        uint8_t *s = rec + at + 4 * count;
        memcpy(s, fmt, fmt_len);
        s[fmt_len] = 0;
        memcpy(s + fmt_len + 1, file, file_len);
        s[fmt_len + 1 + file_len] = 0;
    }
    diagbuf_mpd_commit(rec);
    return true;
}

void send_args(const msg_const *desc, const uint32_t *args, uint32_t count)
{
    if (desc == nullptr || diag_kvi_handle < 0)
        return;
    bool sent = false;
    if ((msg_any_enabled & 1) && mask_passes(desc->ss_id, desc->ss_mask))
        sent = send_record(desc, args, count);
    uint32_t traced = count < F3_TRACE_MAX_ARGS ? count : F3_TRACE_MAX_ARGS;
    f3_trace_write(desc, args, traced, sent ? 1 : 0, is_terse(desc) ? 2 : 0);
}

/* ---- F3 trace ---------------------------------------------------------------------- */

DalDeviceHandle *f3_timer;

/* Attached on first use; a failed attach is tried again by the next
 * writer. */
bool trace_timer_ready(void)
{
    if (__atomic_load_n(&f3_timer, __ATOMIC_ACQUIRE) != nullptr)
        return true;
    DalDeviceHandle *h = nullptr;
    if (DAL_StringDeviceAttach("SystemTimer", &h) != DAL_SUCCESS || h == nullptr)
        return false;
    DalDeviceHandle *none = nullptr;
    if (!__atomic_compare_exchange_n(&f3_timer, &none, h, false, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE))
        DAL_DeviceDetach(h);
    return true;
}

uint32_t arg_width(const uint32_t *args, uint32_t count)
{
    uint32_t width = 1;
    for (uint32_t i = 0; i < count; i++) {
        uint32_t a = args[i];
        uint32_t w = a > 0xFFFFFF ? 4 : a > 0xFFFF ? 3 : a > 0xFF ? 2 : 1;
        if (w > width)
            width = w;
    }
    return width;
}

}  // namespace

/* Rows point into the one run-time mask array; the copies name the same
 * words. */
#define MSG_ROW(r)                                                                       \
    {msg_ranges[r].first, msg_ranges[r].last, msg_bt_masks.data(),                       \
     &msg_rt_masks[0][row_start[r]], &msg_rt_masks[1][row_start[r]],                     \
     &msg_rt_masks[0][row_start[r]], &msg_rt_masks[1][row_start[r]]}

msg_mask_tbl_type msg_mask_tbl[MSG_MASK_TBL_CNT] = {
    MSG_ROW(0),  MSG_ROW(1),  MSG_ROW(2),  MSG_ROW(3),  MSG_ROW(4),  MSG_ROW(5),  MSG_ROW(6),
    MSG_ROW(7),  MSG_ROW(8),  MSG_ROW(9),  MSG_ROW(10), MSG_ROW(11), MSG_ROW(12), MSG_ROW(13),
    MSG_ROW(14), MSG_ROW(15), MSG_ROW(16), MSG_ROW(17), MSG_ROW(18), MSG_ROW(19), MSG_ROW(20),
    MSG_ROW(21), MSG_ROW(22), MSG_ROW(23), MSG_ROW(24),
};

uint32_t diag_msg_enabled(uint16_t ss_id, uint32_t ss_mask)
{
    return mask_passes(ss_id, ss_mask) ? 1 : 0;
}

uint8_t *diag_msg_alloc(const msg_const *desc, uint32_t count, uint32_t *length, uint32_t terse)
{
    if (desc == nullptr || diag_kvi_handle < 0 || count > 255)
        return nullptr;
    uint32_t len;
    if (terse) {
        len = TERSE_HDR + 4 * count;
    } else {
        const char *file, *fmt;
        uint32_t file_len, fmt_len;
        split_fmt(desc->fmt, &file, &file_len, &fmt, &fmt_len);
        len = EXT_HDR + 4 * count + fmt_len + 1 + file_len + 1;
    }
    uint8_t code = terse ? DIAG_EXT_MSG_TERSE_F : DIAG_EXT_MSG_F;
    uint8_t *rec = (uint8_t *)diagbuf_mpd_alloc(code, len, 0, MSG_PRIORITY, 0, 0);
    if (rec == nullptr) {
        count_drop(terse != 0);
        return nullptr;
    }
    rec[0] = code;
    fill_header(rec, desc->line, desc->ss_id, desc->ss_mask, count);
    if (terse)
        diag_put_u32(rec + 20, (uint32_t)(uintptr_t)desc->fmt);
    if (length != nullptr)
        *length = len;
    return rec;
}

void diag_msg_send0(const msg_const *desc) { send_args(desc, nullptr, 0); }

void diag_msg_send1(const msg_const *desc, uint32_t a1)
{
    const uint32_t a[1] = {a1};
    send_args(desc, a, 1);
}

void diag_msg_send2(const msg_const *desc, uint32_t a1, uint32_t a2)
{
    const uint32_t a[2] = {a1, a2};
    send_args(desc, a, 2);
}

void diag_msg_send3(const msg_const *desc, uint32_t a1, uint32_t a2, uint32_t a3)
{
    const uint32_t a[3] = {a1, a2, a3};
    send_args(desc, a, 3);
}

void diag_msg_send_n(const msg_const *desc, uint32_t count, ...)
{
    if (desc == nullptr || diag_kvi_handle < 0 || count > MSG_MAX_ARGS)
        return;
    uint32_t a[MSG_MAX_ARGS];
    va_list ap;
    va_start(ap, count);
    for (uint32_t i = 0; i < count; i++)
        a[i] = va_arg(ap, uint32_t);
    va_end(ap);
    send_args(desc, a, count);
}

void diag_msg_send_var(const msg_const_var *desc, ...)
{
    if (desc == nullptr || desc->fmt == nullptr || diag_kvi_handle < 0)
        return;
    if (!(msg_any_enabled & 1) || !mask_passes(desc->ss_id, desc->ss_mask))
        return;
    const char *path = desc->fname != nullptr ? desc->fname : "";
    const char *base = path;
    for (const char *p = path; *p != 0; p++)
        if (*p == ':' || *p == '\\')
            base = p + 1;
    uint32_t base_len = (uint32_t)strnlen(base, MSG_FMT_MAX);
    uint32_t fmt_len = (uint32_t)strnlen(desc->fmt, MSG_FMT_MAX);
    uint32_t reserve = (base_len + fmt_len + VAR_SLACK) & ~3u;
    uint8_t *rec = (uint8_t *)diagbuf_mpd_alloc(DIAG_EXT_MSG_F, reserve, 0, MSG_PRIORITY, 0, 0);
    if (rec == nullptr) {
        count_drop(false);
        return;
    }
    rec[0] = DIAG_EXT_MSG_F;
    fill_header(rec, desc->line, desc->ss_id, desc->ss_mask, 0);
    /* The text may take what the file name leaves, and at most the format
     * plus the slack; a longer text is cut and terminated. */
    uint32_t room = reserve - EXT_HDR - (base_len + 1);
    uint32_t cap = room < fmt_len + VAR_TEXT_SLACK ? room : fmt_len + VAR_TEXT_SLACK;
    char *text = (char *)rec + EXT_HDR;
    va_list ap;
    va_start(ap, desc);
    int n = vsnprintf(text, cap, desc->fmt, ap);
    va_end(ap);
    uint32_t text_len = n < 0 ? 0 : ((uint32_t)n < cap ? (uint32_t)n : cap - 1);
    text[text_len] = 0;
    memcpy(text + text_len + 1, base, base_len);
    text[text_len + 1 + base_len] = 0;
    diagbuf_mpd_shorten(rec, EXT_HDR + text_len + 1 + base_len + 1);
    diagbuf_mpd_commit(rec);
}

/* ---- masks ------------------------------------------------------------------------ */

int diag_lsm_msg_init(void)
{
    if (msg_mask_image == nullptr)
        msg_mask_image = (uint8_t *)fw_calloc(1, MSG_MASK_IMAGE_SIZE);
    return msg_mask_image != nullptr ? 1 : 0;
}

void diag_lsm_msg_deinit(void)
{
    fw_free(msg_mask_image);
    msg_mask_image = nullptr;
}

int diag_lsm_msg_read_masks(void)
{
    if (diag_kvi_handle < 0 || msg_mask_image == nullptr)
        return 0;
    uint32_t got = 0;
    if (!diag_lsm_control(DIAG_CTRL_MSG_MASK, nullptr, 0, msg_mask_image, MSG_MASK_IMAGE_SIZE,
                          &got) ||
        got > MSG_MASK_IMAGE_SIZE)
        return 0;
    /* Every row must be there with the ranges of the table before any mask
     * changes. */
    uint32_t at = 0;
    for (uint32_t r = 0; r < MSG_MASK_TBL_CNT; r++) {
        if (at + 4 > got)
            return 0;
        const uint8_t *row = msg_mask_image + at;
        if ((int16_t)diag_get_u16(row) != msg_mask_tbl[r].ssid_first ||
            (int16_t)diag_get_u16(row + 2) != msg_mask_tbl[r].ssid_last)
            return 0;
        at += 4 + 4 * row_ids(r);
        if (at > got)
            return 0;
    }
    at = 0;
    for (uint32_t r = 0; r < MSG_MASK_TBL_CNT; r++) {
        const uint8_t *words = msg_mask_image + at + 4;
        for (uint32_t i = 0; i < row_ids(r); i++)
            __atomic_store_n(&msg_mask_tbl[r].rt_mask[i], diag_get_u32(words + 4 * i), __ATOMIC_RELAXED);
        at += 4 + 4 * row_ids(r);
    }
    __atomic_fetch_or(&diag_mask_change_flags, (uint8_t)DIAG_MSG_MASK_CHANGED, __ATOMIC_RELAXED);
    return 1;
}

void diag_lsm_msg_update_any(uint8_t stream)
{
    if (stream < 1 || stream > 2)
        return;
    bool any = false;
    for (uint32_t r = 0; r < MSG_MASK_TBL_CNT && !any; r++) {
        const uint32_t *m = stream == 1 ? msg_mask_tbl[r].rt_mask : msg_mask_tbl[r].rt_mask_s2;
        for (uint32_t i = 0; i < row_ids(r) && !any; i++)
            any = m[i] != 0;
    }
    uint32_t bit = 1u << (stream - 1);
    if (any)
        __atomic_fetch_or(&msg_any_enabled, bit, __ATOMIC_RELAXED);
    else
        __atomic_fetch_and(&msg_any_enabled, ~bit, __ATOMIC_RELAXED);
}

uint32_t diag_lsm_msg_summary(void)
{
    return __atomic_load_n(&msg_any_enabled, __ATOMIC_RELAXED) & 3u;
}

/* ---- F3 trace ---------------------------------------------------------------------- */

int f3_trace_init(void *buf, uint32_t size)
{
    if (buf == nullptr || size == 0) {
        diag_msg_send0(&bad_trace_buf);
        return 0;
    }
    f3_trace.control = 0;
    f3_trace.detail = 0;
    memset(buf, 0, size);
    memset(f3_trace.name, 0, sizeof f3_trace.name);
    memcpy(f3_trace.name, F3_TRACE_NAME, sizeof F3_TRACE_NAME);
    f3_trace.size = size;
    f3_trace.write_off = 0;
    f3_trace.wrapped = 0;
    __atomic_store_n(&f3_trace.buf, (uint8_t *)buf, __ATOMIC_RELEASE);
    return 1;
}

void f3_trace_deinit(void)
{
    __atomic_store_n(&f3_trace.buf, (uint8_t *)nullptr, __ATOMIC_RELEASE);
    memset(&f3_trace, 0, sizeof f3_trace);
}

int f3_trace_is_init(void) { return __atomic_load_n(&f3_trace.buf, __ATOMIC_ACQUIRE) != nullptr; }

int f3_trace_enabled(void) { return f3_trace_is_init() && (f3_trace.control & F3_TRACE_CTRL_ENABLE); }

void f3_trace_set_control(uint8_t control) { f3_trace.control = control; }

void f3_trace_set_detail(uint8_t detail) { f3_trace.detail = detail; }

void f3_trace_write(const msg_const *desc, const uint32_t *args, uint32_t count, uint32_t sent,
                    uint32_t type)
{
    uint8_t *ring = __atomic_load_n(&f3_trace.buf, __ATOMIC_ACQUIRE);
    if (type > 4 || desc == nullptr || ring == nullptr || !(f3_trace.control & F3_TRACE_CTRL_ENABLE))
        return;
    if (f3_trace.control & F3_TRACE_CTRL_SENT_ONLY) {
        if (!sent)
            return;
    } else if (((f3_trace.detail >> 3) & desc->ss_mask) == 0) {
        return;
    }
    if (!trace_timer_ready())
        return;
    uint8_t detail = f3_trace.detail;
    bool with_ts = !(detail & F3_TRACE_DETAIL_NO_TS);
    if (count > F3_TRACE_MAX_ARGS)
        count = F3_TRACE_MAX_ARGS;
    uint32_t stored = (detail & F3_TRACE_DETAIL_ARGS) && args != nullptr ? count : 0;
    uint32_t width = arg_width(args, stored);

    uint8_t rec[16 + F3_TRACE_MAX_ARGS * 4];
    uint32_t len = 0;
    diag_put_u32(rec, F3_TRACE_MAGIC);
    diag_put_u16(rec + 4, (uint16_t)(0x3000 | (stored & 0xF) << 8 | (type & 0xF) << 4 |
                                (4 - width) << 2 | (detail & 3)));
    diag_put_u32(rec + 6, (uint32_t)(uintptr_t)desc);
    len = 10;
    if (with_ts) {
        DalTimetickTime64Type now = 0;
        DalTimetick_GetTimetick64(f3_timer, &now);
        for (int i = 0; i < 6; i++)
            rec[len + i] = (uint8_t)(now >> (8 * i));
        len += 6;
    }
    for (uint32_t i = 0; i < stored; i++)
        for (uint32_t b = 0; b < width; b++)
            rec[len++] = (uint8_t)(args[i] >> (8 * b));

    uint32_t size = f3_trace.size;
    if (len > size)
        return;
    uint32_t old = __atomic_load_n(&f3_trace.write_off, __ATOMIC_RELAXED);
    uint32_t next;
    do {
        next = old + len;
        if (next >= size)
            next -= size;
    } while (!__atomic_compare_exchange_n(&f3_trace.write_off, &old, next, false, __ATOMIC_ACQ_REL,
                                          __ATOMIC_RELAXED));
    if (old + len >= size)
        __atomic_store_n(&f3_trace.wrapped, 1u, __ATOMIC_RELAXED);
    for (uint32_t i = 0; i < len; i++)
        ring[(old + i) % size] = rec[i];
}
