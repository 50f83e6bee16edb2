/*
 * The spectral capture (see ftm_spectral.h).
 */
#include "ftm/ftm_spectral.h"

#include <cstring>

#include "ftm/ftm_frame.h"
#include "ftm/ftm_tlv2.h"
#include "ftm/ftm_tlv2_rsp.h"
#include "ftm/ftm_tlv2_vocab.h"
#include "platform/log/wlan_log.h"
#include "wal/wal_spectral.h"
#include "wal/wal_vdev_ctrl.h"

#define FTM_LOG_MODULE 6u
#define FTM_LOG_INFO 1u

namespace {

namespace v = ftm_vocab;

/* The scan's start and stop (wal_spectral_scan_config triggers). */
constexpr uint32_t k_scan_start = 1, k_scan_stop = 2, k_scan_enable = 1, k_scan_keep = 0;

ftm_buf_desc spectralBuf;
/* The staging buffer a readout's bytes are copied to. */
uint8_t spectralStage[FTM_SPECTRAL_READ_MAX];
/* A capture was started since the buffer was taken. */
uint32_t spectralOn;

void send_no_data(void)
{
    ftm_send_reply(
        FTM_RSP_SPECTRAL_READ,
        ftm_SendRsp(FTM_RSP_SPECTRAL_READ, 1, 2, (uintptr_t)FTM_P_SPECTRAL_VALID, (uintptr_t)FTM_SPECTRAL_NO_DATA));
}

}  // namespace

void spectralCaptureHandler(void *area)
{
    const uint8_t *a = static_cast<const uint8_t *>(area);
    if (a == nullptr)
        return;
    const uint32_t phy = v::field_get<FTM_CMD_SPECTRAL_CAPTURE, 166>(a);
    if (!ftm_check_phy_active(phy, FTM_CMD_SPECTRAL_CAPTURE, 1))
        return;
    ftm_phy_rec *p = ftm_IfSplitPhyId(phy);
    if (ftm_BufAcquire(&spectralBuf, FTM_BUF_ACQUIRE, FTM_SPECTRAL_BUF_BYTES) == 0) {
        ftm_send_cmd_status(FTM_CMD_SPECTRAL_CAPTURE, phy, FTM_ST_NOT_ALLOWED);
        return;
    }
    memset(spectralBuf.ptr, 0, FTM_SPECTRAL_BUF_BYTES);
    /* The capture parameters go to the WAL as they came. */
    wal_afc_power_rec rec{};
    const uint8_t *parms = a + v::field_offset(FTM_CMD_SPECTRAL_CAPTURE, 426);
    memcpy(rec.words, parms, FTM_SPECTRAL_PARMS);
    rec.words[FTM_SPECTRAL_PARMS / 4] = v::field_get<FTM_CMD_SPECTRAL_CAPTURE, 442>(a);
    rec.words[FTM_SPECTRAL_PARMS / 4 + 1] = v::field_get<FTM_CMD_SPECTRAL_CAPTURE, 443>(a);
    rec.n_words = FTM_SPECTRAL_PARMS / 4 + 2;
    wal_pdev *pdev = p != nullptr ? p->pdev : nullptr;
    (void)wal_afc_power_update(pdev, &rec);
    wal_spectral_scan_config(pdev, k_scan_start, k_scan_enable, 0);
    spectralOn = 1;
    WLAN_LOG(FTM_LOG_MODULE,
             FTM_LOG_INFO,
             "spectralCaptureHandler: freq %d chain mask %d",
             v::field_get<FTM_CMD_SPECTRAL_CAPTURE, 54>(a),
             v::field_get<FTM_CMD_SPECTRAL_CAPTURE, 55>(a));
    ftm_send_reply(FTM_RSP_SPECTRAL_CAPTURE,
                   ftm_SendRsp(FTM_RSP_SPECTRAL_CAPTURE,
                               2,
                               4,
                               (uintptr_t)FTM_P_PHY,
                               (uintptr_t)phy,
                               (uintptr_t)FTM_P_STATUS,
                               (uintptr_t)FTM_ST_OK));
}

void spectralReadHandler(void *area)
{
    const uint8_t *a = static_cast<const uint8_t *>(area);
    if (a == nullptr)
        return;
    const uint32_t total = v::field_get<FTM_CMD_SPECTRAL_READ, 444>(a);
    const uint32_t offset = v::field_get<FTM_CMD_SPECTRAL_READ, 332>(a);
    const uint32_t size = v::field_get<FTM_CMD_SPECTRAL_READ, 161>(a);
    const uint32_t phy = v::field_get<FTM_CMD_SPECTRAL_READ, 166>(a);
    /* A PHY id the image does not have is answered, not followed. */
    if (!ftm_check_phy_active(phy, FTM_CMD_SPECTRAL_READ, 1))
        return;
    ftm_phy_rec *p = ftm_IfSplitPhyId(phy);
    wal_spectral_scan_config(p != nullptr ? p->pdev : nullptr, k_scan_stop, k_scan_keep, 0);
    /* The copy stays inside the host's total and inside the buffer. */
    if (!spectralOn || !spectralBuf.valid || total <= offset || offset >= FTM_SPECTRAL_BUF_BYTES) {
        send_no_data();
        return;
    }
    uint32_t n = size;
    if (n > total - offset)
        n = total - offset;
    if (n > FTM_SPECTRAL_BUF_BYTES - offset)
        n = FTM_SPECTRAL_BUF_BYTES - offset;
    if (n > FTM_SPECTRAL_READ_MAX)
        n = FTM_SPECTRAL_READ_MAX;
    uint8_t *stage = spectralStage;
    memcpy(stage, spectralBuf.ptr + offset, n);
    if (ftm_SendLargeRsp(nullptr,
                         FTM_SPECTRAL_READ_MAX + 64u,
                         FTM_RSP_SPECTRAL_READ,
                         4,
                         9,
                         (uintptr_t)FTM_P_SPECTRAL_VALID,
                         (uintptr_t)FTM_SPECTRAL_WITH_DATA,
                         (uintptr_t)FTM_P_SPECTRAL_OFFSET,
                         (uintptr_t)offset,
                         (uintptr_t)FTM_P_SPECTRAL_LEN,
                         (uintptr_t)n,
                         (uintptr_t)FTM_P_SPECTRAL_DATA,
                         (uintptr_t)n,
                         (uintptr_t)stage) != FTM_RSP_OK)
        return;
    uint16_t len = 0;
    const uint8_t *seg = ftm_RspNextSegment(&len);
    if (seg != nullptr)
        ftm_SendRspSegment(&tcmdCtx, len, FTM_RSP_SPECTRAL_READ, seg);
}

uint8_t *ftm_spectral_buf(void) { return spectralBuf.valid ? spectralBuf.ptr : nullptr; }

void ftm_spectral_testing_reset(void)
{
    spectralBuf = {};
    spectralOn = 0;
}
