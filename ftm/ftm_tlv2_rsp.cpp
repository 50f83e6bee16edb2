/*
 * The TLV2 response builder (see ftm_tlv2_rsp.h).
 *
 * A response's payload is a stream like a command's: {code, signature,
 * parameter count}, then {id, key, value} per scalar (the value a whole
 * word), {id, key, count, start, count words} per array (elements widened
 * by their type's sign), {id, key, bytes} per fixed blob and {id, key,
 * length, bytes} per variable blob.  Small responses are built in place
 * behind the static test header; a response opened with more than 1,536
 * bytes is built in the grow-only large buffer and each segment is copied
 * behind the header for sending.  Encoding never writes past the buffer
 * the response is built in, whatever capacity the caller asks for.
 *
 * Segment header: words 0 and 4 are 5 and 2, word 8 has bit 31 when the
 * response has more than one segment, word 12 is the whole payload
 * length, word 16 the checksum (the XOR of the header's and the payload's
 * halfwords, XOR 0xFFFF, computed with the word cleared, for every
 * segment alike) and word 24 the segment's index, count and length.
 * Every begin that opens a response starts its segments from the first,
 * so a response never continues where the previous one ended.
 */
#include "ftm/ftm_tlv2_rsp.h"

#include <cstdarg>
#include <cstring>

#include "ftm/ftm_tlv2.h"
#include "ftm/ftm_tlv2_vocab.h"

namespace {

constexpr uint32_t k_max_args = 64;

struct rsp_mem {
    uint8_t hdr[TCMD_MSG_HDR_BYTES];
    uint8_t area[FTM_RSP_STATIC_BYTES];
};
alignas(4) rsp_mem ftmRspMem;
uint8_t *const ftmRspHdr = ftmRspMem.hdr;
ftm_buf_desc ftmRspLargeBuf;

bool ftm_initialised;
uint32_t rspLen;
uint32_t rspParmCount;
uint32_t rspSegCount;
uint8_t rspSegIdx;
uint32_t rspSentOffset;
uint8_t rspOpen;
uint8_t *rspBuf; /* the payload being built */
uint32_t rspBufCapacity;

void wr32(uint8_t *p, uint32_t v)
{
    p[0] = (uint8_t)v;
    p[1] = (uint8_t)(v >> 8);
    p[2] = (uint8_t)(v >> 16);
    p[3] = (uint8_t)(v >> 24);
}

void put(uint32_t v)
{
    wr32(rspBuf + rspLen, v);
    rspLen += 4;
}

void close_rsp()
{
    rspOpen = 0;
    rspLen = 0;
    rspParmCount = 0;
}

void counts_clear_if_closed()
{
    if (rspLen != 0)
        return;
    rspSegCount = 0;
    rspSegIdx = 0;
    rspSentOffset = 0;
}

uint32_t elem_at(uintptr_t base, uint32_t k, uint8_t type)
{
    const uint8_t *p = reinterpret_cast<const uint8_t *>(base);
    switch (type) {
    case ftm_vocab::T_U8: return p[k];
    case ftm_vocab::T_S8: return (uint32_t)(int32_t)(int8_t)p[k];
    case ftm_vocab::T_U16: return (uint32_t)p[2 * k] | (uint32_t)p[2 * k + 1] << 8;
    case ftm_vocab::T_S16: return (uint32_t)(int32_t)(int16_t)((uint16_t)(p[2 * k] | p[2 * k + 1] << 8));
    default:
        return (uint32_t)p[4 * k] | (uint32_t)p[4 * k + 1] << 8 | (uint32_t)p[4 * k + 2] << 16 |
               (uint32_t)p[4 * k + 3] << 24;
    }
}

uint32_t collect(va_list ap, uint32_t nwords, uintptr_t *args)
{
    for (uint32_t i = 0; i < nwords; i++)
        args[i] = va_arg(ap, uintptr_t);
    return nwords;
}

}  // namespace

bool ftm_rsp_initialised(void) { return ftm_initialised; }
void ftm_rsp_initialised_set(void) { ftm_initialised = true; }

