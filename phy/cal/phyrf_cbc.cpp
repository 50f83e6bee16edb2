/*
 * The cold-boot calibration, the cal DB regeneration and the calibration
 * channel list they walk (phyrf_cbc.h).
 *
 * The list is built from sixteen source lists by the calibration mode
 * table: only rows whose skip flag is 0 add channels.  A list is walked to
 * its first 0xFFFF or its capacity; on a radio without 6 GHz support the
 * walk of a list stops at its first channel of 5901 MHz or more; a
 * 160 MHz channel at 5660-5805 MHz goes to the baseband instead.  The
 * list holds at most PHYRF_CAL_CH_MAX entries and always its end entry.
 *
 * The cold calibration clears at most the area's length, and with an area
 * shorter than the cal DB it neither runs nor uploads (logged).
 */
#include "phy/phyrf_cbc.h"

#include <cstring>

#include "kora/kora.h"
#include "phy/hca_HwComponent.h"
#include "phy/hca_HwComponent_api.h"
#include "phy/phyrf_caldb.h"
#include "phy/phyrf_calsm_tables.h"
#include "phy/phyrf_ctx.h"
#include "phy/phyrf_hca.h"
#include "phy/phyrf_init.h"
#include "phy/phyrf_reset.h"
#include "phy/phyrf_tpccal.h"
#include "platform/cmnos/cmnos_cache.h"
#include "platform/cmnos/cmnos_delay.h"
#include "platform/cmnos/cmnos_timer.h"
#include "platform/hostdata/platform_bdf_and_cal.h"
#include "platform/log/wlan_log.h"
#include "platform/platform_init.h"

#define CBC_LOG_MODULE 3
#define CBC_LOG_LEVEL 4
#define CBC_LOG(fmt, ...) WLAN_LOG(CBC_LOG_MODULE, CBC_LOG_LEVEL, fmt __VA_OPT__(, ) __VA_ARGS__)

uint8_t calProfile = PHYRF_CAL_PROFILE_NONE;

