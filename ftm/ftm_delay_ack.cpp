/*
 * The delayed acknowledgements (see ftm_delay_ack.h).
 */
#include "ftm/ftm_delay_ack.h"

#include "ftm/ftm_frame.h"
#include "ftm/ftm_tlv2_rsp.h"
#include "platform/cmnos/cmnos_delay.h"

void ftmDelayAckHandler(uint32_t cmd)
{
    cmnos_delay_us((int32_t)FTM_DELAY_ACK_US);
    const uint32_t rsp = cmd + 1u, id = cmd == FTM_CMD_DELAY_ACK ? 176u : 177u;
    ftm_send_reply(rsp, ftm_SendRsp(rsp, 2, 4, (uintptr_t)id, (uintptr_t)0, (uintptr_t)FTM_P_STATUS, (uintptr_t)0));
}

void ftmDelayAck49Handler(void *) { ftmDelayAckHandler(FTM_CMD_DELAY_ACK); }
void ftmDelayAck51Handler(void *) { ftmDelayAckHandler(FTM_CMD_DELAY_ACK2); }
