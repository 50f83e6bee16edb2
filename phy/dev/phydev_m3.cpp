/*
 * The baseband's M3 micro-controller: its status, the release from reset
 * and the wait for its boot byte, the clock start, its configuration words
 * (by INI mode and the fixed table), the 40 MHz channel words and the
 * OFDMA tone shift of the reset recipes.  The M3's program is not part of
 * the image: the firmware only releases the M3 and reads its status byte.
 * The boot wait is bounded; an M3 that never boots is reported, not waited
 * for.
 */
#include "chips/int/phy.h"
#include "hw/hwio.h"
#include "phy/phydev_chip.h"
#include "phy/phydev_ini.h"
#include "phy/phydev_log.h"
#include "phy/phyhds_rfa.h"
#include "phy/phyrf_bdf.h"
#include "phy/phyrf_ctx.h"
#include "platform/cmnos/cmnos_delay.h"
#include "platform/platform_init.h"

namespace {

constexpr uint32_t kM3Log = 1u << 16;
constexpr uint32_t kCtrl = 0x48010u, kClock = 0x48230u, kClockSel = 0x48018u, kStatus = 0xC40u, kWin = 0xC30u;
constexpr uint32_t kSubsysClock = PHY_SUBSYS_M3_CLOCK;
constexpr uint32_t kClockSettleUs = 2u;
constexpr uint32_t kMaxPolls = 300001u, kLoggedPolls = 3000u;

struct mode_row {
    uint32_t off;
    uint32_t v[7];
};
constexpr mode_row kByMode[] = {
    {0x4DC, {0x780000, 0x780000, 0x1400000, 0x1400000, 0x1400000, 0x1400000, 0x1400000}},
    {0x4F0, {0, 0, 0, 0, 0, 0x600018, 0x600018}},
    {0x4F4, {0, 0, 0, 0, 0, 0x3E803C0, 0x3E803C0}},
    {0x488, {0x1000000, 0x1000000, 0, 0, 0, 0, 0}},
    {0x498, {0x2800460, 0x2800460, 0xF00460, 0xF00460, 0xF00460, 0xF00460, 0xF00460}},
    {0x4B0, {0x800000, 0x800000, 0x800000, 0x800000, 0x800000, 0x800000, 0xF40000}},
    {0x524, {0x9BC096C, 0x9BC096C, 0x148C143C, 0x148C143C, 0x148C143C, 0x148C143C, 0x148C143C}},
    {0x61C, {0xB140000, 0x6140000, 0xB140000, 0x6140000, 0x140000, 0x5100000, 0x5100000}},
    {0x620, {0x809, 0x809, 0x809, 0x809, 0x509, 0x507, 0x507}},
};

struct pair {
    uint32_t off, v;
};
constexpr pair kFixed[] = {
    {0x0, 0x10083},      {0x4, 0x430},       {0x4D8, 0x5000105}, {0x4FC, 0xC0},       {0x500, 0xA000},
    {0x504, 0xFFFF0000}, {0x4A4, 0x80},      {0x4A8, 0x13},      {0x4BC, 0x20},       {0x4C0, 0x7C000},
    {0x508, 0x1010100},  {0x50C, 0x1010101}, {0x588, 0x7F007F},  {0x590, 0x7F007F},   {0x58C, 0x7F007F},
    {0x594, 0x7F007F},   {0x598, 0x2900358}, {0x5A0, 0x1C801FA}, {0x59C, 0x22C025E},  {0x5A4, 0x1640196},
    {0x5A8, 0x1900258},  {0x5B0, 0xC800FA},  {0x5AC, 0x12C015E}, {0x5B4, 0x640096},   {0x5B8, 0xBFB0CC3},
    {0x5C0, 0xB330B65},  {0x5BC, 0xB970BC9}, {0x5C4, 0xACF0B01}, {0x5CC, 0x20100},    {0x5D0, 0x10908},
    {0x5D8, 0x1000000},  {0x510, 0x100},     {0x518, 0x5010304}, {0x51C, 0x4070607},  {0x520, 0x1E0000},
    {0x528, 0x20002},    {0x530, 0x20002},   {0x52C, 0x20002},   {0x534, 0x2},        {0x538, 0x20001},
    {0x540, 0x2},        {0x53C, 0x20002},   {0x544, 0x0},       {0x548, 0x0},        {0x550, 0x0},
    {0x54C, 0x0},        {0x554, 0x0},       {0x558, 0x10001},   {0x560, 0x10001},    {0x55C, 0x10001},
    {0x564, 0x1},        {0x568, 0x2010000}, {0x570, 0x4040303}, {0x56C, 0x3030302},  {0x574, 0x505},
    {0x578, 0x2010000},  {0x580, 0x3030303}, {0x57C, 0x3030302}, {0x5E8, 0x6060C0C0}, {0x5EC, 0x6060C0C0},
    {0x5F0, 0x1D1E151F}, {0x5F4, 0x10103F7}, {0x60C, 0x1},       {0x614, 0x40000200}, {0x618, 0x4000020},
    {0x50, 0x8000100},
};
static_assert(sizeof kFixed / sizeof kFixed[0] == 66, "66 fixed pairs");

struct chan40_row {
    uint32_t centre;
    uint32_t w[4];
};
constexpr chan40_row kChan40[] = {
    {2432, {0x3FB803E0, 0x4000357, 0x4803E0, 0x222222}},
    {2437, {0x3F9403E0, 0x400035B, 0x6C03E0, 0x177777}},
    {2442, {0x3F3603E0, 0x4000359, 0xCA03E0, 0xCCCCC}},
    {2447, {0x3B3E03E0, 0x4000347, 0x4C203E0, 0x22222}},
    {2452, {0x13103E0, 0x4000355, 0x3ECF03E0, 0xF77778}},
    {2457, {0x8503E0, 0x400035A, 0x3F7B03E0, 0xECCCCD}},
    {2462, {0x5303E0, 0x400035A, 0x3FAD03E0, 0xE22222}},
};

void set_bits(uint32_t addr, uint32_t shift, uint32_t width, uint32_t v)
{
    const uint32_t mask = (width >= 32 ? 0xFFFFFFFFu : ((1u << width) - 1u)) << shift;
    hwio_write(addr, (hwio_read(addr) & ~mask) | ((v << shift) & mask));
}

uint32_t rd32(const void *a, uint32_t off)
{
    const uint8_t *p = static_cast<const uint8_t *>(a) + off;
    return (uint32_t)p[0] | p[1] << 8 | p[2] << 16 | (uint32_t)p[3] << 24;
}

uint32_t m3_boot(phyInput *in)
{
    const uint32_t base = phyInBase(in);
    PHYDEV_LOG_IF(kM3Log, "phyM3Boot: phyId = %d", in->phyId);
    set_bits(base + kCtrl, 1, 1, 1);
    set_bits(base + kClock, 0, 1, 1);
    set_bits(base + kCtrl, 2, 1, 1);
    set_bits(base + kCtrl, 3, 1, 1);
    PHYDEV_LOG_IF(kM3Log, "M3 Reset de-asserted [Running @640MHz]");
    PHYDEV_LOG_IF(kM3Log, "Polling for boot completion ... [max_poll_count = %d]", kLoggedPolls);
    uint32_t status = 0;
    uint32_t polls = 0;
    for (; polls < kMaxPolls && status == 0; polls++)
        status = hwio_read(base + kStatus) & 0xFFu;
    /* The byte tested before each read: a byte that only the last read
     * brought still counts as booted, after the warning. */
    if (polls == kMaxPolls)
        PHYDEV_LOG_IF(kM3Log, "Warning: Max Poll Count Exceeded");
    if (status == 0) {
        PHYDEV_LOG_IF(kM3Log, "Error: Could not detect M3 Boot completion");
        return 0;
    }
    PHYDEV_LOG_IF(kM3Log, "M3 is idle");
    return 1;
}

void m3_clock_start(phyInput *in)
{
    const uint32_t base = phyInBase(in);
    set_bits(kSubsysClock, 22, 4, 2);
    set_bits(kSubsysClock, 19, 3, 2);
    set_bits(base + kClockSel, 0, 2, 1);
    busy_wait_us(kClockSettleUs);
    set_bits(base + kCtrl, 0, 1, 1);
}

void m3_by_mode(phyInput *in)
{
    const uint32_t base = phyInBase(in);
    const uint32_t m = phyIniModeIndex(in->bwCode, in->bandCode);
    if (m >= 7)
        return;
    for (const mode_row &r : kByMode)
        hwio_write(base + kWin + r.off, r.v[m]);
}

void m3_fixed(phyInput *in)
{
    const uint32_t base = phyInBase(in);
    for (const pair &p : kFixed)
        hwio_write(base + kWin + p.off, p.v);
}

/* The 40 MHz channel words: the row of the centre on a 40 MHz channel,
 * zeros otherwise. */
void chan40_words(phyInput *in)
{
    const uint32_t base = phyInBase(in);
    const uint32_t centre = (uint32_t)in->band_center_freq1[0] | in->band_center_freq1[1] << 8;
    const uint32_t *w = nullptr;
    if (in->bwCode == 1)
        for (const chan40_row &r : kChan40)
            if (r.centre == centre)
                w = r.w;
    for (uint32_t i = 0; i < 4; i++)
        hwio_write(base + 0x1D40u + 4 * i, w != nullptr ? w[i] : 0u);
}

/* The 20 MHz tone shift of OFDMA in a wide BSS. */
void tone_shift(phyInput *in, const void *a1)
{
    const uint32_t base = phyInBase(in);
    const int32_t centre_req = (int32_t)rd32(a1, 44);
    const uint32_t bw = rd32(a1, 48);
    const int32_t pri = (int32_t)((uint32_t)in->pri20_freq[0] | in->pri20_freq[1] << 8);
    int32_t offset = 0, centre = centre_req;
    uint32_t idx = 0;
    switch (bw) {
    case 0: break;
    case 1: offset = 10; break;
    case 2: offset = 30; break;
    case 3: offset = 30, centre += 40, idx = 1; break;
    case 4:
        offset = 30;
        if (pri - centre >= -80 && pri - centre <= -1)
            centre += 120, idx = 3;
        else
            centre -= 120;
        break;
    default: PHYDEV_LOG("Wrong bssBW!!!!"); break;
    }
    uint32_t shift = 0;
    if (phyBwCodeToIdx(in->bwCode) == 0)
        shift = (uint32_t)((pri - centre + offset) / 20) & 3u;
    PHYDEV_LOG("tone_shift_20mhz_in_wb_ofdma: Pri20 Freq: %d, AP BSS Center Freq: %d, phyBw_AP: %x, tone_shift: %x, "
               "primary80_idx: %x",
               (uint32_t)pri,
               (uint32_t)centre_req,
               bw,
               shift,
               idx);
    set_bits(base + 0x10E0u, 24, 8, shift);
    set_bits(base + 0x1208u, 0, 8, idx);
}

/* The M3 DFS INI tables of PHY 0 (entries {register offset, value}; the
 * values of the build); the other PHYs have none. */
constexpr uint32_t kDfsIniA[] = {
    0xC30u + 0x624u,
    0x00000101u,
    0xC30u + 0x628u,
    0x0000FA00u,
    0xC30u + 0x62Cu,
    0x00180010u,
};
constexpr uint32_t kDfsIniB[] = {
    0xC30u + 0x630u,
    0x03E80064u,
    0xC30u + 0x634u,
    0x00000005u,
};
#define ADDR(p) ((uint32_t)(uintptr_t)(p))
const phyIniRow kDfsTblA[] = {{ADDR(kDfsIniA), 0, 3, 2, {}, 0, 0, 0}, {}};
const phyIniRow kDfsTblB[] = {{ADDR(kDfsIniB), 0, 2, 2, {}, 0, 0, 0}, {}};
#undef ADDR

/* The board temperature (degrees, chain 0's reading); false without the
 * PHY/RF context of the PHY. */
bool board_temperature(const phyInput *in, int32_t *temp)
{
    phyrf_phy_ctx *ctx = phyrf_GetPhyCtx(in->phyId);
    if (ctx == nullptr)
        return false;
    uint32_t t[1] = {0};
    (void)phyrf_bdf_ReadTrxArray(ctx, t, 1);
    *temp = (int16_t)(uint16_t)t[0];
    return true;
}

}  // namespace

