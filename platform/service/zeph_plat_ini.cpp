/*
 * Firmware service "wlfw": the firmware INI configuration download (0x56).
 *
 * The host sends a configuration text in segments (TLV 0x13, at most 6144
 * bytes each) for one of two file types (TLV 0x10: 0 or 1).  Segment 0
 * starts a download and clears the collection buffer; the segment with
 * TLV 0x14 set ends it.  Segments come in order (TLV 0x12 counts from 0);
 * an absent TLV 0x10 or 0x12 counts as 0.  The complete text carries the
 * regulatory authentication code in its last 32 bytes; only a text whose
 * code matches is parsed.  Its values size the per-mode host memory (the
 * VAP and client counts go to the region table) and set three bytes that
 * the WLAN layers read; a value the file lacks is stored as not found (0).
 * Then the memory request indication is tried, since the counts are what
 * it was waiting for.
 *
 * Runs on the platform thread only (the service's request callback), so
 * the collection state needs no lock.  Must never fail on host input: a
 * missing request, a type other than 0 and 1, a segment of the other type
 * while a download is collecting, a segment out of order, a segment that
 * would overflow the 4096-byte buffer and a text whose code does not match
 * are all answered with error 46 and leave the collected text and the
 * stored values as they were (a bad code ends the download).  The parser
 * reads only the bytes collected: the text carries no terminator.
 *
 * Text syntax, one setting per line:
 *     # a comment (also ';'), blank lines ignored
 *     Mode = 1
 *     num vap = 16
 * Lines end with '\n' (a '\r' before it is dropped); the last line needs
 * none.  Key and value are split at the first '='; spaces and tabs around
 * both are trimmed, and the key is compared exactly and case-sensitively
 * ("num vap" keeps its inner space).  Values are decimal or 0x-prefixed
 * hexadecimal; a value that does not parse or does not fit its width is
 * ignored, as is a line without '='.
 *
 * Sections: a "Mode" line opens a section that runs to the next "Mode"
 * line.  The first section whose Mode equals the host memory mode gives
 * "num vap" (u8); the next section with that Mode gives "num clients"
 * (u16), "afc_local_rsvd", "Deployment_Type" and "Power_mode_mask" (u8).
 *
 * Progress word (plat_ctx.progress.ini_word): 1 arrival, 2 no request,
 * 3 bad file type, 4 other type while collecting, 5 segment out of order,
 * 6 overflow, 7 segment stored, 8 bad code, 9 values stored, 10 answered.
 */
#include "platform/service/zeph_plat_ini.h"
#include "platform/service/zeph_plat_ini_testing.h"

#include <cstring>

#include "platform/hostdata/platform_regulatory_auth.h"
#include "platform/log/wlan_log.h"
#include "platform/mem/platform_allocram.h"
#include "platform/platform_ctx.h"
#include "platform/service/zeph_platform.h"

#define ZEPH_PLAT_INI_LOG_MODULE 0
#define ZEPH_PLAT_INI_LOG_LEVEL 4

