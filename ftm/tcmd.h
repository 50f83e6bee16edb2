/*
 * The test-command layer of the factory test: the test-command context
 * (the current PHY and the two operations of the unified command path),
 * its initialisation on the first complete command, the dispatch of a
 * test message by its mode, the handler slots of the TLV2 commands and the
 * two segment handlers (56 acknowledges a stream segment with response 57;
 * 57 sends the next segment of the open response).
 *
 * Everything runs on "WLAN BE" inside the unified command path; not
 * locked.  The context's operations are installed by WLAN start-up.
 */
#pragma once

#include <cstdint>

struct wal_pdev;
struct tcmd_ctx;

#define TCMD_MODES 4u
#define FTM_PHYS 1u
#define FTM_PHY_NONE 255u

/* A PHY's record: its first byte is the PHY id. */
struct ftm_phy_rec {
    uint8_t phy_id;
    uint8_t pad[3];
    void *phy_handle;
    wal_pdev *pdev;
};

/* Receive operation: (segment, its length, PHY id) -> the fill offset. */
typedef uint32_t (*tcmd_rx_op)(const uint8_t *data, uint16_t len, uint8_t phy_id);
/* Send operation: (context, segment length, the segment). */
typedef void (*tcmd_tx_op)(tcmd_ctx *ctx, uint16_t len, const uint8_t *data);
typedef uint32_t (*tcmd_processor)(uint8_t *msg, uint32_t len);

struct tcmd_ctx {
    ftm_phy_rec *cur_phy;
    uint32_t send_sel; /* 0: the WMI send operation */
    tcmd_rx_op rx_op;
    tcmd_tx_op tx_op;
    ftm_phy_rec phys[FTM_PHYS];
};
extern tcmd_ctx tcmdCtx;

/* Once per start: the initialised flag, the mode table, the handler slots
 * and the per-PHY records. */
void tcmdInit(void);
bool tcmd_initialised(void);
/* Issues the test message in the command buffer (len bytes) to its
 * mode's processor; 0 when no processor takes it. */
uint32_t tcmdIssueCommand(uint32_t len);
void ftm_RegisterHandlers(void);
/* Hands a finished response segment (len = payload + 28) to the
 * context's send operation. */
void ftm_SendRspSegment(tcmd_ctx *ctx, uint32_t len, uint32_t code, const uint8_t *seg);
/* The record of PHY 0; any other id stops the image. */
ftm_phy_rec *ftm_GetPhyStructFromPhyId(tcmd_ctx *ctx, uint32_t phy_id);
void ftm_PhySelectHook(uint32_t phy_id);

void segmentAckHandler(void *area);
void nextRspSegmentHandler(void *area);
