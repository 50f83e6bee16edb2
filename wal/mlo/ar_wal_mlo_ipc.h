/*
 * Multi-link inter-chip messages: fixed-size messages with a one-byte type
 * between the links (hardware links 0-5) of a multi-link group, carried
 * over one channel per (kind, source link, destination link) and
 * dispatched on the receiving side to the handler of the type, on the
 * thread that the channel's kind names.
 *
 * The channel descriptor and the message header are shared with the
 * partner images and laid out identically in every image (golden-byte
 * tests); everything a partner writes into the shared region is checked
 * before it is used.
 */
#pragma once

#include <cstddef>
#include <cstdint>

struct wal_soc;
struct wal_pdev;

/* ---- kinds, transports and the descriptor ------------------------------------------ */

#define WAL_MLO_IPC_KINDS 7u     /* 0-3 software-served, 4-6 hardware-programmed */
#define WAL_MLO_IPC_SW_KINDS 4u  /* the kinds the consumer threads serve */
#define WAL_MLO_IPC_LINKS 6u     /* hardware links of a group */
#define WAL_MLO_IPC_ALL_LINKS 7u /* doorbell destination: every ready link */
#define WAL_MLO_IPC_RING_SLOTS 512u
#define WAL_MLO_IPC_HW_RING_SLOTS 32u /* slots of a hardware channel's ring */
#define WAL_MLO_IPC_MSG_MAX 68u /* the largest slot (kind 1) */

/* Transport word. */
#define WAL_MLO_IPC_XPORT_SW 0u     /* inter-thread message */
#define WAL_MLO_IPC_XPORT_LOCAL 1u  /* ring inside the chip, a thread signal wakes the consumer */
#define WAL_MLO_IPC_XPORT_REMOTE 2u /* ring between chips, the multi-link doorbell wakes it */
#define WAL_MLO_IPC_XPORT_HW 3u     /* hardware-programmed ring (kinds 4-6) */

/* Flags word. */
#define WAL_MLO_IPC_F_PROD (1u << 5)   /* producer side initialised */
#define WAL_MLO_IPC_F_CONS (1u << 6)   /* consumer side initialised */
#define WAL_MLO_IPC_F_CACHED (1u << 7) /* descriptor cached by the sender */

/* Routing word. */
#define WAL_MLO_IPC_RT_MAC(r) ((r)&0xFu)
#define WAL_MLO_IPC_RT_DEST(r) (((r) >> 4) & 0xFu)
#define WAL_MLO_IPC_RT_BIT(r) (((r) >> 8) & 0xFu)
#define WAL_MLO_IPC_ROUTING(mac, dest, bit) (((mac)&0xFu) | ((dest)&0xFu) << 4 | ((bit)&0xFu) << 8)
/* Chip word: the producer's chip in bits 15-17, the consumer's in 18-20. */
#define WAL_MLO_IPC_CHIPS(src, dst) (((src)&7u) << 15 | ((dst)&7u) << 18)
#define WAL_MLO_IPC_CHIP_SRC(w) (((w) >> 15) & 7u)
#define WAL_MLO_IPC_CHIP_DST(w) (((w) >> 18) & 7u)

/* One channel (72 bytes, 64-byte aligned where it is allocated).  Words 4
 * and 5 are the ring record's bus address, or, for the software transport,
 * the target thread and the inter-thread message id.  The acknowledge word
 * the consumer's set-up writes all ones into is word 10. */
struct wal_mlo_ipc_desc {
    uint32_t kind;
    uint32_t transport;
    uint32_t flags;
    uint32_t reserved;
    alignas(8) uint64_t ring_pa;
    uint32_t routing;
    uint32_t chips;
    uint64_t ack_pa;
    uint32_t ack;
    uint32_t spare[7];
};
static_assert(offsetof(wal_mlo_ipc_desc, ring_pa) == 16, "ring address in words 4-5");
static_assert(offsetof(wal_mlo_ipc_desc, routing) == 24, "routing in word 6");
static_assert(offsetof(wal_mlo_ipc_desc, chips) == 28, "chip numbers in word 7");
static_assert(offsetof(wal_mlo_ipc_desc, ack_pa) == 32, "acknowledge address in words 8-9");
static_assert(sizeof(wal_mlo_ipc_desc) == 72, "the channel descriptor is 72 bytes");

/* ---- the message header ---------------------------------------------------------- */

