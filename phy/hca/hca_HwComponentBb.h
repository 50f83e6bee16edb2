/*
 * The baseband component object and its sub-components.
 *
 * One object of class HcaHwComponentBbSarpa_Lumo owns one sub-component
 * per baseband function and routes each command frame to one of them by
 * the id's range (0x200 ids per range, from 0x100).  Each sub-component
 * has three class layers: the interface (HcaHwComponentBb_x), the
 * generation (HcaHwComponentBbBase_x) and the chip (HcaHwComponentBbSarpa_Lumo_x).
 * Those that derive from HcaMemAlloc come from the component allocator,
 * the others from the heap.  The init sub-component answers its commands
 * here; the other sub-components have no operations yet and their ranges
 * answer HCA_CMD_UNKNOWN, but for the radar detector's block allocation.
 *
 * Created once by the creation walk on the PHY/RF initialisation thread;
 * released only when the walk fails.  No lock.
 */
#pragma once

#include <cstdint>

#include "chips/int/phy.h"
#include "phy/hca_HwComponent.h"
#include "phy/hca_MemUtils.h"
#include "phy/hca_ProcessCmd.h"

struct phyrf_phy_ctx;

/* The PHY context whose address an argument word carries, or null for a
 * word that names none of the PHY/RF layer's PHYs: a frame's words are
 * checked against the layer's contexts, never used as pointers as they come. */
phyrf_phy_ctx *hcaBbPhyOfWord(uint32_t word);

/* Sub-component ids, in the order a release destroys them. */
enum hcaBbSubId : uint32_t {
    HCA_BB_SUB_ANI,
    HCA_BB_SUB_RTT,
    HCA_BB_SUB_RESET,
    HCA_BB_SUB_INIT,
    HCA_BB_SUB_PHY,
    HCA_BB_SUB_SPECTRAL,
    HCA_BB_SUB_DEBUG,
    HCA_BB_SUB_SPURMIT,
    HCA_BB_SUB_PCSS,
    HCA_BB_SUB_PCSSIF,
    HCA_BB_SUB_DFS,
    HCA_BB_SUBS
};

/* Counts each sub-component's destruction (the destructors call it). */
void hcaBbSubReleased(uint32_t id);

/* Declares the three layers of a sub-component; ALLOC is HcaMemAlloc or
 * HcaHeapObj. */
#define HCA_BB_SUBCOMPONENT(NAME, ID, ALLOC)                                                                           \
    class HcaHwComponentBb_##NAME : public HcaHwSubComponent {};                                                       \
                                                                                                                       \
    class HcaHwComponentBbBase_##NAME : public HcaHwComponentBb_##NAME {};                                             \
    class HcaHwComponentBbSarpa_Lumo_##NAME final : public HcaHwComponentBbBase_##NAME, public ALLOC {                 \
    public:                                                                                                            \
        ~HcaHwComponentBbSarpa_Lumo_##NAME() override { hcaBbSubReleased(ID); }                                        \
    };

/* The rtt sub-component (component allocator, hca_HwComponentBb_rtt.cpp):
 * the RTT INI and capture switches, the per-peer vreg (0x305) and the
 * 802.11az integrity thresholds (0x308). */
class HcaHwComponentBb_rtt : public HcaHwSubComponent {};
class HcaHwComponentBbBase_rtt : public HcaHwComponentBb_rtt {
public:
    uint32_t op(uint32_t n, const uint32_t *a, uint32_t nargs, hcaCmdFrame *frame) override;
};
class HcaHwComponentBbSarpa_Lumo_rtt final : public HcaHwComponentBbBase_rtt, public HcaMemAlloc {
public:
    ~HcaHwComponentBbSarpa_Lumo_rtt() override { hcaBbSubReleased(HCA_BB_SUB_RTT); }
};
/* The record of 0x305: vreg index, lmr-encrypted flag, peer id and
 * aid/Rsid (16-bit, little-endian), associated flag. */
#define HCA_RTT_VREG_REC_BYTES 7u
/* The record of 0x308: four 16-bit delta thresholds, four 16-bit power
 * scales and four corrupted-channel-estimate limits. */
