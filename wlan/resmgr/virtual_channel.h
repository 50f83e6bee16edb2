/*
 * Virtual channels and the resource-manager links registered on them.
 *
 * Every user that occupies a channel of a MAC for long (a started vdev, a
 * scan dwell, an offload) registers a link carrying its channel parameters;
 * links on the same channel share one virtual channel.  The virtual channel
 * arbitrates its links' wishes into one set of channel parameters, decides
 * whether the channel is a home channel the MAC must come back to, keeps the
 * quota and latency the off-channel scheduler reads, and drives SMPS for the
 * channel.
 *
 * Everything here runs on "WLAN RT0"; no lock is taken.  Link creation is
 * the one entry that takes outside input (the vdev start's channel), so it
 * refuses a channel without MHz and PHY modes beyond the arbitration table.
 */
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/cmnos/cmnos_timer.h"
#include "wlan/resmgr/resmgr_types.h"

struct wal_pdev;
struct resmgr_vc_list;
struct wlan_smps_inst;

/* Highest PHY mode the arbitration table covers; links above it are refused. */
#define RESMGR_VC_PHYMODE_MAX 32u

/* Channel parameters of a link or of a virtual channel (28 bytes; the
 * vdev's channel description has the same layout).  `chan_flags` bits
 * 0x8080 are compared when deciding whether to reprogram a home channel;
 * arbitration adds 0x0008. */
struct resmgr_vc_chan_param {
    uint16_t chan_mhz;            /* 0: none; RESMGR_CHAN_ANY: any channel */
    uint16_t band_center_freq1;
    uint16_t band_center_freq2;
    uint8_t max_bandwidth;
    uint8_t max_tx_power;
    uint32_t phy_mode;            /* 0-32 */
    uint16_t chan_flags;
    uint8_t antenna_max;
    uint8_t rsvd0;
    uint16_t min_power;
    uint16_t max_power;
    uint16_t rsvd1;
    uint16_t rsvd2;
    uint32_t rsvd3;
};
static_assert(sizeof(resmgr_vc_chan_param) == 28, "channel parameters are 28 bytes");
static_assert(offsetof(resmgr_vc_chan_param, phy_mode) == 8, "channel parameter layout");
static_assert(offsetof(resmgr_vc_chan_param, chan_flags) == 12, "channel parameter layout");

#define RESMGR_VC_CHAN_F_DFS 0x0004u          /* the channel is a DFS channel */
#define RESMGR_VC_CHAN_F_ARBITRATED 0x0008u
#define RESMGR_VC_CHAN_F_CMP_MASK 0x8080u

/* The owner's arbiter callback: asked through resmgr_vc_arbiter_notify;
 * the results of every link are ORed. */
typedef uint32_t (*resmgr_vc_arbiter_cb)(void *cb_arg, void *arg, resmgr_vc_link *link);
/* The owner's query callback: asked by resmgr_vc_ask_links; 1 stops the walk. */
typedef uint32_t (*resmgr_vc_query_cb)(void *cb_arg, void *arg, resmgr_vc_link *link);

/* The owner's link parameter record; the link keeps a copy.  `pdev` names
 * the MAC whose virtual channels the link joins. */
struct resmgr_vc_link_param {
    wal_pdev *pdev;
    resmgr_vc_arbiter_cb arbiter_cb;
    resmgr_vc_query_cb query_cb;
    uint32_t owner_word;          /* not interpreted here */
};

/* Option bits of the link attributes. */
#define RESMGR_VC_ATTR_LEAVE_EXTRA 0x001u    /* bit 0 -> link flag 0x002 */
#define RESMGR_VC_ATTR_SCAN 0x002u           /* bit 1 -> link flag 0x004 (ephemeral) */
#define RESMGR_VC_ATTR_EPHEMERAL 0x004u      /* bit 2 -> link flag 0x020 (ephemeral) */
#define RESMGR_VC_ATTR_DYN_SMPS 0x008u       /* bit 3 -> link flag 0x008 */
#define RESMGR_VC_ATTR_F10 0x010u            /* bit 4 -> link flag 0x010 (update bit 4) */
#define RESMGR_VC_ATTR_NO_PROG 0x040u        /* bit 6 -> link flag 0x080 */
#define RESMGR_VC_ATTR_VALID 0x080u          /* bit 7 -> link flag 0x001 */
#define RESMGR_VC_ATTR_BUSY 0x200u           /* bit 9 -> link flag 0x400 */

/* Update-mask bits of resmgr_vc_link_update: which attribute fields apply. */
#define RESMGR_VC_UPD_LEAVE_EXTRA 0x001u     /* option bit 0 */
#define RESMGR_VC_UPD_DYN_SMPS 0x002u        /* option bit 3; also re-arbitrates SMPS */
#define RESMGR_VC_UPD_SWITCH_OUT 0x004u
#define RESMGR_VC_UPD_LATENCY 0x008u
#define RESMGR_VC_UPD_F10 0x010u             /* option bit 4 */
#define RESMGR_VC_UPD_NO_PROG 0x020u         /* option bit 6, handled alone */
#define RESMGR_VC_UPD_CHAIN 0x040u
#define RESMGR_VC_UPD_F200 0x100u            /* link flag 0x200 */

