/*
 * TWT on the access point: the per-MAC, per-vdev and per-peer contexts,
 * the individual TWT agreements, the one event entry through which every
 * request reaches them, and the beacon's broadcast TWT element.
 *
 * All TWT state of a pdev belongs to its scheduler thread ("WLAN_SCHED0"):
 * other threads post their requests as message 103 (twt_ap_post_event),
 * which that thread hands to twt_ap_pause_event; the connection pause
 * calls the entry in place from that thread (kind 7).  Results for the
 * host leave as message 104 to "WLAN BE" (twt_ap_msg_*).  Frames go on
 * the air through the soc's TWT frame send operation, which the WLAN
 * layer installs (twt_ap_ops.send_frame) and which calls back with each
 * frame's transmit status.
 */
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/cmnos/cmnos_timer.h"
#include "sched/twt_ap_codec.h"

struct wal_pdev;
struct wal_vdev;
struct wal_peer;
struct pool_mgr_pool;
struct pool_mgr_set;
struct sm_obj;

/* ---- the event record ------------------------------------------------------------- */

enum twt_ap_evt_kind : uint32_t {
    TWT_AP_EVT_ENABLE = 0,
    TWT_AP_EVT_DISABLE = 1,
    TWT_AP_EVT_VDEV_CONFIG = 2,
    TWT_AP_EVT_VDEV_CREATE = 3,
    TWT_AP_EVT_VDEV_DELETE = 4,
    TWT_AP_EVT_VDEV_UP = 5,
    TWT_AP_EVT_VDEV_BEACONING = 6,
    TWT_AP_EVT_VDEV_PAUSED = 7, /* the vdev goes down */
    TWT_AP_EVT_PEER_ADD = 8,
    TWT_AP_EVT_PEER_DEL = 9,
    TWT_AP_EVT_ADD_DIALOG = 10,
    TWT_AP_EVT_DEL_DIALOG = 11,
    TWT_AP_EVT_FRAME_RX = 12,
    TWT_AP_EVT_PAUSE_DIALOG = 14,
    TWT_AP_EVT_RESUME_DIALOG = 15,
    TWT_AP_EVT_SCHED_MODE = 16,
    TWT_AP_EVT_SP_UPDATE = 17,
    TWT_AP_EVT_BTWT_INVITE = 18,
    TWT_AP_EVT_BTWT_REMOVE = 19,
    TWT_AP_EVT_CTRL_FLAGS = 20,
    TWT_AP_EVT_SLOT_LOG = 21,
    TWT_AP_EVT_PAUSE_ALL = 22,
    TWT_AP_EVT_RESUME_ALL = 23,
    TWT_AP_EVT_BTWT_REAPPLY = 24,
    TWT_AP_EVT_BTWT_DELETE = 25,
    TWT_AP_EVT_REARM = 26,
};
#define TWT_AP_EVT_KINDS 27u

/* The host's TWT enable command as the enable request (kind 0) carries
 * it: its words after the TLV header, from the pdev id on. */
#define TWT_AP_SCHED_PARAMS 14u
struct twt_ap_enable_cmd {
    uint32_t pdev_id;
    uint32_t sta_cong_timer_ms;
    uint32_t mbss_support;
    /* The MAC's scheduling parameters, in the order of twt_ap_sched_params:
     * [0] default slot duration (TU); 0 keeps the block the MAC has. */
    uint32_t sched[TWT_AP_SCHED_PARAMS];
    uint32_t reserved;
    uint32_t flags; /* the mode word; bit 7: emptied broadcast sessions stay */
};
#define TWT_AP_ENABLE_CMD_BYTES 76u
static_assert(sizeof(twt_ap_enable_cmd) == TWT_AP_ENABLE_CMD_BYTES, "the enable command's words");

/* The enable request: kind 0, a reserved word, the WAL pdev, then the
 * command (88 bytes on the image). */
struct twt_ap_enable_req {
    uint32_t kind;
    uint32_t reserved;
    wal_pdev *pdev;
    twt_ap_enable_cmd cmd;
};

/* The disable request (20 bytes on the image): kind 1, a reserved word,
 * the WAL pdev, the host's last disable reason and the command's flags. */
struct twt_ap_disable_req {
    uint32_t kind;
    uint32_t reserved;
    wal_pdev *pdev;
    uint32_t reason;
    uint32_t value;
};

/* The scheduling parameter block of a MAC, kept for the TWT scheduling
 * policy: each takes its command word, held at the field's largest value
 * when the word is larger. */
struct twt_ap_sched_params {
    uint8_t slot_dur_tu;
    uint8_t cong_setup_pct;
    uint8_t cong_teardown_pct;
    uint8_t cong_critical_pct;
    uint8_t intf_teardown_pct;
    uint8_t intf_setup_pct;
    uint8_t min_sta_setup;
    uint8_t min_sta_teardown;
    uint8_t bcast_slots;
    uint8_t min_twt_slots;
    uint8_t max_twt_sta;
    uint8_t pad;
    uint16_t mode_check_ms;
    uint16_t add_slot_ms;
    uint16_t remove_slot_ms;
};