#define HCA_RTT_11AZ_REC_BYTES 20u
#undef HCA_BB_SUBCOMPONENT

/* The spectral sub-component (component allocator,
 * hca_HwComponentBb_spectral.cpp): the spectral scan's PHY operations
 * (139 to 143), the drains of the spectral report rings into the PHY/RF
 * layer's capture buffer and the frequency span of a detector (0xB0E). */
class HcaHwComponentBb_spectral : public HcaHwSubComponent {};
class HcaHwComponentBbBase_spectral : public HcaHwComponentBb_spectral {
public:
    uint32_t op(uint32_t n, const uint32_t *a, uint32_t nargs, hcaCmdFrame *frame) override;
    uint32_t word = 0; /* cleared at construction */
};
class HcaHwComponentBbSarpa_Lumo_spectral final : public HcaHwComponentBbBase_spectral, public HcaMemAlloc {
public:
    ~HcaHwComponentBbSarpa_Lumo_spectral() override { hcaBbSubReleased(HCA_BB_SUB_SPECTRAL); }
};
/* The capture buffer the drains copy spectral reports into: one report of
 * HCA_PCSS_BUF_BYTES per ring element, never past bytes.  The running
 * cursor of 0xB08 starts at the buffer while no report has been counted
 * and continues from its last position afterwards. */
struct hcaSpectralCapture {
    uint8_t *buf;
    uint32_t bytes;
    uint32_t cursor;  /* byte offset of the next report */
    uint32_t reports; /* reports copied since the buffer was set */
    uint32_t skipped; /* elements whose address translated to nothing */
};
/* Sets the capture buffer (null: reports are released uncopied) and
 * clears the cursor and the counts. */
void hcaBbSpectralCaptureSet(uint8_t *buf, uint32_t bytes);
const hcaSpectralCapture *hcaBbSpectralCaptureGet(void);
/* The record 0xB0E answers: the detector's lowest and highest MHz. */
struct hcaSpectralSpan {
    uint32_t lo, hi;
};

/* The debug sub-component (component arena, hca_HwComponentBb_debug.cpp):
 * the PHYDBG capture, playback and disable commands of ids 0xD00-0xD2B. */
class HcaHwComponentBb_debug : public HcaHwSubComponent {};
class HcaHwComponentBbBase_debug : public HcaHwComponentBb_debug {
public:
    uint32_t op(uint32_t n, const uint32_t *a, uint32_t nargs, hcaCmdFrame *frame) override;
};
class HcaHwComponentBbSarpa_Lumo_debug final : public HcaHwComponentBbBase_debug, public HcaMemAlloc {
public:
    /* Takes the capture buffer from the component arena. */
    HcaHwComponentBbSarpa_Lumo_debug();
    ~HcaHwComponentBbSarpa_Lumo_debug() override { hcaBbSubReleased(HCA_BB_SUB_DEBUG); }
};

/* The ani sub-component (heap, hca_HwComponentBb_ani.cpp): the PHY error
 * registers, the OFDM thresholds of a level, the ANI hardware switch, the
 * EDCCA thresholds and the strong-detect work-around.  Its state is the
 * PHY's ANI record (phyrf_ani_hw). */
class HcaHwComponentBb_ani : public HcaHwSubComponent {};
class HcaHwComponentBbBase_ani : public HcaHwComponentBb_ani {
public:
    uint32_t op(uint32_t n, const uint32_t *a, uint32_t nargs, hcaCmdFrame *frame) override;
};
class HcaHwComponentBbSarpa_Lumo_ani final : public HcaHwComponentBbBase_ani, public HcaHeapObj {
public:
    ~HcaHwComponentBbSarpa_Lumo_ani() override { hcaBbSubReleased(HCA_BB_SUB_ANI); }
};
/* The record the ani sub-component hands the PHY device layer's ANI
 * operations (148 error read, 149 strong-detect gain, 151 EDCCA block,
 * 147/154 field write and read, 155 hardware switch, 156 OFDM level). */
