/*
 * ZEPH message encoding: the two interpreters of the IDL element programs.
 *
 * The ZEPH framework calls zeph_idl_decode on each request the host sends
 * (on the service's thread) and zeph_idl_encode for each response and
 * indication.  Programs and tables are the image's own constant data and
 * are trusted; the TLV bytes are not: every length read from them is checked
 * against what remains of the TLV, and every element written or read is
 * checked to lie inside the caller's message structure, before any byte
 * moves.  An error found deep inside a nested structure travels straight
 * back to the public operation as its code, and nothing after it runs.
 *
 * Integers are copied in the structure's own byte order, which is the
 * wire's little-endian order on every core this image runs on.
 */
#include "core/zeph/zeph_idl.h"

#include <cstring>

namespace {

constexpr uint32_t k_max_parent_depth = 8;

/* One parsed element descriptor. */
struct elem_desc {
    uint32_t flags;
    uint32_t offset;
    uint32_t max_count;
    uint32_t count_dist; /* back to the 32-bit count member (variable arrays) */
    uint32_t range_idx;
    uint32_t type_idx; /* structure type of type 7 */
    uint32_t type_ref; /* its referenced table */
};

/* What one interpreter run works on. */
struct codec_ctx {
    const zeph_idl_type_table *tt;
    uint8_t *base; /* the message structure (written only when decoding) */
    uint32_t size;
    bool tlv_absent; /* a range check asked to drop the enclosing TLV */
};

/* A window of bytes: the output buffer, or one TLV's value. */
struct cursor {
    uint8_t *p;
    uint32_t len;
    uint32_t pos;
    uint32_t left() const { return len - pos; }
};

uint32_t elem_type(const elem_desc &e)
{
    return e.flags & ZEPH_IDL_TYPE_MASK;
}

const uint8_t *parse_elem(const uint8_t *p, elem_desc &e)
{
    e = elem_desc{};
    e.flags = *p++;
    if (e.flags & ZEPH_IDL_FLAGS_2ND_BYTE) {
        e.flags |= (uint32_t)*p++ << 8;
        if (e.flags & ZEPH_IDL_FLAGS_3RD_BYTE)
            e.flags |= (uint32_t)*p++ << 16;
    }
    if (e.flags & ZEPH_IDL_OFFSET_16) {
        e.offset = p[0] | (uint32_t)p[1] << 8;
        p += 2;
    } else if (e.flags & ZEPH_IDL_OFFSET_24) {
        e.offset = p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16;
        p += 3;
    } else {
        e.offset = *p++;
    }
    if (e.flags & ZEPH_IDL_ARRAY) {
        if (e.flags & (ZEPH_IDL_SZ_IS_16 | ZEPH_IDL_SZ_IS_32)) {
            e.max_count = p[0] | (uint32_t)p[1] << 8;
            p += (e.flags & ZEPH_IDL_SZ_IS_32) ? 4 : 2;
        } else {
            e.max_count = *p++;
        }
    }
    if ((e.flags & ZEPH_IDL_VAR_LEN) && !(e.flags & ZEPH_IDL_UTF16_STRING) &&
        elem_type(e) != ZEPH_IDL_T_STRING)
        e.count_dist = *p++;
    if (e.flags & ZEPH_IDL_RANGE_CHECKED) {
        e.range_idx = p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
        p += 4;
    }
    if (elem_type(e) == ZEPH_IDL_T_STRUCT) {
        e.type_idx = p[0] | (uint32_t)(p[1] >> 4) << 8;
        e.type_ref = p[1] & 0xF;
        p += 2;
    }
    return p;
}

/* The structure type of a type-7 element, or null when the tables do not
 * have it. */
const zeph_idl_struct_entry *struct_type(const codec_ctx &c, const elem_desc &e)
{
    const zeph_idl_type_table *t = c.tt;
    if (e.type_ref != 0) {
        if (t->refs == nullptr || e.type_ref >= t->n_refs)
            return nullptr;
        t = t->refs[e.type_ref];
    }
    if (t == nullptr || e.type_idx >= t->n_types)
        return nullptr;
    return &t->types[e.type_idx];
}

/* Bytes of one element in the structure (0: the tables are broken). */
uint32_t mem_size(const codec_ctx &c, const elem_desc &e)
{
    switch (elem_type(e)) {
    case ZEPH_IDL_T_INT8: return 1;
    case ZEPH_IDL_T_INT16: return 2;
    case ZEPH_IDL_T_INT32: return 4;
    case ZEPH_IDL_T_INT64: return 8;
    case ZEPH_IDL_T_1_BYTE_ENUM:
    case ZEPH_IDL_T_2_BYTE_ENUM: return 4;
    case ZEPH_IDL_T_STRING: return 1;
    default: {
        const zeph_idl_struct_entry *st = struct_type(c, e);
        return st != nullptr ? st->size : 0;
    }
    }
}

/* Bytes of one element on the wire (types 0 to 6). */
uint32_t wire_size(const elem_desc &e)
{
    switch (elem_type(e)) {
    case ZEPH_IDL_T_INT8: return 1;
    case ZEPH_IDL_T_INT16: return 2;
    case ZEPH_IDL_T_INT32: return 4;
    case ZEPH_IDL_T_INT64: return 8;
    case ZEPH_IDL_T_1_BYTE_ENUM: return 1;
    case ZEPH_IDL_T_2_BYTE_ENUM: return 2;
    case ZEPH_IDL_T_STRING: return 1;
    default: return 0;
    }
}

/* [addr, addr + n) lies inside the message structure. */
bool inside(const codec_ctx &c, const uint8_t *addr, uint64_t n)
{
    if (addr < c.base)
        return false;
    uint64_t off = (uint64_t)(addr - c.base);
    return off <= c.size && n <= c.size - off;
}

uint32_t prefix_size(const elem_desc &e)
{
    if (e.flags & ZEPH_IDL_SZ_IS_32)
        return 4;
    return (e.flags & ZEPH_IDL_SZ_IS_16) ? 2 : 1;
}

int32_t put(cursor &out, const void *src, uint32_t n)
{
    if (out.left() < n)
        return ZEPH_IDL_LIB_ERR_MALFORMED;
    memcpy(out.p + out.pos, src, n);
    out.pos += n;
    return 0;
}

int32_t put_count(cursor &out, const elem_desc &e, uint32_t n)
{
    uint8_t b[4] = {(uint8_t)n, (uint8_t)(n >> 8), 0, 0}; /* a 4-byte count's upper half is 0 */
    return put(out, b, prefix_size(e));
}

int32_t get(cursor &in, void *dst, uint32_t n)
{
    if (in.left() < n)
        return ZEPH_IDL_LIB_ERR_MALFORMED;
    memcpy(dst, in.p + in.pos, n);
    in.pos += n;
    return 0;
}

int32_t get_count(cursor &in, const elem_desc &e, uint32_t *n)
{
    uint8_t b[4] = {};
    int32_t rc = get(in, b, prefix_size(e));
    if (rc != 0)
        return rc;
    *n = b[0] | (uint32_t)b[1] << 8 | (uint32_t)b[2] << 16 | (uint32_t)b[3] << 24;
    return 0;
}

zeph_idl_range_fn range_fn(const codec_ctx &c, const elem_desc &e)
{
    return c.tt->range_fns != nullptr ? c.tt->range_fns[e.range_idx] : nullptr;
}

/* The 32-bit count member of a variable array, or null when it would lie
 * outside the structure. */
uint8_t *count_member(const codec_ctx &c, uint8_t *addr, const elem_desc &e)
{
    if ((uint32_t)(addr - c.base) < e.count_dist)
        return nullptr;
    uint8_t *m = addr - e.count_dist;
    return inside(c, m, 4) ? m : nullptr;
}

uint32_t load_u32(const uint8_t *p)
{
    uint32_t v;
    memcpy(&v, p, 4);
    return v;
}

void store_u32(uint8_t *p, uint32_t v)
{
    memcpy(p, &v, 4);
}

/* ---- encoding ------------------------------------------------------------------ */

int32_t encode_elem(codec_ctx &c, const elem_desc &e, uint8_t *addr, cursor &out, bool top);

int32_t encode_struct(codec_ctx &c, const zeph_idl_struct_entry *st, uint8_t *addr, cursor &out)
{
    const uint8_t *p = st->program;
    if (p == nullptr)
        return 0;
    while (*p != ZEPH_IDL_STRUCT_END) {
        elem_desc e;
        p = parse_elem(p, e);
        int32_t rc = encode_elem(c, e, addr + e.offset, out, false);
        if (rc != 0)
            return rc;
    }
    return 0;
}

int32_t encode_one(codec_ctx &c, const elem_desc &e, uint8_t *addr, cursor &out)
{
    uint32_t type = elem_type(e);
    if (e.flags & ZEPH_IDL_RANGE_CHECKED) {
        uint8_t v[8] = {};
        memcpy(v, addr, mem_size(c, e) < 8 ? mem_size(c, e) : 8);
        zeph_idl_range_fn fn = range_fn(c, e);
        if (fn == nullptr || fn(v) != 0)
            return ZEPH_IDL_LIB_ERR_RANGE_CHECK;
    }
    if (type == ZEPH_IDL_T_STRUCT)
        return encode_struct(c, struct_type(c, e), addr, out);
    if (type == ZEPH_IDL_T_1_BYTE_ENUM || type == ZEPH_IDL_T_2_BYTE_ENUM)
        return put(out, addr, wire_size(e)); /* the low bytes of the 32-bit slot */
    return put(out, addr, wire_size(e));
}

int32_t encode_string(codec_ctx &c, const elem_desc &e, uint8_t *addr, cursor &out, bool top)
{
    bool wide = (e.flags & ZEPH_IDL_UTF16_STRING) != 0;
    uint32_t unit = wide ? 2 : 1;
    if (!inside(c, addr, 0))
        return ZEPH_IDL_LIB_ERR_MALFORMED;
    uint32_t room = (c.size - (uint32_t)(addr - c.base)) / unit;
    uint32_t n = 0;
    while (n < room && (wide ? (addr[2 * n] | addr[2 * n + 1]) != 0 : addr[n] != 0))
        n++;
    if (n == room)
        return ZEPH_IDL_LIB_ERR_MALFORMED; /* no terminator inside the structure */
    if (n > e.max_count)
        return ZEPH_IDL_LIB_ERR_ARRAY_TOO_LONG;
    if (!top && !(e.flags & (ZEPH_IDL_NO_COUNT_PREFIX | ZEPH_IDL_ARRAY_FROM_LEN))) {
        int32_t rc = put_count(out, e, n);
        if (rc != 0)
            return rc;
    }
    if (e.flags & ZEPH_IDL_COUNT_ONLY)
        return 0;
    return put(out, addr, n * unit);
}

int32_t encode_elem(codec_ctx &c, const elem_desc &e, uint8_t *addr, cursor &out, bool top)
{
    if (elem_type(e) == ZEPH_IDL_T_STRING || (e.flags & ZEPH_IDL_UTF16_STRING))
        return encode_string(c, e, addr, out, top);
    uint32_t msize = mem_size(c, e);
    if (msize == 0)
        return ZEPH_IDL_LIB_ERR_MALFORMED;
    uint32_t n = 1;
    if (e.flags & ZEPH_IDL_ARRAY) {
        n = e.max_count;
        if (e.flags & ZEPH_IDL_VAR_LEN) {
            uint8_t *cm = count_member(c, addr, e);
            if (cm == nullptr)
                return ZEPH_IDL_LIB_ERR_MALFORMED;
            n = load_u32(cm);
            if (n > e.max_count)
                return ZEPH_IDL_LIB_ERR_ARRAY_TOO_LONG;
            if (!(e.flags & (ZEPH_IDL_ARRAY_FROM_LEN | ZEPH_IDL_NO_COUNT_PREFIX))) {
                int32_t rc = put_count(out, e, n);
                if (rc != 0)
                    return rc;
            }
            if (e.flags & ZEPH_IDL_COUNT_ONLY)
                return 0;
        }
    }
    if (!inside(c, addr, (uint64_t)n * msize))
        return ZEPH_IDL_LIB_ERR_MALFORMED;
    for (uint32_t i = 0; i < n; i++) {
        int32_t rc = encode_one(c, e, addr + i * msize, out);
        if (rc != 0)
            return rc;
    }
    return 0;
}

/* ---- decoding ------------------------------------------------------------------ */

int32_t decode_elem(codec_ctx &c, const elem_desc &e, uint8_t *addr, cursor &in, bool top);

int32_t decode_struct(codec_ctx &c, const zeph_idl_struct_entry *st, uint8_t *addr, cursor &in)
{
    const uint8_t *p = st->program;
    if (p == nullptr)
        return 0;
    while (*p != ZEPH_IDL_STRUCT_END) {
        elem_desc e;
        p = parse_elem(p, e);
        int32_t rc = decode_elem(c, e, addr + e.offset, in, false);
        if (rc != 0)
            return rc;
    }
    return 0;
}

int32_t range_check_decoded(codec_ctx &c, const elem_desc &e, uint8_t *addr)
{
    uint32_t n = mem_size(c, e) < 8 ? mem_size(c, e) : 8;
    uint8_t v[8] = {};
    memcpy(v, addr, n);
    zeph_idl_range_fn fn = range_fn(c, e);
    if (fn == nullptr)
        return ZEPH_IDL_LIB_ERR_RANGE_CHECK;
    int32_t r = fn(v);
    if (r == 0)
        return 0;
    if (r == -1) {
        memcpy(addr, v, n);
        return 0;
    }
    if (r == -2) {
        c.tlv_absent = true;
        return 0;
    }
    return r > 0 ? r : ZEPH_IDL_LIB_ERR_RANGE_CHECK;
}

int32_t decode_one(codec_ctx &c, const elem_desc &e, uint8_t *addr, cursor &in)
{
    uint32_t type = elem_type(e);
    int32_t rc;
    if (type == ZEPH_IDL_T_STRUCT) {
        rc = decode_struct(c, struct_type(c, e), addr, in);
    } else if (type == ZEPH_IDL_T_1_BYTE_ENUM || type == ZEPH_IDL_T_2_BYTE_ENUM) {
        uint8_t b[2] = {};
        rc = get(in, b, wire_size(e));
        if (rc == 0) {
            uint32_t v = type == ZEPH_IDL_T_1_BYTE_ENUM ? b[0] : (uint32_t)(b[0] | b[1] << 8);
            if (!(e.flags & ZEPH_IDL_UNSIGNED))
                v = type == ZEPH_IDL_T_1_BYTE_ENUM ? (uint32_t)(int32_t)(int8_t)v
                                                   : (uint32_t)(int32_t)(int16_t)v;
            store_u32(addr, v);
        }
    } else {
        rc = get(in, addr, wire_size(e));
    }
    if (rc == 0 && (e.flags & ZEPH_IDL_RANGE_CHECKED))
        rc = range_check_decoded(c, e, addr);
    return rc;
}

int32_t decode_string(codec_ctx &c, const elem_desc &e, uint8_t *addr, cursor &in, bool top)
{
    bool wide = (e.flags & ZEPH_IDL_UTF16_STRING) != 0;
    uint32_t unit = wide ? 2 : 1;
    uint32_t n;
    if (top || (e.flags & (ZEPH_IDL_ARRAY_FROM_LEN | ZEPH_IDL_NO_COUNT_PREFIX))) {
        n = in.left() / unit;
    } else {
        int32_t rc = get_count(in, e, &n);
        if (rc != 0)
            return rc;
    }
    if (n > e.max_count)
        return ZEPH_IDL_LIB_ERR_ARRAY_TOO_LONG;
    if (e.flags & ZEPH_IDL_COUNT_ONLY)
        return 0;
    /* The characters and their terminator. */
    if (!inside(c, addr, ((uint64_t)n + 1) * unit))
        return ZEPH_IDL_LIB_ERR_MALFORMED;
    int32_t rc = get(in, addr, n * unit);
    if (rc != 0)
        return rc;
    memset(addr + n * unit, 0, unit);
    return 0;
}

int32_t decode_count(codec_ctx &c, const elem_desc &e, uint8_t *addr, cursor &in, uint32_t *n)
{
    uint8_t *cm = count_member(c, addr, e);
    if (cm == nullptr)
        return ZEPH_IDL_LIB_ERR_MALFORMED;
    if (e.flags & ZEPH_IDL_ARRAY_FROM_LEN) {
        uint32_t w = wire_size(e);
        if (w == 0)
            return ZEPH_IDL_LIB_ERR_MALFORMED;
        *n = in.left() / w;
    } else if (e.flags & ZEPH_IDL_NO_COUNT_PREFIX) {
        *n = load_u32(cm);
    } else {
        int32_t rc = get_count(in, e, n);
        if (rc != 0)
            return rc;
    }
    if (*n > e.max_count)
        return ZEPH_IDL_LIB_ERR_ARRAY_TOO_LONG;
    store_u32(cm, *n);
    return 0;
}

int32_t decode_elem(codec_ctx &c, const elem_desc &e, uint8_t *addr, cursor &in, bool top)
{
    if (elem_type(e) == ZEPH_IDL_T_STRING || (e.flags & ZEPH_IDL_UTF16_STRING))
        return decode_string(c, e, addr, in, top);
    uint32_t msize = mem_size(c, e);
    if (msize == 0)
        return ZEPH_IDL_LIB_ERR_MALFORMED;
    uint32_t n = 1;
    if (e.flags & ZEPH_IDL_ARRAY) {
        n = e.max_count;
        if (e.flags & ZEPH_IDL_VAR_LEN) {
            int32_t rc = decode_count(c, e, addr, in, &n);
            if (rc != 0)
                return rc;
            if (e.flags & ZEPH_IDL_COUNT_ONLY)
                return 0;
        }
    }
    if (!inside(c, addr, (uint64_t)n * msize))
        return ZEPH_IDL_LIB_ERR_MALFORMED;
    for (uint32_t i = 0; i < n; i++) {
        int32_t rc = decode_one(c, e, addr + i * msize, in);
        if (rc != 0)
            return rc;
    }
    return 0;
}

/* ---- message programs ------------------------------------------------------------ */

/* One TLV entry of a message program. */
struct tlv_entry {
    uint8_t type;
    bool optional;
    bool last;
    uint32_t flag_dist;
    elem_desc e;
};

const uint8_t *parse_tlv(const uint8_t *p, tlv_entry &t)
{
    uint8_t h = *p++;
    t.optional = (h & ZEPH_IDL_TLV_OPTIONAL) != 0;
    t.last = (h & ZEPH_IDL_TLV_LAST) != 0;
    t.flag_dist = h & 0xF;
    t.type = t.optional ? *p++ : (uint8_t)(h & 0xF);
    return parse_elem(p, t.e);
}

/* The valid flag of an optional TLV, or null outside the structure. */
uint8_t *valid_flag(const codec_ctx &c, const tlv_entry &t)
{
    if (t.e.offset < t.flag_dist)
        return nullptr;
    uint8_t *f = c.base + t.e.offset - t.flag_dist;
    return inside(c, f, 1) ? f : nullptr;
}

int32_t check_object(const zeph_idl_service_object *obj)
{
    if (obj == nullptr)
        return ZEPH_IDL_LIB_ERR_BAD_ARGUMENT;
    if (obj->library_version < 1 || obj->library_version > 6)
        return ZEPH_IDL_LIB_ERR_VERSION;
    return 0;
}

/* A word of the object, readable from library version min_version on. */
int32_t read_word(const zeph_idl_service_object *obj, uint32_t *out,
                  const uint32_t zeph_idl_service_object::*field, uint32_t min_version)
{
    int32_t rc = check_object(obj);
    if (rc != 0)
        return rc;
    if (out == nullptr)
        return ZEPH_IDL_LIB_ERR_BAD_ARGUMENT;
    if (obj->library_version < min_version)
        return ZEPH_IDL_LIB_ERR_NEEDS_VERSION_5;
    *out = obj->*field;
    return 0;
}

const zeph_idl_service_object *parent_of(const zeph_idl_service_object *obj)
{
    return obj->library_version >= 5 ? obj->parent : nullptr;
}

void msg_list(const zeph_idl_service_object *obj, uint32_t msg_type, const zeph_idl_msg_entry **list,
              uint32_t *n)
{
    switch (msg_type) {
    case ZEPH_IDL_REQUEST: *list = obj->req; *n = obj->n_req; break;
    case ZEPH_IDL_RESPONSE: *list = obj->resp; *n = obj->n_resp; break;
    default: *list = obj->ind; *n = obj->n_ind; break;
    }
}

struct found_msg {
    const zeph_idl_msg_entry *entry;
    const zeph_idl_type_table *tt;   /* the table the message's program belongs to */
    const zeph_idl_struct_entry *msg;
};

/* Binary search of the list of msg_type, then the parents'. */
int32_t lookup(const zeph_idl_service_object *obj, uint32_t msg_type, uint16_t msg_id, found_msg *f)
{
    for (uint32_t depth = 0; obj != nullptr && depth < k_max_parent_depth; depth++, obj = parent_of(obj)) {
        if (check_object(obj) != 0)
            return ZEPH_IDL_LIB_ERR_VERSION;
        const zeph_idl_msg_entry *list;
        uint32_t lo = 0, hi;
        msg_list(obj, msg_type, &list, &hi);
        if (list == nullptr)
            continue;
        while (lo < hi) {
            uint32_t mid = (lo + hi) / 2;
            if (list[mid].msg_id == msg_id) {
                const zeph_idl_type_table *tt = obj->types;
                uint32_t ref = list[mid].msg_ref >> 12, idx = list[mid].msg_ref & 0xFFF;
                if (tt != nullptr && ref != 0)
                    tt = (tt->refs != nullptr && ref < tt->n_refs) ? tt->refs[ref] : nullptr;
                if (tt == nullptr || idx >= tt->n_msgs)
                    return ZEPH_IDL_LIB_ERR_MALFORMED;
                f->entry = &list[mid];
                f->tt = tt;
                f->msg = &tt->msgs[idx];
                return 0;
            }
            if (list[mid].msg_id < msg_id)
                lo = mid + 1;
            else
                hi = mid;
        }
    }
    return ZEPH_IDL_LIB_ERR_UNRECOGNIZED_MSG_ID;
}

int32_t lookup_checked(const zeph_idl_service_object *obj, uint32_t msg_type, uint16_t msg_id,
                       found_msg *f)
{
    int32_t rc = check_object(obj);
    if (rc != 0)
        return rc;
    if (msg_type > ZEPH_IDL_INDICATION)
        return ZEPH_IDL_LIB_ERR_BAD_ARGUMENT;
    return lookup(obj, msg_type, msg_id, f);
}

int32_t encode_tlvs(codec_ctx &c, const uint8_t *p, cursor &out)
{
    for (;;) {
        tlv_entry t;
        p = parse_tlv(p, t);
        bool skip = false;
        if (t.optional) {
            uint8_t *flag = valid_flag(c, t);
            if (flag == nullptr)
                return ZEPH_IDL_LIB_ERR_MALFORMED;
            skip = *flag == 0;
        }
        if (!skip) {
            if (out.left() < 3)
                return ZEPH_IDL_LIB_ERR_BUFFER_TOO_SMALL;
            uint32_t hdr = out.pos;
            out.pos += 3;
            int32_t rc = encode_elem(c, t.e, c.base + t.e.offset, out, true);
            if (rc != 0)
                return rc;
            uint32_t n = out.pos - hdr - 3;
            if (n > 0xFFFF)
                return ZEPH_IDL_LIB_ERR_MALFORMED;
            out.p[hdr] = t.type;
            out.p[hdr + 1] = (uint8_t)n;
            out.p[hdr + 2] = (uint8_t)(n >> 8);
        }
        if (t.last)
            return 0;
    }
}

/* Finds the program's entry of a TLV type. */
bool find_tlv(const uint8_t *p, uint8_t type, tlv_entry *t)
{
    for (;;) {
        p = parse_tlv(p, *t);
        if (t->type == type)
            return true;
        if (t->last)
            return false;
    }
}

int32_t decode_one_tlv(codec_ctx &c, const tlv_entry &t, cursor &value)
{
    uint8_t *flag = nullptr;
    if (t.optional) {
        flag = valid_flag(c, t);
        if (flag == nullptr)
            return ZEPH_IDL_LIB_ERR_MALFORMED;
        *flag = 1;
    }
    c.tlv_absent = false;
    int32_t rc = decode_elem(c, t.e, c.base + t.e.offset, value, true);
    if (rc != 0)
        return rc;
    if (value.left() != 0)
        return ZEPH_IDL_LIB_ERR_MALFORMED;
    if (c.tlv_absent) {
        /* A range check may drop an optional TLV; a mandatory one cannot be
         * dropped, so the request is refused rather than half-valid. */
        if (!t.optional)
            return ZEPH_IDL_LIB_ERR_RANGE_CHECK;
        *flag = 0;
    }
    return 0;
}

int32_t mandatory_check(const uint8_t *p, const uint8_t seen[32])
{
    for (;;) {
        tlv_entry t;
        p = parse_tlv(p, t);
        if (!t.optional && !(seen[t.type >> 3] & (1u << (t.type & 7))))
            return ZEPH_IDL_LIB_ERR_MISSING_TLV;
        if (t.last)
            return 0;
    }
}

}  // namespace