namespace {

constexpr uint16_t E = PHYRF_CBC_LIST_END;

struct mode_list {
    uint8_t capacity;
    uint8_t bdf_entries;
    uint8_t phy_mode;
};
constexpr mode_list kLists[PHYRF_CBC_MODE_LISTS] = {
    {8, 8, 5},
    {8, 5, 7},
    {52, 49, 8},
    {44, 42, 9},
    {24, 23, 10},
    {12, 12, 15},
    {8, 8, 30},
    {8, 8, 5},
    {8, 5, 7},
    {36, 34, 8},
    {44, 42, 9},
    {24, 23, 10},
    {12, 12, 15},
    {8, 8, 30},
    {4, 4, 10},
    {4, 4, 10},
};

constexpr uint16_t k2g20[] = {2472, 2412, 2422, 2437, 2452, 2462, 2484};
constexpr uint16_t k2g40[] = {2472, 2422, 2437, 2452};
constexpr uint16_t k20[] = {5160, 5160, 5160, 5180, 5220, 5320, 5500, 5580, 5640, 5700, 5745, 5785, 5825, 5945, 5955,
                            6035, 6140, 6135, 6195, 6275, 6355, 6435, 6515, 6595, 6675, 6755, 6835, 6915, 7015, 7115};
constexpr uint16_t k40[] = {5160, 5160, 5190, 5230, 5270, 5310, 5509, 5509, 5510, 5550, 5590,
                            5630, 5670, 5710, 5755, 5795, 5965, 6045, 6125, 6205, 6285, 6365,
                            6445, 6525, 6605, 6685, 6765, 6845, 6925, 7005, 7085};
constexpr uint16_t k80[] = {5209, 5209, 5210, 5290, 5530, 5610, 5690, 5775, 5985, 6065, 6145,
                            6225, 6305, 6385, 6465, 6545, 6625, 6705, 6785, 6865, 6945, 7025};
constexpr uint16_t k160[] = {5250, 5570, 6025, 6185, 6345, 6505, 6665, 6825, 6985};
constexpr uint16_t k320a[] = {5650, 6105, 6265, 6425, 6585, 6745, 6905};
constexpr uint16_t k320b[] = {6105, 6265, 6425, 6585, 6745, 6905};
constexpr uint16_t kBiA[] = {E, 5530, E};
constexpr uint16_t kBiB[] = {E, 2437, E};

struct default_list {
    const uint16_t *v;
    uint32_t n;
};
#define CBC_LIST(a)                                                                                                    \
    {                                                                                                                  \
        a, sizeof(a) / sizeof(a[0])                                                                                    \
    }
constexpr default_list kDefaults[PHYRF_CBC_MODE_LISTS] = {
    CBC_LIST(k2g20),
    CBC_LIST(k2g40),
    CBC_LIST(k20),
    CBC_LIST(k40),
    CBC_LIST(k80),
    CBC_LIST(k160),
    CBC_LIST(k320a),
    {nullptr, 0},
    {nullptr, 0},
    CBC_LIST(k20),
    CBC_LIST(k40),
    CBC_LIST(k80),
    CBC_LIST(k160),
    CBC_LIST(k320b),
    CBC_LIST(kBiA),
    CBC_LIST(kBiB),
};

/* Calibration mode table: mode index, skip flag, RF mode. */
struct mode_row {
    uint8_t mode_idx;
    uint8_t skip;
    uint8_t rf_mode;
};
constexpr mode_row kModeTable[PHYRF_CBC_MODE_LISTS] = {
    {0, 0, 0},
    {1, 0, 0},
    {2, 0, 0},
    {3, 0, 0},
    {4, 0, 0},
    {5, 0, 0},
    {6, 0, 0},
    {7, 0xFF, 5},
    {8, 0xFF, 5},
    {9, 1, 5},
    {10, 1, 5},
    {11, 1, 5},
    {12, 1, 5},
    {13, 1, 5},
    {14, 0xFF, 5},
    {15, 0xFF, 5},
};

constexpr uint16_t kWarmUp[] = {2307, 2472, 5160, 5209, 5509, 5945, 6140, 7145};

constexpr uint32_t k6gFirstMhz = 5901;
constexpr uint32_t k160ExclLo = 5660;
constexpr uint32_t k160ExclHi = 5805;
constexpr uint32_t kCalTimeoutDefaultMs = 20000;
constexpr uint32_t kCalTimeoutMaxMs = 0xFFFFFFFFu / 1000u;
constexpr uint32_t kTrxCalTimeoutKind = PHYRF_CBC_SETTING_CAL_TIMEOUT;
constexpr uint32_t kTrxPersistentKind = PHYRF_CBC_SETTING_PERSISTENT;
constexpr uint32_t kTrxSkipRegenKind = PHYRF_CBC_SETTING_SKIP_REGEN;
constexpr uint32_t kTrxListFlagKind = 16;
constexpr uint32_t kTrxRepeatKind = 15;
constexpr uint32_t kTrx6gKind = 22;

/* Per-chain result tables the synopsis records, and the cal DB areas a
 * regeneration clears. */
constexpr uint32_t kResultTableBig = 1920;
constexpr uint32_t kResultTableSmall = 384;
constexpr uint32_t kResultTablesSmall = 5;
constexpr uint32_t kCalDbGroup0Off = 84;
constexpr uint32_t kCalDbGroup0Bytes = 16248;
constexpr uint32_t kCalDbSubbandOff = 1889348;

struct cbc_state {
    uint16_t lists[PHYRF_CBC_MODE_LISTS][52];
    phyrf_cal_ch_entry ch[PHYRF_CAL_CH_MAX + 1];
    uint8_t count;
    uint8_t repeatLimit;
    uint8_t phyCallIdx;
    uint8_t downLoadDone;
    uint16_t calChainMask;
    uint8_t regen[PHYRF_MAX_PHYS];
    uint8_t result_big[kResultTableBig];
    uint8_t result_small[kResultTablesSmall][kResultTableSmall];
};
cbc_state g;
const phyrf_cbc_wal_ops *g_wal;

uint32_t now_us() { return (uint32_t)cmnos_time_us(); }

uint8_t trx_byte(phyrf_phy_ctx *phy, uint32_t kind)
{
    uint8_t b = 0;
    (void)hcaTrxCmdSel_19622(hcaPtrWord(phy), hcaPtrWord(&b), kind);
    return b;
}

uint32_t trx_setting(uint32_t kind) { return g_phyrf_cbc_bdf_ops.setting(kind); }

/* The factory test's skip of the regeneration (phyrf_caldb_SetSkipRegen). */
uint8_t g_skip_regen;

/* The persistence of the cal DB and the calibration time-out are the
 * board data's, as the transceiver answers them for PHY 0; the skip of a
 * regeneration is the factory test's flag.  The other settings the runs
 * read take their defaults (no 6 GHz). */
uint32_t bdf_setting(uint32_t kind)
{
    if (kind == kTrxSkipRegenKind)
        return g_skip_regen != 0 ? 1u : 0u;
    if (kind == kTrxPersistentKind || kind == kTrxCalTimeoutKind)
        return hcaTrxCmdSel_195xx_phy(kind, 0);
    return 0xFFFFFFFFu;
}

uint8_t bdf_list_flag(phyrf_phy_ctx *phy) { return trx_byte(phy, kTrxListFlagKind); }
uint8_t bdf_repeat_byte(phyrf_phy_ctx *phy) { return trx_byte(phy, kTrxRepeatKind); }
void bdf_read_list(phyrf_phy_ctx *phy, uint16_t *list, uint32_t mode_idx, uint32_t n)
{
    (void)hcaTrxCmdSel_1122A(hcaPtrWord(list), mode_idx, n, 0, 0);
    (void)phy;
}
uint32_t bdf_has_6g(phyrf_phy_ctx *phy)
{
    (void)phy;
    return g_phyrf_cbc_bdf_ops.setting(kTrx6gKind) == 1 ? 1u : 0u;
}

void end_entry(uint32_t at) { memset(&g.ch[at], 0xFF, sizeof(g.ch[at])); }

bool supported(uint32_t cf1) { return phyrf_reset_IsFreqSupported(cf1) != 0; }

wal_channel chan_of(const phyrf_cal_ch_entry &e)
{
    wal_channel c{};
    c.mhz = e.freq;
    c.band_center_freq1 = e.cf1;
    c.band_center_freq2 = e.cf2;
    c.band = 10;
    c.phy_mode = (uint8_t)e.phy_mode;
    c.flags = 1u << 3;
    return c;
}

void log_list(void)
{
    CBC_LOG("calChList: maxChEntry=%d\n", g.count);
    for (uint32_t i = 0; i < g.count; i++)
        CBC_LOG("calChList[%d]: %d %d %d %d %d\n",
                i,
                g.ch[i].freq,
                g.ch[i].cf1,
                g.ch[i].cf2,
                g.ch[i].phy_mode,
                g.ch[i].rf_mode);
}

void clear_area(uint32_t len)
{
    if (caldb_tempBinFile == nullptr || len == 0)
        return;
    cmnos_delay_us(5000);
    memset(caldb_tempBinFile, 0, len);
}

}  // namespace

