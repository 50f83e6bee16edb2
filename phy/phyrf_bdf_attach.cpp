/*
 * The board-data attach: binds the PHY/RF layer to the host's board-data
 * image, the last step of the WHAL attach, once, on the thread that starts
 * WLAN.
 *
 * The image is the host's: its configuration byte (offset 402) says which
 * regions follow the base block, and so how many bytes (L) the image must
 * hold; the 16-bit XOR of its half-words over L bytes must be 0xFFFF.  An
 * image shorter than L, of odd L or with a bad sum is left unattached (no
 * region, no radar detector) and the attach goes on with the transceiver's
 * commands, the channel marks and the register defaults, so the image keeps
 * running without board data rather than stopping on the host's bytes.
 * Nothing is read past the bytes the host delivered.
 *
 * The transceiver and baseband commands go to the component objects; a
 * zero answer to the MAC-address command ends the attach right after the
 * radar detector, before anything that needs the radio's address.  The
 * register defaults close the attach; the microsecond timer's sync between
 * them is the WHAL's, reached through the hook it registers.
 */
#include "phy/phyrf_attach_ctx.h"
#include "phy/phyrf_attach_testing.h"
#include "phy/phyrf_bdf.h"

#include <cstring>

#include "chips/int/phy_attach.h"
#include "hw/hwio.h"
#include "phy/phyrf/phyrf_regulatory_v2.h"
#include "phy/phyrf_cal_fcs.h"
#include "phy/phyrf_caldb.h"
#include "phy/phyrf_calsm_rxdco.h"
#include "phy/phyrf_ctx.h"
#include "phy/phyrf_dfs.h"
#include "phy/phyrf_hca.h"
#include "platform/hostdata/platform_bdf_and_cal.h"
#include "platform/hostdata/platform_board_rec.h"
#include "platform/log/wlan_log.h"
#include "platform/platform_init.h"

#define PHYRF_ATT_LOG_MODULE 3u
#define PHYRF_ATT_LOG_LEVEL 5u
#define PHYRF_ATT_FW_MODE_COLD_CAL 5u
// The count and the version below are recorded with the built-in board tables; a set loaded by the
// transceiver leaves both fields as they were.
#define PHYRF_ATT_DEFAULT_TABLE_COUNT 21u
#define PHYRF_ATT_DEFAULT_TABLE_VERSION 1u
#define PHYRF_ATT_RF_TABLE_FILL 0x7Eu
/* Board tables the transceiver's command 0x1164A names; the selector-5
 * command names the rest. */
#define PHYRF_ATT_TRX_TABLES 6u

/* Bands of the calibration database by frequency (MHz). */
#define PHYRF_CALDB_6G_ABOVE 5920u
// Both limits are exclusive: 5920 MHz still counts as 5 GHz and 4800 MHz as 2.4 GHz.
#define PHYRF_CALDB_5G_ABOVE 4800u

// Null until an attach with a non-null image starts, then the address of the static context. It is
// set before the attach has finished, so a reader has to test the attached field to know that the
// sequence ran to its end.
phyrf_attach_ctx *g_phyrf_attach_ctx;
// One bit per channel, most significant bit first: channel 0 is bit 31 of word 0, channel 32 is
// bit 31 of word 1.
uint32_t supportedsubBandsIncalDB_A[PHYRF_CALDB_MASK_WORDS];
uint32_t supportedsubBandsIncalDB_B[PHYRF_CALDB_MASK_WORDS];
// May stay null, in which case both sync points in the register defaults do nothing. A hook has to
// be registered before the attach to be called from it.
void (*phyrf_attach_usec_sync_hook)(void);

namespace {

// Marks channels 0 to 117: three full words give 96 bits and 0xFFFFFC00 adds 22.
constexpr uint32_t k_mask_a_init[PHYRF_CALDB_MASK_WORDS] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFC00u, 0};
// Marks channels 0 to 108: 96 bits from the full words and 13 from 0xFFF80000.
constexpr uint32_t k_mask_b_init[PHYRF_CALDB_MASK_WORDS] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFF80000u, 0};
constexpr uint32_t k_mask_bits = PHYRF_CALDB_MASK_WORDS * 32u;