int32_t zeph_idl_get_idl_version(const zeph_idl_service_object *obj, uint32_t *out)
{
    return read_word(obj, out, &zeph_idl_service_object::idl_version, 1);
}

int32_t zeph_idl_get_service_id(const zeph_idl_service_object *obj, uint32_t *out)
{
    return read_word(obj, out, &zeph_idl_service_object::service_id, 1);
}

int32_t zeph_idl_get_max_service_len(const zeph_idl_service_object *obj, uint32_t *out)
{
    return read_word(obj, out, &zeph_idl_service_object::max_msg_len, 1);
}

int32_t zeph_idl_get_max_msg_len(const zeph_idl_service_object *obj, uint32_t msg_type,
                                 uint16_t msg_id, uint32_t *out)
{
    found_msg f;
    int32_t rc = lookup_checked(obj, msg_type, msg_id, &f);
    if (rc != 0)
        return rc;
    if (out == nullptr)
        return ZEPH_IDL_LIB_ERR_BAD_ARGUMENT;
    *out = f.entry->max_len;
    return 0;
}

int32_t zeph_idl_get_msg_struct_len(const zeph_idl_service_object *obj, uint32_t msg_type,
                                    uint16_t msg_id, uint32_t *out)
{
    found_msg f;
    int32_t rc = lookup_checked(obj, msg_type, msg_id, &f);
    if (rc != 0)
        return rc;
    if (out == nullptr)
        return ZEPH_IDL_LIB_ERR_BAD_ARGUMENT;
    *out = f.msg->size;
    return 0;
}

