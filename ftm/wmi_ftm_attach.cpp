/*
 * The unified test command over WMI (see wmi_ftm_attach.h).
 *
 * A segment's header {total length, message reference, segment info,
 * pdev id} is read only for its segment info: bits 0-3 the index (0
 * restarts the gathering), bits 4-7 the count; the message is complete
 * when as many segments as the count have been taken since the last
 * index 0.  Segments that would not fit the buffer are dropped but
 * counted, so the message completes short and the processor refuses it.
 *
 * A command that carries the fixed-parameter structure names its pdev:
 * 0 and 1 both select the image's one pdev; any other id is recorded as
 * an error and the command is ignored.  Its answers then carry the pdev in
 * a trailing TLV instead of the segment header.
 *
 * Each response is numbered: the reference counts every response handed
 * here, empty ones too (not one above 4,500 bytes, which is not sent).  A
 * response whose event buffer cannot be had is dropped from that segment
 * on and counted.
 */
#include "ftm/wmi_ftm_attach.h"

#include <cstring>

#include "ftm/tcmd.h"
#include "hostif/wmi/wmi_evt.h"
#include "phy/phyrf_ctx.h"
#include "platform/cmnos/cmnos_assert.h"
#include "platform/cmnos/cmnos_delay.h"
#include "platform/log/wlan_log.h"
#include "types/wmi_ids.h"
#include "wal/wal_pdev.h"
#include "wal/wal_soc.h"

#define FTM_LOG_MODULE 6u
#define FTM_LOG_ERR 3u
#define FTM_ARRAY_BYTE_TAG 0x11u