/* Link attributes, given to create and update (40 bytes). */
struct resmgr_vc_link_attr {
    uint32_t options;             /* RESMGR_VC_ATTR_* */
    uint32_t valid_attr;          /* bit 0: the link supports SMPS */
    uint32_t switch_out_us;       /* time the link needs before the MAC leaves */
    uint32_t latency_us;          /* longest absence the link tolerates; 0 none */
    uint32_t reserved;
    const resmgr_vc_chan_param *chan;  /* copied; MHz 0 refuses creation; update: null keeps it */
    void *smps_cfg;               /* SMPS configuration or null */
    void *ps_ctx;                 /* power-save context or null */
    uint32_t update_mask;         /* RESMGR_VC_UPD_* (update only) */
    uint8_t chain_count;
    uint8_t pad[3];
};
static_assert(sizeof(resmgr_vc_link_attr) == 40, "link attributes are 40 bytes");

/* resmgr_vc_link.link_flags */
#define RESMGR_LINK_F_VALID 0x001u
#define RESMGR_LINK_F_LEAVE_EXTRA 0x002u
#define RESMGR_LINK_F_SCAN 0x004u
#define RESMGR_LINK_F_DYN_SMPS 0x008u
#define RESMGR_LINK_F_F10 0x010u
#define RESMGR_LINK_F_EPHEMERAL 0x020u
#define RESMGR_LINK_F_NO_PROG 0x080u
#define RESMGR_LINK_F_160 0x100u
#define RESMGR_LINK_F_F200 0x200u
#define RESMGR_LINK_F_BUSY 0x400u
#define RESMGR_LINK_EPHEMERAL_MASK (RESMGR_LINK_F_SCAN | RESMGR_LINK_F_EPHEMERAL)

/* A resource-manager link. */
struct resmgr_vc_link {
    resmgr_vc_link *next;         /* in the virtual channel's list */
    resmgr_vc_chan_param *chan;   /* the link's channel (from the attributes) */
    uint32_t latency;
    uint32_t owner_id;
    resmgr_vc_link_param *param;  /* copy of the owner's record */
    void *cb_arg;
    uint32_t link_flags;          /* RESMGR_LINK_F_* */
    uint32_t link_valid_attr;
    virtual_chan *vc;             /* registered to; null while between */
    uint32_t switch_out_us;
    uint8_t *chain;               /* chain count (one byte used) */
    void *ps_ctx;                 /* power-save context given at creation */
    void *smps_cfg;               /* SMPS configuration given at creation */
};

/* virtual_chan.flags */
#define VC_F_HOME 0x0001u             /* is_home_chan */
#define VC_F_SWITCH_PENDING 0x0004u   /* parameters changed since the MAC made it current */
#define VC_F_LEAVE_EXTRA 0x0008u      /* a link has link flag 0x002 */
#define VC_F_HOME_NO_PROG 0x0010u     /* home channel without programming */
#define VC_F_PROG_REFRESHED 0x0080u
#define VC_F_BUSY 0x0200u             /* with 0x0004: busy for the OCS */
#define VC_F_BSET 0x0400u             /* bandwidth-limited */
#define VC_F_DFS 0x0800u              /* DFS mark */

/* Completion callbacks of the two pending operations. */
typedef void (*resmgr_vc_op_cb)(virtual_chan *vc, void *arg, int32_t status);

/* One operating channel of a MAC. */
struct virtual_chan {
    uint8_t link_count;
    uint8_t ephemeral_link_count;
    uint8_t no_160_link_cnt;
    uint8_t link_160_cnt;         /* `160_link_cnt` */
    uint32_t max_bandwidth;
    uint16_t flags;               /* VC_F_* */
    uint16_t pad0;
    /* arbitration results */
    uint32_t switch_out_us;       /* largest of the links */
    uint32_t link_latency;        /* smallest nonzero of the links */
    uint32_t host_chan_time;      /* host quota x 1000 (µs per 100 ms); 0 none */
    uint32_t latency;             /* resulting latency */
    uint32_t req_chan_time;       /* `req_chan_time/latency`: percentage or latency */
    uint32_t override_pct;        /* 0: none */
    wlan_smps_inst *smps;
    void *ps_ctx;
    resmgr_vc_link *pending_link;
    resmgr_vc_op_cb cb1;
    void *cb1_arg;
    resmgr_vc_op_cb cb2;
    void *cb2_arg;
    cmnos_timer timer1;
    uint32_t timer1_slot;         /* 8 at creation */
    cmnos_timer timer2;
    uint32_t timer2_slot;
    int32_t cb1_status;
    resmgr_vc_list *list;         /* owning per-MAC list */
    virtual_chan *next;
    resmgr_vc_chan_param chan;    /* arbitrated parameters */
    resmgr_vc_chan_param home_chan;  /* what is programmed into WAL */
    resmgr_vc_link *link_head;
    resmgr_vc_link *link_tail;
    void *sub_rec;
    resmgr_vc_link *link_80M_80M_160M;
    uint32_t zero_word;
    uint16_t chain_word;          /* 0xFF00 at creation */
    uint8_t chain_count;          /* smallest link chain count; 255 none */
    uint8_t pad1;
    resmgr_vc_chan_param *param2; /* second channel-parameter record */
    uint32_t max_phy_mode;
    uint32_t prev_link_latency;   /* link_latency of the previous arbitration */
};