/* The first four bytes of every message. */
struct wal_mlo_msg_hdr {
    uint8_t type;      /* 0-62, 63, 65, 66 */
    uint8_t dest_bmap; /* bit n: hardware link n */
    uint8_t src;       /* bits 0-2 the source hardware link, 3-7 the type's */
    uint8_t b3;        /* the type's */
};
static_assert(sizeof(wal_mlo_msg_hdr) == 4, "the message header is four bytes");
#define WAL_MLO_MSG_SRC_LINK(b2) ((b2)&7u)
#define WAL_MLO_MSG_TYPES 67u /* types 0-66 */

/* A message as senders hold it: the header and the type's payload in a
 * record of the largest slot, so that a send copies a whole slot of any
 * kind from it. */
union wal_mlo_ipc_msg {
    wal_mlo_msg_hdr hdr;
    uint8_t bytes[WAL_MLO_IPC_MSG_MAX];
};
static_assert(sizeof(wal_mlo_ipc_msg) == WAL_MLO_IPC_MSG_MAX, "a message record is the largest slot");

/* The slot size of a kind: 68 kind 1, 56 kind 2, 48 kind 3, 44 otherwise. */
uint32_t wal_mlo_ipc_slot_bytes(uint32_t kind);
/* The software transport's size of a type: the table's, 4 above 62. */
uint32_t wal_mlo_ipc_sw_size(uint32_t type);
/* The consumer thread, its local wake-up signal, its inter-thread message
 * and its doorbell bit of kinds 0-3 (0xFF for the others). */
uint32_t wal_mlo_ipc_kind_thread(uint32_t kind);
uint32_t wal_mlo_ipc_kind_signal(uint32_t kind);
uint32_t wal_mlo_ipc_kind_msg_id(uint32_t kind);
uint32_t wal_mlo_ipc_kind_doorbell_bit(uint32_t kind);

/* ---- sending ------------------------------------------------------------------------ */

/* Send results. */
#define WAL_MLO_IPC_OK 0u
#define WAL_MLO_IPC_E_FULL 2u    /* ring or message FIFO full: dropped and counted */
#define WAL_MLO_IPC_E_BAD 3u     /* no channel, or one whose ring record is unusable */
#define WAL_MLO_IPC_E_DROPPED 4u /* dropped for the multi-link recovery and counted */

/* Sends one message on a producer channel: dropped during the
 * multi-link recovery as the recovery state asks; the software transport
 * posts the first bytes of msg, the type's size, to the consumer thread;
 * the ring transports copy one slot of the kind's size from msg and
 * commit it, which raises the consumer's thread signal or rings its
 * doorbell.  Any thread; one producer thread at a time per channel. */
uint32_t wal_mlo_ipc_send(wal_mlo_ipc_desc *chan, const wal_mlo_ipc_msg *msg);
/* The sending pdev's producer channel of a kind (0-6) towards a hardware
 * link (0-5), or null; a channel of kinds 4-6 is the one the own link
 * published in its shared state. */
wal_mlo_ipc_desc *wal_mlo_ipc_chan_get(wal_pdev *pdev, uint32_t kind, uint32_t dest_link);
/* Counts and rings doorbell bit of destination link dest (7: every ready
 * link but this image's own) from MAC mac. */
void wal_mlo_ipc_ring_doorbell(uint32_t mac, uint32_t dest, uint32_t bit);
/* The platform ring's doorbell: producer and consumer attributes of a
 * ring between chips are (MAC id, doorbell bit) and (destination link,
 * doorbell bit); signal 7 is also counted in the doorbell statistics. */
void wal_mlo_doorbell_notify(uint32_t producer_tid, uint32_t consumer_tid, uint32_t signal);
struct wal_mlo_doorbell_stats {
    uint32_t rings;      /* every call */
    uint32_t sig7_rings; /* calls with signal 7 */
    uint32_t last_producer;
    uint32_t last_consumer;
    uint32_t last_signal;
};
void wal_mlo_doorbell_stats_get(wal_mlo_doorbell_stats *out);
/* A TQM-path message (types 23-29, 66) towards chip with flag: dropped
 * under the recovery rules of wal_mlo_ipc_send; delivered at once on
 * "WLAN RT0" with the soc's local-delivery switch, or on "WLAN_TQM" to
 * this chip when the flag says so; otherwise posted on the calling
 * thread's TQM command queue for the chip through the TQM command path of
 * the pdev of the message's source link and counted in that pdev's
 * tqm_sent (tqm_unsent when the thread has no queue, the link no pdev, or
 * the queue no room: WAL_MLO_IPC_E_BAD or WAL_MLO_IPC_E_FULL). */
