/*
 * The receive DMA's status writer in the hardware model: what the MAC
 * writes for each received PPDU into the status buffers the firmware
 * posts, and the ring entry through which the firmware finds it.
 *
 * The firmware posts empty status buffers (BUF_LEN bytes
 * each) as entries of a ring it produces and the receive DMA consumes; the
 * receive DMA takes a posted buffer per PPDU, writes the PPDU's status TLVs
 * into it and produces an entry on a ring the firmware consumes.  Both
 * rings move through hw_srng, so the model reads and writes only memory
 * the firmware described.
 *
 * Stream format, as the firmware reads it: each TLV opens with a 64-bit
 * header (tag in bits 1-9, payload length in bytes in bits 10-21, user
 * number in bits 26-31, upper word 0), followed by its payload; each TLV
 * starts 8-byte aligned; a zero header follows the last TLV; everything
 * stays within the buffer's 2048 bytes.  A stream longer than a buffer
 * continues in the next: it ends in a filler (tag 129) to the buffer's
 * end, and the next buffer opens with a buffer header of its own.  A test can also write raw bytes (a damaged stream: any
 * length field, tag or container index), and a TLV whose length field says
 * something other than its payload's size.
 *
 * Ring entries (posting and status rings alike): word 0 the buffer's bus
 * address bits 0-31, word 1 bits 0-7 its bits 32-39 and bits 8-31 the
 * cookie the firmware posted with it; further words of an entry are 0.
 *
 * Here the real receive DMA takes buffers as frames arrive; the model takes
 * them when a test asks it to (take_posted), or, on MAC 0's ring, when the
 * firmware publishes its head in STATBUF_HEAD_REG, keeps them in order and
 * uses one per PPDU written.
 *
 * Frames of the air: each frame the air delivers to MAC 0, and each
 * frame MAC 0 takes off its channel with a failed FCS, becomes one PPDU's
 * status (air_ppdu) on MAC 0's status ring (STATUS_GROUP, the firmware its
 * consumer, its tail published in STATUS_TAIL_REG): buffer header (294),
 * PPDU start (192: increasing ppdu_id, the frame's TSF), one user TLV
 * (279: the transmitter's address-search index, one MPDU, its bytes, frame
 * control and sequence control; for a frame whose PHY says its FCS failed
 * one failed MPDU and its bytes, no header field valid and no
 * address-search index), the end-of-PPDU container
 * (193) with the RSSI TLV (100: per-chain bytes, bandwidth code 0, chain
 * mask of the chains with a reading, combined byte) and the end
 * information (313: duration, PHY error, TSF), and PPDU end (293); then
 * the status interrupt (STATUS_LINE, the firmware's interrupt 9).  A test
 * can hold the writes back (they wait, in order, until released) and
 * shape the next PPDUs (a PHY error, more users).  Each PPDU written is
 * counted as reaped once the firmware's published tail has passed its
 * entry.
 *
 * Callers: tests and the air, from any thread; image threads through
 * hwio.  One lock guards the queue of posted buffers and the air's PPDUs.
 */
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "chips/int/regs.h"
#include "chips/int/rx_status_tlv.h"
#include "hostlink/air_radiotap.h"