const phyrf_cbc_bdf_ops g_phyrf_cbc_bdf_ops_default = {
    bdf_list_flag, bdf_repeat_byte, bdf_read_list, bdf_has_6g, bdf_setting};
phyrf_cbc_bdf_ops g_phyrf_cbc_bdf_ops = g_phyrf_cbc_bdf_ops_default;

void phyrf_cbc_wal_ops_register(const phyrf_cbc_wal_ops *ops) { g_wal = ops; }

const phyrf_cbc_wal_ops *phyrf_cbc_wal_ops_get(void) { return g_wal; }

/* ---- lists ---------------------------------------------------------------------------- */

uint32_t phyrf_cbc_ListCapacity(uint32_t mode_idx)
{
    return mode_idx < PHYRF_CBC_MODE_LISTS ? kLists[mode_idx].capacity : 0;
}

uint32_t phyrf_cbc_ListBdfEntries(uint32_t mode_idx)
{
    return mode_idx < PHYRF_CBC_MODE_LISTS ? kLists[mode_idx].bdf_entries : 0;
}

void phyrf_cbc_DefaultCalChLists(void)
{
    for (uint32_t m = 0; m < PHYRF_CBC_MODE_LISTS; m++) {
        for (uint16_t &v : g.lists[m])
            v = E;
        for (uint32_t i = 0; i < kDefaults[m].n && i < kLists[m].capacity; i++)
            g.lists[m][i] = kDefaults[m].v[i];
    }
}

void phyrf_cbc_GetCalChLists(uint16_t *out[PHYRF_CBC_MODE_LISTS])
{
    for (uint32_t m = 0; m < PHYRF_CBC_MODE_LISTS; m++)
        out[m] = g.lists[m];
}

void phyrf_cbc_LoadCalChListsFromBdf(phyrf_phy_ctx *phy, uint8_t *repeat, uint16_t *lists[PHYRF_CBC_MODE_LISTS])
{
    if (repeat != nullptr)
        *repeat = 1;
    if (phy == nullptr || lists == nullptr || repeat == nullptr)
        return;
    const uint8_t flag = g_phyrf_cbc_bdf_ops.list_flag(phy);
    CBC_LOG("channelListFlag = %d\n", flag);
    if (flag != 1)
        return;
    CBC_LOG("channelListFlag = 1\n");
    const uint8_t r = (uint8_t)(g_phyrf_cbc_bdf_ops.repeat_byte(phy) + 1);
    *repeat = r > 2 ? 2 : r;
    for (uint32_t m = 0; m < PHYRF_CBC_MODE_LISTS; m++)
        for (uint32_t i = 0; i < kLists[m].capacity; i++)
            lists[m][i] = E;
    for (uint32_t m = 0; m < PHYRF_CBC_MODE_LISTS; m++)
        g_phyrf_cbc_bdf_ops.read_list(phy, lists[m], m, kLists[m].bdf_entries);
    CBC_LOG("channelListFlag = %d\n", flag);
}

uint32_t determineSkip6Gchannel(phyrf_phy_ctx *phy, uint32_t calFreq)
{
    if (phy == nullptr)
        return 0;
    const uint32_t skip = g_phyrf_cbc_bdf_ops.has_6g(phy) == 0 && (calFreq & 0xFFFFu) >= k6gFirstMhz ? 1u : 0u;
    CBC_LOG("determineSkip6Gchannel: calFreq=%d, skip6Gchannel=%d\n", calFreq, skip);
    return skip;
}