namespace {

uint8_t ftmUnifiedBuf[FTM_UNIFIED_BUF_BYTES];
uint32_t segsSeen;
uint32_t fillOffset;
uint8_t pdevTlvSeen;
uint32_t msgRefCounter = 1;
uint32_t evtDropped;

uint32_t rd32(const uint8_t *p)
{
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

void wr32(uint8_t *p, uint32_t v)
{
    p[0] = (uint8_t)v;
    p[1] = (uint8_t)(v >> 8);
    p[2] = (uint8_t)(v >> 16);
    p[3] = (uint8_t)(v >> 24);
}

const wmi_dispatch_entry k_entries[] = {
    {utf_wmi_cmd_handler, WMI_PDEV_UTF_CMDID, 0, 0},
};
wmi_dispatch_tbl g_tbl = {nullptr, 0, 0, 1, k_entries, WMI_EXEC_MODE_BE};

}  // namespace

uint8_t *ftm_unified_cmd_buf(void) { return ftmUnifiedBuf; }
uint32_t ftm_unified_evt_dropped(void) { return evtDropped; }
wmi_dispatch_tbl *wmi_ftm_dispatch_tbl(void) { return &g_tbl; }

void wmi_ftm_register(void)
{
    wmi_register_dispatch_table(&g_tbl);
    tcmdCtx.rx_op = ftm_parse_unifiedcmd;
    tcmdCtx.tx_op = ftm_send_unified_event;
}

void utf_wmi_cmd_handler(void *, uint32_t, wmi_parsed_ent *tlvs, uint32_t)
{
    uint8_t phy_id = FTM_PHY_NONE;
    pdevTlvSeen = 0;
    if (tlvs == nullptr)
        return;
    if (tlvs[1].value != nullptr && tlvs[1].count != 0) {
        const uint32_t pdev_id = rd32(static_cast<const uint8_t *>(tlvs[1].value) + 4);
        const wal_pdev *pdev = pdev_id <= 1 ? wal_soc_get_pdev(0) : nullptr;
        if (pdev == nullptr || pdev->phy == nullptr) {
            cmnos_error_trace_record();
            return;
        }
        phy_id = pdev->phy->phy_id;
        pdevTlvSeen = 1;
    }
    if (tlvs[0].value != nullptr && tlvs[0].count != 0) {
        const tcmd_rx_op rx = tcmdCtx.rx_op != nullptr ? tcmdCtx.rx_op : ftm_parse_unifiedcmd;
        (void)rx(static_cast<const uint8_t *>(tlvs[0].value), (uint16_t)(tlvs[0].count & 0xFFFFu), phy_id);
    } else {
        WLAN_LOG(FTM_LOG_MODULE, FTM_LOG_ERR, "UTF_WMI No Data in TLV");
    }
}

uint32_t ftm_parse_unifiedcmd(const uint8_t *data, uint16_t dataLen, uint8_t phyId)
{
    if (data == nullptr || dataLen < FTM_SEG_HDR_BYTES) {
        WLAN_LOG(FTM_LOG_MODULE,
                 FTM_LOG_ERR,
                 "ERROR: ftm_parse_unifiedcmd: dataLen %d is LESS than sizeof(segHdrInfo) %d",
                 (uint32_t)dataLen,
                 FTM_SEG_HDR_BYTES);
        return fillOffset;
    }
    const uint32_t seg_info = rd32(data + 8);
    const uint32_t idx = seg_info & 0xFu, count = (seg_info >> 4) & 0xFu;
    if (idx == 0) {
        segsSeen = 0;
        fillOffset = 0;
    }
    const uint32_t n = (uint32_t)(dataLen - FTM_SEG_HDR_BYTES) & 0xFFFFu;
    if (fillOffset + n <= FTM_UNIFIED_BUF_BYTES) {
        memcpy(ftmUnifiedBuf + fillOffset, data + FTM_SEG_HDR_BYTES, n);
        fillOffset += n;
    }
    segsSeen++;
    if (segsSeen == count)
        ftm_unifiedcmd_complete(fillOffset, phyId);
    return fillOffset;
}

void ftm_unifiedcmd_complete(uint32_t length, uint8_t phyId)
{
    if (!tcmd_initialised())
        tcmdInit();
    if (phyId != FTM_PHY_NONE)
        tcmdCtx.cur_phy = ftm_GetPhyStructFromPhyId(&tcmdCtx, phyId);
    if (length < 4 || rd32(ftmUnifiedBuf) != 5u)
        return;
    (void)tcmdIssueCommand(length);
}

void ftm_send_unified_event(tcmd_ctx *ctx, uint16_t len, const uint8_t *data)
{
    if (len > FTM_UNIFIED_BUF_BYTES)
        return;
    const uint32_t segs = (len + FTM_EVT_SEG_BYTES - 1) / FTM_EVT_SEG_BYTES;
    const uint32_t room = FTM_SEG_HDR_BYTES + 4u + (pdevTlvSeen ? WMI_TLV_PDEV_UTF_FIXED_BYTES : 0u);
    const uint32_t phy1 = (ctx != nullptr && ctx->cur_phy != nullptr ? ctx->cur_phy->phy_id : 0u) + 1u;
    uint32_t off = 0;
    for (uint32_t i = 0; i < segs; i++) {
        const uint32_t n = len - off < FTM_EVT_SEG_BYTES ? len - off : FTM_EVT_SEG_BYTES;
        wmi_evt_buf *e = wmi_event_alloc(FTM_EVT_CLASS, room + n);
        if (e == nullptr) {
            evtDropped++;
            break;
        }
        uint8_t *p = e->payload;
        wr32(p, (FTM_ARRAY_BYTE_TAG << 16) | (FTM_SEG_HDR_BYTES + n));
        wr32(p + 4, len);
        wr32(p + 8, msgRefCounter);
        wr32(p + 12, ((segs << 4) & 0xF0u) | (i & 0xFu));
        wr32(p + 16, pdevTlvSeen ? 0u : phy1);
        memcpy(p + 20, data + off, n);
        if (pdevTlvSeen) {
            wr32(p + 20 + n, (WMI_TLV_TAG_PDEV_UTF_FIXED << 16) | 4u);
            wr32(p + 24 + n, phy1);
        }
        wmi_event_send(e, WMI_PDEV_UTF_EVENTID, room + n);
        off += n;
        if (segs > 1)
            cmnos_delay_us(FTM_EVT_PAUSE_US);
    }
    msgRefCounter++;
}

#include "ftm/ftm_testing.h"

void wmi_ftm_testing_reset(void)
{
    memset(ftmUnifiedBuf, 0, sizeof ftmUnifiedBuf);
    segsSeen = 0;
    fillOffset = 0;
    pdevTlvSeen = 0;
    msgRefCounter = 1;
    evtDropped = 0;
}

uint32_t wmi_ftm_testing_fill_offset(void) { return fillOffset; }
uint32_t wmi_ftm_testing_segs_seen(void) { return segsSeen; }
uint32_t wmi_ftm_testing_msg_ref(void) { return msgRefCounter; }