struct hcaAniHwRec {
    uint32_t rsv0;
    uint32_t enable;      /* +4: 155 (1 on, 0 off with the restore words) */
    int32_t index;        /* +8: 156, the threshold table index */
    uint32_t selector;    /* +12: the field or register of 147, 148, 154 */
    uint32_t value;       /* +16 */
    uint32_t ed[3];       /* +20: ED_A, ED_B, ED_C */
    uint32_t restore[2];  /* +32: threshold word and enable bits of 155 off */
    uint32_t gainOn;      /* +40: 149, 1 raises the limit, 0 lowers it */
    uint8_t gainTimer[4]; /* +44: 149's timer value, three bytes */
    uint32_t gainLimit;   /* +48 */
    uint32_t edU[3];      /* +52: the upper bytes of ED_A, ED_B, ED_C */
    uint8_t vreg;         /* +64: 1 leaves the EDCCA registers to the PCSS */
    uint8_t extra;        /* +65: the gain floor of 156 */
    uint8_t rsv66[2];
    /* The threshold word of the level (kept with the record, not read by
     * the chip layer, which loads its own table entry). */
    uint32_t thresholds;
};
static_assert(sizeof(hcaAniHwRec) == 72 && __builtin_offsetof(hcaAniHwRec, vreg) == 64 &&
                  __builtin_offsetof(hcaAniHwRec, gainOn) == 40 && __builtin_offsetof(hcaAniHwRec, edU) == 52,
              "the ANI record's fields sit where the chip layer reads them");

/* The spur-mitigation sub-component (hca_HwComponentBb_spurMit.cpp):
 * 0xF00 applies the board's spur entry of the channel, 0xF01 answers
 * whether a board spur lies near the current channel. */
class HcaHwComponentBb_spurMit : public HcaHwSubComponent {};
class HcaHwComponentBbBase_spurMit : public HcaHwComponentBb_spurMit {
public:
    uint32_t op(uint32_t n, const uint32_t *a, uint32_t nargs, hcaCmdFrame *frame) override;
};
class HcaHwComponentBbSarpa_Lumo_spurMit final : public HcaHwComponentBbBase_spurMit, public HcaHeapObj {
public:
    ~HcaHwComponentBbSarpa_Lumo_spurMit() override { hcaBbSubReleased(HCA_BB_SUB_SPURMIT); }
};

/* The reset sub-component (heap): it takes the current PCSS link when it
 * is constructed. */
class HcaHwComponentBbBase_pcss;
/* The hardware-mode table the reset sub-component holds: one 196-byte
 * record per PHY RF mode; bit 0 of a record's flags byte (its first
 * byte here) says that the PHY of that mode is present and active. */
#define HCA_HW_MODES 8u
#define HCA_HW_MODE_BYTES 196u
#define HCA_HW_MODE_FLAGS 0u
#define HCA_HW_MODE_ACTIVE 0x01u
/* The capability report 0x500 answers is the table followed by a 4-byte
 * trailer (its first byte the baseband's capability flags). */
#define HCA_HW_MODE_TRAILER_BYTES 4u
#define HCA_HW_MODE_REPORT_BYTES (HCA_HW_MODES * HCA_HW_MODE_BYTES + HCA_HW_MODE_TRAILER_BYTES)
extern uint8_t hcaBbHwModeTable[HCA_HW_MODE_REPORT_BYTES];
/* The reset sub-component's input-record operations: 0x539 binds the
 * handle of argument word 0 and answers the global phyInput's address,
 * 0x53A refreshes phyInput from the PHY's current channel. */
#define HCA_BB_RESET_GET_INPUT 0x539u
#define HCA_BB_RESET_REFRESH_INPUT 0x53Au
uint32_t hcaBbResetInputCmd(hcaCmdFrame *frame);
/* The reset sequence's mutex: 0x54B takes it, 0x53C releases it. */
struct kora_mutex_t;
kora_mutex_t *hcaBbResetMutex(void);
/* The CFO average of 0x54F: its interval bounds (ms) and weights, its
 * configuration word (programming interval in ms in the low 31 bits,
 * bit 31 logs every step) and the last argument of phy command 0x90A. */