/* Host dialog parameters of an add dialog (kind 10). */
struct twt_ap_dialog_params {
    uint8_t dialog_id;
    uint8_t setup_cmd; /* TWT_CMD_* */
    uint8_t flags;     /* TWT_PS_F_TRIGGER, _UNANNOUNCED, _PROTECTION */
    uint8_t btwt_id;
    uint32_t wake_intvl_us;
    uint32_t wake_dura_us;
    uint16_t mantissa;
    uint16_t link_id_bitmap;
    uint32_t twt_offset_us; /* from the beacon reference; 0: the AP chooses */
    uint8_t rtwt_dl_tids;
    uint8_t rtwt_ul_tids;
    uint8_t b_twt_recommendation; /* broadcast */
    uint8_t pad;
};

#define TWT_AP_ADD_F_BROADCAST (1u << 0)

/* Frame types of kind 12 */
#define TWT_AP_FRAME_SETUP 0u
#define TWT_AP_FRAME_TEARDOWN 1u
#define TWT_AP_FRAME_INFO 2u

/* The request record of twt_ap_pause_event: kind, a reserved word, then a
 * pdev or vdev (a), a vdev or peer (b) and the kind's payload.  A record
 * is read only as far as the length it comes with. */
struct twt_ap_event {
    uint32_t kind;
    uint32_t reserved;
    void *a;
    void *b;
    union {
        uint32_t value;        /* 2 mode, 16, 20 */
        uint32_t bcn_intvl_tu; /* 5 */
        uint32_t btwt_id;      /* 24, 25 */
        struct {
            uint32_t btwt_id;
            uint8_t dl_tids; /* 0: the schedule's own */
            uint8_t ul_tids;
            uint16_t pad;
        } member;              /* 18, 19 */
        uint32_t keep;         /* 7 */
        uint32_t caps;         /* 8 */
        struct {
            twt_ap_dialog_params p;
            uint32_t flags;       /* TWT_AP_ADD_F_* */
            uint32_t persistence; /* broadcast update: beacons announcing it */
        } add;                    /* 10 */
        struct {
            uint32_t dialog_id;
            uint32_t all;
            uint32_t persistence;
        } del; /* 11 */
        struct {
            uint32_t dialog_id;
            uint32_t pad;
            uint64_t next_twt_offset_us; /* 15, 23 */
            uint32_t size;               /* 15 */
        } dialog;                        /* 14, 15, 23 */
        struct {
            uint32_t type; /* TWT_AP_FRAME_* */
            uint32_t pad;
            union {
                twt_teardown teardown;
                twt_info info;
                twt_setup_details setup; /* 16 + 48 per set used */
            };
        } frame; /* 12 */
    } u;
};
#define TWT_AP_EVT_HDR_BYTES offsetof(twt_ap_event, u)
static_assert(offsetof(twt_ap_enable_req, pdev) == offsetof(twt_ap_event, a), "the enable request's pdev");
static_assert(sizeof(twt_ap_enable_req) <= sizeof(twt_ap_event), "an enable request fits an event record");
static_assert(offsetof(twt_ap_disable_req, pdev) == offsetof(twt_ap_event, a), "the disable request's pdev");
#define TWT_AP_EVT_FRAME_BYTES (TWT_AP_EVT_HDR_BYTES + 8u)

/* Takes an event record of len bytes on the pdev's scheduler thread (ctx
 * unused): the entry hands it to the dispatcher (twt_ap_event.cpp), from
 * a file of its own so that a test can link its own entry ahead of the
 * scheduler's library.  Kind 13 and kinds above 26 are ignored, as is a
 * record shorter than its kind's fields. */
void twt_ap_pause_event(void *ctx, const twt_ap_event *evt, uint32_t len);
void twt_ap_event_dispatch(void *ctx, const twt_ap_event *evt, uint32_t len);

/* Posts the record (len bytes) to the pdev's scheduler thread as message
 * 103; 0 when posted, non-zero when the queue had no room. */
#define TWT_AP_EVT_MSG_ID 103u
uint32_t twt_ap_post_event(const twt_ap_event *evt, uint32_t len);

/* ---- host messages ---------------------------------------------------------------- */