int32_t phyM3PhyIndex(uint32_t phyId)
{
    if (phyId <= 1)
        return (int32_t)(phyId * 2u);
    PHYDEV_LOG("Fatal Error: Invalid PHYID[=%d]", phyId);
    return -1;
}

/* The voltage-regulator and miscellaneous words of API id 228, in order. */
void phySetMiscVRConfig(phyInput *in)
{
    const uint32_t base = phyInBase(in);
    const uint8_t *img = (const uint8_t *)(uintptr_t)phyRd32(in->bdfImage);
    const bool board_flag = img != nullptr && (img[678] & 2u) != 0;
    set_bits(base + 0x1C90u, 24, 8, (phyGetSocHwVersion_ravelx() & 0xFFFFu) == 0x100u ? 1u : 0u);
    hwio_write(base + 0x1138u, (hwio_read(base + 0x1138u) & 0x01010100u) | 1u);
    set_bits(base + 0x1218u, 16, 8, 0x3C);
    set_bits(base + 0x1218u, 24, 8, 0x3C);
    if (in->bwCode == 0)
        hwio_write(base + 0x1140u, hwio_read(base + 0x1140u) & 0xFF0101u);
    (void)phyM3Reg1140(in, nullptr);
    set_bits(base + 0x1218u, 8, 8, 0x3C);
    set_bits(base + 0x1218u, 0, 8, 0x3C);
    set_bits(base + 0x1150u, 24, 8, 1);
    hwio_write(base + 0x1240u, (hwio_read(base + 0x1240u) & 0xFFu) | 0x10000u);
    hwio_write(base + 0x1244u, (hwio_read(base + 0x1244u) & 0xFF010000u) | 0x200u);
    const uint32_t r10d4 = hwio_read(base + 0x10D4u) & 0xFFu;
    hwio_write(base + 0x10D4u, in->mode20 == 2 ? r10d4 | 0x200u : r10d4 + (in->mode20 == 3 ? 0x100u : 0u));
    if (in->bwCode == 1) {
        set_bits(base + 0x110Cu, 0, 8, 1);
        set_bits(base + 0x110Cu, 8, 8, 1);
    }
    set_bits(base + 0x110Cu, 16, 16, 0);
    set_bits(base + 0x1208u, 8, 8, 0x10);
    if (platform_get_fw_mode() == 1 && board_flag)
        hwio_write(base + 0x122Cu, (hwio_read(base + 0x122Cu) & 0x0100FFFFu) | (in->rxChMask == 3 ? 0x320000u : 0u));
    set_bits(base + 0x1240u, 0, 16, 31);
    chan40_words(in);
    hwio_write(base + 0x12B8u, 270u << 16 | 270u);
    hwio_write(base + 0x12BCu, 270u << 16 | 270u);
    hwio_write(base + 0x12C0u, 74u << 16 | 74u);
    hwio_write(base + 0x12C4u, 74u << 16 | 74u);
    hwio_write(base + 0x12C8u, 0x10101010u);
    int32_t temp = 0;
    if (!board_temperature(in, &temp))
        return;
    if (temp > 9)
        PHYDEV_LOG("Room temperature");
    else
        PHYDEV_LOG("Low temperature");
}