uint32_t phyrf_caldb_IsWarmUpFreq(uint32_t freq)
{
    for (uint16_t w : kWarmUp)
        if (w == freq) {
            CBC_LOG("REGEN_CALDB: Skipping WARM up freq %u in regen", freq);
            return 1;
        }
    return 0;
}

const phyrf_cal_ch_entry *phyrf_cbc_CalChList(void) { return g.ch; }
uint8_t phyrf_cbc_CalChCount(void) { return g.count; }

uint32_t phyrf_cbc_AddCalChEntry(phyrf_phy_ctx *phy, const uint16_t *list, uint32_t mode_idx, uint32_t i,
                                 uint32_t rf_mode)
{
    if (phy == nullptr || list == nullptr || mode_idx >= PHYRF_CBC_MODE_LISTS)
        return 0;
    if (g.count >= PHYRF_CAL_CH_MAX) {
        CBC_LOG("calChList full: channel %d of list %d not added\n", list[i], mode_idx);
        return 0;
    }
    phyrf_cal_ch_entry &e = g.ch[g.count];
    e.freq = list[i];
    e.cf1 = list[i];
    e.cf2 = 0;
    e.phy_mode = kLists[mode_idx].phy_mode;
    e.rf_mode = (uint16_t)rf_mode;
    g.count++;
    end_entry(g.count);
    return 1;
}

void phyrf_cbc_BuildCalChList(phyrf_phy_ctx *phy, uint8_t *repeat)
{
    uint16_t *lists[PHYRF_CBC_MODE_LISTS];
    phyrf_cbc_GetCalChLists(lists);
    uint8_t r = 1;
    phyrf_cbc_LoadCalChListsFromBdf(phy, &r, lists);
    if (repeat != nullptr)
        *repeat = r;
    g.count = 0;
    end_entry(0);
    for (const mode_row &row : kModeTable) {
        if (row.skip != 0) {
            CBC_LOG("skip ....and continue\n");
            continue;
        }
        const uint16_t *list = lists[row.mode_idx];
        for (uint32_t i = 0; i < kLists[row.mode_idx].capacity && list[i] != E; i++) {
            const uint32_t f = list[i];
            if (determineSkip6Gchannel(phy, f))
                break;
            if ((row.mode_idx == 5 || row.mode_idx == 12) && f >= k160ExclLo && f <= k160ExclHi) {
                CBC_LOG("165 channel calModeIdx=%d, current curChist=%p \n", row.mode_idx, hcaPtrWord(list));
                wal_channel c{};
                c.mhz = (uint16_t)f;
                c.band_center_freq1 = (uint16_t)f;
                (void)hcaBbCmd_reset_52F(hcaPtrWord(phy), hcaPtrWord(&c));
                continue;
            }
            phyrf_cbc_AddCalChEntry(phy, list, row.mode_idx, i, row.rf_mode);
        }
    }
    end_entry(g.count);
}

/* ---- profile, masks, budget ---------------------------------------------------------- */

void phyrf_cbc_ClearCalProfile(phyrf_phy_ctx *phy)
{
    if (phy != nullptr)
        calProfile = PHYRF_CAL_PROFILE_NONE;
}

uint32_t phyrf_cbc_GetChainMaskForPhy(uint32_t phy_id)
{
    if (phy_id != 0)
        return 3;
    const uint32_t m = phyrf_init_GetPhyRfMode();
    return m == 1 || m == 2 || m == 5 ? 3u : 0xFu;
}

uint32_t phyrf_cbc_GetCalChainMask(void) { return phyrf_cbc_GetChainMaskForPhy(0); }
uint16_t phyrf_cbc_CalChainMask(void) { return g.calChainMask; }
void phyrf_cbc_SetCalChainMask(uint16_t mask) { g.calChainMask = mask; }

uint32_t phyrf_cbc_GetCalTimeout(phyrf_phy_ctx *phy)
{
    if (phy == nullptr)
        return 0;
    /* A board without the setting answers all ones, a board without the
     * PHY's band section or with a zero word 0: both keep the default
     * budget, so that no calibration runs without time to run.  A word
     * whose microseconds pass 32 bits gives the longest budget the clock
     * measures. */
    uint32_t ms = trx_setting(kTrxCalTimeoutKind);
    if (ms == 0xFFFFFFFFu || ms == 0)
        ms = kCalTimeoutDefaultMs;
    if (ms > kCalTimeoutMaxMs)
        ms = kCalTimeoutMaxMs;
    return ms * 1000u;
}

uint32_t phyrf_cbc_IsCalTimeExceeded(phyrf_phy_ctx *phy, uint32_t start, uint32_t timeout)
{
    if (phy == nullptr)
        return 1;
    uint32_t limit = timeout;
    if (timeout == 0xFFFFFFFFu)
        limit = platform_get_fw_mode() == 5 ? 8000000u : 4000000u;
    return now_us() - start >= limit ? 1u : 0u;
}