#define TWT_AP_HOST_MSG_ID 104u
enum twt_ap_msg_kind : uint32_t {
    TWT_AP_MSG_ENABLE = 0,
    TWT_AP_MSG_DISABLE = 1,
    TWT_AP_MSG_SCHED_ADD = 2,
    TWT_AP_MSG_SCHED_DEL = 3,
    TWT_AP_MSG_SESSION = 4,
    TWT_AP_MSG_SP = 5,
};
/* Session event types of kind 4 */
#define TWT_AP_SESS_ADDED 1u
#define TWT_AP_SESS_DELETED 2u
#define TWT_AP_SESS_PAUSED 3u
#define TWT_AP_SESS_RESUMED 4u
/* Status values of kind 4 */
#define TWT_AP_ST_OK 0u
#define TWT_AP_ST_UNKNOWN 1u
#define TWT_AP_ST_INVALID 3u /* host parameters the element cannot carry */
#define TWT_AP_ST_NOT_SENT 4u
#define TWT_AP_ST_FAILED 5u
#define TWT_AP_ST_RESUME_NOACK 6u
#define TWT_AP_ST_PEER_TEARDOWN 7u
#define TWT_AP_ST_DISABLE_12 9u
#define TWT_AP_ST_DISABLE_3 12u
#define TWT_AP_ST_DISABLE_4 13u

/* Message 104 payloads.  Kinds 0 and 1: {kind, pdev id}. */
struct twt_ap_msg_pdev {
    uint32_t kind;
    uint32_t pdev_id;
};
/* Kind 4: then, for type 1, the setup details (16 + 48 per set). */
struct twt_ap_msg_sess {
    uint32_t kind;
    uint8_t vdev_id;
    uint8_t pad0[3];
    uint32_t type;
    uint8_t dialog_id;
    uint8_t status;
    uint8_t mac[6];
};
static_assert(sizeof(twt_ap_msg_sess) == 20, "session message head is 20 bytes");
#define TWT_AP_MSG_SESS_DETAILS_AT 24u

/* Kinds 2 and 3: a peer registered with or removed from the scheduler's
 * TWT policy. */
struct twt_ap_msg_peer {
    uint32_t kind;
    uint8_t vdev_id;
    uint8_t pad0;
    uint16_t peer_id;
    uint8_t mac[6];
    uint16_t pad1;
};
static_assert(sizeof(twt_ap_msg_peer) == 16, "peer registration message is 16 bytes");
/* Kind 5: the vdev's SP start and stop notification; next_sp_us is the
 * low 32 bits of the TSF to wake at (0 inside an SP or without sessions). */
struct twt_ap_msg_sp {
    uint32_t kind;
    uint32_t vdev_id;
    uint32_t inside_sp;
    uint32_t next_sp_us;
    uint32_t reserved;
};
static_assert(sizeof(twt_ap_msg_sp) == 20, "SP notification is 20 bytes");

/* ---- contexts --------------------------------------------------------------------- */

struct twt_ap_vdev;
struct twt_peer;
struct twt_ap_twt_session_t;
struct twt_ap_btwt_session_t;
struct twt_slot;

/* The seven pools of the soc. */
struct twt_ap_pools {
    pool_mgr_set *pdev;
    pool_mgr_set *vdev;
    pool_mgr_set *peer;
    pool_mgr_set *session; /* a reserved part and a shared part */
    pool_mgr_set *btwt;
    pool_mgr_set *slot;
    pool_mgr_set *slot_assign;
};

/* Enable machine states */
#define TWT_AP_EN_DISABLED 0u
#define TWT_AP_EN_ENABLED 1u

/* control flags */
#define TWT_AP_CF_SCHED_REG (1u << 0) /* scheduler integration in force */
#define TWT_AP_CF_SCHED_ON (1u << 1)  /* integration requested on */
#define TWT_AP_CF_SCHED_OFF (1u << 2) /* integration forced off */
#define TWT_AP_CF_SLOT_TOO_MANY (1u << 5)
#define TWT_AP_CF_BTWT_NO_AUTO_TD (1u << 6)

struct twt_ap_pdev {
    wal_pdev *pdev;
    twt_ap_sched_params sched; /* from the last enable with a slot duration */
    twt_ap_pools *pools; /* null: not initialised */
    uint8_t active_ap_vdevs;
    uint8_t beaconing_ap_vdevs;
    uint8_t vdev_count;
    uint8_t ctrl_flags; /* TWT_AP_CF_* and bits 1-5 */
    twt_ap_vdev *vdev_head;
    twt_ap_vdev *vdev_tail;
    uint16_t session_count;
    uint16_t pad1;
    twt_ap_twt_session_t *sess_head;
    twt_ap_twt_session_t *sess_tail;
    uint32_t en_state; /* TWT_AP_EN_*: the enable machine's state, set on entry */
    uint32_t en_mode;  /* mode word of the last enable */
    wal_vdev *ref_vdev;
    uint64_t ref_tsf;
    uint16_t bcn_intvl_tu;
    uint16_t sched_mode; /* kind 16 */
    kora_mutex_t lock;
    sm_obj *sess_sm;
    uint32_t disable_status;
    /* broadcast sessions of the MAC */
    twt_ap_btwt_session_t *btwt_head;
    twt_ap_btwt_session_t *btwt_tail;
    /* the slot plan */
    uint16_t slot_dur_tu;
    uint16_t slot_count;
    twt_slot *slot_head;
    twt_slot *slot_tail;
    uint16_t twt_peer_count;
    uint16_t pad2;
    /* the enable machine: its object and the MAC's instance word */
    sm_obj *en_sm;
    uint64_t en_hdr;
    /* the machine of the MAC's broadcast sessions */
    sm_obj *btwt_sm;
};

