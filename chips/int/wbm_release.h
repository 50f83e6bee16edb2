/*
 * The integrated chip: the buffer words of a WBM release entry (eight
 * words), as WBM hands a buffer back to the firmware on its release ring
 * and as the firmware's buffers carry them when queued: the buffer's bus
 * address and the cookie word (buffer kind, link, cookie, return buffer
 * manager), then the release source and reason.  The firmware's
 * completion handler and the hardware model's WBM take the fields from
 * here.  A field is its word, shift and width.  Constants only.
 */
#pragma once

#include <cstdint>

constexpr uint32_t WBM_REL_ENTRY_WORDS = 8;
constexpr uint32_t WBM_REL_BUF_LO_WORD = 0; /* the buffer's bus address, bits 0-31 */
/* Word 1: the address's bits 32-39, the return buffer manager, the
 * cookie, the link and the buffer's kind. */
constexpr uint32_t WBM_REL_INFO_WORD = 1;
constexpr uint32_t WBM_REL_BUF_HI_SHIFT = 0, WBM_REL_BUF_HI_WIDTH = 8;
constexpr uint32_t WBM_REL_RBM_SHIFT = 8, WBM_REL_RBM_WIDTH = 4;
constexpr uint32_t WBM_REL_RETURN_BIT = 10; /* in the manager field: the buffer comes back to the firmware */
constexpr uint32_t WBM_REL_COOKIE_SHIFT = 12, WBM_REL_COOKIE_WIDTH = 13;
constexpr uint32_t WBM_REL_LINK_SHIFT = 25, WBM_REL_LINK_WIDTH = 3;
constexpr uint32_t WBM_REL_KIND_SHIFT = 28, WBM_REL_KIND_WIDTH = 4;
/* Word 2: the release source (bits 0-2) and reason (bits 13-16). */
constexpr uint32_t WBM_REL_SRC_WORD = 2;
constexpr uint32_t WBM_REL_SRC_SHIFT = 0, WBM_REL_SRC_WIDTH = 3;
constexpr uint32_t WBM_REL_REASON_SHIFT = 13, WBM_REL_REASON_WIDTH = 4;