int32_t zeph_idl_get_max_struct_len(const zeph_idl_service_object *obj, uint32_t *out)
{
    int32_t rc = check_object(obj);
    if (rc != 0)
        return rc;
    if (out == nullptr)
        return ZEPH_IDL_LIB_ERR_BAD_ARGUMENT;
    uint32_t max = 0;
    for (uint32_t depth = 0; obj != nullptr && depth < k_max_parent_depth; depth++, obj = parent_of(obj)) {
        for (uint32_t type = ZEPH_IDL_REQUEST; type <= ZEPH_IDL_INDICATION; type++) {
            const zeph_idl_msg_entry *list;
            uint32_t n;
            msg_list(obj, type, &list, &n);
            for (uint32_t i = 0; list != nullptr && i < n; i++) {
                found_msg f;
                if (lookup(obj, type, list[i].msg_id, &f) == 0 && f.msg->size > max)
                    max = f.msg->size;
            }
        }
    }
    *out = max;
    return 0;
}

int32_t zeph_idl_get_parent(const zeph_idl_service_object *obj, const zeph_idl_service_object **out)
{
    int32_t rc = check_object(obj);
    if (rc != 0)
        return rc;
    if (out == nullptr)
        return ZEPH_IDL_LIB_ERR_BAD_ARGUMENT;
    if (obj->library_version < 5)
        return ZEPH_IDL_LIB_ERR_NEEDS_VERSION_5;
    *out = obj->parent;
    return 0;
}