/* The PHY's two M3 DFS INI tables, the commit engine's repeat pass only. */
void phyM3LoadDfsIni(phyInput *in)
{
    if (in->phyId == 0) {
        phyIniAgCommitTable(in, kDfsTblA, 0, 0, 1, 0, 0);
        phyIniAgCommitTable(in, kDfsTblB, 0, 0, 1, 0, 0);
    }
    PHYDEV_LOG_IF(kM3Log, "M3 DFS INI programmed");
}

uint32_t phyM3Status(phyInput *in, uint8_t *status)
{
    if (status == nullptr)
        return 1;
    status[0] = 0;
    if (in == nullptr)
        return 1;
    const uint32_t base = phyInBase(in);
    const uint32_t ctrl = hwio_read(base + kCtrl);
    const bool running = (ctrl & 3u) == 3u;
    const uint32_t boot = running ? hwio_read(base + kStatus) & 0xFFu : 0u;
    PHYDEV_LOG_IF(kM3Log,
                  "m3ctrl: %x boot done/fail: %d/%d",
                  ctrl,
                  running ? boot : 0xFFFFFFFFu,
                  running ? (boot == 0 ? 1u : 0u) : 0xFFFFFFFFu);
    status[0] = running && boot != 0 ? 1 : 0;
    return 1;
}

