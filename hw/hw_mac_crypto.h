/*
 * The MAC's crypto engine in the hardware model: CCMP-128, CCMP-256,
 * GCMP-128 and GCMP-256 of 802.11 data and management frames, with the
 * keys the firmware installs.
 *
 * Keys.  The engine finds a frame's key as the MAC does, through the
 * address-search table the firmware keeps in DMA memory
 * (hw_model::ast_hw_lookup): the entry of the peer's address (words 3 and
 * 4 bits 0-7 the 40-bit bus address of its hardware peer record) leads to
 * the record, whose word 0 holds the cipher code (bits 0-3), the key id
 * the peer transmits with (bits 4-5) and a valid bit per key slot (bits
 * 9-12); slot k (32 bytes at 148 + 32k) holds the key bytes.  A frame to
 * or from a group address takes the peer's group entry (the multicast bit
 * of the search) first, then its own.  Transmit: the receiver's entry
 * (address 1; the transmitter's for a group-addressed frame) and the
 * record's key id.  Receive: the transmitter's entry (address 2) and the
 * key id of the frame's security header.
 *
 * Frames.  The security header (8 bytes after the MAC header: PN0, PN1,
 * 0, key id in bits 6-7 with Ext IV bit 5, PN2-PN5) stays in the frame
 * and the MIC follows the body (8 bytes for CCMP-128, 16 otherwise).  The
 * additional data and nonce are 802.11's: frame control with the
 * subtype bits of a data frame, Retry, Power Management and More Data
 * masked and Protected set (Order masked in a QoS data frame), the three
 * addresses, the sequence control's fragment number, address 4 when
 * present, the QoS control's TID; CCMP's 13-byte nonce is the priority
 * (with bit 4 for a management frame), address 2 and PN5-PN0, GCMP's
 * 12-byte nonce address 2 and PN5-PN0.  A deciphered frame keeps its MAC
 * and security headers and its Protected bit, loses the MIC, and carries
 * the plaintext body, as the MAC hands it on.
 *
 * Replays.  The engine keeps the last accepted packet number per key (the
 * record's address, the key id and the key bytes: a new key starts over)
 * and per TID (a QoS data frame's TID, 16 for every other frame), from 0,
 * so a frame numbered 0 is a replay as at any 802.11 receiver.  The air
 * asks for the check on the frames that go to the host (rx_accept); the
 * frames it hands the firmware carry their number to the firmware's own
 * check.
 *
 * Here a real MAC enciphers in its transmit and receive pipelines and
 * keeps its receive counters in its reorder queues; the model works on
 * each whole frame the air carries.  Everything it reads from DMA memory
 * is bounded by the region it lies in; a frame from the air is read only
 * within its length.  Callers: the air and the hardware scheduler's
 * transmission (hw_air's lock may be held), tests.  One lock guards the
 * counters, the transmit packet numbers and the replay state.
 */
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "chips/int/peer_rec.h"