#define TWT_AP_VF_DEL_ALL (1u << 0)

struct twt_ap_vdev {
    wal_vdev *vdev;
    twt_ap_vdev *next;
    twt_ap_pdev *tpdev;
    uint32_t suspended;
    uint16_t peer_count;
    uint16_t session_count;
    twt_peer *peer_head;
    twt_peer *peer_tail;
    twt_ap_twt_session_t *sess_head;
    twt_ap_twt_session_t *sess_tail;
    uint32_t btwt_bitmap;
    uint8_t btwt_count;
    uint8_t flags;     /* TWT_AP_VF_* */
    uint8_t up;        /* between kinds 5 and 7 */
    uint8_t beaconing; /* between kinds 6 and 7 */
    uint32_t twt_mode; /* 0 off, 1-2 individual and broadcast, 3 restricted */
    uint16_t bcn_intvl_tu;
    uint16_t pad;
    twt_ap_btwt_session_t *btwt_head;
    twt_ap_btwt_session_t *btwt_tail;
};

/* twt_peer flags */
#define TWT_PEER_F_HAS_SESSION (1u << 0)
#define TWT_PEER_F_IN_SP (1u << 1)
#define TWT_PEER_F_TRIGGER (1u << 2)
#define TWT_PEER_F_SCHED_REG (1u << 3)
#define TWT_PEER_F_REQUESTER (1u << 4) /* capability bit 0 */
#define TWT_PEER_F_CAP1 (1u << 5)
#define TWT_PEER_F_BTWT (1u << 6) /* capability bit 2 */
#define TWT_PEER_F_CAP3 (1u << 7)
#define TWT_PEER_F_ALL_SUSPENDED (1u << 8)
#define TWT_PEER_F_SCHED_QUAL (1u << 9)
#define TWT_PEER_F_DEL_ALL (1u << 10)
#define TWT_PEER_F_INFO_DIS (1u << 11)
#define TWT_PEER_F_RTWT (1u << 12)
/* Capability word of kind 8: bits 0-3 the peer's TWT capabilities, bit 4
 * restricted TWT, bit 5 TWT information frames disabled, bit 6 U-APSD in
 * force, bit 7 trigger-enabled TWT allowed. */
#define TWT_PEER_CAP_RTWT (1u << 4)
#define TWT_PEER_CAP_INFO_DIS (1u << 5)
#define TWT_PEER_CAP_UAPSD (1u << 6)
#define TWT_PEER_CAP_TRIG_TWT (1u << 7)

#define TWT_AP_MAX_SESSIONS 7u
#define TWT_AP_DIALOGS 32u
#define TWT_AP_DIALOG_FREE 0xFFu
#define TWT_AP_DIALOG_ALL 0xFFu
#define TWT_AP_NO_SESSION_ID 0xFFu
#define TWT_AP_TOKEN_NONE 0xFFFFu

struct twt_ap_dialog_ent {
    uint8_t dialog_id;
    uint8_t session_id;
    uint16_t reserved;
    uint32_t twt_offset_us;
};

struct twt_peer {
    wal_peer *peer;
    twt_ap_vdev *tvdev;
    twt_peer *next;
    uint16_t flags; /* TWT_PEER_F_* */
    uint8_t session_count;
    uint8_t del_all_retries;
    uint8_t announ_ul_frame_trigger_count;
    uint8_t btwt_members;
    uint8_t session_bitmap; /* bit n: session id n in use */
    uint8_t caps;           /* kind 8 capability bits 6-7 */
    twt_ap_twt_session_t *sess_head;
    twt_ap_twt_session_t *sess_tail;
    twt_ap_dialog_ent dialogs[TWT_AP_DIALOGS];
    uint16_t last_token;
    uint16_t peer_id;
    uint8_t mac[6];
    uint8_t pad[2];
    uint32_t btwt_member_bitmap;          /* bit n: member of broadcast session n */
    uint8_t rtwt_dl_tids[TWT_AP_DIALOGS]; /* restricted-TWT TID bitmaps per broadcast id */
    uint8_t rtwt_ul_tids[TWT_AP_DIALOGS];
    /* The current SP window {start, end} the scheduler's TWT policy keeps
     * for the peer (none without one). */
    const uint64_t *sp_window;
};