uint32_t phyM3Op(uint32_t code, phyInput *in, void *a1, void *)
{
    if (in == nullptr)
        return 0;
    switch (code) {
    case 20: return m3_boot(in);
    case 100: m3_clock_start(in); return 1;
    case 18: m3_by_mode(in); return 1;
    case 19: m3_fixed(in); return 1;
    case 101: {
        const uint32_t base = phyInBase(in);
        const uint32_t idx = (uint32_t)phyM3PhyIndex(in->phyId) & 0xFFu;
        hwio_write(base + 0x10B8u, (hwio_read(base + 0x10B8u) & 0x00FF01FFu) | idx << 24);
        set_bits(base + 0x1154u, 0, 16, (uint32_t)in->band_center_freq1[0] | in->band_center_freq1[1] << 8);
        phySetMiscVRConfig(in);
        phyM3LoadDfsIni(in);
        return 1;
    }
    case 143:
        if (a1 != nullptr)
            tone_shift(in, a1);
        return 1;
    case 146:
        if (a1 != nullptr)
            hwio_write(phyInBase(in) + 0x1298u,
                       (hwio_read(phyInBase(in) + 0x1298u) & 0x1FFFFFEu) | (static_cast<uint8_t *>(a1)[0] & 1u));
        return 1;
    default: return 1;
    }
}