phyrf_attach_ctx g_ctx;
phyrf_rf_globals g_rf;
phyrf_chan_tbl g_chan;
phyrf_caldb_groups g_groups;
uint32_t g_supported_bands = PHYRF_BAND_5G | PHYRF_BAND_2G | PHYRF_BAND_6G;
// Decides how far caldb_masks goes and how many PHYs get their FCS control initialised.
uint32_t g_phy_count = PHYRF_MAX_PHYS;

/* The built-in board tables used when the transceiver loaded none: the
 * regulatory database's own set, installed for its lookups. */
void reg_tables(const void *out[PHYRF_BDF_TABLES])
{
    const phyrf_reg_tables *t = phyrf_regulatory_Tables();
    // The position in this array is the table's index in g_rf.tables, so the order has to match
    // what readers of those slots expect.
    const void *const set[PHYRF_BDF_TABLES] = {t->countries,
                                               t->pairs,
                                               t->rules_2g,
                                               t->domains_2g,
                                               t->rules_5g,
                                               t->domains_5g,
                                               t->rules_6g,
                                               t->domains_6g,
                                               t->supers,
                                               t->map6g};
    // Copies the pointers, not the tables. The size comes from the local array because out is a
    // plain pointer here, and its sizeof would cover a single pointer.
    memcpy(out, set, sizeof set);
}

void default_tables(void)
{
    // Installing comes first so that the pointers gathered next are those of the set now in force.
    phyrf_regulatory_Install(nullptr);
    reg_tables(g_rf.tables);
}

// The range test runs before the array access, so an index past the mask reads as not set. Index
// 33 looks at word 1, bit 30.
bool mask_bit(const uint32_t *m, uint32_t i) { return i < k_mask_bits && ((m[i / 32] >> (31 - i % 32)) & 1u) != 0; }

void mask_clear(uint32_t *m, uint32_t i)
{
    // An index past the mask is ignored, in line with mask_bit reading it as clear.
    if (i < k_mask_bits)
        m[i / 32] &= ~(1u << (31 - i % 32));
}

/* Channel i of group A, or null past the table. */
phyrf_chan_entry *group_a(uint32_t i)
{
    const uint32_t at = (uint32_t)g_chan.firstA + i;
    return at < PHYRF_CHAN_TBL_ENTRIES ? &g_chan.e[at] : nullptr;
}

/* The regions and L from the configuration byte, when the image holds L
 * bytes. */
void carve(const uint8_t *bdf, uint32_t len)
{
    // Everything is cleared before the first test, so an early return cannot leave pointers from
    // an earlier attach behind.
    g_ctx.bdf = nullptr;
    g_ctx.region_a = g_ctx.region_b = g_ctx.region_c = nullptr;
    g_ctx.config = 0;
    g_ctx.bdf_len = 0;
    // The configuration byte itself has to be present: with its offset at 402, an image needs at
    // least 403 bytes before it may be read.
    if (bdf == nullptr || len <= PHYRF_BDF_CONFIG_OFFSET) {
        g_ctx.bdf_status = bdf == nullptr ? PHYRF_BDF_ERR_NONE : PHYRF_BDF_ERR_SHORT;
        return;
    }
    const uint8_t config = bdf[PHYRF_BDF_CONFIG_OFFSET];
    const uint32_t l = phyrf_bdf_layout_len(config);
    // Stored before the length test, so after a short image bdf_len still tells how many bytes the
    // configuration asked for while bdf stays null. Test bdf, not bdf_len, to learn whether an
    // image is attached.
    g_ctx.bdf_len = l;
    if (l > len) {
        g_ctx.bdf_status = PHYRF_BDF_ERR_SHORT;
        WLAN_LOG(PHYRF_ATT_LOG_MODULE,
                 PHYRF_ATT_LOG_LEVEL,
                 "phyrf_bdf_attach: board data of %u bytes, its configuration 0x%x lays out %u",
                 len,
                 (uint32_t)config,
                 l);
        return;
    }
    // Regions are packed in the order A, B, C with no gap for an absent one. With only A and C
    // present, C starts at the base size plus the size of A. The order and the sizes must agree
    // with phyrf_bdf_layout_len, or a region could reach past the length checked above.
    uint32_t at = PHYRF_BDF_BASE_BYTES;
    // The context keeps pointers into the host's buffer, not a copy, so the buffer has to outlive
    // the context's use of them.
    g_ctx.bdf = bdf;
    g_ctx.config = config;
    if ((config & PHYRF_BDF_CONFIG_REGION_A) != 0) {
        g_ctx.region_a = bdf + at;
        at += PHYRF_BDF_REGION_A_BYTES;
    }
    if ((config & PHYRF_BDF_CONFIG_REGION_B) != 0) {
        g_ctx.region_b = bdf + at;
        at += PHYRF_BDF_REGION_B_BYTES;
    }
    if ((config & PHYRF_BDF_CONFIG_REGION_C) != 0)
        g_ctx.region_c = bdf + at;
    g_ctx.bdf_status = PHYRF_BDF_OK;
}