namespace hw_rx_status {

/* Bytes of one status buffer. */
constexpr uint32_t BUF_LEN = RX_STATUS_BUF_BYTES;
/* The ring on which the firmware posts status buffers to MAC 0's receive
 * DMA ("FW2RXDMA_STATBUF"): its register group (the receive DMA is the
 * consumer end). */
constexpr uint32_t STATBUF_GROUP = LRING_RX_STATBUF_GROUP;

/* MAC 0's head register of the posting ring, and its status ring: the
 * register group, the firmware's tail register and the interrupt line. */
constexpr uint32_t STATBUF_HEAD_REG = LRING_RX_STATBUF_HEAD_REG;
constexpr uint32_t STATUS_GROUP = LRING_RX_STATUS_GROUP;
constexpr uint32_t STATUS_TAIL_REG = LRING_RX_STATUS_TAIL_REG;
constexpr uint32_t STATUS_LINE = 53;

struct tlv {
    uint32_t tag;
    uint32_t user;
    std::vector<uint8_t> payload;
    /* When not negative: the header's length field in place of the
     * payload's size (the stream still advances by the payload). */
    int32_t len_field = -1;
};

/* The 64-bit header of a TLV. */
uint64_t header(uint32_t tag, uint32_t len, uint32_t user);
/* The stream of tlvs as the receive DMA writes it, end header included;
 * empty when it does not fit in BUF_LEN bytes. */
std::vector<uint8_t> layout(const std::vector<tlv> &tlvs);

/* A posted buffer: its bus address and the firmware's cookie. */
struct posted_buf {
    uint64_t bus;
    uint32_t cookie;
};

/* Claims the posting ring's register group (idempotent) with no buffer
 * taken; uninstall removes it and forgets the buffers taken. */
bool install();
void uninstall();
/* Takes every entry the firmware published on the posting ring of group
 * post_group up to its head producer_hp (words) into the queue of posted
 * buffers; returns the entries taken. */
uint32_t take_posted(uint32_t post_group, uint32_t producer_hp);
/* Buffers taken and not yet written. */
uint32_t posted();
/* Hands the oldest posted buffer to another writer of the receive DMA
 * (the firmware receive ring's MSDUs); false when none is posted. */
bool take_buffer(posted_buf *out);

/* The buffers a PPDU's stream takes: one when it fits, else as many as it
 * needs, each but the last ending in a filler (tag 129) whose length runs
 * to the buffer's end, each after the first opening with a buffer header
 * (294) of its own; empty when tlvs does not open with a header or one TLV
 * fits no buffer. */
std::vector<std::vector<uint8_t>> split(const std::vector<tlv> &tlvs);
/* Writes a PPDU's stream into the oldest posted buffers (split) and
 * produces an entry per buffer on the status ring of group status_group,
 * never past the firmware's tail consumer_tp (words).  The buffers are used
 * up only when their entries are produced, all of them or none.  Returns
 * the last buffer, or bus 0 when too few buffers are posted, the stream is
 * empty or holds a TLV no buffer takes, a buffer is not firmware memory or
 * the status ring has no room. */
posted_buf write_ppdu(uint32_t status_group, const std::vector<tlv> &tlvs, uint32_t consumer_tp);
/* The same with the stream's bytes as given (at most BUF_LEN; the rest of
 * the buffer is left as it was). */
posted_buf write_raw(uint32_t status_group, const std::vector<uint8_t> &bytes, uint32_t consumer_tp);

/* ---- PPDUs of the air ---------------------------------------------------------- */

/* Tags of the status an air PPDU carries (the chip's, by the model's short names). */
constexpr uint32_t TAG_HDR = RX_TLV_BUF_HEADER, TAG_START = RX_TLV_PPDU_START, TAG_USER = RX_TLV_USER_STATS,
                   TAG_CONTAINER = RX_TLV_PPDU_END_CONT, TAG_RSSI = RX_TLV_RSSI, TAG_END_INFO = RX_TLV_PPDU_END_INFO,
                   TAG_END = RX_TLV_PPDU_END, TAG_FILLER = RX_TLV_FILLER, TAG_MPDU_REC = RX_TLV_MPDU_REC,
                   TAG_MPDU_REC_END = RX_TLV_MPDU_REC_END;
/* Payload sizes the firmware reads. */
constexpr uint32_t HDR_LEN = 8, START_LEN = 24, USER_LEN = RX_USER_LEN, RSSI_LEN = RX_RSSI_LEN, END_INFO_LEN = 56,
                   END_LEN = 8, MPDU_REC_LEN = RX_MPDU_REC_LEN, MPDU_REC_END_LEN = RX_MPDU_REC_END_LEN;
/* The MPDU records the MAC writes of one user of a PPDU at most. */
constexpr uint32_t MPDU_RECS = 16;

/* One user of a trigger-based PPDU as the MAC reports it: its transmitter's
 * address-search index, the frame control and QoS Control of its MPDUs,
 * the HT Control of its data and of a QoS-Null, MPDU counts and bytes,
 * ul_rate_info (bit 30 a trigger descriptor is named, bits 0-7 its index,
 * 8-15 its check byte), the TIDs seen in QoS data and those whose QoS
 * Control carries a Queue Size (with the byte of each TID), and the null
 * delimiters of its A-MPDU. */
struct tb_user {
    uint16_t ast_index = 0xFFFF;
    uint16_t fc = 0x0088;
    uint16_t seq = 0;
    bool qos_valid = true;
    uint16_t qos_control = 0;
    bool ht_valid = false;
    uint32_t ht_control = 0;
    bool ht_null_valid = false;
    uint32_t ht_control_null = 0;
    uint32_t mpdu_ok = 1, mpdu_fail = 0;
    uint32_t ok_bytes = 0, fail_bytes = 0;
    uint32_t ul_rate_info = 0;
    uint16_t tid_bitmap = 0, eosp_bitmap = 0;
    uint8_t qsize[8] = {255, 255, 255, 255, 255, 255, 255, 255};
    uint32_t null_delims = 0;
    bool trig_resp = true; /* the user answered a trigger */
    uint8_t mcs = 0, nss = 0; /* its rate: MCS, spatial streams less one */
};
/* A PPDU's PHY view. */
struct air_rx {
    std::vector<uint8_t> frame;
    int8_t rssi[4] = {-40, -42, -128, -128}; /* -128: no reading */
    uint64_t tsf = 0;
    uint16_t ast_index = 0xFFFF; /* the transmitter's address-search index */
    bool has_phy = false;        /* phy holds the PPDU's signalling */
    hostlink::air_rx_phy phy;
    std::vector<tlv> extra; /* further TLVs a test adds (reports, ...) */
    /* TLVs inside the end-of-PPDU container, after its RSSI and end
     * information (the location report, ...). */
    std::vector<tlv> in_container;
    /* With users: one user TLV each, in place of the frame's (the shape's
     * user count is then theirs). */
    std::vector<tb_user> tb_users;
};
/* How the next PPDUs are shaped: a PHY error code (0xFF none) and the
 * users (1 to 8 user TLVs, users past the first copy the first). */
struct shape {
    uint32_t phy_error = 0xFF;
    uint32_t users = 1;
};
/* Tags of the PHY signalling (phy_tlvs). */
constexpr uint32_t TAG_UL_USER = RX_TLV_USER_INFO, TAG_LSIG = RX_TLV_LSIG, TAG_CCK = RX_TLV_CCK,
                   TAG_HT_SIG = RX_TLV_HT_SIG, TAG_VHT_SIG_A = RX_TLV_VHT_SIG_A, TAG_VHT_SIG_B20 = RX_TLV_VHT_SIG_B20,
                   TAG_HE_SIG_A = RX_TLV_HE_SIG_A, TAG_HE_SIG_B_COMMON = RX_TLV_HE_SIG_B_COMMON,
                   TAG_HE_SIG_B_MU = RX_TLV_HE_SIG_B_MU, TAG_HE_SIG_B_USER = RX_TLV_HE_SIG_B_USER,
                   TAG_REPORTS = RX_TLV_REPORTS, TAG_UL_COMMON = RX_TLV_UL_COMMON, TAG_PILOT_EVM = RX_TLV_PILOT_EVM,
                   TAG_MIN_GAIN = RX_TLV_MIN_GAIN, TAG_RAW_POWER = RX_TLV_RAW_POWER;
/* The PHY signalling of a PPDU as the MAC copies it into the status, with
 * the bit positions of the 802.11 SIG fields: the user-information entry
 * of each user (tag 310: user id, preamble type, format, MCS, bandwidth,
 * NSS, LDPC, no RU), then L-SIG RATE (107) of OFDM, the CCK rate (108), HT-SIG1/2
 * (109), VHT-SIG-A1/A2 (110) with the VHT-SIG-B of the bandwidth (115 to
 * 118) for a group id other than 0 and 63, HE-SIG-A1/A2 of an SU PPDU (119;
 * bit 26 of the second word marks an extended-range SU PPDU), or HE-SIG-B
 * common and user fields (122, 124) of a multi-user PPDU; a trigger-based
 * PPDU (HE format 3) carries one entry per user of users and the uplink
 * common information (126: GI, LTF size, the chain mask of the chains),
 * which an EHT PPDU carries as well, with the rate info's subchannel field
 * and the occupied-subchannel bitmap of the punctured-channel indication
 * of its U-SIG (hostlink::air_usig_punct_occupied) when it has one. */
std::vector<tlv> phy_tlvs(const hostlink::air_rx_phy &phy, uint32_t users);
/* The TLVs of one PPDU with ppdu_id: with trigger-based users, first each
 * user's MPDU records (197, one per MPDU it sent, at most MPDU_RECS) and
 * their end (195), then the user TLVs; with rx.has_phy, phy_tlvs after the
 * user TLVs and TLV 100's reception type (0 OFDMA for a trigger-based PPDU,
 * 2 otherwise) and bandwidth from the PHY, then rx.extra. */
std::vector<tlv> air_tlvs(const air_rx &rx, uint16_t ppdu_id, const shape &sh);
/* The air's PPDU: written (or held) with the next ppdu_id and the current
 * shape.  Without a posted buffer or room on the status ring (or with
 * the ring not programmed) it waits in the MAC's receive FIFO, behind the
 * PPDUs there, until the firmware posts buffers or consumes entries;
 * false when the FIFO already holds FIFO_PPDUS: the FIFO overflows and
 * the PPDU is lost (counted as refused). */
constexpr uint32_t FIFO_PPDUS = 64;
/* What else the receive DMA writes of the PPDU (the firmware receive
 * ring's MSDUs of its frame), with the PPDU's id, taking that many posted
 * buffers of its own: it goes with the status, before it when first is
 * set, the two waiting in the FIFO together until the buffers of both
 * are posted and, when given, companion_ready says the rest of what the
 * companion needs is there (a held PPDU's goes at once).  Whoever gives
 * that back calls fifo_kick. */
using companion_fn = std::function<void(uint16_t ppdu_id)>;
using companion_ready_fn = std::function<bool()>;
bool air_ppdu(const air_rx &rx, companion_fn companion = nullptr, uint32_t companion_bufs = 0, bool first = false,
              companion_ready_fn companion_ready = nullptr);
/* What waits in the receive FIFO goes as far as buffers, room and its
 * companions allow (no lock of the model held by the caller). */
void fifo_kick();
/* The ppdu_id the air's next PPDU gets. */
uint16_t next_ppdu_id();
/* Holds the air's writes back (on), or writes what waits (off). */
void hold(bool on);
void set_shape(const shape &sh);
/* The air's PPDUs: written, reaped by the firmware, lost to a full
 * receive FIFO, held back, waiting in the FIFO. */
struct air_counters {
    uint32_t written = 0, reaped = 0, refused = 0, held = 0, fifo = 0;
    uint16_t last_ppdu_id = 0;
};
air_counters counters();
/* Called with each air PPDU's id once the firmware reaped its entry (on
 * the thread that published the tail, no lock held); null removes. */
using reaped_fn = void (*)(uint16_t ppdu_id);
void on_reaped(reaped_fn fn);
/* Forgets the air's PPDUs and counters and the shape (not the posted
 * buffers). */
void air_reset();

}  // namespace hw_rx_status
