/*
 * The integrated chip: a WBM release entry (eight words), as WBM hands a
 * buffer back to the firmware on its release ring, as the firmware's
 * buffers carry it when queued, and as the firmware posts a host frame's
 * release for the host: the buffer's bus address and the cookie word
 * (buffer kind, link, cookie, return buffer manager), the release source
 * and reason (the host's action), the release code, the metadata, the
 * peer and TID, the link, and the peer of an entry WBM releases.  The
 * firmware's completion handler, the hardware model's WBM and the host
 * peer's decoder take the fields from here.  A field is its word, shift
 * and width.  Constants only.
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
/* Word 2: the release source (bits 0-2) and reason (bits 13-16).  On an
 * entry the firmware posts for the host, bits 13-15 are what became of the
 * buffer (the host's action), and the poster clears bits 6-8 with the
 * source. */
constexpr uint32_t WBM_REL_SRC_WORD = 2;
constexpr uint32_t WBM_REL_SRC_SHIFT = 0, WBM_REL_SRC_WIDTH = 3;
constexpr uint32_t WBM_REL_REASON_SHIFT = 13, WBM_REL_REASON_WIDTH = 4;
constexpr uint32_t WBM_REL_SRC_TQM = 1; /* released by the TQM (a host MSDU of the hardware queue) */
constexpr uint32_t WBM_REL_SRC_FW = 2;  /* posted by the firmware */
constexpr uint32_t WBM_REL_POST_CLEAR_MASK = 0x1C7u;
constexpr uint32_t WBM_REL_ACTION_SHIFT = 13, WBM_REL_ACTION_WIDTH = 3;
constexpr uint32_t WBM_REL_ACTION_NONE = 0;
constexpr uint32_t WBM_REL_ACTION_DROP = 1;      /* released: dropped or done */
constexpr uint32_t WBM_REL_ACTION_RETURNED = 2;  /* WBM's reason 2, passed on */
constexpr uint32_t WBM_REL_ACTION_EXCEPTION = 3; /* returned to the host for inspection */
constexpr uint32_t WBM_REL_ACTION_REINJECT = 5;  /* taken back from its queue */
/* Word 3: on an entry for the host, the exception reason (or the release
 * code); WBM's bits 19-25 pass through to it. */
constexpr uint32_t WBM_REL_CODE_WORD = 3;
constexpr uint32_t WBM_REL_CODE_PASS_MASK = 0x03F80000u;
/* Word 4: the frame's metadata for the host. */
constexpr uint32_t WBM_REL_META_WORD = 4;
/* Word 5: on an entry for the host, the peer (bits 0-15), the TID (bits
 * 16-23) and the frame's flags above. */
constexpr uint32_t WBM_REL_PEER_WORD = 5;
constexpr uint32_t WBM_REL_PEER_ID_SHIFT = 0, WBM_REL_PEER_ID_WIDTH = 16;
constexpr uint32_t WBM_REL_PEER_TID_SHIFT = 16, WBM_REL_PEER_TID_WIDTH = 8;
/* Word 6: the link or the buffer's stamp, passed through whole. */
constexpr uint32_t WBM_REL_LINK_WORD = 6;
/* Word 7: on an entry WBM releases, the frame's peer (bits 0-15) and TID
 * (bits 16-19); the two together are bits 0-19. */
constexpr uint32_t WBM_REL_SRC_PEER_WORD = 7;
constexpr uint32_t WBM_REL_SRC_PEER_ID_SHIFT = 0, WBM_REL_SRC_PEER_ID_WIDTH = 16;
constexpr uint32_t WBM_REL_SRC_TID_SHIFT = 16, WBM_REL_SRC_TID_WIDTH = 4;

/* Field v of an entry's word w, and v placed in a field. */
constexpr uint32_t wbm_rel_field(uint32_t w, uint32_t shift, uint32_t width)
{
    return (w >> shift) & ((1u << width) - 1u);
}
constexpr uint32_t wbm_rel_place(uint32_t v, uint32_t shift, uint32_t width)
{
    return (v & ((1u << width) - 1u)) << shift;
}