/* An image that fails its checksum is left unattached. */
void verify(void)
{
    // carve has already set the reason in bdf_status, which must not be overwritten here.
    if (g_ctx.bdf == nullptr)
        return;
    // The sum runs over the laid-out length L, not the delivered length; bytes the host sent
    // beyond L take no part.
    const uint32_t st = phyrf_bdf_VerifyChecksum(g_ctx.bdf, g_ctx.bdf_len, nullptr);
    if (st == PHYRF_BDF_OK)
        return;
    g_ctx.bdf_status = st;
    g_ctx.bdf = nullptr;
    g_ctx.region_a = g_ctx.region_b = g_ctx.region_c = nullptr;
    // Zeroing the configuration is what keeps the radar detector from being attached later, since
    // that step tests the region B bit and not the region pointer.
    g_ctx.config = 0;
}

/* Where the attached image's regions lie (0: the region is absent). */
uint32_t region_at(const uint8_t *region) { return region == nullptr ? 0u : (uint32_t)(region - g_ctx.bdf); }

void log_attached(void)
{
    // Called after verify, so the layout is logged only for an image that passed its checksum.
    if (g_ctx.bdf == nullptr)
        return;
    WLAN_LOG(PHYRF_ATT_LOG_MODULE,
             PHYRF_ATT_LOG_LEVEL,
             "phyrf_bdf_attach: configuration 0x%x, %u bytes, region A at %u, B at %u, C at %u",
             (uint32_t)g_ctx.config,
             g_ctx.bdf_len,
             region_at(g_ctx.region_a),
             region_at(g_ctx.region_b),
             region_at(g_ctx.region_c));
}

/* The platform's calibration data, when it has some whose head checks. */
void caldata_check(void)
{
    uint32_t len = 0;
    // The area arrives as a 32-bit address word, with 0 meaning none. In that case caldata_status
    // keeps its former value and only the pointer is cleared.
    const uint32_t area = plat_caldata_peek(&len);
    g_ctx.caldata = nullptr;
    if (area == 0)
        return;
    const uint8_t *cal = reinterpret_cast<const uint8_t *>(static_cast<uintptr_t>(area));
    // The checksum below reads a fixed number of bytes, so a shorter area has to be turned away
    // first.
    if (len < PHYRF_CALDATA_CHECK_BYTES) {
        g_ctx.caldata_status = PHYRF_BDF_ERR_SHORT;
        return;
    }
    g_ctx.caldata_status = phyrf_bdf_VerifyChecksum(cal, PHYRF_CALDATA_CHECK_BYTES, nullptr);
    if (g_ctx.caldata_status == PHYRF_BDF_OK)
        g_ctx.caldata = cal;
}

/* The host's regulatory database, when it has one whose head checks. */
void regdb_check(void)
{
    uint32_t len = 0;
    const uint32_t area = plat_regdb_get(&len);
    const uint8_t *img = reinterpret_cast<const uint8_t *>(static_cast<uintptr_t>(area));
    // A missing area is passed on as null, so the status comes from the same check whether or not
    // the host supplied a database.
    g_ctx.regdb_status = phyrf_regulatory_CheckImage(area != 0 ? img : nullptr, len);
    g_ctx.regdb = g_ctx.regdb_status == PHYRF_BDF_OK ? img : nullptr;
}