void phyrf_cbc_ResetPhyRfMode(uint8_t *out)
{
    (void)SetGetphyCallIdx(0, nullptr);
    phyrf_init_SetPhyRfMode(0);
    if (out != nullptr)
        *out = 0;
}

/* ---- cells ---------------------------------------------------------------------------- */

uint8_t SetGetphyCallIdx(uint32_t setGetCmd, uint8_t *statusID)
{
    if (setGetCmd == 1 && statusID != nullptr)
        g.phyCallIdx = *statusID;
    CBC_LOG("SetGetphyCallIdx: setGetCmd=%d[1: set, 0: get], statusID=%p phyCallIdx=%d\n",
            setGetCmd,
            hcaPtrWord(statusID),
            g.phyCallIdx);
    return g.phyCallIdx;
}

uint8_t SetGetdownLoadDone(uint32_t setGetCmd, uint8_t *statusID)
{
    if (setGetCmd == 1 && statusID != nullptr)
        g.downLoadDone = *statusID;
    if (statusID != nullptr)
        *statusID = g.downLoadDone;
    CBC_LOG("Inside SetGetdownLoadDone, downLoadDone=%d, &downLoadDone=%p, statusID=%p\n",
            g.downLoadDone,
            hcaPtrWord(&g.downLoadDone),
            hcaPtrWord(statusID));
    return g.downLoadDone;
}

/* ---- tables -------------------------------------------------------------------------- */

uint32_t phyrf_caldb_ClearCalTables(void)
{
    memset(g.result_big, 0, sizeof(g.result_big));
    memset(g.result_small, 0, sizeof(g.result_small));
    if (caldb_tempBinFile == nullptr)
        return 1;
    /* Both areas end within the cal DB and the area, whatever sub-band
     * counts the host's cal DB names. */
    uint32_t end = phyrf_caldb_GetCalDbSize();
    if (end > caldb_tempBinLen)
        end = caldb_tempBinLen;
    auto clear = [end](uint32_t off, uint64_t n) {
        if (off >= end)
            return;
        const uint64_t room = end - off;
        memset(caldb_tempBinFile + off, 0, (size_t)(n < room ? n : room));
    };
    clear(kCalDbGroup0Off, kCalDbGroup0Bytes);
    uint32_t a = 0, b = 0;
    phyrf_caldb_GetSubbandCounts(&a, &b);
    clear(kCalDbSubbandOff, (uint64_t)(a + (uint64_t)b) * PHYRF_CALDB_GROUPA_BYTES);
    return 1;
}

uint32_t phyrf_caldb_ClearSynopsis(void)
{
    if (caldb_tempBinFile == nullptr)
        return 1;
    const uint32_t n = PHYRF_CALDB_SYNOPSIS_ENTRY * PHYRF_CALDB_SYNOPSIS_MAX;
    if (caldb_tempBinLen > PHYRF_CALDB_SYNOPSIS_OFF) {
        const uint32_t room = caldb_tempBinLen - PHYRF_CALDB_SYNOPSIS_OFF;
        memset(caldb_tempBinFile + PHYRF_CALDB_SYNOPSIS_OFF, 0, n < room ? n : room);
    }
    return 1;
}

uint8_t phyrf_caldb_RegenInProgress(uint32_t phy_id) { return phy_id < PHYRF_MAX_PHYS ? g.regen[phy_id] : 0; }

/* ---- cold calibration ---------------------------------------------------------------- */

void phyrf_caldb_ColdCalInit(void) { platform_cold_cal_event_post(PLAT_COLD_CAL_EV_INIT_DONE); }

