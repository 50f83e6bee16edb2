/*
 * The log call of the PCIe-radio image (source cmnos_log): every debug
 * message passes the image-wide message threshold first (1 at start; a
 * message of level L is produced only while the threshold is at most L),
 * then its record {descriptor index, packed code, argument words, writer's
 * WLAN thread id} goes into the image's in-memory log.  The descriptor
 * {format, argument count, source, line} is placed in the image's
 * descriptor table at compile time (wlan_log.h's descriptor rows), so a
 * reader decodes a record through the table as it decodes the binary log.
 *
 * The in-memory log keeps the last CMNOS_LOG_RECS records; it does not
 * fill or send the binary debug-log buffers.  Any thread writes, without a
 * lock: a writer takes its slot with one atomic add.
 */
#pragma once

#include <cstdint>

#include "platform/log/wlan_log.h"

#define CMNOS_LOG_RECS 2048u

/* The message threshold; the WAL's debug command sets it (0 to 6). */
extern volatile uint32_t cmnos_dbg_msg_threshold;

struct cmnos_log_rec {
    uint32_t desc_index;
    uint32_t code;
    uint32_t thread_id;
    uint32_t nargs;
    uint32_t args[WLAN_LOG_MAX_ARGS];
};

/* Writes one record of nargs words (at most nine are kept). */
void cmnos_log_write(uint32_t desc_index, uint32_t code, const uint32_t *args, uint32_t nargs);
/* Records written since start, and record number seq (false when it is
 * not written yet or already overwritten). */
uint32_t cmnos_log_written(void);
bool cmnos_log_read(uint32_t seq, cmnos_log_rec *out);

#define PCIE_LOG(module, level, fmt, ...)                                                                              \
    do {                                                                                                               \
        if (cmnos_dbg_msg_threshold <= (uint32_t)(level)) {                                                            \
            constexpr uint32_t pcie_log_n_ = std::tuple_size_v<decltype(wlan_log_pack(__VA_ARGS__))>;                  \
            static_assert(pcie_log_n_ <= WLAN_LOG_MAX_ARGS, "at most nine log arguments");                             \
            const wlan_log_desc *pcie_log_d_;                                                                          \
            WLAN_LOG_DESC_(pcie_log_d_, fmt, pcie_log_n_, (module));                                                   \
            const auto pcie_log_args_ = wlan_log_pack(__VA_ARGS__);                                                    \
            cmnos_log_write((uint32_t)(pcie_log_d_ - __start_wlan_log_desc),                                           \
                            wlan_log_code((module), (level), pcie_log_n_),                                             \
                            pcie_log_args_.data(),                                                                     \
                            pcie_log_n_);                                                                              \
        }                                                                                                              \
    } while (0)