/* The board tables: the transceiver's, or the built-in ones. */
void board_tables(void)
{
    // Starts at 0 so that the built-in tables are chosen unless the command reports a loaded set.
    // The first output is this byte; the others are 32-bit words that receive table addresses.
    uint8_t loaded = 0;
    uint32_t words[HCA_TRX_1164A_OUTS - 1] = {};
    void *outs[HCA_TRX_1164A_OUTS];
    outs[0] = &loaded;
    for (uint32_t i = 1; i < HCA_TRX_1164A_OUTS; i++)
        outs[i] = &words[i - 1];
    hcaTrxCmd_1164A(outs);
    if (loaded == 0) {
        default_tables();
        g_rf.table_count = PHYRF_ATT_DEFAULT_TABLE_COUNT;
        g_rf.table_version = PHYRF_ATT_DEFAULT_TABLE_VERSION;
    } else {
        for (uint32_t i = 0; i < PHYRF_ATT_TRX_TABLES; i++)
            g_rf.tables[i] = reinterpret_cast<const void *>(static_cast<uintptr_t>(words[i]));
        uint32_t *extra[HCA_TRX_116E7_OUTS];
        // The answers land directly in g_rf.tables_extra, which keeps the raw address words even
        // where the loop below finds no slot for them.
        for (uint32_t i = 0; i < HCA_TRX_116E7_OUTS; i++)
            extra[i] = &g_rf.tables_extra[i];
        hcaTrxCmdSel_116E7(5, extra);
        // Two limits apply: the number of answers and the slots left after the first six. Answer 0
        // goes to slot 6, answer 1 to slot 7, and so on to the end of the table array.
        for (uint32_t i = 0; i < HCA_TRX_116E7_OUTS && PHYRF_ATT_TRX_TABLES + i < PHYRF_BDF_TABLES; i++)
            g_rf.tables[PHYRF_ATT_TRX_TABLES + i] =
                reinterpret_cast<const void *>(static_cast<uintptr_t>(g_rf.tables_extra[i]));
    }
    g_ctx.bdf_flag = 0;
}

/* The calibration database's sub-band masks and channel marks. */
void caldb_masks(void)
{
    uint32_t *a = supportedsubBandsIncalDB_A;
    uint32_t *b = supportedsubBandsIncalDB_B;
    // countA first holds the whole group so that the loops cover each candidate channel; on the
    // marking path it is replaced at the end by the number marked. Starting again from total keeps
    // a repeated attach from shrinking the group.
    g_chan.countA = g_chan.total;
    memcpy(a, k_mask_a_init, sizeof k_mask_a_init);
    g_chan.countB = 0;
    memcpy(b, k_mask_b_init, sizeof k_mask_b_init);
    // With no PHY configured the initial masks stay as they are and marking goes ahead. With one
    // or more, mask A is cut down to the supported bands and mask B is emptied.
    if (g_phy_count >= 1) {
        const uint32_t bands = phyrf_bdf_get_supported_bands();
        // For channels at 2412, 5180 and 5955 MHz with 6 GHz unsupported, bit 2 is cleared and
        // word 0 goes from 0xFFFFFFFF to 0xDFFFFFFF.
        for (uint32_t i = 0; i < g_chan.countA; i++) {
            const phyrf_chan_entry *e = group_a(i);
            if (e != nullptr && (phyrf_caldb_band_of(e->freq) & bands) == 0)
                mask_clear(a, i);
        }
        memset(b, 0, PHYRF_CALDB_MASK_WORDS * sizeof(uint32_t));
        // With two or more PHYs the masks are the whole result: no channel is marked, countA keeps
        // the total and the frequency groups are not rebuilt here.
        if (g_phy_count > 1)
            return;
    }
    for (uint32_t w = 0; w < PHYRF_CALDB_MASK_WORDS; w++)
        WLAN_LOG(PHYRF_ATT_LOG_MODULE, PHYRF_ATT_LOG_LEVEL, "CALDB: supportedsubBandsIncalDB_A[%d]: 0x%x", w, a[w]);
    for (uint32_t w = 0; w < PHYRF_CALDB_MASK_WORDS; w++)
        WLAN_LOG(PHYRF_ATT_LOG_MODULE, PHYRF_ATT_LOG_LEVEL, "CALDB: supportedsubBandsIncalDB_B[%d]: 0x%x", w, b[w]);
    // Indexes start at firstA and advance only on a marked channel, so they stay consecutive. With
    // firstA 4 and the middle one of three channels masked out, the other two get 4 and 5.
    uint32_t idx = g_chan.firstA;
    uint32_t marked_a = 0, marked_b = 0;
    for (uint32_t i = 0; i < g_chan.countA; i++) {
        phyrf_chan_entry *e = group_a(i);
        if (e == nullptr)
            break;
        e->in_caldb = mask_bit(a, i) ? 1u : 0u;
        if (e->in_caldb != 0) {
            e->caldb_index = idx++;
            marked_a++;
        }
    }
    for (uint32_t i = 0; i < g_chan.countB && i < PHYRF_CHAN_TBL_ENTRIES; i++) {
        phyrf_chan_entry *e = &g_chan.e[i];
        e->in_caldb = mask_bit(b, i) ? 1u : 0u;
        if (e->in_caldb != 0) {
            e->caldb_index = idx++;
            marked_b++;
        }
    }
    g_chan.countA = (uint8_t)marked_a;
    g_chan.countB = (uint8_t)marked_b;
    // Has to follow the marking, because the groups count entries by their in_caldb flag.
    phyrf_caldb_InitFreqGroups();
}