uint32_t wal_mlo_tqm_ipc_send(uint32_t chip, const wal_mlo_ipc_msg *msg, uint32_t flag);
/* The TQM command queue a TQM-path message to chip takes from the calling
 * thread: on "WLAN_TQM" the TQM thread's queue; on the pdev's owner
 * thread its queue; on the pdev's scheduler thread the scheduler's queue
 * of the pdev's MAC for chip (its queue of this chip when it keeps none
 * for chip); on the pdev's secondary thread and on "WLAN_TX_DE" the
 * thread's queue (one per thread, whatever the chip); null on any other
 * thread. */
struct wal_tqm_cmdq;
wal_tqm_cmdq *wal_mlo_tqm_queue_for_chip(wal_pdev *pdev, uint32_t chip);

/* ---- set-up ------------------------------------------------------------------------- */

/* Builds the pdev's producer channels (soc attach): for each kind 0-3 and
 * each ready hardware link other than the own one, a descriptor and its
 * ring, a transport-2 ring in the own link's area of the shared region
 * for a link of another chip (its bus address published in the own
 * link's shared state), a transport-1 ring in arenas 13 and 14 for a
 * link of this chip; then, in the same area, the hardware channels of
 * kinds 4-6 (transport 3, 44-byte slots) towards every link of each
 * partner chip that the soc's link entries record for the kind, each
 * published and its producer side of the MAC's multi-link ring
 * programmed.  Logs "MLO : wal_mlo_producer_sw_ipc_init return.
 * Src link %d not valid!!" and builds nothing when the shared link
 * states are present and the own link's is not ready. */
void wal_mlo_producer_sw_ipc_init(wal_soc *soc, wal_pdev *pdev);
/* Producer-side set-up of one descriptor. */
void wal_mlo_producer_ipc_init(wal_mlo_ipc_desc *chan);
/* A software-transport descriptor of kind towards thread with msg_id. */
void wal_mlo_ipc_sw_desc_init(wal_mlo_ipc_desc *chan, uint32_t kind, uint32_t thread, uint32_t msg_id);
/* Consumer-side set-up (MAC 0 only; another MAC is fatal). */
void wal_mlo_consumer_sw_ipc_init(wal_pdev *pdev);
void wal_mlo_consumer_hw_ipc_init(wal_pdev *pdev);
/* The consumer channel of (kind, source link) on link, or null: the
 * producer descriptor of a link of this chip, or the translated address a
 * partner chip's link published; an address that translates to nothing is
 * no channel. */
wal_mlo_ipc_desc *wal_mlo_ipc_channel_lookup(uint32_t kind, uint32_t link, uint32_t source);
/* Programs the MAC's doorbell enable mask of group 0-3 (pdev attach):
 * 0x11 (0x311 in factory-test mode), 0x2, 0x4, 0x8. */
void wal_mlo_doorbell_enable(wal_pdev *pdev, uint32_t group);
/* Bit g set once group g was enabled. */
uint32_t wal_mlo_doorbell_enabled_mask(void);

/* ---- receiving ---------------------------------------------------------------------- */

/* Signal handler of the consumer threads for rings inside the chip: the
 * argument is the channel. */
uint32_t wal_mlo_consumer_drain(void *chan);
/* Handler of the multi-link doorbell interrupt on each consumer thread
 * (MAC 0 only), and its factory-test replacement on "WLAN RT0". */
void wal_mlo_doorbell_process(wal_pdev *pdev);
void wal_mlo_ftm_ping_process(wal_pdev *pdev);
/* The factory test's callback of a ping reply from src_link (null: none). */
void wal_mlo_ftm_ping_resp_register(void (*cb)(uint32_t src_link));
/* The thread rows' forms: the argument is the pdev (null: pdev 0). */
uint32_t wal_mlo_doorbell_sig(void *arg);
uint32_t wal_mlo_ftm_ping_sig(void *arg);
/* Dispatches a message of a channel by kind; the per-kind dispatchers are
 * also the data-message handlers of messages 141 to 144 (argument: the
 * pdev, null for pdev 0). */
