/*
 * The TLV2 stream processor (see ftm_tlv2.h).
 *
 * A test message is the 28-byte test header and a stream: {code,
 * signature, parameter count} and then self-describing parameters, each
 * {id, key, ...}.  A single message carries the whole stream; a stream too
 * long for one test message comes as segments (header flag bit 31), which
 * are gathered in a grow-only buffer and acknowledged one by one (the
 * wrapper of command 56) until the last, which executes the command.
 *
 * Executing: the command's filling routine lays the packed structure with
 * every default and records each parameter's offset; the walk then stores
 * the values the stream carries, stepping one word over anything that is
 * no known (id, key) pair, so garbage between parameters is skipped.  The
 * stream is never read past its length: a parameter that does not lie
 * whole inside the stream refuses the command, and nothing is written
 * past the 40,004-byte structure.  A segmented stream's total is refused
 * before anything is allocated when it exceeds the longest stream a
 * command of the table carries, and a first segment whose command header
 * is refused returns the reception to idle, so its later segments are
 * refused too.  A first segment always starts a new reception, and a
 * last segment ends it whether its command runs or is refused, so a
 * command the image refused or the host abandoned never holds up the next
 * one.  The segmented command's header is kept apart from that of
 * single messages, so a single message between segments cannot change
 * which command the last segment executes.
 *
 * Every refusal returns 0 and sends nothing; the host learns of it by the
 * missing answer.
 */
#include "ftm/ftm_tlv2.h"

#include <cstring>

#include "ftm/ftm_tlv2_vocab.h"
#include "platform/cmnos/cmnos_allocram.h"