/* The RF layer's calibration state and global records. */
void rf_state_reset(void)
{
    g_rf.cal_state_resets++;
    for (uint32_t &w : g_rf.global_recs)
        w = 0;
    rf_RxdcoGlobalVar_Initial();
    hcaTrxCmdSel_Multi(3);
}

/* The calibration data's apply step. */
void caldata_apply(void)
{
    // Set even when there is no calibration data, so a request can be told apart from an apply,
    // which caldata_applied counts.
    g_rf.caldata_requested = 1;
    if (g_ctx.caldata == nullptr)
        return;
    uint32_t len = 0;
    // caldata_check proved only the head's length and kept no length, so it is fetched again
    // before the apply byte is read.
    if (plat_caldata_peek(&len) == 0 || len <= PHYRF_CALDATA_APPLY_BYTE)
        return;
    if (g_ctx.caldata[PHYRF_CALDATA_APPLY_BYTE] != 0)
        g_rf.caldata_applied++;
}

void set_field(uint32_t addr, uint32_t shift, uint32_t width, uint32_t v)
{
    // A full-width field is handled apart because shifting a 32-bit value by 32 is undefined.
    // Shift 16, width 12 and value 31 give mask 0x0FFF0000 and data 0x001F0000. The value is not
    // clipped here, so callers must pass one that fits the width.
    const uint32_t mask = (width >= 32 ? 0xFFFFFFFFu : ((1u << width) - 1u)) << shift;
    hwio_write_masked(addr, mask, v << shift);
}

void usec_sync(void)
{
    if (phyrf_attach_usec_sync_hook != nullptr)
        phyrf_attach_usec_sync_hook();
}

