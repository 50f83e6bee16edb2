/*
 * The attached build's ranging rate word and its ring register set-up.
 *
 * whal_rtt_rate_word looks a ranging frame's rate up in the 604-row table
 * (wal_rate_ext.h), unpunctured, and hands back the row's data rate for
 * the frame's guard interval.  The frame's rate code and rate parameters
 * come from the host's ranging request: a bandwidth index above 4 or a
 * code without a row gives 0 and leaves the out word alone.
 *
 * whal_tcl_ring_setup points one end of a ring at a register of the chip's
 * space and the other at a pointer word of the WHAL's pool.  Both run on
 * the caller's thread without a lock of their own.
 */
#pragma once

#include <cstdint>

struct whal_sring;

/* The rate fields of a ranging frame. */
struct whal_rtt_frame {
    uint16_t rate_code;
    uint32_t rate_params; /* bits 15-16 guard interval, 21-23 bandwidth index */
};

/* Returns the rate code AND 31 and, when out is given, stores the row's
 * rate for the guard interval there; 0 (out untouched) when the lookup
 * finds no row. */
uint32_t whal_rtt_rate_word(const whal_rtt_frame *frame, uint32_t *out);

/* The assertion record of a ring set-up: 10 bytes, read byte by byte
 * (it may lie unaligned), little-endian: the expression text's address,
 * the source file name's address, the line. */
constexpr uint32_t WHAL_RING_ASSERT_REC_LEN = 10u;
/* End 1: the ring's head pointer is the register at offset ofs of the
 * chip's space and its tail pointer a pool word; any other end the
 * reverse.  An empty pool stops the image with the record's text, file
 * and line.  Returns wlsx_base. */
uint32_t whal_tcl_ring_setup(uint32_t ofs, whal_sring *ring, const uint8_t *assert_rec, uint32_t end);