/* ---- links ---------------------------------------------------------------------- */

/* Creates a link and registers it on the virtual channel of its channel on
 * the MAC param->pdev names; logs "RESMGR_LINK_CREATE ...".  Null (and an
 * error trace for pool exhaustion) when attr, its channel or param is
 * missing, the channel MHz is 0, the PHY mode is above
 * RESMGR_VC_PHYMODE_MAX, the MAC has no virtual-channel list or a pool is
 * empty. */
resmgr_vc_link *resmgr_vc_link_create(resmgr_vcm *vcm, uint32_t owner_id, const resmgr_vc_link_param *param,
                                      void *cb_arg, const resmgr_vc_link_attr *attr);
/* Scan links are busy links (flag 0x400) while this byte is nonzero. */
extern uint8_t g_resmgr_vc_scan_busy;

/* Unregisters the link and frees its records; logs "RESMGR_LINK_DELETE". */
void resmgr_vc_link_delete(resmgr *rm, resmgr_vc_link *link);
/* Applies the fields attr->update_mask selects (and the channel when
 * attr->chan is given) and re-arbitrates, or moves the link to the virtual
 * channel of its new channel.  0; 14 when the new channel is refused (MHz
 * 0 or PHY mode above 32; nothing changes); 2 when no virtual channel was
 * free for the new channel (the link stays unregistered until the next
 * update or its delete). */
uint32_t resmgr_vc_link_update(resmgr *rm, resmgr_vc_link *link, const resmgr_vc_link_attr *attr);
/* Marks the link's attributes valid (flag 0x001) and re-arbitrates with SMPS. */
void resmgr_vc_link_set_valid(resmgr *rm, resmgr_vc_link *link);
/* The link supports SMPS (valid attribute bit 0): marks its attributes
 * valid and re-arbitrates with SMPS, which starts SMPS on the channel. */
void resmgr_vc_link_set_smps_valid(resmgr *rm, resmgr_vc_link *link);

/* Whether the link counts as a 160 MHz link on its MAC (PHY modes 14, 15,
 * 19, 20, 27, 28 unless the MAC serves the channel's band with a native-160
 * value above 2). */
bool resmgr_vc_link_is_160(const wlan_ctx *dev, wal_pdev *pdev, const resmgr_vc_chan_param *chan);

/* ---- virtual channel accessors (the resource manager core and the OCS) ---------- */

inline bool virtual_chan_is_home(const virtual_chan *vc) { return vc != nullptr && (vc->flags & VC_F_HOME) != 0; }
/* Host channel time in µs per 100 ms (quota % x 1000); 0 means none. */
inline void virtual_chan_set_host_chan_time(virtual_chan *vc, uint32_t us) { vc->host_chan_time = us; }
inline uint32_t virtual_chan_get_host_chan_time(const virtual_chan *vc) { return vc->host_chan_time; }
/* Channel-time percentage (or latency set by the host). */
inline void virtual_chan_set_req_chan_time(virtual_chan *vc, uint32_t v) { vc->req_chan_time = v; }
inline uint32_t virtual_chan_get_req_chan_time(const virtual_chan *vc) { return vc->req_chan_time; }
/* The channel record the virtual channel stands for: MHz, second centre
 * frequency and DFS mark (flag bit 0). */
resmgr_chan virtual_chan_get_chan(const virtual_chan *vc);

/* ---- pending operations ---------------------------------------------------------- */

/* Sets the completion callback of operation 1 or 2 (which = 1 or 2). */
void virtual_chan_set_op_cb(virtual_chan *vc, uint32_t which, resmgr_vc_op_cb cb, void *arg);
/* Completes operation 1 (status 0 success, else failure = -1): only for a
 * home channel registered in list; the callback runs from timer 1. */
void virtual_chan_complete_op1(virtual_chan *vc, resmgr_vc_list *list, int32_t status);
/* Completes operation 2: callback2(null, arg, -1 or 0) at once. */
void virtual_chan_complete_op2(virtual_chan *vc, int32_t status);
