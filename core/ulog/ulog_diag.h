/*
 * ULogDiag: diag commands of subsystem 77 (0x900 + n) on ULog logs.
 */
#pragma once

#include <cstdint>

#include "core/diag/diagpkt.h"

#define ULOGDIAG_SUBSYS 77
#define ULOGDIAG_CMD_BASE 0x900
#define ULOGDIAG_MAX_HANDLES 64
#define ULOGDIAG_NOT_FOUND 13
#define ULOGDIAG_NO_MEM 14
#define ULOGDIAG_READ_TEXT 1

enum {
    ULOGDIAG_PING = 0, ULOGDIAG_FIND = 1, ULOGDIAG_ENABLE = 2, ULOGDIAG_RESIZE = 3, ULOGDIAG_LIST = 4,
    ULOGDIAG_READ = 5, ULOGDIAG_FIELDS = 6, ULOGDIAG_DISABLE = 7, ULOGDIAG_UNSUPPORTED_A = 8,
    ULOGDIAG_OUTPUT_RAM = 9, ULOGDIAG_TRANSPORT_A = 10, ULOGDIAG_TRANSPORT_B = 11,
    ULOGDIAG_CALL_OUTPUT = 12, ULOGDIAG_UNSUPPORTED_B = 13, ULOGDIAG_TRANSPORT_ALL = 14,
};

extern const diagpkt_user_table_type ulogdiag_table;
void *ulogdiag_handler(void *req, uint16_t len, uint32_t table_index, uint16_t subsys_id, uint16_t cmd_code);