namespace hw_mac_crypto {

/* The hardware peer record as the engine reads it (the chip's layout,
 * which the firmware writes with the same names). */
constexpr uint32_t REC_W0_CIPHER_MASK = PEER_REC_W0_CIPHER_MASK;
constexpr uint32_t REC_W0_KEYID_SHIFT = PEER_REC_W0_KEYID_SHIFT;
constexpr uint32_t REC_W0_SLOT_VALID_SHIFT = PEER_REC_W0_SLOT_VALID_SHIFT;
constexpr uint32_t REC_SLOT0 = PEER_REC_SLOT0;
constexpr uint32_t REC_SLOT_BYTES = PEER_REC_SLOT_BYTES;
constexpr uint32_t REC_SLOTS = PEER_REC_SLOTS;
/* The hardware cipher codes the engine enciphers. */
constexpr uint32_t CODE_CCMP128 = PEER_REC_CODE_CCMP128, CODE_CCMP256 = PEER_REC_CODE_CCMP256,
                   CODE_GCMP128 = PEER_REC_CODE_GCMP128, CODE_GCMP256 = PEER_REC_CODE_GCMP256;

constexpr size_t SEC_HDR = 8;
constexpr uint8_t EXT_IV = 0x20;

enum class suite : uint8_t { none, ccmp128, ccmp256, gcmp128, gcmp256 };
/* The suite of a hardware cipher code (none for one the engine does not
 * encipher: WEP, TKIP, WAPI, none). */
suite suite_of_code(uint32_t code);
size_t key_len(suite s);
size_t mic_len(suite s);

struct key {
    suite s = suite::none;
    uint8_t bytes[32] = {};
    uint32_t key_id = 0;
    uint64_t record = 0; /* the hardware peer record's bus address (0: given by a test) */
};

/* The MAC header's length of an 802.11 frame (0 when len cannot hold it,
 * or for a control frame). */
size_t mac_hdr_len(const uint8_t *f, size_t len);

/* Seals frame (MAC header, security header with the packet number and key
 * id, plaintext body): the body enciphered and the MIC appended.  False,
 * frame unchanged, when it has no room for the headers or k has no suite. */
bool seal(const key &k, std::vector<uint8_t> &frame);

enum class rx_result : uint8_t {
    clear,     /* not Protected, or not a data or management frame: untouched */
    ok,        /* deciphered, MIC good */
    too_short, /* shorter than its headers and MIC */
    no_key,    /* no key for its transmitter and key id, or a suite the engine does not have */
    bad_hdr,   /* the security header lacks its Ext IV bit */
    mic,       /* the MIC does not match: a decrypt error */
};
/* Opens a Protected frame with k: on ok the frame is deciphered and the
 * MIC removed; otherwise it is unchanged. */
rx_result open(const key &k, std::vector<uint8_t> &frame);

/* The 48-bit packet number of a frame's security header (0 when it has
 * none). */
uint64_t frame_pn(const uint8_t *f, size_t len);

/* ---- the engine with the installed keys ------------------------------------------- */

/* The key the MAC transmits frame f with; false when it finds none. */
bool tx_key(const uint8_t *f, size_t len, key *out);
/* The key for a received frame (its header's key id); false when none. */
bool rx_key(const uint8_t *f, size_t len, key *out);

/* Transmit packet numbers.  Each transmit key (the hardware peer record
 * and the key id) has one counter that every protected frame sent under
 * it takes from, management and data frames of every queue alike: a
 * frame's number is the one its security header carries when that is
 * above the last the key gave (a number the firmware chose in the MPDU's
 * details), else the key's next (0 asks for it; a number not above the
 * last is counted, tx_pn_renumbered, and replaced).  So the numbers one
 * key puts on the air rise and never repeat.  A different key in the slot
 * (another suite or other key bytes: the firmware installed a new key)
 * starts the counter over, the first frame numbered 1; the same key
 * written again keeps counting. */

/* Enciphers an outgoing frame that carries its security header: the
 * header takes the Ext IV bit, the key id and the packet number its key's
 * counter gives it, the body is enciphered and the MIC appended.  False
 * (counted, the frame unchanged) when no key is installed for its
 * receiver or the frame is shorter than its headers. */
bool encipher(std::vector<uint8_t> &frame);

/* A Protected management frame as the firmware wrote it (its security
 * header a gap): as encipher, the gap taking its key's next packet
 * number.  False (tx_no_key counted) for a frame of another type, or as
 * encipher: it is not sent. */
bool encipher_mgmt(std::vector<uint8_t> &frame);

/* What the receive pipeline learned of a frame. */
struct rx_info {
    rx_result r = rx_result::clear;
    key k;
    uint32_t tid = 16;
    uint64_t pn = 0;
};
/* Deciphers a received frame in place (see open); counted. */
rx_info decipher(std::vector<uint8_t> &frame);
/* The replay check of a deciphered frame: true, and its number recorded,
 * when pn is above the last of its key and TID; false (counted) for a
 * replay.  True for a frame that was not deciphered. */
bool rx_accept(const rx_info &i);

struct counters_t {
    uint32_t tx_sealed = 0, tx_no_key = 0, tx_pn_renumbered = 0;
    uint32_t rx_ok = 0, rx_too_short = 0, rx_no_key = 0, rx_bad_hdr = 0, rx_mic = 0, rx_replay = 0;
};
counters_t counters();
/* Counters, transmit packet numbers and replay state back to zero. */
void reset();

}  // namespace hw_mac_crypto