/* The PHY and MAC register defaults, in their order. */
void register_defaults(void)
{
    // The same register is written with 32 further down, and that later value is the one that
    // stands; the order of the two writes matters.
    hwio_write(PHYATT_WBM_REG_0058, 22);
    set_field(PHYATT_UMAC_INTR_REG_0030, 0, 16, 4);
    set_field(PHYATT_UMAC_INTR_REG_0030, 16, 12, 31);
    hwio_write_masked(PHYATT_WBM_REG_007C, (1u << 2) | (1u << 4), (1u << 2) | (1u << 4));
    set_field(PHYATT_WLSX_INST1_REG_0020, 0, 4, 2);
    // A write of the whole register, which replaces the two fields set above: the low 16 bits go
    // from 4 to 0 and the 12-bit field at bit 16 from 31 to 0xFFF.
    hwio_write(PHYATT_UMAC_INTR_REG_0030, 0x0FFF0000u);
    set_field(PHYATT_UMAC_WDG_REG_00E4, 8, 6, 8);
    set_field(PHYATT_UMAC_WDG_REG_00E4, 0, 6, 8);
    set_field(PHYATT_UMAC_WDG_REG_00E8, 8, 6, 8);
    set_field(PHYATT_UMAC_WDG_REG_00E8, 0, 6, 8);
    set_field(PHYATT_UMAC_WDG_REG_00F0, 0, 3, 2);
    set_field(PHYATT_UMAC_WDG_REG_00EC, 25, 3, 2);
    hwio_write(PHYATT_WBM_REG_0074, 4);
    hwio_write(PHYATT_WBM_REG_0058, 32);
    hwio_write(PHYATT_WBM_REG_0094, 0);
    hwio_write(PHYATT_WBM_REG_0040, 0);
    hwio_write(PHYATT_WBM_REG_0044, 0);
    // Puts 48 (0x30) in both halves in one write; the masked writes that follow put the same
    // number into their 16-bit fields.
    hwio_write(WBM_BUF_OUT_THRESH_A, 0x00300030u);
    set_field(PHYATT_WBM_REG_00A8, 0, 16, 48);
    set_field(PHYATT_WBM_REG_00A8, 16, 16, 48);
    set_field(WBM_BUF_OUT_THRESH_B, 0, 16, 48);
    hwio_write_masked(TQM_ATTACH_C, 1u << 6, 0);
    hwio_write_masked(PHYATT_TQM_REG_0004, 1u << 2, 1u << 2);
    hwio_write(PHYATT_TQM_REG_0030, 0x20Fu);
    hwio_write(PHYATT_REO_REG_0D7C, 0x200000u);
    // The setting has to be in the register before the sync that follows. Only the bits of the
    // setting mask are touched.
    hwio_write_masked(PHYATT_USEC_TIMER_CTRL, PHYATT_USEC_TIMER_SETTING_MASK, 79);
    usec_sync();
    set_field(WBM_HANG_THRESH, 0, 12, 3616);
    set_field(PHYATT_WBM_REG_00B4, 0, 12, 3616);
    set_field(PHYATT_TCL_REG_06F0, 0, 16, 24000);
    set_field(TCL_HANG_THRESH, 0, 16, 20000);
    set_field(PHYATT_TCL_REG_0EC4, 0, 16, 20000);
    set_field(PHYATT_TCL_REG_0EC8, 0, 16, 16000);
    // Two limits in one word: 1000 in the upper half and 4000 in the lower, 0x03E80FA0 together.
    hwio_write(REO_HANG_THRESH, (1000u << 16) | 4000u);
    hwio_write_masked(TQM_ATTACH_A, 1u << 28, 1u << 28);
    hwio_write_masked(PHYATT_TQM_REG_0000, 1u << 0, 1u << 0);
    hwio_write_masked(PHYATT_WBM_REG_0090, 1u << 1, 0);
    usec_sync();
}

}  // namespace

// Adds up the base block and the regions whose bits are set; other configuration bits do not
// affect the length. carve relies on this sum to prove that each region it points at lies within
// the delivered bytes.
uint32_t phyrf_bdf_layout_len(uint8_t config)
{
    uint32_t l = PHYRF_BDF_BASE_BYTES;
    if ((config & PHYRF_BDF_CONFIG_REGION_A) != 0)
        l += PHYRF_BDF_REGION_A_BYTES;
    if ((config & PHYRF_BDF_CONFIG_REGION_B) != 0)
        l += PHYRF_BDF_REGION_B_BYTES;
    if ((config & PHYRF_BDF_CONFIG_REGION_C) != 0)
        l += PHYRF_BDF_REGION_C_BYTES;
    return l;
}

// Tests from the highest limit down, so the first match decides: 5955 gives 6 GHz, 5180 gives 5
// GHz and 2412 falls through to 2.4 GHz. There is no error answer; a frequency of 0 also counts as
// 2.4 GHz.
uint32_t phyrf_caldb_band_of(uint32_t freq)
{
    if (freq > PHYRF_CALDB_6G_ABOVE)
        return PHYRF_BAND_6G;
    if (freq > PHYRF_CALDB_5G_ABOVE)
        return PHYRF_BAND_5G;
    return PHYRF_BAND_2G;
}

uint32_t phyrf_bdf_get_supported_bands(void) { return g_supported_bands; }