namespace {

/* Fetches and prepares the cal data area; false when it cannot hold the
 * cal DB (nothing runs or uploads then). */
bool prepare_area(void)
{
    uint32_t len = 0;
    caldb_tempBinFile = reinterpret_cast<uint8_t *>((uintptr_t)plat_cold_cal_area_get(&len));
    caldb_tempBinLen = caldb_tempBinFile != nullptr ? len : 0;
    uint8_t st = PHYRF_UPLOAD_PENDING;
    (void)SetGetdownLoadDone(1, &st);
    const uint32_t size = phyrf_caldb_GetCalDbSize();
    if (caldb_tempBinFile != nullptr && len < size) {
        CBC_LOG("CALDB: cal data area of %d bytes cannot hold the cal DB of %d bytes\n", len, size);
        caldb_tempBinFile = nullptr;
        caldb_tempBinLen = 0;
        return false;
    }
    /* The cal DB is the first cal-DB-size bytes of an area that holds it. */
    if (caldb_tempBinFile != nullptr)
        len = caldb_tempBinLen = size;
    const uint32_t persistent = phyrf_cbc_PersistentEnable();
    const uint8_t *h = caldb_tempBinFile;
    const bool kept = h != nullptr && len == size && masterCalDbExist() && h[PHYRF_CALDB_HDR_KEPT0] == 1 &&
                      h[PHYRF_CALDB_HDR_KEPT0 + 2] == 1 && persistent;
    if (!kept)
        clear_area(size);
    if (masterCalDbExist()) {
        uint8_t *w = caldb_tempBinFile;
        w[PHYRF_CALDB_HDR_KEPT0] = 1;
        w[PHYRF_CALDB_HDR_KEPT0 + 1] = 0;
        w[PHYRF_CALDB_HDR_KEPT0 + 2] = 1;
        w[PHYRF_CALDB_HDR_KEPT0 + 3] = 0;
    }
    if (caldb_tempBinFile != nullptr) {
        const uint32_t t = now_us();
        memcpy(caldb_tempBinFile + PHYRF_CALDB_HDR_START_US, &t, 4);
    }
    if (len == size && persistent)
        CBC_LOG("calDB persistent functionality invoked\n");
    return true;
}

void cold_passes(phyrf_phy_ctx *phy)
{
    phyrf_caldb_ClearCalTables();
    CBC_LOG("starts phyrfDoColdBootCalibration, iPphyId=%d\n", phy->phy_id);
    phyrf_cbc_BuildCalChList(phy, &g.repeatLimit);
    uint8_t idx = 0;
    phyrf_cbc_ResetPhyRfMode(&idx);
    uint16_t saved = g.calChainMask;
    g.calChainMask = (uint16_t)phyrf_cbc_GetCalChainMask();
    const uint32_t start = now_us();
    const uint32_t budget = phyrf_cbc_GetCalTimeout(phy);
    log_list();
    uint32_t handled = 0;
    for (uint32_t pass = 0; pass < g.repeatLimit; pass++) {
        uint32_t i = 0;
        for (; g.ch[i].freq != E || g.ch[i].cf1 != E; i++) {
            const uint32_t t0 = now_us();
            if (phyrf_cbc_IsCalTimeExceeded(phy, start, budget))
                break;
            if (!masterCalDbExist())
                continue;
            const phyrf_cal_ch_entry &e = g.ch[i];
            phyrf_init_SetPhyRfMode(e.rf_mode);
            saved = g.calChainMask;
            g.calChainMask = (uint16_t)phyrf_cbc_GetCalChainMask();
            if (!supported(e.cf1)) {
                CBC_LOG("CALDB_DEBUG: skipping the wrong channel for the radio : %d \n", e.cf1);
                kora_console_printf("CALDB_DEBUG: skipping the wrong channel for the radio : %d \n", e.cf1);
                calProfile = PHYRF_CAL_PROFILE_NONE;
            } else {
                g.calChainMask = (uint16_t)phyrf_cbc_GetChainMaskForPhy(phy->phy_id);
                calProfile = PHYRF_CAL_PROFILE_COLD_BOOT;
                const wal_channel c = chan_of(e);
                if (!phyrf_caldb_IsWarmUpFreq(e.cf1) && g_wal != nullptr)
                    g_wal->reset_hw(phy->pMacHandle,
                                    &c,
                                    PHYRF_CBC_SWITCH_HOME,
                                    PHYRF_CBC_RESET_FLAGS,
                                    PHYRF_CBC_RESET_CAUSE,
                                    PHYRF_CBC_RESET_REASON);
                calProfile = PHYRF_CAL_PROFILE_NONE;
            }
            const uint32_t t1 = now_us();
            CBC_LOG("retryIdx=%d calChList[%d]: freq=%d\n", pass, i, e.freq);
            updateColdBootCalSynopsis(i, e.freq, e.cf1, e.cf2, e.phy_mode, t0, t1);
        }
        /* A pass the budget cuts short leaves the entries an earlier pass
         * recorded past its end: the synopsis ends after the most entries
         * any pass handled, so that none of them is lost. */
        if (i > handled)
            handled = i;
    }
    g.calChainMask = saved;
    if (masterCalDbExist() && g.repeatLimit != 0)
        phyrf_caldb_EndSynopsis(handled);
    CBC_LOG("done docoldboot cal\n");
}

}  // namespace

