/*
 * Hardware scheduler model: the MAC scheduler's side of its 21 command
 * rings, its FES status ring and its command-status ring, and the
 * scheduler command registers.
 *
 * Command rings: per ring r the model reads the base the firmware
 * programmed (0x152DC + 4r, bits 32-39 at 0x1754C + 4r; sub-ring 1's base
 * is named by a test) and the sizes (0x15330 + 4r, bits 0-7 sub-ring 0,
 * 8-15 sub-ring 1).  A write of a head register (0x1A000 + 8r, + 4 for
 * sub-ring 1) hands it the 56-byte entries from its tail to that head: it
 * checks the ring index in bits 8-12 of each entry's first word, reads the
 * PPDU descriptor through the entry's copies of header words 48 and 52
 * with the descriptor reader, and moves the tail register (low 8 bits)
 * past each entry it takes.  An entry naming another ring, a head at or
 * past the ring's size or a ring that is not DMA memory is refused and
 * counted; the model never reads outside the ring.  The queue word
 * 0x161AC + 0x80r shows the commands outstanding (bits 0-4) and bits 7
 * and 8 while any is.
 *
 * Completion, at once (the default) or when a test releases the commands
 * with the result it chose: a train of 32-byte TLVs in the FES status
 * ring from the next 512-byte page on: FES start (tag 0xB6; payload word
 * 0 the schedule id, word 1 bits 16-20 the queue, word 2 bits 4-10 the
 * users), for a command of FES type 63 (schedule id bits 15-20: a DPD
 * training packet of the DPD queue) the PHY's DPD start TLV (0xED,
 * payload word 0 the low word of TSF 0 as the PPDU starts, byte 15 bits
 * 0-2 the width code it went out at) and, while the width rule narrows anything (the
 * bandwidth limit in force or the air's noise on a secondary part, see
 * air_bw), the PPDU's start TLV of every other command too (0xED: word 0
 * as above, byte 15 bits 0-2 the width code its first user went out at),
 * one user TLV (0xB7, the user in header bits 26-31) per user of
 * the descriptor (header byte 9, at least 1; payload word 0 the schedule
 * id, word 1 the user, word 2 the user's MPDUs sent in bits 0-15 and
 * acknowledged in bits 16-31, words 3-4 the 64-bit bitmap of the
 * acknowledged ones by position), FES end (0xB9) and a pad
 * TLV (tag 0) over the rest of the last page; the
 * train never reaches the tail register 0x1A154 (a completion without
 * room stays outstanding), and the new head, at the page after the train,
 * goes to the shadow word (bus address at 0x178C0/0x178BC) and 0x1A150.
 * Then an 80-byte CMD_STATUS entry (tag 234) on the command-status ring
 * through the SRNG model: payload word 0 the schedule id, word 1 bits
 * 17-21 the queue, word 2 the result (bits 27-31), flush reason (18-25)
 * and users (5-11), word 10 the FES start and FES end positions (words,
 * low and high half), word 11 the command ring slot, word 13 bit 31 the
 * sub-ring, word 14 the train's first page and its page count (high
 * half).  Then the response-status records through the transmit status
 * writer (the MAC model's, which install() attaches, or one a test sets
 * with set_status_writer) and bits 0-1 of 0x9258, whose transmit
 * interrupt is raised while 0x925C enables them (the hook, and the
 * controller line set_tx_intr_line names).  A write of 0x9258 clears its
 * bits, but they stay set while command statuses wait unread; the line
 * follows them.  A command a test ends
 * by flush or abort also sets pending bit r of 0x15440 (sub-ring 0) or
 * 0x15444 (sub-ring 1); those two registers and 0x9258 are
 * write-one-to-clear.
 *
 * Scheduler commands: 0x179E4 bits 17 and 18 and the block command's done
 * bit 31 of 0x179C4 answer as the test sets them (done at once by default).
 * The commands written to 0x179E0 (code in bits 16-31, argument below:
 * 8 resumes queue arg, 9 resumes it after a flush) are kept in order;
 * the model's queues do not pause, so a resume changes nothing else.
 * Two of them are MAC peer commands, their argument a sw_peer_id: 5
 * pauses the peer, 3 marks it inside its TWT service period.  While a
 * peer is paused, a command whose MPDUs go to it (address 1, found in the
 * address search as the entry's sw_peer_id) is held: not sent and not
 * completed, and the commands behind it on its sub-ring complete only
 * after it (they go on the air as they are taken).  Command 3 sends the
 * peer's held commands, in the order they were taken, and lets their
 * rings complete.  A reset forgets the paused peers.
 *
 * A command whose descriptor header gives a start time (header word 8
 * bit 0, its copy's word 2, chips/int/tx_ppdu_desc.h) is taken at once
 * but goes on the air only once the global TSF's low word reaches the
 * time (header word 11, its copy's word 5, compared across the wrap): a
 * thread of the model waits for that time on the Kora clock, so that on
 * the virtual clock it goes at the step that reaches it.  The commands
 * behind a waiting one on its sub-ring wait with it and go after it, and
 * the ring completes in order behind it.  A start already reached goes at
 * once.  Whether its peer is paused or asleep is decided as it goes; a
 * flush or abort of its sub-ring (end_held) ends it unsent; a reset
 * forgets it.
 *
 * A run can lose chosen commands: HW_HWSCH_LOSE="RING:N[,RING:N...]"
 * (read at install) completes the N-th command taken on command ring RING
 * since install with result 1, its MPDUs not acknowledged.
 *
 * The air can fail a share of the MPDUs of chosen commands:
 * HW_HWSCH_FAIL="RING:FIRST[-LAST]:PERCENT[,...]" (read at install) fails
 * PERCENT % (rounded up) of each user's MPDUs of the FIRST-th to LAST-th
 * commands taken on ring RING since install, the first MPDUs of an
 * A-MPDU first; the others of the user are acknowledged.  A command none
 * of whose MPDUs is acknowledged completes with result 1, as a lost one.
 *
 * The real scheduler works on its own; here it acts on the thread of the
 * head write or of the test call.  One lock guards the state; the status
 * writer and the interrupt hook are called without it.
 */
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "chips/int/regs.h"
#include "chips/int/tx_ppdu_desc.h"
#include "chips/int/tx_status_tlv.h"
#include "hw/hw_ppdu_desc.h"
#include "hw/hw_tqm_msduq.h"