/* agreement flags */
#define TWT_SESS_AF_TRIGGER (1u << 1)
#define TWT_SESS_AF_UNANNOUNCED (1u << 2)
#define TWT_SESS_AF_UNSOLICITED (1u << 4)
#define TWT_SESS_AF_PROTECTION (1u << 5)
/* state flags */
#define TWT_SESS_SF_IN_SP (1u << 0)
#define TWT_SESS_SF_PAUSED (1u << 1)
#define TWT_SESS_SF_RESUME_TIMER (1u << 2)
#define TWT_SESS_SF_EARLY_END (1u << 3)
#define TWT_SESS_SF_DEL_AT_SP_END (1u << 5)
#define TWT_SESS_SF_RENEG_PENDING (1u << 6)
#define TWT_SESS_SF_PAUSE_PENDING (1u << 7)
#define TWT_SESS_SF_RESUME_PENDING (1u << 8)
#define TWT_SESS_SF_TEARDOWN_PENDING (1u << 9)
#define TWT_SESS_SF_PEER_TORN_DOWN (1u << 11)

struct twt_ap_twt_session_t {
    twt_peer *tpeer;
    wal_vdev *vdev;
    twt_ap_twt_session_t *mac_next;
    twt_ap_twt_session_t *vdev_next;
    twt_ap_twt_session_t *peer_next;
    uint8_t session_id;
    uint8_t dialog_id;
    uint16_t wake_dura_us;
    uint32_t wake_intvl_us;
    uint64_t next_sp_start;
    uint32_t twt_offset_us;
    uint8_t agreement_flags;
    uint8_t retry_count;
    uint16_t state_flags;
    uint64_t sm_hdr; /* the session machine's instance word */
    cmnos_timer sp_timer;
    cmnos_timer resume_timer;
    uint64_t peer_next_twt;
    uint16_t mantissa;
    uint16_t pad;
};

/* One broadcast schedule's parameters (40 bytes): the current and the
 * pending block of a broadcast session. */
#define TWT_BP_F_TRIGGER (1u << 0)
#define TWT_BP_F_UNANNOUNCED (1u << 1)
#define TWT_BP_F_HOST (1u << 2) /* created by the host */
struct alignas(8) twt_ap_btwt_params {
    uint16_t wake_dura_us;
    uint16_t pad0;
    uint32_t wake_intvl_us;
    uint16_t mantissa;
    uint16_t pad1;
    uint32_t pad2;
    uint64_t target_wake_time; /* TSF, a multiple of 1024 µs */
    uint32_t twt_offset_us;
    uint8_t flags; /* TWT_BP_F_* */
    uint8_t recommendation;
    uint16_t link_id_bitmap;
    uint8_t rtwt_dl_tids;
    uint8_t rtwt_ul_tids;
    uint8_t pad3[6];
};
static_assert(sizeof(twt_ap_btwt_params) == 40, "a broadcast parameter block is 40 bytes");

/* Broadcast session state flags */
#define TWT_BS_F_IN_SP (1u << 0)
#define TWT_BS_F_PAUSED (1u << 1)
#define TWT_BS_F_SP_CLEAR (1u << 2)
#define TWT_BS_F_TEARDOWN (1u << 3)
#define TWT_BS_F_UPDATE (1u << 4)
#define TWT_BS_F_EMPTIED (1u << 5)
#define TWT_BS_F_APPLY_POSTED (1u << 6) /* kind 24 is on its way */
/* Broadcast machine states */
#define TWT_BS_INIT 0u
#define TWT_BS_ACTIVE 1u
#define TWT_BS_DELETING 2u
#define TWT_BS_DELETED 3u

#define TWT_BTWT_IDS 32u
#define TWT_BTWT_MAX_MEMBERS 100u
#define TWT_BTWT_COUNTDOWN_IDLE 0xFFu

/* One broadcast TWT schedule of a vdev.  Its members are the vdev's
 * twt_peers whose btwt_member_bitmap has the bit of btwt_id. */
struct twt_ap_btwt_session_t {
    twt_ap_vdev *tvdev;
    uint8_t btwt_id;
    uint8_t create_id;
    uint8_t countdown;   /* persistence countdown, TWT_BTWT_COUNTDOWN_IDLE when idle */
    uint8_t state_flags; /* TWT_BS_F_* */
    twt_ap_btwt_params cur;
    twt_ap_btwt_params pend;
    uint8_t members;
    uint8_t pad[3];
    uint64_t sm_hdr; /* the broadcast machine's instance word: TWT_BS_* */
    twt_ap_btwt_session_t *mac_next;
    twt_ap_btwt_session_t *vdev_next;
    cmnos_timer sp_timer;
    kora_mutex_t lock;
};

