/*
 * WMI TLV validation.
 *
 * WMI commands and events carry their parameters as a stream of TLVs,
 * each opened by a little-endian word: bits 0-15 length, 16-31 tag.  Tags
 * 16-31 are arrays (length counts the value after the header); any other
 * tag is a structure whose first word is the header (size length + 4).
 * The host interface's constant definition tables say which TLVs each id
 * carries, in order (hostif/wmi/wmi_tlv_defs.*).
 *
 *  - wmi_tlv_def_lookup / wmi_tlv_def_find: read-only lookups, any thread.
 *  - wmi_tlv_check_event: the event sender
 *    checks an outgoing event before it sends; the result is advisory.
 *  - wmi_tlv_parse_cmd: the command dispatcher, on "WLAN RT0" (thread 1)
 *    only, because the parsed-command table is one shared buffer.  It pads
 *    TLVs that an older host sent shorter than the current definition, so
 *    a handler can always read the full current layout, and compacts
 *    arrays of larger (newer) structures to the current element size.
 *    A structure of a fixed field that carries nothing but its header, or
 *    a command's first structure shorter than the floor its definition
 *    sets (wmi_tlv_cmd_min_fixed), is no older layout but a broken one: it
 *    is refused with a log line instead of becoming an all-zero record.
 *
 * Everything in a command stream comes from the host and is never
 * trusted: every length, tag, count and element header is checked against
 * what is left of the stream before it is used, and the in-place growth is
 * bounded by the buffer's capacity that the caller passes.  A bad stream
 * gets -1, never an assertion, an overread or a write past the buffer.
 */
#include "hostif/wmi/wmi_tlv.h"

#include <cstring>

#include "platform/cmnos/cmnos_assert.h"
#include "platform/cmnos/cmnos_thread.h"
#include "platform/log/wlan_log.h"

#define WMI_TLV_PARSE_THREAD 1u
#define WMI_TLV_LOG_MODULE 0u

const wmi_tlv_field_desc *wmi_tlv_check_evt_desc;