int32_t zeph_idl_inherit(zeph_idl_service_object *obj, const zeph_idl_service_object *parent)
{
    if (obj == nullptr || parent == nullptr)
        return ZEPH_IDL_LIB_ERR_BAD_ARGUMENT;
    const zeph_idl_service_object *both[2] = {obj, parent};
    for (const zeph_idl_service_object *o : both) {
        if (o->library_version < 5)
            return ZEPH_IDL_LIB_ERR_NEEDS_VERSION_5;
        if (o->library_version > 6)
            return ZEPH_IDL_LIB_ERR_VERSION;
    }
    if (parent->parent != nullptr)
        return ZEPH_IDL_LIB_ERR_BAD_ARGUMENT;
    obj->parent = parent;
    return 0;
}

int32_t zeph_idl_get_word10(const zeph_idl_service_object *obj, uint32_t *out)
{
    return read_word(obj, out, &zeph_idl_service_object::word10, 5);
}

int32_t zeph_idl_encode(const zeph_idl_service_object *obj, uint32_t msg_type, uint16_t msg_id,
                        const void *c_struct, uint32_t c_struct_len, void *buf, uint32_t buf_len,
                        uint32_t *out_len)
{
    if (out_len == nullptr || c_struct == nullptr || (buf == nullptr && buf_len != 0))
        return ZEPH_IDL_LIB_ERR_BAD_ARGUMENT;
    found_msg f;
    int32_t rc = lookup_checked(obj, msg_type, msg_id, &f);
    if (rc != 0)
        return rc;
    if (c_struct_len < f.msg->size)
        return ZEPH_IDL_LIB_ERR_BUFFER_TOO_SMALL;
    *out_len = 0;
    if (f.msg->size == 0 || buf_len == 0 || f.msg->program == nullptr)
        return 0;
    /* The encoder only reads the structure; the cast lets one context type
     * serve both directions. */
    codec_ctx c = {f.tt, const_cast<uint8_t *>(static_cast<const uint8_t *>(c_struct)), f.msg->size, false};
    cursor out = {static_cast<uint8_t *>(buf), buf_len, 0};
    rc = encode_tlvs(c, f.msg->program, out);
    if (rc != 0)
        return rc;
    *out_len = out.pos;
    return 0;
}