struct hcaBbCfoAvgCfg {
    uint32_t bound[3];
    uint32_t weight[3];
    uint32_t config;
    uint8_t phyArg;
};
hcaBbCfoAvgCfg *hcaBbCfoAvgCfgGet(void);
/* The running average (scaled by 64) and the times of the previous
 * sample and the previous programming, in ms. */
struct hcaBbCfoAvgState {
    int32_t avg64;
    uint64_t lastMs;
    uint64_t lastProgMs;
};
hcaBbCfoAvgState *hcaBbCfoAvgStateGet(void);
/* Restores the defaults and forgets the running average. */
void hcaBbCfoAvgReset(void);
class HcaHwComponentBb_reset : public HcaHwSubComponent {
public:
    /* The first data word: what id 0x500 answers. */
    uint8_t *hwModeTable = hcaBbHwModeTable;
};
class HcaHwComponentBbBase_reset : public HcaHwComponentBb_reset {};
class HcaHwComponentBbSarpa_Lumo_reset final : public HcaHwComponentBbBase_reset, public HcaHeapObj {
public:
    HcaHwComponentBbSarpa_Lumo_reset();
    ~HcaHwComponentBbSarpa_Lumo_reset() override { hcaBbSubReleased(HCA_BB_SUB_RESET); }
    /* The reset operations this chip serves (hca_HwComponentBb_reset.cpp);
     * an id that names no operation answers the unknown-command value. */
    uint32_t op(uint32_t n, const uint32_t *a, uint32_t nargs, hcaCmdFrame *frame) override;
    HcaHwComponentBbBase_pcss *pcss; /* the PCSS link current at construction */
};

/* The phy sub-component (heap) with its flag byte
 * (hca_HwComponentBb_phy.cpp): the fixed-point normalisation (0x902), the
 * flag byte (0x90B sets, 0x90C answers) and the DSS work-around switch. */
class HcaHwComponentBb_phy : public HcaHwSubComponent {
public:
};
class HcaHwComponentBbBase_phy : public HcaHwComponentBb_phy {
public:
    uint32_t op(uint32_t n, const uint32_t *a, uint32_t nargs, hcaCmdFrame *frame) override;
    uint8_t flag = 0;
};
/* value's highest set bit moved to bit 14 - shift: the mantissa, and the
 * exponent topBits - (bit + shift) - 2. */
void hcaBbNormalise(uint32_t value, int32_t topBits, uint32_t shift, uint32_t *mantissa, int32_t *exponent);
class HcaHwComponentBbSarpa_Lumo_phy final : public HcaHwComponentBbBase_phy, public HcaHeapObj {
public:
    ~HcaHwComponentBbSarpa_Lumo_phy() override { hcaBbSubReleased(HCA_BB_SUB_PHY); }
};

/* The PCSS link: generation and chip class, holding its IPC object. */
class HcaHwComponentBbBase_pcss_ipc final : public HcaMemAlloc {};
class HcaHwComponentBbBase_pcss : public HcaMemAlloc {
public:
    HcaHwComponentBbBase_pcss() : ipc(new HcaHwComponentBbBase_pcss_ipc) {}
    ~HcaHwComponentBbBase_pcss() override { delete ipc; }
    HcaHwComponentBbBase_pcss_ipc *ipc;
};
class HcaHwComponentBbSarpa_Lumo_pcss final : public HcaHwComponentBbBase_pcss {
public:
    ~HcaHwComponentBbSarpa_Lumo_pcss() override { hcaBbSubReleased(HCA_BB_SUB_PCSS); }
};

/* The PCSS interface: interface and generation class, over the link. */
class HcaHwComponentBb_pcssIf : public HcaHwSubComponent {
public:
};
class HcaHwComponentBbBase_pcssIf final : public HcaHwComponentBb_pcssIf, public HcaMemAlloc {
public:
    explicit HcaHwComponentBbBase_pcssIf(HcaHwComponentBbBase_pcss *link) : pcss(link) {}
    ~HcaHwComponentBbBase_pcssIf() override { hcaBbSubReleased(HCA_BB_SUB_PCSSIF); }
    /* Operation n is command 0x1100 + n - 1 (phy/pcss/phyrf_pcss_if.cpp). */
    uint32_t op(uint32_t n, const uint32_t *a, uint32_t nargs, hcaCmdFrame *frame) override;
    HcaHwComponentBbBase_pcss *pcss;
};

