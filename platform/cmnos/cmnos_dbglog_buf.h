/*
 * Where the board data the host downloaded lies, for the debug-log and
 * PHY code that read settings from it.
 */
#pragma once

#include <cstdint>

/* Kinds of the board-data record (its file type). */
#define CMNOS_BDF_KIND_SINGLE 0u
#define CMNOS_BDF_KIND_CONTAINER 1u
/* The record's state byte before any download completed. */
#define CMNOS_BDF_STATE_UNSET 0xFFu

/* Container layout, little-endian words: {entry-table offset, entry count}
 * at the start; each 32-byte entry {id (0: empty), offset from the
 * container's start, size, five reserved words}. */
#define CMNOS_BDF_CONT_TBL_OFF 0u
#define CMNOS_BDF_CONT_COUNT_OFF 4u
#define CMNOS_BDF_CONT_HDR_BYTES 8u
#define CMNOS_BDF_CONT_ENTRY_BYTES 32u
#define CMNOS_BDF_ENTRY_ID_OFF 0u
#define CMNOS_BDF_ENTRY_OFFSET_OFF 4u
#define CMNOS_BDF_ENTRY_SIZE_OFF 8u

/* The board-data image's address, or 0; *size (when given) its size.  Once
 * found, address and size are cached and returned from then on. */
uint32_t cmnos_dbglog_buf_get(uint32_t *size);
