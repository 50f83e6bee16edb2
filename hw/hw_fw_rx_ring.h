/*
 * The receive DMA's firmware receive ring in the hardware model: the
 * frames the MAC hands to the firmware (management and control frames,
 * frames with receive errors) and the link descriptors that chain their
 * MSDUs.
 *
 * The firmware gives the model a block of link descriptors (LDESC_BASE_LO
 * / HI, then LDESC_COUNT; 128 bytes each) and the data offset of its
 * status buffers (DATA_OFFSET).  For each frame the model takes posted
 * status buffers from the status writer (hw_rx_status::take_buffer), one
 * per MSDU, and writes into each, after the buffer's 104-byte header and
 * the data offset, the receive TLV area (128 bytes: the value word at 36,
 * the error code in bits 2-8 of the word at 44, the AST index at 48, the
 * flags word at 52, the transmitter-valid bit 3 of byte 60, the
 * channel's MHz at 64 and the transmitter address at 74-79), the attention word (at 128) and the
 * frame's bytes (at 136).  The MSDUs go in link descriptors taken from the
 * block: the next descriptor's bus address at offset 4 (u32, then 8
 * bits), six MSDU entries of 16 bytes from offset 32 {buffer bus address
 * u32, its bits 32-39, flags (bit 1 first, bit 2 last, bits 3-16 the
 * length), 0}.  Then a 32-byte entry goes on the firmware receive ring
 * (FWRX_GROUP, the firmware its consumer, its tail published in
 * FWRX_TAIL_REG): words 0-1 the first descriptor's bus address, word 2 the
 * MPDU flags, word 3 bits 0-15 the PPDU id, word 6 the kind (bits 0-1) and
 * the rxdma_error_code (bits 2-5); and the status line is pulsed.
 *
 * A frame of the air waits for free descriptors and ring room with its
 * PPDU in the MAC's receive FIFO (room_for_frame), so a firmware that
 * returns descriptors late slows the air down and loses nothing until the
 * FIFO overflows, which the status writer counts.
 *
 * The firmware gives descriptors back on the release ring (REL_GROUP, the
 * firmware its producer, its head published in REL_HEAD_REG), one 8-byte
 * entry {bus address, bits 32-39} per descriptor; the model checks that
 * each is marked returned (word 0 = 3) and re-initialised (the u16 at 34
 * of every used MSDU entry 0x1234) and takes it back.
 *
 * Here the real MAC routes frames by its receive filters; the model routes
 * management and control frames of MAC 0 while the firmware has set the
 * ring up (route_all routes data frames as well).  A test shapes the next
 * frames (frame_opts): error code, kind and rxdma_error_code, MSDU count,
 * MPDU flags, attention word, an entry written before the PPDU's status,
 * a descriptor left unwritten (0x1234), a descriptor address of the
 * test's choice.
 *
 * With KORA_TRACE=1 the model prints each frame it writes or refuses.
 *
 * Callers: the air (hw_air), tests, image threads through hwio.  One lock
 * guards the model's state.
 */
#pragma once

#include <cstdint>
#include <vector>

#include "chips/int/regs.h"
#include "chips/int/rx_fw_ring.h"

namespace hw_fw_rx_ring {

constexpr uint32_t FWRX_GROUP = LRING_RX_FW_RING_GROUP;
constexpr uint32_t REL_GROUP = LRING_RX_FW_REL_GROUP;
constexpr uint32_t REGS = LRING_RX_FW_REGS;
constexpr uint32_t FWRX_TAIL_REG = REGS + 0x00;
constexpr uint32_t REL_HEAD_REG = REGS + 0x04;
constexpr uint32_t LDESC_BASE_LO = REGS + 0x08;
constexpr uint32_t LDESC_BASE_HI = REGS + 0x0C;
constexpr uint32_t LDESC_COUNT = REGS + 0x10;
constexpr uint32_t DATA_OFFSET = REGS + 0x14;
constexpr uint32_t REGS_SIZE = 0x18;

constexpr uint32_t BUF_HDR = 104;
constexpr uint32_t TLV_AREA = RX_TLV_AREA_BYTES;
constexpr uint32_t FRAME_AT = RX_TLV_AREA_FRAME_OFS;
constexpr uint32_t DESC_BYTES = RX_LDESC_BYTES;
constexpr uint32_t DESC_MSDUS = RX_LDESC_MSDUS;
constexpr uint32_t ENTRY_WORDS = RX_FW_ENTRY_WORDS;
constexpr uint32_t UNWRITTEN = RX_MSDU_ENTRY_UNWRITTEN;
constexpr uint32_t NO_RXDMA_ERR = 0xFFu;
/* The kinds of word 6: an ordinary frame, and one the MAC pushes with an
 * error (its rxdma_error_code counts only then). */
constexpr uint32_t KIND_ROUTED = 1, KIND_ERROR = 0;
/* The rxdma_error_code of a frame whose decryption or MIC check failed. */
constexpr uint32_t RXDMA_ERR_DECRYPT = 3;

/* How the next frames are written. */
struct frame_opts {
    uint32_t err_code = 1;   /* bits 2-8 of the TLV word at 44 */
    uint32_t kind = 1;       /* word 6 bits 0-1 */
    uint32_t rxdma_err = 0;  /* word 6 bits 2-5 */
    uint32_t msdus = 1;      /* the frame's bytes split over this many MSDUs */
    uint32_t mpdu_flags = 0; /* word 2 */
    uint32_t attention = 0;  /* the attention word of every MSDU */
    uint32_t msdu_flags = 0; /* OR-ed into every MSDU entry's flags */
    bool before_status = false;
    bool desc_unwritten = false;
    bool addr_override = false;
    uint64_t addr = 0; /* the entry's descriptor address when overridden */
};
void set_opts(const frame_opts &o);
frame_opts opts();

bool install();
void uninstall();
/* True while the firmware has set the ring up and frames of this kind go
 * to it (management and control; every frame with route_all). */
bool routes(const uint8_t *frame, uint32_t len);
/* True while the firmware has set the ring up: frames the MAC finds in
 * error (a decrypt error) go to it whatever their kind. */
bool ready();
void route_all(bool on);

/* The firmware-ring half of an air frame received by MAC 0.  The caller
 * writes the PPDU's status around it: before (the default) or after
 * (frame_opts::before_status). */
struct frame {
    std::vector<uint8_t> bytes;
    uint16_t ppdu_id = 0;
    uint16_t ast_index = 0xFFFF;
    uint16_t mhz = 0; /* the channel it was heard on */
    /* The MAC's rxdma_error_code for this frame (RXDMA_ERR_DECRYPT: the
     * crypto engine refused it), written with KIND_ERROR; NO_RXDMA_ERR
     * takes frame_opts' kind and code. */
    uint32_t rxdma_err = NO_RXDMA_ERR;
};
/* Writes the frame's MSDUs, descriptors and ring entry and pulses the
 * status line; false (counted refused) when buffers, descriptors or ring
 * room are missing, or the frame does not fit its MSDUs. */
bool write_frame(const frame &f);
/* True when a frame of the current frame_opts' MSDU count finds free link
 * descriptors and an entry free on the ring: the air's frame waits with
 * its PPDU in the receive FIFO until it does, as the MAC's receive DMA
 * waits for link descriptors, and goes once the firmware releases
 * descriptors or consumes entries. */
bool room_for_frame();

struct counters_t {
    uint32_t written = 0, refused = 0, released = 0, released_bad = 0, desc_free = 0;
    uint32_t max_released_run = 0; /* descriptors of the largest release batch */
};
counters_t counters();
void reset_counters();

}  // namespace hw_fw_rx_ring
