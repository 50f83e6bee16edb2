/*
 * Hardware tracer: register programming of the trace fabric, start, stop
 * and saving of the trace.
 *
 * Runs on the platform thread (start from the platform's start, dump and
 * stop from its error and deinit paths); not locked.
 */
#pragma once

#include <cstdint>

#include "chips/int/regs.h"
#include "platform/service/wlfw_service_v01.h"

/* The trace fabric in the WLSX window. */
#define HW_TRACER_FUNNEL QDSS_FUNNEL
#define HW_TRACER_REPLICATOR QDSS_REPLICATOR
#define HW_TRACER_ATB_ENABLE QDSS_ATB_ENABLE
#define HW_TRACER_TSGEN QDSS_TSGEN
#define HW_TRACER_TRACE_FIFO QDSS_TRACE_FIFO
#define HW_TRACER_MAILBOX QDSS_MAILBOX
#define HW_TRACER_ETF QDSS_ETF
#define HW_TRACER_ETR QDSS_ETR
#define HW_TRACER_CX_TMC QDSS_CX_TMC
/* MAC event buses: 32 bytes per bus id, the entry's five words. */
#define HW_TRACER_MAC_EVT_BUS MAC_EVT_BUS
#define HW_TRACER_MAC_EVT_ENABLE MAC_EVT_BASE

#define HW_TRACER_CS_LAR 0xFB0u
#define HW_TRACER_CS_KEY 0xC5ACCE55u
#define HW_TRACER_TMC_RSZ 0x004u
#define HW_TRACER_TMC_STS 0x00Cu
#define HW_TRACER_TMC_RRD 0x010u
#define HW_TRACER_TMC_RRP 0x014u
#define HW_TRACER_TMC_RWP 0x018u
#define HW_TRACER_TMC_CTL 0x020u
#define HW_TRACER_TMC_MODE 0x028u
#define HW_TRACER_TMC_AXICTL 0x110u
#define HW_TRACER_TMC_DBALO 0x118u
#define HW_TRACER_TMC_DBAHI 0x11Cu
#define HW_TRACER_TMC_FFCR 0x304u

/* The WLSX window and the bound of the addresses "memw" may name. */
#define HW_TRACER_WLSX_BASE WLSX_BASE_ADDR
#define HW_TRACER_WLSX_SIZE 0x1100000u

/* Polls of 100 us the ETR and the connectivity TMC get to stop. */
#define HW_TRACER_TMC_STOP_POLLS 1048575u

/* Stops the tracer's sources and sinks (platform_deinit passes 0, 0). */
void hw_tracer_stop(uint32_t a, uint32_t b);
/* Programs the fabric and every parsed sequence once per configuration. */
void hw_tracer_start(void);
/* Stops tracing and saves or uploads the sinks the mask names. */
void hw_tracer_dump(uint64_t mask);
/* Sends the trace-save indication for the DDR buffer. */
void hw_tracer_trace_save(void);
/* Builds the command word and runs the register mailbox. */
void hw_tracer_reg_write(uint32_t block, uint32_t field, uint32_t offset);
/* Mailbox commands that were never taken. */
uint32_t hw_tracer_mailbox_timeouts(void);
/* The last trace-save indication (tests, dumps). */
const wlfw_file_save_ind_msg *hw_tracer_last_save_ind(void);
/* Writes of a "memw" list that were refused (address out of the window). */
uint32_t hw_tracer_memw_refused(void);