void phyrf_caldb_InitFreqGroups(void)
{
    // Rebuilt from zero, so repeated calls do not add up.
    g_groups = phyrf_caldb_groups{};
    g_groups.built = 1;
    for (uint32_t i = 0; i < PHYRF_CHAN_TBL_ENTRIES; i++) {
        if (g_chan.e[i].in_caldb == 0)
            continue;
        const uint32_t band = phyrf_caldb_band_of(g_chan.e[i].freq);
        // Slot 0 counts 5 GHz, slot 1 counts 2.4 GHz and slot 2 counts 6 GHz.
        g_groups.per_band[band == PHYRF_BAND_5G ? 0 : band == PHYRF_BAND_2G ? 1 : 2]++;
    }
}

const phyrf_caldb_groups *phyrf_caldb_groups_get(void) { return &g_groups; }

// Hands out the live table, not a copy; a change made through it is seen by the next attach.
phyrf_chan_tbl *phyrf_chan_tbl_get(void) { return &g_chan; }

namespace {
phyrf_bdf_attach_rec g_bdf_attach;
}

const phyrf_bdf_attach_rec *phyrf_bdf_attach_last(void) { return &g_bdf_attach; }

void phyrf_bdf_attach(const void *bdf, uint8_t *mac_out)
{
    // The call is recorded before anything is checked, so a null image is counted too even though
    // the attach then does nothing.
    g_bdf_attach.count++;
    g_bdf_attach.bdf = bdf;
    g_bdf_attach.mac_out = mac_out;
    const uint8_t *img = static_cast<const uint8_t *>(bdf);
    phyrf_bdf_attach_image(img, platform_bdf_image_len(img), mac_out);
}

void phyrf_bdf_attach_image(const uint8_t *bdf, uint32_t len, uint8_t *mac_out)
{
    // Leaves at once, before the context pointer or any status is touched.
    if (bdf == nullptr)
        return;
    g_phyrf_attach_ctx = &g_ctx;
    caldata_check();
    regdb_check();
    carve(bdf, len);
    HcaHwComponent *trx = hcaComponentTable[HCA_COMP_TRX];
    // The answer is kept and handed back through the same command once the calibration steps are
    // done; phy_reset_k16 may record it as well.
    const uint32_t k16 = phyrf_dfs_BbCmd_k16(trx, 0);
    g_ctx.trx_11611 = hcaTrxCmd(HCA_TRX_CMD_11611);
    g_ctx.trx_11612 = hcaTrxCmd(HCA_TRX_CMD_11612);
    // Must come before the log, the board tables and the region B test: it may withdraw the image
    // and zero the configuration that the last of these reads.
    verify();
    log_attached();
    if (platform_get_fw_mode() == PHYRF_ATT_FW_MODE_COLD_CAL)
        hcaTrxCmdSel_11667(0);
    board_tables();
    if ((g_ctx.config & PHYRF_BDF_CONFIG_REGION_B) != 0)
        phyrf_dfs_attach();

    // Only the lower half is cleared at this point. The upper half is filled after the MAC-address
    // command has answered, so an early end leaves it as it was.
    memset(g_rf.rf_table, 0, PHYRF_RF_TABLE_BYTES / 2);
    uint8_t mac[6] = {};
    // On this return mac_out is not written, the register defaults do not run and the attached
    // flag is not set.
    if (hcaTrxCmdSel_195xx(0, mac) == 0)
        return;
    memset(g_rf.rf_table + PHYRF_RF_TABLE_BYTES / 2, PHYRF_ATT_RF_TABLE_FILL, PHYRF_RF_TABLE_BYTES / 2);
    hcaTrxCmd(HCA_TRX_CMD_10E0B);
    // A PHY without a context is skipped rather than ending the loop, so a later one still gets
    // its control block.
    for (uint32_t p = 0; p < g_phy_count; p++)
        if (phyrf_GetPhyCtx(p) != nullptr)
            phyrf_cal_InitFcsCtl(p);
    hcaTrxCmdSel_Multi(5);
    hcaTrxCmdSel_Multi(4);
    // The whole table is unmarked first because caldb_masks may return without touching an entry,
    // and marks from an earlier attach would otherwise survive.
    for (phyrf_chan_entry &e : g_chan.e) {
        e.in_caldb = 0;
        e.caldb_index = PHYRF_CALDB_INDEX_NONE;
    }
    caldb_masks();
    (void)phyrf_caldb_AttachDownloaded();
    rf_state_reset();
    caldata_apply();
    phyrf_dfs_BbCmd_k16(trx, k16);
    if (hcaTrxCmd(HCA_TRX_CMD_116C5) != 0)
        hcaTrxCmdSel_1167A(1, &g_rf.rec_116c4[1]);
    const uint32_t r690 = hcaTrxCmdSel_11690(2);
    // Selector 3 is sent only after a nonzero answer to selector 2; otherwise the two reset fields
    // keep their former contents.
    if (r690 != 0) {
        const uint32_t r3 = hcaTrxCmdSel_11690(3);
        g_rf.phy_reset_result = r3;
        g_rf.phy_reset_k16 = k16;
    }
    g_rf.trx_1173b_low = (uint8_t)hcaTrxCmd(HCA_TRX_CMD_1173B);
    const plat_board_rec *board = platform_board_rec_get();
    // The board word is taken only from a record that passes its validity test; otherwise the
    // former value stays.
    if (platform_board_rec_valid(board))
        g_ctx.board_word = board->word0;
    memset(g_ctx.cleared, 0, sizeof g_ctx.cleared);
    g_ctx.cleared_byte = 0;
    // The caller may pass null when it does not want the address; otherwise the buffer has to hold
    // six bytes.
    if (mac_out != nullptr)
        memcpy(mac_out, mac, sizeof mac);
    register_defaults();
    // Set last, so the flag means that the register defaults have been written too.
    g_ctx.attached = 1;
}