/* One slot of the MAC's slot plan. */
#define TWT_SLOT_FREE 0u
#define TWT_SLOT_OCCUPIED 1u
#define TWT_SLOT_OCCUPIED_FIRST 3u
struct twt_slot {
    uint16_t slot_idx;
    uint16_t num_peer;
    uint32_t slot_state; /* TWT_SLOT_* */
    twt_slot *next;
    uint32_t flags;
};

/* ---- neighbour operations ---------------------------------------------------------- */

/* Frame kinds and content of the TWT frame send operation. */
#define TWT_AP_TX_SETUP 0u
#define TWT_AP_TX_TEARDOWN 1u
#define TWT_AP_TX_INFO 2u
/* Completion contexts */
#define TWT_AP_CTX_ACCEPT 0u
#define TWT_AP_CTX_RENEG 1u
#define TWT_AP_CTX_TEARDOWN 2u
#define TWT_AP_CTX_PAUSE 3u
#define TWT_AP_CTX_RESUME 4u
#define TWT_AP_CTX_BTWT_INVITE 5u
#define TWT_AP_CTX_BTWT_REMOVE 6u
#define TWT_AP_CTX_BTWT_ACCEPT 7u
#define TWT_AP_CTX_BTWT_REJECT 8u
#define TWT_AP_CTX_REJECT 9u

struct twt_ap_tx_content {
    const twt_setup_details *setup; /* kind 0 */
    twt_teardown teardown;          /* kind 1 */
    twt_info info;                  /* kind 2 */
};
/* Called with the transmitted frame's body (category first) and status 0
 * when acknowledged. */
typedef void (*twt_ap_tx_cb)(uint32_t ctx, wal_peer *peer, const uint8_t *body, uint32_t len, uint32_t status);
struct twt_ap_tx_compl {
    uint32_t ctx;
    twt_ap_tx_cb cb;
};

struct twt_ap_ops {
    /* The TWT frame send operation: non-zero when the frame could not be
     * handed over (then no callback comes). */
    uint32_t (*send_frame)(wal_vdev *vdev, wal_peer *peer, uint32_t kind, const twt_ap_tx_content *c,
                           const twt_ap_tx_compl *compl_rec);
    uint64_t (*tsf64)(wal_vdev *vdev);
    /* The next target beacon time of the vdev (µs of its TSF). */
    uint64_t (*bcn_ref)(wal_vdev *vdev);
    /* Message 104 to the host-traffic thread. */
    void (*host_msg)(const void *payload, uint32_t len);
    /* The peer's address as the host reports it. */
    void (*peer_mac)(wal_peer *peer, uint8_t out[6]);
    /* Message 103 to the pdev's scheduler thread (twt_ap_post_event). */
    uint32_t (*post_event)(const twt_ap_event *evt, uint32_t len);
};
/* The module's operations; the WLAN layer installs send_frame at module
 * init, tests replace the others. */
twt_ap_ops *twt_ap_ops_get(void);
/* The send status when no send operation is installed. */
#define TWT_AP_TX_NO_OP 1u

/* ---- attach and queries ----------------------------------------------------------- */

/* Creates the seven pools (once). */
void twt_ap_soc_attach(uint32_t num_pdevs, uint32_t max_vdevs, uint32_t max_peers);
/* Creates the pdev's context, its session machine and the message 103
 * handler. */
void twt_ap_pdev_attach(wal_pdev *pdev);

twt_ap_pdev *twt_ap_pdev_of(const wal_pdev *pdev);
twt_ap_vdev *twt_ap_vdev_of(const wal_vdev *vdev);
twt_peer *twt_ap_peer_of(const wal_peer *peer);
/* Individual plus broadcast sessions of the MAC; 0 without a context. */
uint32_t twt_ap_session_count(const wal_pdev *pdev);
/* The session listing of the statistics request: fills up to n records of
 * TWT_AP_LIST_WORDS words, skipping the first start-1 sessions, individual
 * sessions first, then broadcast ones, and returns how many it filled.  It
 * holds the MAC context's mutex on return (also when it filled none) until
 * twt_ap_session_list_done. */
#define TWT_AP_LIST_WORDS 9u
#define TWT_AP_LIST_W0 0x2004Cu
#define TWT_AP_LIST_F_BROADCAST (1u << 16)
#define TWT_AP_LIST_F_TRIGGER (1u << 17)
#define TWT_AP_LIST_F_ANNOUNCED (1u << 18)
#define TWT_AP_LIST_MEMBERS_SHIFT 5u /* above the 5-bit broadcast TWT id */
#define TWT_AP_LIST_MEMBERS_MASK 0x7FFu
uint32_t twt_ap_session_list(wal_pdev *pdev, uint32_t start, uint32_t n, uint32_t *out);
void twt_ap_session_list_done(wal_pdev *pdev);
/* Before the vdev moves from old_pdev's MAC to new_pdev's: its context,
 * sessions, counts, reference and slot plan go to the new MAC (kind 26
 * re-arms the sessions' timers afterwards).  A vdev already on the new MAC
 * is logged as a duplicate; nothing happens unless both MACs have
 * contexts.  Runs on the scheduler thread. */