void phyrf_caldb_ColdCalibration(void)
{
    phyrf_phy_ctx *phy = phyrf_GetPhyCtx(0);
    if (phy == nullptr) {
        cmnos_delay_us(5000);
        platform_cold_cal_done(0);
        return;
    }
    uint8_t st = 0;
    bool usable = true;
    if (SetGetdownLoadDone(0, &st) == 0)
        usable = prepare_area();
    if (usable && phy->phy_id == 0 && phy->pMacHandle != nullptr)
        cold_passes(phy);
    if (usable) {
        uint8_t n = (uint8_t)(g.phyCallIdx + 1);
        (void)SetGetphyCallIdx(1, &n);
        if (PHYRF_MAX_PHYS == 1 && SetGetdownLoadDone(0, &st) == PHYRF_UPLOAD_PENDING) {
            st = PHYRF_UPLOAD_ENABLED;
            (void)SetGetdownLoadDone(1, &st);
        }
        if (caldb_tempBinFile != nullptr)
            (void)cmnos_cache_clean_range(caldb_tempBinFile, caldb_tempBinLen);
        CBC_LOG("downLoadDone_ = %d, (UPLOAD_PENDING=%d)\n", g.downLoadDone, PHYRF_UPLOAD_PENDING);
    }
    /* The end time goes in before the platform may read the area. */
    if (caldb_tempBinFile != nullptr) {
        const uint32_t t = now_us();
        memcpy(caldb_tempBinFile + PHYRF_CALDB_HDR_END_US, &t, 4);
    }
    if (usable && g.downLoadDone == PHYRF_UPLOAD_ENABLED) {
        CBC_LOG("complete cold boot cal: need_upload = %d\n", 1);
        if (caldb_tempBinFile != nullptr) {
            uint8_t *a = caldb_tempBinFile;
            if (masterCalDbExist()) {
                memset(a + PHYRF_CALDB_CLEAR0_OFF, 0, PHYRF_CALDB_CLEAR0_BYTES);
                memset(a + PHYRF_CALDB_CLEAR1_OFF, 0, PHYRF_CALDB_CLEAR1_BYTES);
            }
            (void)phyrf_calsm_ShadowWriteBack(a, caldb_tempBinLen);
            const uint32_t one = 1;
            memcpy(a + PHYRF_CALDB_HDR_TRX_TABLES, &one, 4);
        }
        platform_cold_cal_done(1);
        cmnos_delay_us(50000);
    } else {
        if (usable && g.downLoadDone == PHYRF_UPLOAD_PENDING) {
            st = PHYRF_UPLOAD_ENABLED;
            (void)SetGetdownLoadDone(1, &st);
            CBC_LOG("need_upload=%d, downLoadDone_ = %d, (UPLOAD_PENDING=%d, UPLOAD_ENABLED:%d )\n", 1, 2, 1, 2);
        }
        platform_cold_cal_done(0);
    }
    calProfile = PHYRF_CAL_PROFILE_NONE;
    CBC_LOG("phyrf_caldb_ColdCalibration: caldb_tempBinFile_=%p, caldb_tempBinFile=%p\n",
            hcaPtrWord(caldb_tempBinFile),
            hcaPtrWord(caldb_tempBinFile));
}

/* ---- regeneration -------------------------------------------------------------------- */

void phyrf_caldb_SetSkipRegen(uint32_t skip) { g_skip_regen = skip != 0 ? 1u : 0u; }
uint32_t phyrf_caldb_SkipRegen(void) { return g_skip_regen; }