int32_t zeph_idl_decode(const zeph_idl_service_object *obj, uint32_t msg_type, uint16_t msg_id,
                        const void *buf, uint32_t buf_len, void *c_struct, uint32_t c_struct_len)
{
    if (c_struct == nullptr || (buf == nullptr && buf_len != 0))
        return ZEPH_IDL_LIB_ERR_BAD_ARGUMENT;
    found_msg f;
    int32_t rc = lookup_checked(obj, msg_type, msg_id, &f);
    if (rc != 0)
        return rc;
    if (c_struct_len < f.msg->size)
        return ZEPH_IDL_LIB_ERR_BUFFER_TOO_SMALL;
    memset(c_struct, 0, f.msg->size);
    if (f.msg->program == nullptr)
        return buf_len == 0 ? 0 : ZEPH_IDL_LIB_ERR_MALFORMED;

    codec_ctx c = {f.tt, static_cast<uint8_t *>(c_struct), f.msg->size, false};
    const uint8_t *in = static_cast<const uint8_t *>(buf);
    uint8_t seen[32] = {};
    bool failed_response = false;
    uint32_t pos = 0;
    while (pos < buf_len) {
        if (buf_len - pos < 3)
            return ZEPH_IDL_LIB_ERR_MALFORMED;
        uint8_t type = in[pos];
        uint32_t len = in[pos + 1] | (uint32_t)in[pos + 2] << 8;
        pos += 3;
        if (len > buf_len - pos)
            return ZEPH_IDL_LIB_ERR_MALFORMED;
        tlv_entry t;
        if (!find_tlv(f.msg->program, type, &t)) {
            if (type <= 15)
                return ZEPH_IDL_LIB_ERR_UNKNOWN_TLV;
            pos += len; /* an optional TLV of a newer interface */
            continue;
        }
        if (seen[type >> 3] & (1u << (type & 7)))
            return ZEPH_IDL_LIB_ERR_DUPLICATE_TLV;
        seen[type >> 3] |= (uint8_t)(1u << (type & 7));
        cursor value = {const_cast<uint8_t *>(in + pos), len, 0};
        rc = decode_one_tlv(c, t, value);
        if (rc != 0)
            return rc;
        if (msg_type == ZEPH_IDL_RESPONSE && type == 0x02 && len >= 1 && in[pos] != 0)
            failed_response = true;
        pos += len;
    }
    return failed_response ? 0 : mandatory_check(f.msg->program, seen);
}

int32_t zeph_idl_encode_resp_result(uint16_t result, uint16_t error, void *buf, uint32_t buf_len)
{
    if (buf == nullptr || buf_len < 7)
        return ZEPH_IDL_LIB_ERR_BAD_ARGUMENT;
    uint8_t *p = static_cast<uint8_t *>(buf);
    p[0] = 0x02;
    p[1] = 4;
    p[2] = 0;
    p[3] = (uint8_t)result;
    p[4] = (uint8_t)(result >> 8);
    p[5] = (uint8_t)error;
    p[6] = (uint8_t)(error >> 8);
    return 0;
}

uint32_t zeph_idl_resp_result_len(void)
{
    return 7;
}