uint32_t ftm_RspBegin(uint32_t size, uint32_t code)
{
    if (!ftm_initialised)
        return FTM_RSP_E_NOT_INIT;
    if (rspLen != 0)
        return FTM_RSP_E_OPEN;
    uint32_t sig;
    if (code >= TLV2_EXT_BASE) {
        if (code - TLV2_EXT_BASE >= TLV2_EXT_SIGS)
            return FTM_RSP_E_CODE;
        sig = tlv2CmdSigExt[code - TLV2_EXT_BASE];
    } else {
        if (code >= TLV2_REG_CODES)
            return FTM_RSP_E_CODE;
        sig = tlv2CmdSig[code];
    }
    if (size > FTM_RSP_SEG_BYTES) {
        if (ftm_BufAcquire(&ftmRspLargeBuf, FTM_BUF_ACQUIRE, size) == 0)
            return FTM_RSP_E_NO_BUF;
        rspBuf = ftmRspLargeBuf.ptr;
        rspBufCapacity = ftmRspLargeBuf.capacity;
    } else {
        rspBuf = ftmRspMem.area;
        rspBufCapacity = FTM_RSP_STATIC_BYTES;
    }
    /* A response opened here starts from its own first segment, whichever
     * form opened it and whatever the previous response left. */
    rspSegCount = 0;
    rspSegIdx = 0;
    rspSentOffset = 0;
    rspOpen = 1;
    memset(ftmRspHdr + 8, 0, TCMD_MSG_HDR_BYTES - 8);
    wr32(ftmRspHdr, TCMD_MSG_TYPE);
    wr32(ftmRspHdr + 4, TCMD_MODE_TLV2);
    rspLen = 0;
    put(code);
    put(sig);
    put(0);
    rspParmCount = 0;
    return FTM_RSP_OK;
}

uint32_t ftm_RspBeginDefault(uint32_t code)
{
    counts_clear_if_closed();
    return ftm_RspBegin(FTM_RSP_SEG_BYTES, code);
}

uint32_t ftm_RspAddParms(uint32_t nparms, uint32_t nwords, const uintptr_t *args, uint32_t large)
{
    if (rspLen == 0 || args == nullptr)
        return FTM_RSP_E_PARM;
    uint32_t cap = large ? ftmRspLargeBuf.capacity : FTM_RSP_STATIC_BYTES;
    if (cap > rspBufCapacity)
        cap = rspBufCapacity;
    uint32_t a = 0;
    for (uint32_t i = 0; i < nparms; i++) {
        if (a >= nwords)
            return FTM_RSP_E_PARM;
        const uint32_t id = (uint32_t)args[a];
        const tlv2ParmDesc *d = tlv2_parm_desc(id);
        if (d == nullptr || TLV2_TYPE_OF(d->flags) == 0)
            return FTM_RSP_E_PARM;
        const uint8_t type = TLV2_TYPE_OF(d->flags);
        if (d->flags & TLV2_FLAG_BLOB) {
            const bool var = type == TLV2_TYPE_VARBLOB;
            if (a + (var ? 3u : 2u) > nwords)
                return FTM_RSP_E_PARM;
            const uint32_t size = var ? (uint32_t)args[a + 1] : ftm_vocab::blob_bytes(type);
            const uintptr_t src = args[a + (var ? 2 : 1)];
            if ((uint64_t)rspLen + (var ? 12 : 8) + size >= cap)
                return FTM_RSP_E_FIT;
            put(id);
            put(d->key);
            if (var)
                put(size);
            memcpy(rspBuf + rspLen, reinterpret_cast<const void *>(src), size);
            rspLen += size;
            a += var ? 3 : 2;
        } else if (d->flags & TLV2_FLAG_ARRAY) {
            if (a + 4 > nwords)
                return FTM_RSP_E_PARM;
            const uint32_t count = (uint32_t)args[a + 1], start = (uint32_t)args[a + 2];
            if ((uint64_t)rspLen + 16 + 4ull * count >= cap)
                return FTM_RSP_E_FIT;
            put(id);
            put(d->key);
            put(count);
            put(start);
            for (uint32_t k = 0; k < count; k++)
                put(elem_at(args[a + 3], start + k, type));
            a += 4;
        } else {
            if (a + 2 > nwords)
                return FTM_RSP_E_PARM;
            if ((uint64_t)rspLen + 12 >= cap)
                return FTM_RSP_E_FIT;
            put(id);
            put(d->key);
            put((uint32_t)args[a + 1]);
            a += 2;
        }
        rspParmCount++;
    }
    rspSegCount = (rspLen + FTM_RSP_SEG_BYTES - 1) / FTM_RSP_SEG_BYTES;
    return FTM_RSP_OK;
}

uint32_t ftm_RspAddParmsV(uint32_t nparms, uint32_t nwords, ...)
{
    if (!ftm_initialised || rspLen == 0 || !rspOpen)
        return FTM_RSP_E_NOT_INIT;
    if (nwords > k_max_args)
        return FTM_RSP_E_PARM;
    uintptr_t args[k_max_args];
    va_list ap;
    va_start(ap, nwords);
    collect(ap, nwords, args);
    va_end(ap);
    return ftm_RspAddParms(nparms, nwords, args, 0);
}