void twt_ap_vdev_migrate(wal_vdev *vdev, wal_pdev *new_pdev, wal_pdev *old_pdev);
void twt_ap_vdev_pre_migrate(wal_vdev *vdev, wal_pdev *new_pdev, wal_pdev *old_pdev);
/* Test hook: rewrites the peer's capability flags (bits 4 to 7, 11 and 12
 * of the twt_peer flags) from the six bits of value. */
void twt_ap_peer_caps_update(wal_peer *peer, uint32_t value);
twt_ap_twt_session_t *twt_ap_find_session(twt_peer *tp, uint32_t session_id);
/* The session machine's current state of a session. */
uint32_t twt_ap_session_state(const twt_ap_twt_session_t *s);

/* The broadcast TWT element of the vdev's beacon into buf (260 bytes):
 * non-zero when one was written.  Called by the beacon builder for every
 * beacon; sessions whose countdown ends are deleted or take their pending
 * parameters on the scheduler thread afterwards (message 103 kinds 25
 * and 24).  The element never grows past 255 octets of body nor past the
 * buffer; sets that do not fit are left for a later beacon and keep their
 * countdowns. */
#define AP_BTWT_IE_BUF_BYTES 260u
uint32_t ap_btwt_update_ie(wal_vdev *vdev, uint8_t *buf);

/* The vdev's broadcast session of an id, or none. */
twt_ap_btwt_session_t *ap_btwt_get_session(twt_ap_vdev *tv, uint32_t btwt_id);
/* Creates a broadcast session of the vdev (none when the vdev has 32 or
 * the pool is empty). */
twt_ap_btwt_session_t *ap_btwt_create_session(twt_ap_vdev *tv, uint32_t btwt_id, const twt_ap_btwt_params *p);
/* Refuses (non-zero) a persistence the running countdown does not allow. */
uint32_t ap_btwt_check_persist(const twt_ap_btwt_session_t *bs, uint32_t persistence, uint32_t check_limit);
/* 1 when the peer is a member of the vdev's broadcast session id. */
uint32_t ap_btwt_is_member(const twt_peer *tp, uint32_t btwt_id);
/* Invites a peer to a schedule, or removes it, with an unsolicited setup
 * frame; membership changes at its acknowledgement. */
void ap_btwt_invite_sta(twt_ap_vdev *tv, twt_peer *tp, uint32_t btwt_id, uint32_t dl_tids, uint32_t ul_tids);
void ap_btwt_remove_sta(twt_ap_vdev *tv, twt_peer *tp, uint32_t btwt_id, uint32_t dl_tids, uint32_t ul_tids);
/* Deletes every broadcast session of the vdev at once. */
void ap_btwt_delete_all(twt_ap_vdev *tv);

/* ---- the adaptor to the scheduler and transmit path -------------------------------- */

/* Re-evaluates the peer's SP state: pauses or releases its transmit
 * queues, tells its power-save machine (without integration) and the
 * host (kind 5), and keeps its scheduler registration. */
void ap_twt_txpz_arbiter(twt_peer *tp);
/* The same for every peer of the vdev. */
void ap_twt_txpz_arbiter_vdev(twt_ap_vdev *tv);
/* Integration mode 0, 1 or 2 of the MAC (kind 16). */
void ap_twt_sched_mode_set(twt_ap_pdev *tpd, uint32_t mode);
/* 1 when the scheduler integrates TWT for these control flags and this
 * many qualifying peers. */
uint32_t ap_twt_sched_integration(uint32_t ctrl_flags, uint32_t qualifying_peers);
/* The uplink-frame callback of a peer with sessions (event word of the
 * receive path). */
void ap_twt_ul_frame_cb(wal_peer *peer, uint32_t event);

/* One SP-bearing agreement of a peer for the window computation. */
struct twt_ap_sp_ent {
    uint64_t start;
    uint32_t dura;
    uint32_t intvl;
};
#define MAX_TWT_SESSION_PER_STA 8u
#define TWT_WIN_UNION 0u
#define TWT_WIN_FIRST 1u
#define TWT_WIN_POINTS 16u
/* The window of the n entries seen at tsf in a mode: 1 and [*start,
 * *end] when there is one.  Entries whose SP ended move to their next SP
 * (stored back). */
uint32_t ap_twt_sp_window(twt_ap_sp_ent *ents, uint32_t n, uint64_t tsf, uint32_t mode, uint64_t *start, uint64_t *end);
/* The scheduler's question: µs left of the peer's current window for a
 * frame of that frame-control octet, all ones when unlimited. */