void phyrf_caldb_RegenCalDb(uint32_t phy_id, void *pdev)
{
    if (phy_id != 0)
        return;
    phyrf_phy_ctx *phy = phyrf_GetPhyCtx(0);
    if (phy == nullptr || phy->pMacHandle == nullptr)
        return;
    CBC_LOG("starts phyrfDoColdBootCalibration, iPphyId=%d\n", phy_id);
    if (trx_setting(kTrxSkipRegenKind) == 1) {
        CBC_LOG("REGEN_CALDB: Software configuration to skip CalDb Regen");
        return;
    }
    phyrf_caldb_ClearCalTables();
    g.regen[phy_id] = 1;
    CBC_LOG("REGEN_CALDB: CALBD CLEARED:");
    CBC_LOG("REGEN_CALDB: Save the pre regen channel");
    wal_channel saved{};
    if (g_wal != nullptr && pdev != nullptr)
        g_wal->cur_chan(pdev, &saved);
    CBC_LOG("REGEN_CALDB: Turning off phy pre regen");
    if (g_wal != nullptr)
        g_wal->phy_off(phy_id);
    phyrf_cbc_BuildCalChList(phy, &g.repeatLimit);
    CBC_LOG("repeatLimit is %d\n", g.repeatLimit);
    uint8_t idx = 0;
    phyrf_cbc_ResetPhyRfMode(&idx);
    g.calChainMask = (uint16_t)phyrf_cbc_GetChainMaskForPhy(0);
    const uint32_t start = now_us();
    const uint32_t budget = phyrf_cbc_GetCalTimeout(phy);
    log_list();
    uint32_t handled = 0;
    for (uint32_t pass = 0; pass < g.repeatLimit; pass++) {
        uint32_t i = 0;
        for (; g.ch[i].freq != E || g.ch[i].cf1 != E; i++) {
            if (phyrf_cbc_IsCalTimeExceeded(phy, start, budget))
                break;
            const phyrf_cal_ch_entry &e = g.ch[i];
            if (masterCalDbExist()) {
                CBC_LOG("call phyrfRegenRunCalChannel:  phyrf_init_GetPhyRfMode()=%d\n", phyrf_init_GetPhyRfMode());
                void *p = g_wal != nullptr ? g_wal->pdev_of(phy_id) : nullptr;
                if (p == nullptr) {
                    calProfile = PHYRF_CAL_PROFILE_NONE;
                    CBC_LOG("REGEN_CALDB: Invalid pdev Handle");
                } else if (phy->pMacHandle == nullptr) {
                    calProfile = PHYRF_CAL_PROFILE_NONE;
                    CBC_LOG("REGEN_CALDB: Invalid Mac Handle");
                } else if (!supported(e.cf1)) {
                    calProfile = PHYRF_CAL_PROFILE_NONE;
                    CBC_LOG("REGEN_CALDB: Skipping cal as freq %u is not supported", e.cf1);
                } else {
                    calProfile = PHYRF_CAL_PROFILE_FULL_CHAN_SWITCH;
                    const wal_channel c = chan_of(e);
                    if (!phyrf_caldb_IsWarmUpFreq(e.cf1)) {
                        wal_channel cur{};
                        g_wal->cur_chan(p, &cur);
                        g_wal->set_home_channel(p, &cur, 0);
                        g_wal->set_home_channel(p, &c, 1);
                        const uint32_t t0 = now_us();
                        g_wal->reset_hw(phy->pMacHandle,
                                        &c,
                                        PHYRF_CBC_SWITCH_HOME,
                                        PHYRF_CBC_RESET_FLAGS,
                                        PHYRF_CBC_RESET_CAUSE,
                                        PHYRF_CBC_RESET_REASON);
                        const uint32_t t1 = now_us();
                        updateColdBootCalSynopsis(i, e.freq, e.cf1, e.cf2, e.phy_mode, t0, t1);
                    }
                    /* No profile in force outside a reset, warm-ups included. */
                    calProfile = PHYRF_CAL_PROFILE_NONE;
                }
            }
            CBC_LOG("retryIdx=%d calChList[%d]: freq=%d\n", pass, i, e.freq);
        }
        /* As in the cold calibration: a pass cut short by the budget keeps
         * the entries of the passes before it. */
        if (i > handled)
            handled = i;
        if (masterCalDbExist())
            phyrf_caldb_EndSynopsis(handled);
    }
    CBC_LOG("REGEN_CALDB: Restore pre regen channel");
    if (g_wal != nullptr && pdev != nullptr) {
        wal_channel cur{};
        g_wal->cur_chan(pdev, &cur);
        g_wal->set_home_channel(pdev, &cur, 0);
        g_wal->set_home_channel(pdev, &saved, 1);
        calProfile = PHYRF_CAL_PROFILE_FULL_CHAN_SWITCH;
        g_wal->reset_hw(phy->pMacHandle,
                        &saved,
                        PHYRF_CBC_SWITCH_HOME,
                        PHYRF_CBC_RESET_FLAGS,
                        PHYRF_CBC_RESET_CAUSE,
                        PHYRF_CBC_RESET_REASON);
        calProfile = PHYRF_CAL_PROFILE_NONE;
    }
    CBC_LOG("REGEN_CALDB: Turning on phy post regen");
    if (g_wal != nullptr)
        g_wal->phy_on(phy_id);
    g.regen[phy_id] = 0;
    CBC_LOG("REGEN_CALDB: completed in %u uSec,g_regen_in_progress = %d", now_us() - start, g.regen[phy_id]);
}

void phyrf_cbc_reset(void)
{
    memset(&g, 0, sizeof(g));
    phyrf_cbc_DefaultCalChLists();
    end_entry(0);
    calProfile = PHYRF_CAL_PROFILE_NONE;
    g_phyrf_cbc_bdf_ops = g_phyrf_cbc_bdf_ops_default;
}

namespace {
const bool g_laid = [] {
    phyrf_cbc_reset();
    return true;
}();
}  // namespace

/* ---- after a transmit power calibration ---------------------------------------------------- */

/* A persistent calibration database holds the old transmit power data, so
 * it is regenerated; the skip setting says the board keeps none. */
uint32_t phyrf_caldb_RegenWanted(phyrf_phy_ctx *phy)
{
    (void)phy;
    return phyrf_cbc_PersistentEnable();
}

uint32_t phyrf_cbc_PersistentEnable(void) { return trx_setting(kTrxPersistentKind) == 1 ? 1u : 0u; }

uint32_t phyrf_bdf_SkipCalDb(phyrf_phy_ctx *phy)
{
    (void)phy;
    return trx_setting(kTrxSkipRegenKind) == 1 ? 1u : 0u;
}

void phyrf_caldb_Clear(phyrf_phy_ctx *phy)
{
    (void)phy;
    (void)phyrf_caldb_ClearCalTables();
    (void)phyrf_caldb_ClearSynopsis();
}