uint32_t ftm_RspChecksum(uint32_t halfwords)
{
    const uint32_t most = (TCMD_MSG_HDR_BYTES + FTM_RSP_STATIC_BYTES) / 2;
    if (halfwords > most)
        halfwords = most;
    const uint8_t *p = ftmRspHdr;
    uint32_t x = 0;
    for (uint32_t i = 0; i < halfwords; i++)
        x ^= (uint32_t)p[2 * i] | (uint32_t)p[2 * i + 1] << 8;
    return x;
}

uint8_t *ftm_RspNextSegment(uint16_t *len)
{
    if (!ftm_initialised || rspLen == 0)
        return nullptr;
    wr32(ftmRspHdr + 12, rspLen);
    const uint32_t count = rspSegCount != 0 ? rspSegCount : (rspLen + FTM_RSP_SEG_BYTES - 1) / FTM_RSP_SEG_BYTES;
    const uint32_t left = rspLen - rspSentOffset;
    uint32_t seg = (uint32_t)rspSegIdx + 1 >= count ? left : FTM_RSP_SEG_BYTES;
    if (seg > left)
        seg = left;
    if (count > 1) {
        wr32(ftmRspHdr + 8, TCMD_FLAG_SEGMENTED);
        const uint32_t where = count <= 15 ? (rspSegIdx | count << 4) : (rspSegIdx | count << 8);
        wr32(ftmRspHdr + 24, where | seg << 16);
    }
    if (rspSegIdx == 0 && rspOpen)
        wr32(rspBuf + 8, rspParmCount);
    if (rspBuf + rspSentOffset != ftmRspMem.area)
        memmove(ftmRspMem.area, rspBuf + rspSentOffset, seg);
    wr32(ftmRspHdr + 16, 0);
    wr32(ftmRspHdr + 16, ftm_RspChecksum((seg + TCMD_MSG_HDR_BYTES) / 2) ^ 0xFFFFu);
    rspSegIdx++;
    rspSentOffset += seg;
    if (rspSentOffset >= rspLen)
        close_rsp();
    if (len != nullptr)
        *len = (uint16_t)(seg + TCMD_MSG_HDR_BYTES);
    return ftmRspHdr;
}

uint8_t *ftm_RspFinish(void)
{
    uint16_t len;
    return ftm_RspNextSegment(&len);
}

uint8_t *ftm_SendRsp(uint32_t code, uint32_t nparms, uint32_t nwords, ...)
{
    counts_clear_if_closed();
    if (ftm_RspBegin(FTM_RSP_SEG_BYTES, code) != FTM_RSP_OK)
        return nullptr;
    uintptr_t args[k_max_args];
    if (nwords > k_max_args) {
        close_rsp();
        return nullptr;
    }
    va_list ap;
    va_start(ap, nwords);
    collect(ap, nwords, args);
    va_end(ap);
    if (ftm_RspAddParms(nparms, nwords, args, 0) != FTM_RSP_OK) {
        close_rsp();
        return nullptr;
    }
    return ftm_RspFinish();
}

uint32_t ftm_SendLargeRsp(void *, uint32_t size, uint32_t code, uint32_t nparms, uint32_t nwords, ...)
{
    counts_clear_if_closed();
    uint32_t rc = ftm_RspBegin(size, code);
    if (rc != FTM_RSP_OK)
        return rc;
    uintptr_t args[k_max_args];
    if (nwords > k_max_args) {
        close_rsp();
        return FTM_RSP_E_PARM;
    }
    va_list ap;
    va_start(ap, nwords);
    collect(ap, nwords, args);
    va_end(ap);
    rc = ftm_RspAddParms(nparms, nwords, args, 1);
    if (rc != FTM_RSP_OK)
        close_rsp();
    return rc;
}

/* ---- test seams ---------------------------------------------------------------- */

#include "ftm/ftm_testing.h"

void ftm_rsp_testing_reset(void)
{
    ftmRspMem = {};
    ftmRspLargeBuf = {};
    ftm_initialised = false;
    rspLen = rspParmCount = rspSegCount = rspSentOffset = 0;
    rspSegIdx = 0;
    rspOpen = 0;
    rspBuf = nullptr;
    rspBufCapacity = 0;
}

uint32_t ftm_rsp_testing_len(void) { return rspLen; }