namespace {

uint32_t rd32(const uint8_t *p)
{
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

/* The command header of a stream, once its code and signature are checked. */
struct cmd_hdr {
    uint32_t code;
    uint32_t index;
    bool ext;
    uint32_t num_parms;
};

/* Single messages. */
uint32_t tlv2TotalLen;
cmd_hdr tlv2Cmd;
/* Segmented reception. */
uint32_t tlv2SegCounter;
uint32_t tlv2AccumLen;
uint32_t tlv2SegTotal;
cmd_hdr tlv2SegCmd;
ftm_buf_desc ftmStreamBuf;

alignas(4) uint8_t tlv2CmdParms[TLV2_CMD_PARMS_BYTES];
/* What the stream stored per parameter, for the handlers that copy a
 * host's bytes: one row per parameter the current command carried (a
 * command with more parameters than rows keeps the first ones). */
struct tlv2_received {
    uint32_t id;
    uint32_t bytes;
};
constexpr uint32_t k_received_rows = 64;
tlv2_received tlv2Received[k_received_rows];
uint32_t tlv2ReceivedCount;
tlv2ParmRec *tlv2ParmBuckets[TLV2_BUCKETS];
tlv2ParmRec tlv2ParmRecRing[TLV2_PARM_RECS];
uint32_t tlv2ParmRecCounter;
uint8_t tlv2PhySelector;

constexpr uint32_t k_max_stream = ftm_vocab::max_stream_bytes();
constexpr uint32_t k_parm_166 = 166;
constexpr uint32_t k_code_129 = 129;
constexpr uint32_t k_code_ack = 56;

/* Checks a stream's command header: false for a code out of range or a
 * signature that is not the code's. */
bool header_take(const uint8_t *s, cmd_hdr *h)
{
    const uint32_t code = rd32(s), sig = rd32(s + 4);
    h->code = code;
    h->num_parms = rd32(s + 8);
    h->ext = code >= TLV2_EXT_BASE;
    h->index = h->ext ? code - TLV2_EXT_BASE : code;
    if (h->ext)
        return h->index < TLV2_EXT_SIGS && h->index < TLV2_EXT_ROWS && sig == tlv2CmdSigExt[h->index];
    return h->index < TLV2_REG_CODES && sig == tlv2CmdSig[h->index];
}

/* The dictionary entry of a candidate id of a command of this kind. */
const tlv2ParmDesc *candidate(uint32_t id, bool ext)
{
    const tlv2ParmDesc *d = nullptr;
    if (!ext && id < TLV2_REG_PARMS)
        d = &tlv2ParmDict[id];
    else if (ext && id > TLV2_EXT_BASE && id < TLV2_EXT_BASE + TLV2_EXT_PARMS)
        d = &tlv2ParmDictExt[id - TLV2_EXT_BASE];
    return d != nullptr && TLV2_TYPE_OF(d->flags) != 0 ? d : nullptr;
}

const tlv2ParmRec *record_of(uint32_t id, const tlv2ParmDesc *d)
{
    for (const tlv2ParmRec *r = tlv2ParmBuckets[d->bucket]; r != nullptr; r = r->next)
        if (r->id == id)
            return r;
    return nullptr;
}

void store_le(uint32_t off, uint32_t v, uint32_t width)
{
    for (uint32_t i = 0; i < width; i++)
        tlv2CmdParms[off + i] = (uint8_t)(v >> (8 * i));
}

void area_clear()
{
    memset(tlv2CmdParms, 0, sizeof tlv2CmdParms);
    memset(tlv2ParmBuckets, 0, sizeof tlv2ParmBuckets);
    tlv2ReceivedCount = 0;
}

/* Notes that the stream stored bytes of parameter id (the most of its
 * occurrences). */
void received_note(uint32_t id, uint32_t bytes)
{
    for (uint32_t i = 0; i < tlv2ReceivedCount; i++)
        if (tlv2Received[i].id == id) {
            if (bytes > tlv2Received[i].bytes)
                tlv2Received[i].bytes = bytes;
            return;
        }
    if (tlv2ReceivedCount < k_received_rows)
        tlv2Received[tlv2ReceivedCount++] = {id, bytes};
}

/* Stores the parameters of the stream (len bytes from s) into the
 * structure; false refuses the command. */
bool parms_walk(const uint8_t *s, uint32_t len, bool ext)
{
    const uint8_t *p = s + TLV2_CMD_HDR_BYTES;
    const uint32_t bytes = len - TLV2_CMD_HDR_BYTES;
    const uint32_t nw = bytes / 4;
    uint32_t w = 0;
    while (w < nw) {
        const uint32_t id = rd32(p + 4 * w);
        const tlv2ParmDesc *d = candidate(id, ext);
        if (d == nullptr || w + 1 >= nw || rd32(p + 4 * (w + 1)) != d->key) {
            w++;
            continue;
        }
        const tlv2ParmRec *rec = record_of(id, d);
        const uint8_t type = TLV2_TYPE_OF(d->flags);
        if (d->flags & TLV2_FLAG_BLOB) {
            if (type < 7 || type > TLV2_TYPE_VARBLOB)
                return false;
            uint32_t at = w + 2, size = ftm_vocab::blob_bytes(type);
            if (type == TLV2_TYPE_VARBLOB) {
                if (w + 2 >= nw)
                    return false;
                size = rd32(p + 4 * (w + 2));
                at = w + 3;
            }
            if (at > nw || size > bytes - 4 * at)
                return false;
            if (rec != nullptr) {
                if (size > TLV2_CMD_PARMS_BYTES - rec->offset)
                    return false;
                memcpy(tlv2CmdParms + rec->offset, p + 4 * at, size);
                received_note(id, size);
            }
            w = at + size / 4;
        } else if (d->flags & TLV2_FLAG_ARRAY) {
            if (w + 4 > nw)
                return false;
            const uint32_t cnt = rd32(p + 4 * (w + 2)), start = rd32(p + 4 * (w + 3));
            if (cnt > nw - (w + 4))
                return false;
            if (rec != nullptr) {
                const uint32_t width = ftm_vocab::type_width(type);
                if ((uint64_t)rec->offset + ((uint64_t)start + cnt) * width > TLV2_CMD_PARMS_BYTES)
                    return false;
                for (uint32_t k = 0; k < cnt; k++)
                    store_le(rec->offset + (start + k) * width, rd32(p + 4 * (w + 4 + k)), width);
                if (cnt != 0)
                    received_note(id, (start + cnt) * width);
            }
            w += 4 + cnt;
        } else {
            if (w + 3 > nw)
                return false;
            if (rec != nullptr) {
                const uint32_t width = ftm_vocab::type_width(type);
                if (rec->offset + width > TLV2_CMD_PARMS_BYTES)
                    return false;
                store_le(rec->offset, rd32(p + 4 * (w + 2)), width);
                received_note(id, width);
            }
            w += 3;
        }
    }
    return true;
}

/* Looks for the PHY id (166) among the parameters of a segmented command
 * 129's first segment and hands it to the PHY-id hook. */
void phy_id_look_ahead(const uint8_t *s, uint32_t len, uint32_t num_parms)
{
    area_clear();
    const uint8_t *p = s + TLV2_CMD_HDR_BYTES;
    const uint32_t nw = (len - TLV2_CMD_HDR_BYTES) / 4;
    uint32_t w = 0;
    for (uint32_t i = 0; i < num_parms && w + 2 <= nw; i++) {
        const uint32_t id = rd32(p + 4 * w);
        const tlv2ParmDesc *d = candidate(id, false);
        if (d == nullptr || rd32(p + 4 * (w + 1)) != d->key) {
            w += 2;
            continue;
        }
        if (d->flags & TLV2_FLAG_BLOB) {
            if (TLV2_TYPE_OF(d->flags) == TLV2_TYPE_VARBLOB && w + 3 <= nw && rd32(p + 4 * (w + 2)) <= 1) {
                w += 3;
                continue;
            }
            return;
        }
        if (d->flags & TLV2_FLAG_ARRAY) {
            if (w + 4 > nw || rd32(p + 4 * (w + 2)) > nw - (w + 4))
                return;
            w += 4 + rd32(p + 4 * (w + 2));
            continue;
        }
        if (w + 3 > nw)
            return;
        if (id == k_parm_166) {
            if (ftm_phy_id_hook != nullptr)
                ftm_phy_id_hook(rd32(p + 4 * (w + 2)));
            return;
        }
        w += 3;
    }
}

/* Builds the command's structure from the stream (len bytes from s) and
 * runs its wrapper. */
uint32_t execute(const cmd_hdr &h, const uint8_t *s, uint32_t len)
{
    area_clear();
    const ftmCmdRow *row = nullptr;
    if (h.ext && h.index < ftmCmdTable.ext_count)
        row = &ftmCmdTable.ext[h.index];
    else if (!h.ext && h.index < ftmCmdTable.reg_count)
        row = &ftmCmdTable.reg[h.index];
    if (row == nullptr || row->fill == nullptr)
        return 0;
    uint8_t *area = row->fill(tlv2CmdParms, tlv2ParmBuckets, h.ext ? tlv2ParmDictExt.data() : tlv2ParmDict.data());
    if (area == nullptr && h.num_parms != 0)
        return 0;
    if (area != nullptr && len > TLV2_CMD_HDR_BYTES && !parms_walk(s, len, h.ext))
        return 0;
    uint32_t result = row->wrap(area);
    if (result != 0 && row->post != nullptr)
        result = row->post(h.code, area);
    tlv2AccumLen = 0;
    tlv2SegCounter = 0;
    return result;
}

void seg_idle()
{
    tlv2SegCounter = 0;
    tlv2AccumLen = 0;
}

uint32_t single(uint8_t *msg, uint32_t len)
{
    const uint32_t plen = rd32(msg + 12);
    if (plen != len - TCMD_MSG_HDR_BYTES || plen < TLV2_CMD_HDR_BYTES)
        return 0;
    tlv2TotalLen = plen;
    if (!header_take(msg + TCMD_MSG_HDR_BYTES, &tlv2Cmd))
        return 0;
    return execute(tlv2Cmd, msg + TCMD_MSG_HDR_BYTES, plen);
}

uint32_t segment(uint8_t *msg, uint32_t len)
{
    const uint32_t segw = rd32(msg + 24);
    const uint32_t seglen = segw >> 16;
    uint32_t idx, cnt;
    if (segw & 0x10000u) {
        idx = msg[24];
        cnt = msg[25];
    } else {
        idx = msg[24] & 0xFu;
        cnt = msg[24] >> 4;
    }
    if (idx >= cnt || seglen != len - TCMD_MSG_HDR_BYTES)
        return 0;
    /* A first segment starts a new reception, whatever was gathered. */
    if (idx == 0)
        seg_idle();
    if (idx != tlv2SegCounter)
        return 0;
    if (idx == 0) {
        const uint32_t total = rd32(msg + 12);
        if (total < TLV2_CMD_HDR_BYTES || total > k_max_stream || seglen < TLV2_CMD_HDR_BYTES)
            return 0;
        if (ftmTlv2StreamBuf(total) == 0)
            return 0;
        tlv2SegTotal = total;
    }
    if (!ftmStreamBuf.valid || tlv2AccumLen + seglen > ftmStreamBuf.capacity)
        return 0;
    memcpy(ftmStreamBuf.ptr + tlv2AccumLen, msg + TCMD_MSG_HDR_BYTES, seglen);
    tlv2AccumLen += seglen;
    tlv2SegCounter++;
    const bool last = idx + 1 == cnt;
    if (last && tlv2AccumLen != tlv2SegTotal) {
        seg_idle();
        return 0;
    }
    if (idx == 0 && !header_take(ftmStreamBuf.ptr, &tlv2SegCmd)) {
        seg_idle();
        return 0;
    }
    if (!last) {
        if (idx == 0 && tlv2SegCmd.code == k_code_129 && tlv2SegCmd.num_parms != 0)
            phy_id_look_ahead(ftmStreamBuf.ptr, tlv2AccumLen, tlv2SegCmd.num_parms);
        uint8_t ack[2] = {(uint8_t)tlv2SegCmd.code, (uint8_t)(tlv2SegCmd.code >> 8)};
        const ftmCmdRow &row = ftmCmdTable.reg[k_code_ack];
        if (row.wrap != nullptr)
            (void)row.wrap(ack);
        return 1;
    }
    /* The last segment ends the reception, whether its command runs or
     * is refused. */
    const uint32_t result = execute(tlv2SegCmd, ftmStreamBuf.ptr, tlv2AccumLen);
    seg_idle();
    return result;
}

}  // namespace

void (*ftm_phy_id_hook)(uint32_t phy_id);
void (*ftm_image_handlers_hook)(void);

uint32_t ftmTlv2Process(uint8_t *msg, uint32_t len)
{
    if (msg == nullptr || len < TCMD_MSG_HDR_BYTES)
        return 0;
    tlv2PhySelector = msg[20] & 0xFu;
    if ((rd32(msg + 8) & TCMD_FLAG_SEGMENTED) == 0)
        return single(msg, len);
    return segment(msg, len);
}

void tlv2ParmRecordStart(void) { tlv2ParmRecCounter = 0; }

void tlv2ParmRecord(uint32_t id, uint32_t offset, tlv2ParmRec **buckets)
{
    const tlv2ParmDesc *d = tlv2_parm_desc(id);
    if (d == nullptr || buckets == nullptr)
        return;
    tlv2ParmRec *r = &tlv2ParmRecRing[tlv2ParmRecCounter % TLV2_PARM_RECS];
    tlv2ParmRecCounter++;
    *r = {id, offset, nullptr};
    tlv2ParmRec **at = &buckets[d->bucket % TLV2_BUCKETS];
    while (*at != nullptr)
        at = &(*at)->next;
    *at = r;
}

uint32_t tlv2_parm_received(uint32_t id)
{
    for (uint32_t i = 0; i < tlv2ReceivedCount; i++)
        if (tlv2Received[i].id == id)
            return tlv2Received[i].bytes;
    return 0;
}

uint32_t ftm_BufAcquire(ftm_buf_desc *d, uint32_t op, uint32_t size)
{
    if (op != FTM_BUF_ACQUIRE)
        return 1;
    if (d->valid && size <= d->capacity)
        return 1;
    /* The arena stops the image when it runs out; a block it cannot give
     * is refused here instead. */
    const cmnos_allocram_arena *a = cmnos_allocram_arena_get(CMNOS_ALLOCRAM_SOC_ARENA);
    if (a == nullptr || a->start == 0 || (uint64_t)size + a->align > a->remaining) {
        *d = {};
        return 0;
    }
    d->ptr = (uint8_t *)cmnos_allocram(CMNOS_ALLOCRAM_SOC_ARENA, size, 0);
    d->capacity = size;
    d->valid = 1;
    return 1;
}

uint32_t ftmTlv2StreamBuf(uint32_t size) { return ftm_BufAcquire(&ftmStreamBuf, FTM_BUF_ACQUIRE, size); }

uint8_t ftm_tlv2_phy_selector(void) { return tlv2PhySelector; }

/* ---- test seams ---------------------------------------------------------------- */

#include "ftm/ftm_testing.h"

void ftm_tlv2_testing_reset(void)
{
    tlv2TotalLen = 0;
    tlv2Cmd = {};
    tlv2SegCounter = 0;
    tlv2AccumLen = 0;
    tlv2SegTotal = 0;
    tlv2SegCmd = {};
    ftmStreamBuf = {};
    area_clear();
    tlv2ParmRecCounter = 0;
    tlv2PhySelector = 0;
    ftm_phy_id_hook = nullptr;
}

void ftm_tlv2_testing_received(uint32_t id, uint32_t bytes)
{
    if (bytes == 0)
        tlv2ReceivedCount = 0;
    else
        received_note(id, bytes);
}

uint32_t ftm_tlv2_testing_seg_counter(void) { return tlv2SegCounter; }
uint32_t ftm_tlv2_testing_accum_len(void) { return tlv2AccumLen; }
const uint8_t *ftm_tlv2_testing_parms(void) { return tlv2CmdParms; }
uint32_t ftm_tlv2_testing_stream_capacity(void) { return ftmStreamBuf.capacity; }