/* The 40 MHz setting: only on a 40 MHz PHY, register 0x1140's top byte by
 * the input's bytes 99 and 101, its bits of 0xFF0101 kept. */
uint32_t phyM3Reg1140(phyInput *in, void *)
{
    if (in == nullptr || in->bwCode != 1)
        return 1;
    const uint8_t *b = reinterpret_cast<const uint8_t *>(in);
    const uint32_t reg = phyInBase(in) + 0x1140u;
    const uint32_t top = b[99] == 1 && b[101] == 0 ? 0x5000000u : 0x6000000u;
    hwio_write(reg, top | (hwio_read(reg) & 0xFF0101u));
    return 1;
}

/* By bits 0-1 of a1 byte 6: the enable byte of register 0x1250 (1 or 0),
 * or (2) entry byte6 / 4 of the table at 0x1CD8 (entries below 10); 3 and
 * an entry past the table answer 0. */
uint32_t phyM3Reg1250(phyInput *in, void *a1)
{
    if (in == nullptr || a1 == nullptr)
        return 0;
    const uint8_t *a = static_cast<const uint8_t *>(a1);
    const uint32_t base = phyInBase(in);
    switch (a[6] & 3u) {
    case 0:
    case 1: set_bits(base + 0x1250u, 16, 8, a[6] & 1u); return 1;
    case 2: {
        if (a[6] > 39)
            return 0;
        const uint32_t k = a[6] >> 2;
        hwio_write(base + 0x1CD8u + 8u * k, (uint32_t)(a[0] | a[1] << 8) | (uint32_t)(a[2] | a[3] << 8) << 16);
        set_bits(base + 0x1CDCu + 8u * k, 0, 16, (uint32_t)(a[4] | a[5] << 8));
        set_bits(base + 0x1CDCu + 8u * k, 16, 8, a[7]);
        set_bits(base + 0x1CDCu + 8u * k, 24, 8, a[8]);
        return 1;
    }
    default: return 0;
    }
}