/* ---- test seams ------------------------------------------------------------------------- */

const phyrf_rf_globals *phyrf_rf_globals_get(void) { return &g_rf; }

// Compares addresses, not contents. Once a board set is installed, the current tables are no
// longer the built-in ones, so the answer is false before any comparison.
bool phyrf_bdf_table_is_default(const void *table)
{
    if (phyrf_regulatory_Tables()->from_board != 0 || table == nullptr)
        return false;
    const void *set[PHYRF_BDF_TABLES];
    reg_tables(set);
    for (const void *p : set)
        if (table == p)
            return true;
    return false;
}

void phyrf_bdf_supported_bands_set(uint32_t bands) { g_supported_bands = bands; }
void phyrf_phy_count_set(uint32_t n) { g_phy_count = n; }

// Loads frequencies up to the table's size and gives group A the entries from firstA on. Five
// frequencies with firstA 2 give a total of 3; a firstA at or past the number loaded falls back to
// 0. The former marks and counts are dropped.
void phyrf_chan_tbl_set(const uint32_t *freqs, uint32_t n, uint8_t firstA)
{
    g_chan = phyrf_chan_tbl{};
    for (uint32_t i = 0; i < n && i < PHYRF_CHAN_TBL_ENTRIES; i++)
        g_chan.e[i].freq = freqs[i];
    const uint32_t m = n < PHYRF_CHAN_TBL_ENTRIES ? n : PHYRF_CHAN_TBL_ENTRIES;
    g_chan.firstA = firstA < m ? firstA : 0;
    g_chan.total = (uint8_t)(m - g_chan.firstA);
}

// Returns the attach state to its start-up values. The sync hook and the record of the last attach
// call are not touched, so a caller that needs them cleared has to do so itself.
void phyrf_attach_reset(void)
{
    g_ctx = phyrf_attach_ctx{};
    g_phyrf_attach_ctx = nullptr;
    g_rf = phyrf_rf_globals{};
    g_chan = phyrf_chan_tbl{};
    g_groups = phyrf_caldb_groups{};
    g_supported_bands = PHYRF_BAND_5G | PHYRF_BAND_2G | PHYRF_BAND_6G;
    g_phy_count = PHYRF_MAX_PHYS;
    memset(supportedsubBandsIncalDB_A, 0, sizeof supportedsubBandsIncalDB_A);
    memset(supportedsubBandsIncalDB_B, 0, sizeof supportedsubBandsIncalDB_B);
}