uint8_t phyrf_dfs_instance_map(void);
/* The radar detector's sub-component: operation 8 of its range hands out
 * blocks of its arena (hcaBbDfsAlloc). */
class HcaHwComponentBb_Dfs : public HcaHwSubComponent {
public:
    virtual uint32_t alloc(uint32_t size) = 0;
    uint32_t op(uint32_t n, const uint32_t *a, uint32_t nargs, hcaCmdFrame *frame) override
    {
        (void)nargs;
        (void)frame;
        return n == k_alloc_op ? alloc(a[0]) : n == k_instances_op ? phyrf_dfs_instance_map() : 0u;
    }
    static constexpr uint32_t k_alloc_op = 8;
    /* 0x1506: the bitmap of the DFS instances (phy/dfs/phyrf_dfs_config.h). */
    static constexpr uint32_t k_instances_op = 7;
};
class HcaHwComponentBbBase_Dfs : public HcaHwComponentBb_Dfs {};
class HcaHwComponentBbSarpa_Lumo_Dfs final : public HcaHwComponentBbBase_Dfs, public HcaMemAlloc {
public:
    ~HcaHwComponentBbSarpa_Lumo_Dfs() override { hcaBbSubReleased(HCA_BB_SUB_DFS); }
    uint32_t alloc(uint32_t size) override;
};
/* The block of size bytes for the radar detector as a word, 0 when none
 * (phyrf_hca_bb_alloc.cpp), and the arena's hand-out it runs
 * (phyrf_hca.cpp). */
uint32_t hcaBbDfsAlloc(uint32_t size);
uint32_t hcaBbDfsAlloc_run(uint32_t size);

/* The init sub-component (component allocator, flagged form).  In
 * virtual-table order after the destructors: 0x707, 0x700 to 0x706, 0x708
 * to 0x70A. */
class HcaHwComponentBb_init : public HcaHwSubComponent {
public:
    virtual uint32_t modeCheck(uint32_t a, uint32_t b) = 0;         /* 0x707 */
    virtual void phyBases(const void *handle, uint32_t out[2]) = 0; /* 0x700 */
    virtual void op701() = 0;                                       /* 0x701 */
    virtual uint32_t op702() = 0;                                   /* 0x702 */
    virtual void initPhyInput() = 0;                                /* 0x703 */
    virtual uint32_t phyRfMode() = 0;                               /* 0x704 */
    virtual uint32_t numPhys() = 0;                                 /* 0x705 */
    virtual uint32_t phyVersionA() = 0;                             /* 0x706 */
    virtual uint32_t phyVersionB() = 0;                             /* 0x708 */
    virtual void setHdlWlanBase() = 0;                              /* 0x709 */
    virtual uint32_t op70A(uint32_t *out) = 0;                      /* 0x70A */
};
class HcaHwComponentBbBase_init : public HcaHwComponentBb_init {
public:
    uint32_t modeCheck(uint32_t a, uint32_t b) override;
    void phyBases(const void *handle, uint32_t out[2]) override;
    void op701() override {}
    uint32_t op702() override { return 2; }
    void initPhyInput() override;
    uint32_t phyRfMode() override { return 0; }
    uint32_t numPhys() override { return 1; }
    uint32_t phyVersionA() override;
    uint32_t phyVersionB() override;
    void setHdlWlanBase() override;
    uint32_t op70A(uint32_t *out) override
    {
        (void)out;
        return 0;
    }
};
class HcaHwComponentBbSarpa_Lumo_init final : public HcaHwComponentBbBase_init, public HcaMemAlloc {
public:
    ~HcaHwComponentBbSarpa_Lumo_init() override { hcaBbSubReleased(HCA_BB_SUB_INIT); }
};
/* Routes an id of the init range (0x700-0x8FF) with its block's fields. */
uint32_t hcaBbInitCmd(HcaHwComponentBb_init *init, hcaCmdFrame *frame);