namespace {

enum ini_step : uint32_t {
    INI_STEP_ARRIVED = 1,
    INI_STEP_NO_REQ = 2,
    INI_STEP_BAD_TYPE = 3,
    INI_STEP_TYPE_SWITCH = 4,
    INI_STEP_BAD_SEG = 5,
    INI_STEP_OVERFLOW = 6,
    INI_STEP_STORED = 7,
    INI_STEP_BAD_CODE = 8,
    INI_STEP_APPLIED = 9,
    INI_STEP_ANSWERED = 10,
};

constexpr uint32_t k_no_type = 0xFFFFFFFFu;

struct ini_collect {
    uint32_t pos;        /* write position */
    uint8_t *buf;
    uint32_t size;       /* bytes collected */
    uint32_t seg_id;     /* the segment expected next */
    uint32_t capacity;
};

uint8_t g_ini_buf[ZEPH_PLAT_INI_BUF_LEN];
ini_collect g_ini_rec[ZEPH_PLAT_INI_FILE_TYPES] = {
    {0, g_ini_buf, 0, 0, ZEPH_PLAT_INI_BUF_LEN},
    {0, g_ini_buf, 0, 0, ZEPH_PLAT_INI_BUF_LEN},
};
/* The type whose download is collecting, or k_no_type.  The records share
 * one buffer, so a second type would write over the first's text. */
uint32_t g_ini_active = k_no_type;
plat_ini_cfg g_ini_cfg;

void step(uint32_t s) { plat_progress_set(&plat_ctx.progress.ini_word, s); }

int answer(zeph_csi_txn_handle txn, uint16_t error)
{
    wlfw_generic_resp_msg resp = {};
    if (error != 0)
        wlfw_resp_set_err(&resp.resp, error, ZEPH_WLFW_INI_FILE_DOWNLOAD_V01);
    int st = wlfw_send_resp(txn, ZEPH_WLFW_INI_FILE_DOWNLOAD_V01, &resp, sizeof(resp));
    step(INI_STEP_ANSWERED);
    return st;
}

int refuse(zeph_csi_txn_handle txn, uint32_t s)
{
    step(s);
    return answer(txn, WLFW_ERR_INI_DOWNLOAD);
}

/* ---- the text ------------------------------------------------------------------ */

struct span {
    const uint8_t *p;
    uint32_t n;
};

bool is_blank(uint8_t c) { return c == ' ' || c == '\t'; }

span trim(span s)
{
    while (s.n != 0 && is_blank(s.p[0]))
        s.p++, s.n--;
    while (s.n != 0 && is_blank(s.p[s.n - 1]))
        s.n--;
    return s;
}

bool span_is(span s, const char *word)
{
    size_t n = strlen(word);
    return s.n == n && memcmp(s.p, word, n) == 0;
}

/* Decimal or 0x hexadecimal, the whole span, at most max. */
bool span_number(span s, uint32_t max, uint32_t *out)
{
    uint32_t base = 10, i = 0;
    if (s.n > 2 && s.p[0] == '0' && (s.p[1] == 'x' || s.p[1] == 'X'))
        base = 16, i = 2;
    if (i == s.n)
        return false;
    uint64_t v = 0;
    for (; i < s.n; i++) {
        uint8_t c = s.p[i];
        uint32_t d;
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if (base == 16 && c >= 'a' && c <= 'f')
            d = c - 'a' + 10;
        else if (base == 16 && c >= 'A' && c <= 'F')
            d = c - 'A' + 10;
        else
            return false;
        v = v * base + d;
        if (v > max)
            return false;
    }
    *out = (uint32_t)v;
    return true;
}

/* Walks the text line by line, never past its end. */
struct line_walk {
    span rest;
};

/* The next "key = value" line; false at the end of the text. */
bool next_setting(line_walk *w, span *key, span *val)
{
    while (w->rest.n != 0) {
        const uint8_t *p = w->rest.p;
        const uint8_t *nl = static_cast<const uint8_t *>(memchr(p, '\n', w->rest.n));
        uint32_t len = nl != nullptr ? (uint32_t)(nl - p) : w->rest.n;
        uint32_t used = nl != nullptr ? len + 1 : len;
        w->rest.p += used;
        w->rest.n -= used;
        if (len != 0 && p[len - 1] == '\r')
            len--;
        span line = trim(span{p, len});
        if (line.n == 0 || line.p[0] == '#' || line.p[0] == ';')
            continue;
        const uint8_t *eq = static_cast<const uint8_t *>(memchr(line.p, '=', line.n));
        if (eq == nullptr)
            continue;
        uint32_t klen = (uint32_t)(eq - line.p);
        *key = trim(span{line.p, klen});
        *val = trim(span{eq + 1, line.n - klen - 1});
        return true;
    }
    return false;
}

bool is_mode_of(span key, span val, uint8_t mode)
{
    uint32_t m;
    return span_is(key, "Mode") && span_number(val, 0xFFFFFFFFu, &m) && m == mode;
}

/* Advances w past the next "Mode" line equal to mode; false when none. */
bool find_section(line_walk *w, uint8_t mode)
{
    span key, val;
    while (next_setting(w, &key, &val))
        if (is_mode_of(key, val, mode))
            return true;
    return false;
}

/* The settings of one section, up to the next "Mode" line, which is left
 * for the next search.  A key given twice takes its last valid value. */
template <typename Fn>
void walk_section(line_walk *w, Fn take)
{
    span key, val;
    for (line_walk look = *w; next_setting(&look, &key, &val); *w = look) {
        if (span_is(key, "Mode"))
            return;
        take(key, val);
    }
}

bool take_u8(span val, uint8_t *out)
{
    uint32_t v;
    if (!span_number(val, 0xFF, &v))
        return false;
    *out = (uint8_t)v;
    return true;
}

void apply(const plat_ini_cfg &c)
{
    g_ini_cfg = c;
    plat_ctx.ini_found_vap = c.vap_found;
    plat_ctx.ini_found_clients = c.clients_found;
    plat_ctx.afc_local_rsvd = c.afc_local_rsvd;
    plat_ctx.deployment_type = c.deployment_type;
    plat_ctx.power_mode_mask = c.power_mode_mask;
    platform_mem_ini_counts_set(c.vap_found != 0, c.num_vap, c.clients_found != 0, c.num_clients);
}

void collect_end(void) { g_ini_active = k_no_type; }

}  // namespace