#define TWT_WIN_UNLIMITED 0xFFFFFFFFFFFFFFFFull
uint64_t ap_twt_window_query(wal_vdev *vdev, wal_peer *peer, uint32_t fc);
/* What a window ending at end leaves at tsf for a frame of that
 * frame-control octet. */
uint64_t ap_twt_window_left(uint64_t end, uint64_t tsf, uint32_t fc);
/* The uplink guard subtracted from a trigger-enabled window's end (µs). */
void ap_twt_ul_guard_set(uint32_t us);

/* SP description for the scheduler's TWT policy. */
#define TWT_SPD_F_BCAST (1u << 0)
#define TWT_SPD_F_ANNOUNCED (1u << 1)
#define TWT_SPD_F_TRIGGER (1u << 2)
#define TWT_SPD_F_NO_UL (1u << 3)
#define TWT_SPD_F_MODE (1u << 4)
#define TWT_SPD_F_RTWT (1u << 7)
struct twt_ap_sp_desc {
    uint64_t start;
    uint64_t end;
    uint32_t flags;
    uint8_t dl_tids;
    uint8_t ul_tids;
    uint16_t pad;
};
/* Describes an individual (bs null) or broadcast SP of the peer: 0 when
 * written. */
uint32_t ap_twt_sp_desc(twt_peer *tp, twt_ap_sp_desc *d, uint64_t start, uint64_t end, const twt_ap_twt_session_t *s,
                        const twt_ap_btwt_session_t *bs);

/* The peer's sessions for the scheduler's SP tracking: its individual
 * sessions, then the broadcast sessions of its vdev it is a member of,
 * leaving out paused ones; at most max are kept (the rest are counted in
 * *dropped with an error trace).  *uniform stays 1 while every session's
 * SPs repeat on their stored interval. */
struct twt_ap_sess_ent {
    uint64_t next_sp;
    uint32_t dura;
    uint32_t intvl;
    const twt_ap_twt_session_t *s;
    const twt_ap_btwt_session_t *bs;
};
uint32_t ap_twt_peer_sessions(const twt_peer *tp, twt_ap_sess_ent *ents, uint32_t max, uint32_t *uniform,
                              uint32_t *dropped);
/* The entry whose SP is the earliest one that ends after after
 * (starting: that begins at or after it), with that SP's start and end;
 * -1 for none.  Times that would pass 2^64 µs are left out. */
int32_t ap_twt_sp_search(const twt_ap_sess_ent *ents, uint32_t n, uint64_t after, uint32_t starting, uint64_t *start,
                         uint64_t *end);
/* The peer's next two SPs as descriptors (d[0] the earliest not ended at
 * the vdev's TSF, d[1] the earliest after d[0]'s end; unfilled ones stay
 * zero): 1 when the peer has a TWT AP record and a session, else 0. */
uint32_t ap_twt_peer_next_sps(wal_peer *peer, twt_ap_sp_desc *d);
/* Sessions left out by ap_twt_peer_sessions since start. */
uint32_t ap_twt_sessions_dropped(void);

/* ---- the slot plan ----------------------------------------------------------------- */

#define TWT_SLOT_MAX 350u
/* Builds the MAC's plan (only when none exists). */
void ap_smartwt_slot_plan_build(twt_ap_pdev *tpd, uint32_t bcn_intvl_tu, uint32_t slot_dur_tu);
void ap_smartwt_slot_plan_free(twt_ap_pdev *tpd);
/* The index of the slot holding tsf, and its start and end. */
uint32_t ap_smartwt_get_slot_idx_start_time_end_time(twt_ap_pdev *tpd, uint64_t tsf, uint64_t *start, uint64_t *end);
twt_slot *ap_smartwt_find_slot(twt_ap_pdev *tpd, uint32_t idx);
/* Marks (mark 1) or releases the slots a session's SP covers. */
void ap_smartwt_slot_mark(twt_ap_pdev *tpd, const twt_ap_twt_session_t *s, uint32_t mark);
/* Logs every slot of the plan (kind 21). */
void ap_smartwt_slot_log(twt_ap_pdev *tpd);
/* The current and next slot for the TWT policy's timer: 0 when given. */
struct twt_ap_slot_desc {
    uint8_t idx;
    uint8_t pad[3];
    uint32_t state;
    uint64_t start;
    uint64_t end;
};
uint32_t ap_twt_slot_desc(twt_ap_pdev *tpd, twt_ap_slot_desc *cur, twt_ap_slot_desc *next);

/* SP transitions of peers the adaptor saw: counts and the last peer id. */
struct twt_ap_sched_rec {
    uint32_t notify; /* re-evaluations */
    uint32_t sp_start;
    uint32_t sp_end;
    uint16_t last_peer;
    uint16_t pad;
};
const twt_ap_sched_rec *twt_ap_sched_rec_get(void);