static uint32_t wmi_tlv_rd32(const uint8_t *p)
{
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

static bool wmi_tlv_is_array(uint32_t hdr)
{
    return (hdr & 0xFFF00000u) == 0x00100000u;
}

/* ---- lookups ----------------------------------------------------------------- */

/* One id's record of a definition table: its field words (those the table
 * holds) and the count its header gives. */
struct wmi_tlv_rec {
    const uint32_t *fields;
    uint32_t count;   /* from the record's header */
    uint32_t present; /* field words inside the table, at most count */
};

static bool wmi_tlv_rec_get(uint32_t table, uint32_t id, wmi_tlv_rec *out)
{
    uint32_t size;
    const uint32_t *words = wmi_tlv_defs_get(table, &size);
    if (words == nullptr)
        return false;
    int32_t pos = wmi_tlv_defs_rec_pos(table, id);
    if (pos < 0 || (uint32_t)pos >= size)
        return false;
    out->fields = words + pos + 1;
    out->count = words[pos] >> 24;
    uint32_t room = size - (uint32_t)pos - 1;
    out->present = out->count < room ? out->count : room;
    return true;
}

/* Field i of a record; 1 when the record has no such field. */
static int wmi_tlv_rec_field(const wmi_tlv_rec *r, uint32_t i, wmi_tlv_field_desc *out)
{
    if (i >= r->present)
        return 1;
    uint32_t f = r->fields[i];
    out->field_index = (int32_t)i;
    out->tag = f & 0xFFFu;
    out->elem_size = (f >> 12) & 0x1FFu;
    out->count = (f >> 21) & 0x1FFu;
    out->variable = (f >> 30) & 1u;
    out->field_count = r->count;
    return 0;
}

int wmi_tlv_def_lookup(uint32_t table, uint32_t id, int32_t field_index, wmi_tlv_field_desc *out)
{
    wmi_tlv_rec r;
    if (out == nullptr || !wmi_tlv_rec_get(table, id, &r))
        return 1;
    if (field_index == -1) {
        out->field_index = -1;
        out->field_count = r.count;
        return 0;
    }
    if (field_index < 0)
        return 1;
    return wmi_tlv_rec_field(&r, (uint32_t)field_index, out);
}

int wmi_tlv_def_find(uint32_t table, uint32_t id, wmi_tlv_field_desc *out)
{
    return wmi_tlv_def_lookup(table, id, -1, out);
}

/* ---- outgoing events --------------------------------------------------------- */

/* 0 when one TLV (header at p, value length len) follows field d. */
static int wmi_tlv_check_one(const uint8_t *p, uint32_t hdr, const wmi_tlv_field_desc *d)
{
    uint32_t tag = hdr >> 16;
    uint32_t len = hdr & 0xFFFFu;
    if (tag != d->tag)
        return 1;
    if (wmi_tlv_is_array(hdr)) {
        if (!d->variable) {
            uint32_t want = d->count * d->elem_size;
            if (tag == WMI_TLV_TAG_ARRAY_BYTE)
                want = (want + 3) & ~3u;
            if (d->count == WMI_TLV_ANY_COUNT || len != want)
                return 1;
        } else {
            if (d->count != WMI_TLV_ANY_COUNT)
                return 1;
            if (len == 0)
                return 0;
            if (d->elem_size == 0 || len % d->elem_size != 0 || tag > WMI_TLV_TAG_ARRAY_FIXED_UINT32)
                return 1;
            if (tag == WMI_TLV_TAG_ARRAY_STRUC && d->elem_size <= len) {
                if (d->elem_size < 4)
                    return 1;
                for (uint32_t off = 0; off < len; off += d->elem_size)
                    if ((wmi_tlv_rd32(p + 4 + off) & 0xFFFFu) + 4 != d->elem_size)
                        return 1;
            }
        }
    } else if (d->elem_size != len + 4) {
        return 1;
    }
    return (len & 3u) ? 1 : 0;
}

int wmi_tlv_check_event(const uint8_t *stream, uint32_t len, uint32_t event_id)
{
    /* Events are checked on the host-interface thread and on the WLAN
     * threads at once: each thread checks with a description of its own. */
    static thread_local wmi_tlv_field_desc desc;
    wmi_tlv_check_evt_desc = &desc;
    wmi_tlv_rec rec;
    if (!wmi_tlv_rec_get(WMI_TLV_DEFS_EVENTS, event_id, &rec))
        return 1;
    desc.field_index = -1;
    desc.field_count = rec.count;
    if (len <= 3 || stream == nullptr)
        return 0;
    uint32_t off = 0;
    for (uint32_t i = 0; len - off >= 4; i++) {
        uint32_t hdr = wmi_tlv_rd32(stream + off);
        uint32_t tlv = (hdr & 0xFFFFu) + 4;
        if (tlv > len - off)
            break;
        const bool rest =
            i >= rec.present && rec.present != 0 && (rec.fields[rec.present - 1] & WMI_TLV_DEF_REST_ARRAYS);
        const bool bad =
            rest ? !wmi_tlv_is_array(hdr) || (hdr & 3u) != 0
                 : wmi_tlv_rec_field(&rec, i, &desc) != 0 || wmi_tlv_check_one(stream + off, hdr, &desc) != 0;
        if (bad) {
            WLAN_LOG(WMI_TLV_LOG_MODULE, 5, "WMI_SEND_EVENT_WRONG_TLV CmdId/EventId = 0x%x", event_id);
            return 1;
        }
        off += tlv;
    }
    return 0;
}

/* ---- incoming commands ------------------------------------------------------- */

/* The message being parsed: stream, its current length and the room the
 * caller's buffer gives it to grow into. */
struct wmi_tlv_msg {
    uint8_t *buf;
    uint32_t total;
    uint32_t capacity;
};

/* Opens a gap of n bytes at off (everything from off moves up by n), or
 * fails when the message would grow past the buffer. */
static int wmi_tlv_grow(wmi_tlv_msg *m, uint32_t off, uint32_t n)
{
    if (n > m->capacity - m->total)
        return -1;
    memmove(m->buf + off + n, m->buf + off, m->total - off);
    m->total += n;
    return 0;
}

/* Closes the n bytes at off (everything after them moves down by n). */
static void wmi_tlv_shrink(wmi_tlv_msg *m, uint32_t off, uint32_t n)
{
    memmove(m->buf + off, m->buf + off + n, m->total - off - n);
    m->total -= n;
}

/* A fixed field of *size bytes at val: pads it to the definition's size.
 * min is the fewest bytes a structure of this field may arrive with. */
static int wmi_tlv_parse_fixed(wmi_tlv_msg *m, uint32_t val, uint32_t *size, const wmi_tlv_field_desc *d,
                               wmi_parsed_ent *e, uint32_t cmd_id, uint32_t min)
{
    uint32_t cnt = d->count == WMI_TLV_ANY_COUNT ? 1 : d->count;
    uint32_t want = d->elem_size * cnt;
    if (d->tag == WMI_TLV_TAG_ARRAY_STRUC && *size != want)
        return -1;
    if (*size < want && !wmi_tlv_is_array((uint32_t)d->tag << 16) &&
        (*size < min || (*size <= 4 && d->count != WMI_TLV_ANY_COUNT))) {
        WLAN_LOG(WMI_TLV_LOG_MODULE,
                 5,
                 "WMI TLV: command 0x%x field %d of %u bytes refused, %u defined",
                 cmd_id,
                 d->field_index,
                 *size,
                 want);
        return -1;
    }
    if (*size < want) {
        uint32_t gap = want - *size;
        if (wmi_tlv_grow(m, val + *size, gap) != 0)
            return -1;
        memset(m->buf + val + *size, 0, gap);
        *size = want;
        e->padded = 1;
    }
    e->count = *size > 4 ? cnt : (d->count == WMI_TLV_ANY_COUNT ? 0 : d->count);
    return 0;
}

/* An array of structures that each carry a header, sent with elements of
 * `have` bytes: moves them to the definition's `want` bytes each. */
static int wmi_tlv_restride(wmi_tlv_msg *m, uint32_t val, uint32_t *size, uint32_t cnt,
                            uint32_t have, uint32_t want)
{
    if (have > want) {
        for (uint32_t k = 1; k < cnt; k++)
            memmove(m->buf + val + k * want, m->buf + val + k * have, want);
        wmi_tlv_shrink(m, val + cnt * want, *size - cnt * want);
    } else {
        if (wmi_tlv_grow(m, val + *size, cnt * (want - have)) != 0)
            return -1;
        /* From the last element down, so no element is overwritten
         * before it has moved. */
        for (uint32_t k = cnt; k-- > 0;) {
            memmove(m->buf + val + k * want, m->buf + val + k * have, have);
            memset(m->buf + val + k * want + have, 0, want - have);
        }
    }
    *size = cnt * want;
    return 0;
}

/* A variable field of *size bytes at val. */
static int wmi_tlv_parse_var(wmi_tlv_msg *m, uint32_t val, uint32_t *size,
                             const wmi_tlv_field_desc *d, wmi_parsed_ent *e)
{
    switch (d->tag) {
    case WMI_TLV_TAG_ARRAY_UINT32:
    case WMI_TLV_TAG_ARRAY_BYTE:
    case WMI_TLV_TAG_ARRAY_FIXED_STRUC:
        if (d->elem_size == 0)
            return -1;
        e->count = *size / d->elem_size;
        return 0;
    case WMI_TLV_TAG_ARRAY_STRUC:
        break;
    default:
        return -1;
    }
    if (*size == 0) {
        e->count = 0;
        return 0;
    }
    /* The first element's header says how large the host's elements are;
     * it must lie inside the TLV and describe at least one whole element. */
    if (*size < 4)
        return -1;
    uint32_t have = (wmi_tlv_rd32(m->buf + val) & 0xFFFFu) + 4;
    uint32_t cnt = *size / have;
    if (cnt == 0 || d->elem_size == 0)
        return -1;
    e->count = cnt;
    if (have == d->elem_size)
        return 0;
    /* Moving elements to another stride needs the TLV to be whole elements. */
    if (*size % have != 0)
        return -1;
    if (wmi_tlv_restride(m, val, size, cnt, have, d->elem_size) != 0)
        return -1;
    e->padded = 1;
    return 0;
}

/* Walks the fields of the command; 0 when every TLV present fits its field. */
static int wmi_tlv_parse_fields(wmi_tlv_msg *m, const wmi_tlv_rec *rec, wmi_parsed_ent *tbl, uint32_t cmd_id)
{
    uint32_t off = 0;
    for (uint32_t i = 0; i < rec->count; i++) {
        if (m->total - off < 4)
            return 0;
        wmi_tlv_field_desc d;
        if (wmi_tlv_rec_field(rec, i, &d) != 0)
            return -1;
        uint32_t hdr = wmi_tlv_rd32(m->buf + off);
        if ((hdr >> 16) != d.tag)
            return -1;
        bool array = wmi_tlv_is_array(hdr);
        uint32_t val = array ? off + 4 : off;
        uint32_t size = array ? (hdr & 0xFFFFu) : (hdr & 0xFFFFu) + 4;
        if (size > m->total - val)
            return -1;
        wmi_parsed_ent *e = &tbl[i];
        int rc = d.variable
                     ? wmi_tlv_parse_var(m, val, &size, &d, e)
                     : wmi_tlv_parse_fixed(m, val, &size, &d, e, cmd_id, i == 0 ? wmi_tlv_cmd_min_fixed(cmd_id) : 0);
        if (rc != 0)
            return -1;
        e->value = (d.variable && size == 0) ? nullptr : m->buf + val;
        off = val + size;
    }
    return 0;
}

int wmi_tlv_parse_cmd(uint8_t *stream, uint32_t len, uint32_t capacity, uint32_t cmd_id,
                      wmi_parsed_ent **out)
{
    wmi_tlv_rec rec;
    if (out == nullptr || !wmi_tlv_rec_get(WMI_TLV_DEFS_CMDS, cmd_id, &rec))
        return -1;
    if (cmnos_thread_get_current_id() != WMI_TLV_PARSE_THREAD) {
        cmnos_error_trace_record();
        return -1;
    }
    uint32_t cap_ents;
    wmi_parsed_ent *tbl = wmi_tlv_parsed_tbl_get(&cap_ents);
    *out = tbl;
    if (tbl == nullptr || rec.count > cap_ents)
        return -1;
    memset(tbl, 0, rec.count * sizeof(*tbl));
    if (len <= 3 || rec.count == 0)
        return 0;
    if (stream == nullptr || len > capacity) {
        *out = nullptr;
        return -1;
    }
    wmi_tlv_msg m = {stream, len, capacity};
    if (wmi_tlv_parse_fields(&m, &rec, tbl, cmd_id) != 0) {
        *out = nullptr;
        return -1;
    }
    return 0;
}
