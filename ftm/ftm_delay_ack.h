/*
 * The delayed acknowledgements, commands 49 and 51 (ftmDelayAckHandler):
 * each busy-waits 200 us and answers 50 {176 = 0, 41 = 0} or 52
 * {177 = 0, 41 = 0}.  Runs on the thread of the test commands.
 */
#pragma once

#include <cstdint>

#define FTM_CMD_DELAY_ACK 49u
#define FTM_CMD_DELAY_ACK2 51u
#define FTM_DELAY_ACK_US 200u

/* cmd is 49 or 51. */
void ftmDelayAckHandler(uint32_t cmd);
void ftmDelayAck49Handler(void *area);
void ftmDelayAck51Handler(void *area);