namespace hw_hwsch {

constexpr uint32_t MAC_WINDOW = PMAC0_BASE;
constexpr uint32_t RINGS = 21;
constexpr uint32_t ENTRY_LEN = 56;
constexpr uint32_t TAG_FES_START = TX_TLV_FES_START, TAG_FES_USER = TX_TLV_FES_USER, TAG_FES_END = TX_TLV_FES_END,
                   TAG_CMD_STATUS = TX_TLV_CMD_STATUS;
constexpr uint32_t MAX_USERS = 37;
constexpr uint32_t CMD_STATUS_WORDS = 20;

/* A command entry's copy of the descriptor header (bytes 24 on): the id
 * word's command ring, and the TLV area's bus address and length. */
constexpr uint32_t CMD_ID_WORD = 0; /* the copy starts at the id word */
constexpr uint32_t CMD_AREA_LO_WORD = (TX_PPDU_DESC_AREA_LO_OFF - TX_PPDU_DESC_ID_OFF) / 4;
constexpr uint32_t CMD_AREA_HI_WORD = (TX_PPDU_DESC_AREA_HI_OFF - TX_PPDU_DESC_ID_OFF) / 4;
constexpr uint32_t field_of(uint32_t w, uint32_t shift, uint32_t width) { return (w >> shift) & ((1u << width) - 1u); }
inline uint32_t ring_of(const uint32_t *words)
{
    return field_of(words[CMD_ID_WORD], TX_PPDU_DESC_ID_RING_SHIFT, TX_PPDU_DESC_ID_RING_WIDTH);
}
inline uint64_t area_of(const uint32_t *words)
{
    return words[CMD_AREA_LO_WORD] |
           (uint64_t)field_of(words[CMD_AREA_HI_WORD], TX_PPDU_DESC_AREA_HI_SHIFT, TX_PPDU_DESC_AREA_HI_WIDTH) << 32;
}
inline uint32_t area_len_of(const uint32_t *words)
{
    return field_of(words[CMD_AREA_HI_WORD], TX_PPDU_DESC_AREA_UNITS_SHIFT, TX_PPDU_DESC_AREA_UNITS_WIDTH) *
           TX_PPDU_DESC_AREA_UNIT_BYTES;
}

struct pulled;
/* A command the model took. */
struct command {
    uint32_t ring = 0;
    uint32_t sub = 0;
    uint32_t entry = 0;                 /* index in the sub-ring */
    uint32_t words[ENTRY_LEN / 4] = {}; /* the entry as read */
    hw_ppdu_desc::chain desc;           /* the descriptor's TLV chain */
    uint32_t users = 0;                 /* the descriptor header's user count */
    uint32_t fail_pct = 0;              /* share of each user's MPDUs the air fails (HW_HWSCH_FAIL) */
    uint64_t unacked = 0;               /* users whose receiver the air does not answer */
    uint64_t asleep = 0;                /* users whose station slept for TWT as it was taken */
    /* The MSDUs the MAC took from TQM's MSDU queues for the command's
     * queue-manager users (pull_users), shared by the command's copies. */
    std::shared_ptr<pulled> pull;
    /* A DPD training packet of the DPD queue: FES type (schedule id bits
     * 15-20) 63. */
    bool dpd() const { return ((words[0] >> 15) & 0x3Fu) == 63u; }
};

/* One queue-manager user's MSDUs, one MPDU each, in the order taken. */
struct pulled_user {
    uint32_t user = 0;
    uint32_t queue = 0; /* the TQM number of the MSDU queue */
    std::vector<hw_tqm_msduq::msdu> msdus;
    uint32_t failed = 0;  /* the first this many were not acknowledged (set at completion) */
    bool settled = false; /* released to the host (at completion, once) */
};
struct pulled {
    std::vector<pulled_user> users;
};

/* What a completion reports. */
struct result {
    uint32_t cmd_result = 0;   /* CMD_STATUS word 4 bits 27-31 */
    uint32_t flush_reason = 0; /* bits 18-25 */
};

/* Claims the scheduler's registers of MAC 0's window (idempotent) and
 * forgets all model state. */
void install();
void uninstall();
/* The hardware reset: every tail, outstanding command, FES head and the
 * scheduler's answers back to their start values; the MSDUs outstanding
 * commands took from the MSDU queues go back to the host as given up. */
void mac_reset();

void set_sub1_base(uint32_t ring, uint64_t bus);
/* Completes every command as it is taken (true, the default) or holds them
 * until release() or end_held(). */
void set_auto_complete(bool on);
/* The result of automatic completions. */
void set_result(const result &r);
/* Completes the first n held commands of a sub-ring with res; returns how
 * many completed. */
uint32_t release(uint32_t ring, uint32_t sub, uint32_t n, const result &res);
/* Completes the n oldest held commands of every ring and sub-ring, in the
 * order the model took them, with res; returns how many completed. */
uint32_t release_oldest(uint32_t n, const result &res);
/* Commands held on every ring and sub-ring. */
uint32_t held_total();
/* Ends every held command of a sub-ring by flush or abort: completes them
 * with res and sets the sub-ring's pending bit r.  Returns the count. */
uint32_t end_held(uint32_t ring, uint32_t sub, const result &res);
uint32_t outstanding(uint32_t ring, uint32_t sub);

/* Every command taken since install or mac_reset, in order. */
std::vector<command> taken();
/* Writes of a sub-ring's head register since install or mac_reset,
 * whether or not they handed over entries. */
uint32_t head_writes(uint32_t ring, uint32_t sub);
/* Entries refused (wrong ring bits, head past the ring, memory not DMA). */
uint32_t refused();
/* Completions left outstanding for want of room in a report ring. */
uint32_t report_overflows();

/* The FES status ring's head (words) as the model last published it. */
uint32_t fes_head();
/* Writes n words at the FES head as they are, without the page rule (a
 * damaged report), and publishes the new head.  False without room. */
bool inject_fes(const uint32_t *words, uint32_t n);
/* Sets the shadow word and the head register to these values (a glitch
 * of the shadow); the next completion publishes the true head again. */
void force_shadow(uint32_t shadow, uint32_t head_reg);

/* Scheduler command answers. */
void set_cmd_status(bool busy, bool err);
void set_block_done(bool done);
/* The commands written to 0x179E0 since install or mac_reset. */
struct sched_cmd {
    uint32_t code;
    uint32_t arg;
    bool operator==(const sched_cmd &o) const { return code == o.code && arg == o.arg; }
};
std::vector<sched_cmd> sched_cmds();
/* The MAC peer commands (codes of 0x179E0). */
constexpr uint32_t PEER_CMD_SP = 3, PEER_CMD_PAUSE = 5;
/* Whether the MAC holds the peer (command 5, no command 3 since). */
bool peer_paused(uint32_t sw_peer_id);
/* Commands held for a paused peer now, and since install or mac_reset. */
uint32_t parked();
uint32_t parked_since_reset();
/* Commands waiting for their start time now, and commands held for it
 * since install or mac_reset. */
uint32_t waiting();
uint32_t timed_since_reset();
/* The sw_peer_ids of the receivers of a command's MPDUs (each address 1,
 * as air_send builds it, the address search finds; group addresses and
 * unknown ones give none), without repeats. */
std::vector<uint16_t> receiver_peers(const command &c);
/* Reads of the block command register since install. */
uint32_t block_reads();

/* The transmit status writer: called once per completed command with its
 * response-status records to write.  install() attaches mac_status_writer;
 * a test replaces it or detaches it (null) until the next install. */
using status_writer = void (*)(const command &cmd, const result &res, void *ctx);
void set_status_writer(status_writer fn, void *ctx);
/* The MAC model's transmit status writer (hw_mac_xmit::ppdu_end) on the
 * descriptor block whose TLV area the command's header words 48 and 52
 * name (the block starts 128 bytes before the area); a command naming no
 * area (below 128) writes nothing. */
void mac_status_writer(const command &cmd, const result &res, void *ctx);
/* Puts every MPDU of a taken command on the air (hw_hwsch_air.cpp): the
 * MPDU-details entries (tag 0x0A9) of the descriptor's chain in order,
 * each naming its buffer list and entry (payload words 0-1 the list's bus
 * address, word 2 bits 0-2 the entry, bits 4-17 the MPDU length, words 3
 * and 4 the packet number), the buffer entry its frame's bus address and
 * length; the user's record (44 bytes at the type's record offset + 44 x
 * user) gives the MPDU count (byte 10), the frame control (bytes 2-3),
 * the QoS control (4-5), the start sequence number (6-7) and the cipher
 * byte (8).  An Ethernet frame is sent as the MAC encapsulates it: QoS
 * Data with the To DS, From DS and More Data bits of the record's frame
 * control, address 2 the transmitter address of the block header (bytes
 * 96-101); From DS (an access point's) address 1 the Ethernet destination
 * (the user's peer) and address 3 the Ethernet source; To DS (a
 * station's) address 1 the block header's BSSID (bytes 104-109) and
 * address 3 the Ethernet destination; neither, address 1 the destination
 * and address 3 the BSSID; the TID and the QoS control of the record, sequence number the
 * start plus the MPDU's position, LLC/SNAP; with the cipher byte the
 * Protected bit and the security header with the entry's packet number,
 * enciphered by the crypto engine with the receiver's installed key
 * (hw_mac_crypto: key id, body, MIC; the number as the key's one transmit
 * counter settles it, a pulled MSDU its key's next); an MPDU whose receiver has no key
 * is not sent (the engine counts it).  Each frame goes with its user's first
 * rate series (6 Mbit/s for a user without one).  Every MPDU of a command
 * is one PPDU on the air: one TSF, one A-MPDU reference (the schedule
 * id).  In a downlink HE or EHT multi-user PPDU, whose 0x08A TLV carries
 * the signalling common field (payload bytes 480-487 the low eight bits
 * of the RU allocation subfields of its 20 MHz channels from the lowest,
 * the word at 488 bit 31 set, bits 0-3 the subfield count, 8-9 the centre
 * 26-tone RU bits, 16-19 the signalling MCS, 20-27 bit 8 of each
 * subfield, 28 for EHT-SIG), each user's frames carry its RU from its
 * rate entry (word 0 bits 8-11 the RU type, 0-7 its first 26-tone unit)
 * and that signalling.  An MPDU whose length is its buffer's plus the 4-byte
 * FCS holds an 802.11 frame of the firmware's own (a self-generated
 * frame): it goes on the air as it is, alone in its PPDU.  A broken
 * chain, an entry that names no frame, any other length that differs
 * from the buffer's or more MPDUs than the record counts sends nothing of
 * the command. */
void air_send(const command &c);
/* The MAC's pull for the queue-manager users of c: each TQM command TLV
 * (0x091, chips/int/tx_ppdu_tlv.h) naming an MSDU queue takes up to the
 * smaller of its MPDU count and its block-ack window from the head of that
 * queue (hw_tqm_msduq::take), one MSDU per MPDU; the user's MPDUs go on
 * the air as one A-MPDU with its record's QoS control, sequence numbers
 * from the record's start, and the completion's user TLV counts them.
 * Once the command completes, its pulled MSDUs are released to the host
 * in one go (hw_tqm_msduq::settle), each acknowledged one as transmitted.
 * Nothing is taken for a user whose command names no queue. */
void pull_users(command &c);
/* The MPDUs of user u in a command's chain (the MPDU-details entries
 * naming a buffer list, and the MSDUs pulled for it), as air_send sends
 * them. */
uint32_t user_mpdus(const command &c, uint32_t u);
/* The users of c with a frame the firmware wrote itself, or MSDUs pulled
 * from a queue manager's queue, whose receiver the air does not
 * acknowledge (hw_air::acknowledges): their MPDUs complete
 * unacknowledged, and the pulled MSDUs go back to the host as given up. */
uint64_t unacked_users(const command &c);
/* The users whose data frames go to a placed station asleep for its TWT
 * agreements now (hw_air::twt_sleeps), as the air counts them; in *lost
 * those of them unheard (the station is not kept acknowledging). */
uint64_t asleep_users(const command &c, uint64_t *lost);
/* The bandwidth code a PPDU asked at bw goes on the air at: no wider than
 * the MAC's bandwidth limit register (MAC_TX_MAX_BW_OFF) when its limit is
 * in force, nor than the part of the channel around the primary that the
 * air's noise leaves free (hw_mac_cca::free_primary_bw). */
uint8_t air_bw(uint8_t bw);
/* The bandwidth code the command's first user's rate series asks (0, 20
 * MHz, without one or for a broken chain). */
uint8_t asked_bw(const command &c);
/* Commands air_send refused as broken since install or mac_reset. */
uint32_t air_refused();
void air_refused_clear();

/* Called when the transmit interrupt is raised (0x9258 AND 0x925C bits
 * 0-1 become non-zero). */
void set_tx_intr_hook(void (*fn)(void *ctx), void *ctx);
/* The controller line the transmit interrupt drives (none at install). */
void set_tx_intr_line(uint32_t line);
/* 0x9258 AND 0x925C, bits 0-1. */
uint32_t tx_intr_pending();

}  // namespace hw_hwsch