void zeph_plat_ini_parse(const uint8_t *text, uint32_t len, uint8_t mode, plat_ini_cfg *out)
{
    if (out == nullptr)
        return;
    *out = plat_ini_cfg{};
    if (text == nullptr)
        return;
    line_walk w{span{text, len}};
    if (!find_section(&w, mode))
        return;
    walk_section(&w, [out](span key, span val) {
        uint32_t v;
        if (span_is(key, "num vap") && span_number(val, 0xFF, &v))
            out->num_vap = (uint8_t)v, out->vap_found = 1;
    });
    if (!find_section(&w, mode))
        return;
    walk_section(&w, [out](span key, span val) {
        uint32_t v;
        if (span_is(key, "num clients") && span_number(val, 0xFFFF, &v))
            out->num_clients = (uint16_t)v, out->clients_found = 1;
        else if (span_is(key, "afc_local_rsvd"))
            take_u8(val, &out->afc_local_rsvd);
        else if (span_is(key, "Deployment_Type"))
            take_u8(val, &out->deployment_type);
        else if (span_is(key, "Power_mode_mask"))
            take_u8(val, &out->power_mode_mask);
    });
}

const plat_ini_cfg *zeph_plat_ini_cfg_get(void)
{
    return &g_ini_cfg;
}

void zeph_plat_ini_reset(void)
{
    for (ini_collect &r : g_ini_rec)
        r.pos = r.size = r.seg_id = 0;
    g_ini_active = k_no_type;
    g_ini_cfg = plat_ini_cfg{};
}

int platform_proc_fw_ini_cfg_download_req_int(zeph_csi_txn_handle txn,
                                              const wlfw_ini_file_download_req_msg *req,
                                              uint32_t req_len)
{
    step(INI_STEP_ARRIVED);
    if (req == nullptr || req_len < sizeof(*req))
        return refuse(txn, INI_STEP_NO_REQ);
    uint32_t type = req->file_type_valid ? req->file_type : 0;
    if (type >= ZEPH_PLAT_INI_FILE_TYPES)
        return refuse(txn, INI_STEP_BAD_TYPE);
    if (g_ini_active != k_no_type && g_ini_active != type)
        return refuse(txn, INI_STEP_TYPE_SWITCH);

    ini_collect *r = &g_ini_rec[type];
    uint32_t seg = req->seg_id_valid ? req->seg_id : 0;
    uint32_t n = req->file_data_valid ? req->file_data_len : 0;
    if (n > WLFW_MAX_DATA_SIZE)
        return refuse(txn, INI_STEP_OVERFLOW);
    if (seg != 0 && (g_ini_active != type || seg != r->seg_id))
        return refuse(txn, INI_STEP_BAD_SEG);
    uint32_t pos = seg == 0 ? 0 : r->pos;
    if (n > r->capacity - pos)
        return refuse(txn, INI_STEP_OVERFLOW);
    if (seg == 0) {
        memset(r->buf, 0, r->capacity);
        r->pos = r->size = r->seg_id = 0;
        g_ini_active = type;
    }
    memcpy(r->buf + r->pos, req->file_data, n);
    r->pos += n;
    r->size = r->pos;
    r->seg_id = seg + 1;
    step(INI_STEP_STORED);
    WLAN_LOG(ZEPH_PLAT_INI_LOG_MODULE, ZEPH_PLAT_INI_LOG_LEVEL,
             "platform_proc_fw_ini_cfg_download_req_int: FW INI cfg download curr_size = %d,", r->size);

    if (req->end_valid && req->end) {
        WLAN_LOG(ZEPH_PLAT_INI_LOG_MODULE, ZEPH_PLAT_INI_LOG_LEVEL,
                 "platform_proc_fw_ini_cfg_download_req_int: FW INI cfg download done, current_size = %d,",
                 r->size);
        collect_end();
        if (!platform_regulatory_auth_verify(r->buf, r->size))
            return refuse(txn, INI_STEP_BAD_CODE);
        plat_ini_cfg c;
        zeph_plat_ini_parse(r->buf, r->size - PLAT_REG_AUTH_TAG_LEN, platform_host_mem_mode_get(), &c);
        apply(c);
        step(INI_STEP_APPLIED);
        zeph_plat_send_mem_req_ind(g_zeph_plat_client_count);
    }
    return answer(txn, 0);
}