/* The init sub-component's PHY window for PHY 0 in mode index 0, and the
 * PCSS register base it writes. */
#define HCA_PHY0_BASE PHY0_BASE
#define HCA_PCSS_OFFSET 0xC30u
/* The WLAN block's physical base and the virtual base the chip layer is
 * given (its get parameter 1). */
#define HCA_WLAN_BASE_PA 0x0C000000u
#define HCA_WLAN_BASE_VA WLSX_BASE_ADDR
/* The PCSS register base of the PHY/RF state (command 0x700 writes it). */
extern uint32_t hcaPcssBase;

/* ---- command processors ------------------------------------------------------------------ */

enum hcaProcId : uint32_t {
    HCA_PROC_ANI,
    HCA_PROC_DEBUG,
    HCA_PROC_PCSSIF,
    HCA_PROC_PHY,
    HCA_PROC_RESET,
    HCA_PROC_RESET_2,
    HCA_PROCS
};

/* ---- the baseband object ----------------------------------------------------------------- */

/* The interface layer: the descriptor copy, the sub-component fields and
 * the command processors.  Its processCmd is the range routing. */
class HcaHwComponentBb : public HcaHwComponent {
public:
    HcaHwComponentBb();
    ~HcaHwComponentBb() override;
    uint32_t processCmd(hcaCmdFrame *frame) override;
    uint32_t queryPair(uint32_t word, uint32_t *out0, uint32_t *out1) override;
    /* Releases every sub-component still set, in the release order. */
    void releaseSubs();
    /* The PCSS link's place in that order (the link is the generation
     * layer's field). */
    virtual void releasePcss() {}

    uint32_t desc[HCA_DESC_WORDS];
    HcaHwComponentBb_ani *ani;
    HcaHwComponentBb_rtt *rtt;
    HcaHwComponentBb_pcssIf *pcssIf;
    HcaHwComponentBb_reset *reset;
    HcaHwComponentBb_init *init;
    HcaHwComponentBb_phy *phy;
    HcaHwComponentBb_spectral *spectral;
    HcaHwComponentBb_debug *debug;
    HcaHwComponentBb_spurMit *spurMit;
    void *spare; /* not filled by this chip */
    HcaHwComponentBb_Dfs *Dfs;
    HcaProcessCmd *proc[HCA_PROCS];
};

/* The generation layer: the component allocator and the PCSS link. */
class HcaHwComponentBbBase : public HcaHwComponentBb, public HcaMemAlloc {
public:
    ~HcaHwComponentBbBase() override;
    void releasePcss() override;
    HcaHwComponentBbBase_pcss *pcss = nullptr;
};

/* The chip layer: its constructor creates the sub-components.  complete()
 * is 0 when the heap refused one of them: construction stops there, so
 * the last sub-component (Dfs) is then missing. */
class HcaHwComponentBbSarpa_Lumo final : public HcaHwComponentBbBase {
public:
    explicit HcaHwComponentBbSarpa_Lumo(const uint32_t words[HCA_DESC_WORDS]);
    uint32_t complete() const { return Dfs != nullptr ? 1u : 0u; }

private:
    void create_subs();
};

/* The PCSS configuration the constructor sets for the PCSS link. */
struct hcaPcssConfig {
    uint8_t present;       /* gives PCSS 0 its ring interrupt */
    uint8_t ringSetOffset; /* the ring-set area at 0x430 from the PHY base */
    uint8_t ringSet;       /* enables the ring set-up */
    uint32_t bufSize1;     /* bytes of one buffer of rings 2 to 4 */
    uint32_t bufSize2;     /* bytes of one buffer of rings 5 to 7 */
};
extern hcaPcssConfig hcaPcssCfg;
#define HCA_PCSS_BUF_BYTES 0x830u
/* The current PCSS link (the reset sub-component takes it). */
extern HcaHwComponentBbBase_pcss *hcaCurPcss;