void wal_mlo_ipc_dispatch(wal_pdev *pdev, const wal_mlo_ipc_desc *chan, const uint8_t *msg, uint32_t len);
void wal_mlo_ipc_dispatch_sched(void *pdev, void *msg, uint16_t len);
void wal_mlo_ipc_dispatch_rt(void *pdev, void *msg, uint16_t len);
void wal_mlo_ipc_dispatch_be(void *pdev, void *msg, uint16_t len);
void wal_mlo_ipc_dispatch_txde(void *pdev, void *msg, uint16_t len);
/* Messages that arrive in the TQM status (types 23-29, 66). */
void wal_mlo_tqm_ipc_dispatch(const uint8_t *msg, uint32_t len);
/* The chip-number byte of a hardware link (0 above 5). */
uint32_t wal_mlo_link_state_byte(uint32_t hw_link_id);
/* Recovery: rings the doorbells of non-empty rings again, and the
 * broadcast doorbells a partner has not taken (MAC 0 only). */
void wal_mlo_ipc_kick_rings(uint32_t mac_id);
void wal_mlo_bcast_doorbell_resend(wal_pdev *pdev);

/* The WAL message ids of the software transport. */
#define WAL_MLO_IPC_MSG_SCHED 141u
#define WAL_MLO_IPC_MSG_RT 142u
#define WAL_MLO_IPC_MSG_BE 143u
#define WAL_MLO_IPC_MSG_TXDE 144u

/* ---- the shared link state ---------------------------------------------------------- */

/* One per hardware link in the shared region, written by the image that
 * serves the link: byte 1 bit 1 marks it ready. */
#define WAL_MLO_LINK_READY 0x02u
#define WAL_MLO_DB_BITS 5u /* doorbell bits 0-4 */
struct wal_mlo_link_state {
    uint8_t chip;
    uint8_t flags;
    uint8_t hw_link_id;
    uint8_t pad;
    uint32_t ml_peer_count;
    uint32_t db_sent[WAL_MLO_IPC_LINKS][WAL_MLO_DB_BITS];               /* by destination link */
    uint32_t db_recv[WAL_MLO_IPC_LINKS][WAL_MLO_DB_BITS];               /* by source link */
    alignas(8) uint64_t desc_pa[WAL_MLO_IPC_KINDS * WAL_MLO_IPC_LINKS]; /* entry kind + 7 x destination */
};
static_assert(offsetof(wal_mlo_link_state, db_sent) == 8 && offsetof(wal_mlo_link_state, desc_pa) == 248,
              "shared link state layout");
static_assert(sizeof(wal_mlo_link_state) == 584, "shared link state is 584 bytes");
/* Where the link states and the channel areas lie in the region. */
#define WAL_MLO_LINK_STATE_OFF 0x1000u
#define WAL_MLO_LINK_STATE_STRIDE 0x400u
#define WAL_MLO_CHAN_AREA_OFF 0xC1000u
#define WAL_MLO_CHAN_AREA_BYTES 0x95000u

/* This link's and a link's shared state (null when absent). */
wal_mlo_link_state *wal_mlo_link_state_get(uint32_t hw_link_id);
/* The pdev of this image that serves hardware link link, or null. */
wal_pdev *wal_mlo_pdev_of_link(uint32_t link);
/* This image's own hardware link (0xFF before the set-up). */
uint32_t wal_mlo_own_link(void);

/* ---- counters ------------------------------------------------------------------------ */

/* Received messages dropped for an out-of-range type or source link, per
 * kind, and the last message each kind dispatched (crash dumps, tests). */
struct wal_mlo_ipc_rx_rec {
    uint32_t count;       /* messages dispatched */
    uint32_t bad;         /* dropped: type or source link out of range */
    uint32_t last_thread; /* thread of the last dispatch */
    uint32_t last_len;
    uint8_t last[WAL_MLO_IPC_MSG_MAX];
};
const wal_mlo_ipc_rx_rec *wal_mlo_ipc_rx_get(uint32_t kind);

/* The entry of a message the multi-link layer took: the dispatchers hand
 * it each message of a type whose layer this image does not build, and
 * the transmit path's handlers (wal_mlo_tx.h) each message they take.  It
 * keeps nothing in the image; it sits in a file of its own
 * (wal/mlo/wal_mlo_ipc_msg_call.cpp) so that a test can link its own entry
 * ahead of the WAL's library. */
void wal_mlo_ipc_msg_seen(wal_pdev *pdev, const uint8_t *msg, uint32_t len);
