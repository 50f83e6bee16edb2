/*
 * PHY debug block control, event and ADC capture set-up and the memory
 * dump (phydev_dbg.h); operation codes 15 (API 70, dump), 16 (API 71, ADC
 * capture), 17 (API 80, event capture) and 41 (API 121, DAC and SysSim
 * playback).
 */
#include <cmath>
#include <cstring>

#include "phy/phydev_dbg.h"

#include "chips/int/phy.h"
#include "hw/hwio.h"
#include "phy/phydev_chip.h"
#include "phy/phydev_log.h"
#include "platform/cmnos/cmnos_delay.h"

namespace {

constexpr uint32_t MEM_ADDR = 0x291B18u, MEM_LO = 0x291B20u, MEM_HI = 0x291B24u;
constexpr uint32_t MODE_L = 0x291BA0u, MODE_U = 0x291BA4u;
constexpr uint32_t TRIG0_L = 0x291BA8u, TRIG0_U = 0x291BACu, TRIG1_L = 0x291BB0u, TRIG1_U = 0x291BB4u;
constexpr uint32_t TRIG2_L = 0x291BB8u, TRIG2_U = 0x291BBCu;
constexpr uint32_t PLAY_L = 0x291BC0u, PLAY_U = 0x291BC4u, CAP_L = 0x291BC8u, CAP_U = 0x291BCCu;
constexpr uint32_t MPI_L = 0x1C0050u, PMI_CFG0 = 0x140150u, PMI_CFG2 = 0x140160u, RXTD_CTRL = 0x200488u;
constexpr uint32_t BANK_STEP = 0x800u;
constexpr uint64_t DEAD = 0xDEADBEEFDEADBEEFull;

inline uint32_t rd(uint32_t a) { return hwio_read(a); }
inline void wr(uint32_t a, uint32_t v) { hwio_write(a, v); }
inline void field(uint32_t a, uint32_t lo, uint32_t width, uint32_t v)
{
    const uint32_t m = (width >= 32 ? 0xFFFFFFFFu : ((1u << width) - 1u)) << lo;
    wr(a, (rd(a) & ~m) | ((v << lo) & m));
}
inline void set(uint32_t a, uint32_t m) { wr(a, rd(a) | m); }
inline void clr(uint32_t a, uint32_t m) { wr(a, rd(a) & ~m); }
inline uint32_t w32(const uint8_t *r, uint32_t at) { return phyRd32(r + at); }

/* One 64-bit entry at the current memory address (low word first). */
void read_entry(uint32_t base, uint8_t *dst)
{
    phyWr32(dst, rd(base + MEM_LO));
    phyWr32(dst + 4, rd(base + MEM_HI));
}
void put64(uint8_t *dst, uint64_t v)
{
    phyWr32(dst, (uint32_t)v);
    phyWr32(dst + 4, (uint32_t)(v >> 32));
}

/* ---- the module event-mask family ------------------------------------------- */

void wsi_events(uint32_t b, const uint32_t *c)
{
    PHYDEV_LOG("ConfigureWSImoduleEvents");
    field(b + 0x2900ACu, 0, 16, c[0]);
}
void rfcntl_events(uint32_t b, const uint32_t *c)
{
    PHYDEV_LOG("ConfigureRfCntlmoduleEvents");
    field(b + 0x2900B4u, 16, 8, c[0]);
}
void tpc_events(uint32_t b, uint32_t on)
{
    PHYDEV_LOG("ConfigureTPCmoduleEvents");
    if (on == 1)
        set(b + 0x290308u, 1u);
    else
        clr(b + PLAY_U, 1u << 31);
}
void mpi_events(uint32_t b, const uint32_t *c)
{
    PHYDEV_LOG("ConfigureMPImoduleEventMask");
    set(b + 0x1C309Cu, 1u << 24);
    clr(b + MPI_L, 3u << 16);
    field(b + MPI_L, 8, 8, c[0]);
    if (c[1] == 1) {
        wr(b + 0x1C005Cu, 0x200000u);
        wr(b + 0x1C0080u, 0xC0u);
    } else if (c[1] == 0) {
        wr(b + 0x1C005Cu, 0);
        wr(b + 0x1C0080u, 0);
    }
}
void fft_events(uint32_t b, const uint32_t *c)
{
    PHYDEV_LOG("ConfigureFFTmoduleEvents");
    set(b + 0x240950u, 1u);
    field(b + 0x240070u, 0, 8, c[0]);
    field(b + 0x24006Cu, 8, 4, c[1] >> 4);
    field(b + 0x24006Cu, 0, 4, c[1]);
    clr(b + 0x240950u, 1u);
}
void pmi_events(uint32_t b, const uint32_t *c)
{
    PHYDEV_LOG("ConfigurePMImoduleEventMask");
    field(b + PMI_CFG0, 0, 8, c[0]);
    set(b + PMI_CFG2, 1u | (1u << 8) | (1u << 16));
    if (c[1] == 0)
        set(b + PMI_CFG2, 1u << 24);
    else if (c[1] == 1)
        clr(b + PMI_CFG2, 1u << 24);
    PHYDEV_LOG("ROBE_PMI_PMI_PHYDBG_CONFIG_0_L = 0x%08X", rd(b + PMI_CFG0));
    PHYDEV_LOG("ROBE_PMI_PMI_PHYDBG_CONFIG_2_L = 0x%08X", rd(b + PMI_CFG2));
}
void demfront_events(uint32_t b, const uint32_t *c)
{
    PHYDEV_LOG("ConfigureDemfrontModuleEventMask");
    set(b + 0x100918u, 1u);
    field(b + 0x100D38u, 8, 8, c[0]);
    field(b + 0x100A40u, 16, 8, c[1]);
    for (uint32_t i = 0; i < 4; i++)
        wr(b + 0x100D10u + 4u * i, c[2 + i]);
    field(b + 0x100D3Cu, 0, 8, 1u);
}
void pcss_events(uint32_t b, const uint32_t *c)
{
    PHYDEV_LOG("ConfigurePcssModuleEvents");
    set(b + 0x48230u, 1u);
    for (uint32_t i = 0; i < 8; i++)
        field(b + 0x48230u, 1 + i, 1, c[0] >> i);
    wr(b + 0x48238u, 0);
}
void txfd_events(uint32_t b, const uint32_t *c)
{
    PHYDEV_LOG("ConfigureTxFDmoduleEvents");
    set(b + 0x1C309Cu, 1u << 24);
    field(b + 0x1C00A8u, 16, 8, c[0]);
    field(b + 0x1C00ACu, 24, 4, c[1]);
    field(b + 0x1C00ACu, 16, 8, c[2]);
    field(b + 0x1C00ACu, 0, 4, c[3]);
}
void robe_events(uint32_t b, const uint32_t *c)
{
    PHYDEV_LOG("ConfigureRobeModuleEvents");
    set(b + 0x1421D8u, 1u);
    field(b + 0x1421F0u, 0, 4, c[0]);
    clr(b + 0x1421F0u, 0xFFu << 6);
    set(b + 0x1421F0u, 1u << 7);
    for (uint32_t i = 0; i < 7; i++)
        field(b + 0x1421E8u, 24 - 4 * i, 4, c[1 + i]);
    field(b + 0x1421DCu, 17, 4, c[8]);
}

/* ---- capture steps ---------------------------------------------------------------- */

void module_masks(uint32_t base, const uint8_t *rec)
{
    const uint32_t mask = w32(rec, PHYDBG_CAP_MODULES);
    for (uint32_t n = 1; n <= 15; n++) {
        if (!(mask & (1u << (n - 1))))
            continue;
        uint32_t c[PHYDBG_CAP_WORDS_PER_MODULE];
        for (uint32_t k = 0; k < PHYDBG_CAP_WORDS_PER_MODULE; k++)
            c[k] = w32(rec, PHYDBG_CAP_MODULE_WORDS + 4u * ((n - 1) * PHYDBG_CAP_WORDS_PER_MODULE + k));
        phyDbgModuleEventMask(base, n, c);
    }
}

void mode_and_trigger(const phyInput *in, uint32_t base, const uint8_t *rec, bool trigger)
{
    uint32_t m[6], t[7];
    for (uint32_t i = 0; i < 6; i++)
        m[i] = w32(rec, PHYDBG_CAP_MODE + 4u * i);
    AccquirePhydbgMutex(in, m[0], m[1], m[2], m[3], m[4], m[5]);
    if (!trigger)
        return;
    for (uint32_t i = 0; i < 7; i++)
        t[i] = w32(rec, PHYDBG_CAP_TRIGGER + 4u * i);
    ConfigurePhydbgTrigger(base, t);
}

/* ---- dumps ------------------------------------------------------------------------- */

struct dest {
    uint8_t *p;
    uint32_t size;
};

uint32_t bank_dump(uint32_t base, uint32_t bank, dest d)
{
    if (d.size < PHYDBG_BANK_BYTES) {
        PHYDEV_LOG("DEBUG>> bank dump needs %d bytes, destination holds %d", PHYDBG_BANK_BYTES, d.size);
        return 0;
    }
    wr(base + MEM_ADDR, (bank < 3 ? bank : 3u) * BANK_STEP);
    for (uint32_t e = 0; e < PHYDBG_BANK_ENTRIES; e++)
        read_entry(base, d.p + 8u * e);
    return PHYDBG_BANK_BYTES;
}

uint32_t adc_dump(uint32_t base, dest d)
{
    const uint32_t mode = rd(base + CAP_L) & 0xFu;
    const uint32_t banks = rd(base + MODE_L) & 0xFu;
    if (mode == 1 || mode == 2 || mode == 4 || mode == 8) {
        PHYDEV_LOG("DEBUG>> Capture mode : 1 chain capture");
        PHYDEV_LOG("DEBUG>> ADC-IQ for Chain %d", mode == 1 ? 0u : mode == 2 ? 1u : mode == 4 ? 2u : 3u);
        PHYDEV_LOG("DEBUG>> ADC-IQ[bank, mem_count, U32, L32], I, Q");
        uint32_t n = 0;
        for (uint32_t b = 0; b < PHYDBG_BANKS; b++)
            if (banks & (1u << b))
                n++;
        if (d.size < n * PHYDBG_BANK_BYTES) {
            PHYDEV_LOG("DEBUG>> ADC dump needs %d bytes, destination holds %d", n * PHYDBG_BANK_BYTES, d.size);
            return 0;
        }
        uint32_t out = 0;
        for (uint32_t b = 0; b < PHYDBG_BANKS; b++) {
            if (!(banks & (1u << b)))
                continue;
            /* Each selected bank from its own start. */
            wr(base + MEM_ADDR, b * BANK_STEP);
            for (uint32_t e = 0; e < PHYDBG_BANK_ENTRIES; e++, out += 8)
                read_entry(base, d.p + out);
        }
        return out;
    }
    if (mode == 15) {
        PHYDEV_LOG("DEBUG>> Capture mode : 4 chain capture");
        if (banks != 0x3 && banks != 0xC && banks != 0xF) {
            PHYDEV_LOG("DEBUG>> Invalid CSR_CAPTURE_BANK");
            PHYDEV_LOG("DEBUG>> Valid values: 0x3, 0xC, 0xF");
            return 0;
        }
        PHYDEV_LOG("DEBUG>> ADC-IQ[2nd bank, 1st bank, mem_count, 2nd bank U32, 2nd bank L32, 1st bank U32, 1st bank "
                   "L32], Chn3_I, Chn3_Q, Chn2_I, Chn2_Q, Chn1_I, Chn1_Q, Chn0_I, Chn0_Q");
        uint32_t pairs[2][2] = {{0, 0x800u}, {0x1000u, 0x1800u}};
        uint32_t first = banks == 0xC ? 1u : 0u, passes = banks == 0xF ? 2u : 1u;
        if (d.size < passes * 2u * PHYDBG_BANK_BYTES) {
            PHYDEV_LOG(
                "DEBUG>> ADC dump needs %d bytes, destination holds %d", passes * 2u * PHYDBG_BANK_BYTES, d.size);
            return 0;
        }
        if (banks == 0xF)
            pairs[0][1] = 0x1000u;
        uint32_t out = 0;
        for (uint32_t p = 0; p < passes; p++) {
            const uint32_t *pr = pairs[first + p];
            for (uint32_t e = 0; e < PHYDBG_BANK_ENTRIES; e++)
                for (uint32_t k = 0; k < 2; k++, out += 8) {
                    wr(base + MEM_ADDR, pr[k] + e);
                    read_entry(base, d.p + out);
                }
        }
        return out;
    }
    const uint32_t fill = PHYDBG_INVALID_FILL_ENTRIES * 8u;
    const uint32_t n = d.size < fill ? d.size / 8u : PHYDBG_INVALID_FILL_ENTRIES;
    for (uint32_t e = 0; e < n; e++)
        put64(d.p + 8u * e, DEAD);
    PHYDEV_LOG("DEBUG>> Invalid CSR_ADC_CHAIN_MASK");
    PHYDEV_LOG("DEBUG>> Valid values: 1 chain capture mode = 0x1, 0x2, 0x4, 0x8");
    PHYDEV_LOG("DEBUG>> Valid values: 4 chain capture mode = 0xF");
    return 8u * n;
}

uint32_t region_dump(uint32_t base, uint32_t index, dest d)
{
    if (d.size < PHYDBG_REGION_BYTES) {
        PHYDEV_LOG("DEBUG>> region dump needs %d bytes, destination holds %d", PHYDBG_REGION_BYTES, d.size);
        return 0;
    }
    wr(PHYDBG_REGION_MARK, 0x40u);
    wr(PHYDBG_REGION_MARK2, 0xABABABABu);
    wr(base + 0x1A1A88u, 0x42u);
    wr(base + 0x1A1A90u, 0xCDCDCDCDu);
    const uint64_t start = (uint64_t)base + ((uint64_t)index << 16);
    if (index > 0xFFFFu || start + PHYDBG_REGION_BYTES > 0x100000000ull)
        return 0;
    for (uint32_t off = 0; off < PHYDBG_REGION_BYTES; off += 8) {
        phyWr32(d.p + off, rd((uint32_t)start + off));
        phyWr32(d.p + off + 4, rd((uint32_t)start + off + 4));
    }
    return PHYDBG_REGION_BYTES;
}

/* ---- playback ---------------------------------------------------------------------- */

constexpr uint32_t DAC_CTRL = 0x2900C8u, DAC_CHAINS = 0x291CCCu, SYSSIM_CHAINS = 0x2900E8u;
constexpr uint32_t DAC_CMD = 0x2A9528u, DAC_VAL = 0x2A9530u, DAC_STROBE = 0x2A9538u, CHAIN_STEP = 0x10000u;
constexpr uint32_t TIMER = 0x291D28u;
constexpr uint32_t TONE_N = 960u;

struct tone_tables {
    int16_t cos[TONE_N], sin[TONE_N];
    tone_tables()
    {
        const double pi = std::acos(-1.0);
        for (uint32_t k = 0; k < TONE_N; k++) {
            cos[k] = (int16_t)std::floor(1000.0 * std::cos(2.0 * pi * k / TONE_N));
            sin[k] = (int16_t)std::floor(1000.0 * std::sin(2.0 * pi * k / TONE_N));
        }
        /* The two entries the table holds one below their rounded halves. */
        cos[800] = 499;
        sin[880] = -501;
    }
};
const tone_tables &tones()
{
    static const tone_tables t;
    return t;
}

struct pb_state {
    uint32_t bank, depth;
};
pb_state g_pb;

void dac_cmd(uint32_t base, uint32_t chain, uint32_t cmd, uint32_t val)
{
    const uint32_t off = chain * CHAIN_STEP;
    wr(base + DAC_CMD + off, cmd);
    wr(base + DAC_VAL + off, val);
    wr(base + DAC_STROBE + off, 1);
}

void chain_setup(uint32_t base, uint32_t ext, uint32_t mask, uint32_t gain, bool syssim)
{
    for (uint32_t p = 0; p < 2; p++) {
        const uint32_t b = p == 0 ? base : ext;
        const uint32_t m = (mask >> (2 * p)) & 3u;
        if (b == 0)
            continue;
        for (uint32_t c = 0; c < 2; c++) {
            if (!(m & (1u << c)))
                continue;
            if (syssim) {
                wr(b + 0x2A9490u + c * CHAIN_STEP, 0x100A727u);
                wr(b + 0x2A9518u + c * CHAIN_STEP, 0x605u);
                wr(b + DAC_STROBE + c * CHAIN_STEP, 1);
            }
            dac_cmd(b, c, 9, 1024);
            dac_cmd(b, c, 8, gain << 10);
        }
    }
}

void StopDacPlayback(uint32_t b)
{
    PHYDEV_LOG("StopDacPlayback");
    clr(b + PLAY_U, 1u << 31);
}

void LoadPhydbgMemoryBankSpecifiedFreq(uint32_t b, int32_t mhz)
{
    PHYDEV_LOG("LoadPhydbgMemoryBank for Freq = %dMHz", mhz);
    const uint32_t mask = g_pb.bank & 0xFu;
    const uint32_t start = (mask & 1u) ? 0u : (mask & 2u) ? 2048u : (mask & 4u) ? 4096u : (mask & 8u) ? 6144u : 0u;
    static const uint32_t kRate[4] = {120, 240, 480, 960};
    const uint32_t factor = TONE_N / kRate[(rd(b + 0x48000u) >> 8) & 3u];
    /* The host's frequency is any 32-bit value: scaled in 64 bits, whose
     * remainder of the table length picks the samples. */
    const int64_t scaled = (int64_t)factor * mhz;
    PHYDEV_LOG("Freq scaling factor = %d, Scaled Freq = %dMHz", factor, (int32_t)scaled);
    if (g_pb.depth <= 1)
        return;
    /* The entries the selected banks hold: 1024 each (one bank when none
     * is selected); a deeper record is cut there. */
    uint32_t banks = 0;
    for (uint32_t k = 0; k < PHYDBG_BANKS; k++)
        banks += (mask >> k) & 1u;
    const uint32_t room = (banks != 0 ? banks : 1u) * PHYDBG_BANK_ENTRIES;
    uint32_t n = g_pb.depth / 2u;
    if (n > room) {
        PHYDEV_LOG("LoadPhydbgMemoryBank: depth %d past the %d entries of the banks", g_pb.depth, room);
        n = room;
    }
    const tone_tables &t = tones();
    const uint32_t step = (uint32_t)((scaled < 0 ? -scaled : scaled) % TONE_N);
    const int32_t sign = mhz < 0 ? -1 : 1;
    wr(b + MEM_ADDR, start);
    for (uint32_t i = 0; i < n; i++) {
        if (mask == 0xF && i == 2048)
            wr(b + MEM_ADDR, 4096u);
        const uint32_t a = (uint32_t)((2ull * i * step) % TONE_N), c = (uint32_t)(((2ull * i + 1) * step) % TONE_N);
        const uint32_t ca = (uint32_t)(sign * t.cos[a]), cb = (uint32_t)(sign * t.cos[c]);
        const uint32_t sa = (uint32_t)t.sin[a], sb = (uint32_t)t.sin[c];
        wr(b + MEM_LO, (sa & 0xFFFu) | ((ca & 0xFFFu) << 12) | ((sb & 0xFFu) << 24));
        wr(b + MEM_HI, ((sb >> 8) & 0xFu) | ((cb << 4) & 0xFFF0u));
    }
}

void ConfigureDacPlayback(const phyInput *in, const uint8_t *r)
{
    PHYDEV_LOG("ConfigureDacPlayback");
    const uint32_t b = phyInBase(in);
    wr(b + DAC_CHAINS, w32(r, PHYDBG_PB_CHMASK) << 16);
    set(b + DAC_CTRL, 1u << 14);
    set(b + DAC_CTRL, 1u << 0);
    set(b + DAC_CTRL, 1u << 6);
    chain_setup(b, phyInBaseExt(in), w32(r, PHYDBG_PB_CHMASK), w32(r, PHYDBG_PB_GAIN), false);
    field(b + PLAY_L, 16, 16, w32(r, PHYDBG_PB_LOOP));
    field(b + PLAY_L, 0, 16, w32(r, PHYDBG_PB_DEPTH));
    field(b + PLAY_U, 31, 1, w32(r, PHYDBG_PB_EN));
    field(b + PLAY_U, 30, 1, w32(r, PHYDBG_PB_BOTH_SPLIT));
    clr(b + PLAY_U, 1u << 4);
    field(b + PLAY_U, 0, 4, w32(r, PHYDBG_PB_FIFO_TH));
}

void config_phydbg_dac_playback(phyInput *in, const uint8_t *r)
{
    const uint32_t b = phyInBase(in);
    g_pb.bank = w32(r, PHYDBG_PB_BANK);
    g_pb.depth = w32(r, PHYDBG_PB_DEPTH);
    PHYDEV_LOG("Configuring phyDbg DacPlayback");
    PHYDEV_LOG("config_phydbg_dac_playback : csr_playback_bank 0x%x, playbackChMask 0x%x, csr_playback_mem_depth "
               "0x%x, csr_playback_loop_count %d",
               g_pb.bank,
               w32(r, PHYDBG_PB_CHMASK),
               g_pb.depth,
               w32(r, PHYDBG_PB_LOOP));
    PHYDEV_LOG("config_phydbg_dac_playback : csr_playback_en %d, csr_playback_on_both_split_phys %d, "
               "csr_playback_fifo_th %d, txGainIndex %d, playbackTonefreqMHz %d, isPhydbgBankLoaded %d",
               w32(r, PHYDBG_PB_EN),
               w32(r, PHYDBG_PB_BOTH_SPLIT),
               w32(r, PHYDBG_PB_FIFO_TH),
               w32(r, PHYDBG_PB_GAIN),
               w32(r, PHYDBG_PB_TONE_MHZ),
               w32(r, PHYDBG_PB_LOADED));
    StopCapture(b);
    AccquirePhydbgMutex(in, 1, 1, 0, g_pb.bank, 0, 1);
    if (w32(r, PHYDBG_PB_LOADED) == 0)
        LoadPhydbgMemoryBankSpecifiedFreq(b, (int32_t)w32(r, PHYDBG_PB_TONE_MHZ));
    ConfigureDacPlayback(in, r);
    DumpAllPHYDBGregisters(b);
}

void stop_phydbg_dac_playback(phyInput *in)
{
    PHYDEV_LOG("Stopping phyDbg DacPlayback");
    StopDacPlayback(phyInBase(in));
    DumpAllPHYDBGregisters(phyInBase(in));
}

void dac_clocks(bool on)
{
    for (uint32_t c = 0; c < 2; c++) {
        const uint32_t a = PHY_DAC_CLK_REG(c);
        wr(a, on ? rd(a) | (3u << 11) : rd(a) & ~(3u << 11));
    }
}

void ConfigAndStartSysSimPlayBack(const phyInput *in, uint32_t mask, uint32_t gain)
{
    PHYDEV_LOG("Starting SysSim playback");
    const uint32_t b = phyInBase(in);
    set(b + DAC_CTRL, 1u << 1);
    wr(b + DAC_CHAINS, mask << 16);
    set(b + DAC_CTRL, 1u << 14);
    wr(b + SYSSIM_CHAINS, mask * 0x11000000u);
    set(b + DAC_CTRL, 1u << 0);
    (void)Clk960SleepSysSimUsingPhyRFtimer(b, 1920);
    set(b + DAC_CTRL, 1u << 6);
    chain_setup(b, phyInBaseExt(in), mask, gain, true);
    (void)Clk960SleepSysSimUsingPhyRFtimer(b, 960);
    wr(PHY_SYSSIM_TRIGGER, 1);
}

void StopSysSimPlayBack(const phyInput *in, uint32_t mask)
{
    PHYDEV_LOG("Stopping SysSim playback");
    const uint32_t b = phyInBase(in);
    wr(PHY_SYSSIM_TRIGGER, 0);
    set(b + DAC_CTRL, (1u << 7) | (1u << 8) | (1u << 1));
    clr(b + DAC_CTRL, 1u << 14);
    wr(b + DAC_CHAINS, 0);
    for (uint32_t p = 0; p < 2; p++) {
        const uint32_t pb = p == 0 ? b : phyInBaseExt(in);
        if (pb == 0)
            continue;
        for (uint32_t c = 0; c < 2; c++)
            if ((mask >> (2 * p + c)) & 1u)
                dac_cmd(pb, c, 9, 512);
    }
}

void wait_us_log(uint32_t b, uint32_t ticks)
{
    /* The binary record carries the microseconds as single-precision
     * bits; the print formats the double. */
    const double us = (double)ticks / PHYDBG_TIMER_PER_US;
    const float f = (float)us;
    uint32_t bits;
    memcpy(&bits, &f, 4);
    WLAN_LOG(PHYDEV_LOG_MODULE, PHYDEV_LOG_LEVEL, "Waiting for %1.2f uS", bits);
    if (phyDbgPrintHook != 0)
        phyDbgPrint("%s/%d: Waiting for %1.2f uS", __func__, __LINE__, us);
    (void)Clk960SleepSysSimUsingPhyRFtimer(b, ticks);
}

void SysSimPlayback(const phyInput *in, uint32_t mode, const uint8_t *r)
{
    const uint32_t b = phyInBase(in);
    const uint32_t mask = w32(r, PHYDBG_PB_CHMASK), gain = w32(r, PHYDBG_PB_GAIN);
    if (mode == 1) {
        wait_us_log(b, 96000u);
        PHYDEV_LOG("Playing packet");
        ConfigAndStartSysSimPlayBack(in, mask, gain);
        wait_us_log(b, 2016000u);
        StopSysSimPlayBack(in, mask);
        wait_us_log(b, 2880u);
        return;
    }
    uint32_t count = w32(r, PHYDBG_PB_COUNT);
    if (count > PHYDBG_PB_PACKETS) {
        PHYDEV_LOG("SysSim: %d packets, the record holds %d", count, PHYDBG_PB_PACKETS);
        count = PHYDBG_PB_PACKETS;
    }
    for (uint32_t k = 0; k < count; k++) {
        if (mode == 2)
            (void)PollForMPDU_CHK_COUNT(b);
        wait_us_log(b, w32(r, PHYDBG_PB_PREDELAY + 4u * k));
        PHYDEV_LOG("Playing packet #%d", k + 1);
        ConfigAndStartSysSimPlayBack(in, mask, gain);
        wait_us_log(b, w32(r, PHYDBG_PB_DURATION + 4u * k));
        StopSysSimPlayBack(in, mask);
    }
}

}  // namespace

int16_t phyDbgToneCos(uint32_t k) { return k < TONE_N ? tones().cos[k] : 0; }
int16_t phyDbgToneSin(uint32_t k) { return k < TONE_N ? tones().sin[k] : 0; }

bool Clk960SleepSysSimUsingPhyRFtimer(uint32_t b, uint32_t ticks)
{
    const uint32_t start = rd(b + TIMER);
    const uint32_t target = start + ticks;
    PHYDEV_LOG("Current_timer_count is %d and new_timer_count is %d", start, target);
    if (target < start)
        return true; /* a target past the wrap ends the wait at once */
    /* Polled a microsecond apart, with room for a timer that lags. */
    const uint32_t polls = ticks / PHYDBG_TIMER_PER_US + 1000u;
    uint32_t now = start;
    for (uint32_t i = 0; i < polls; i++) {
        now = rd(b + TIMER);
        if (now > target || now < start) {
            PHYDEV_LOG("Hit..! current_timer_count is %d", now);
            return true;
        }
        busy_wait_us(1);
    }
    PHYDEV_LOG("Clk960Sleep: the PHY/RF timer stays at %d short of %d", now, target);
    return false;
}

bool PollForMPDU_CHK_COUNT(uint32_t b)
{
    const uint32_t first = rd(b + 0x140194u) & 0xFFFFu;
    PHYDEV_LOG("Current MPDU_CHK_COUNT is 0x%x", first);
    for (uint32_t i = 0; i < PHYDBG_MPDU_POLLS; i++) {
        const uint32_t now = rd(b + 0x140194u) & 0xFFFFu;
        /* A count that moved on, also across the 16-bit wrap. */
        if (now != first) {
            PHYDEV_LOG("Waiting for Trigger..! MPDU_CHK_COUNT is 0x%x", now);
            return true;
        }
        busy_wait_us(1);
    }
    PHYDEV_LOG("PollForMPDU_CHK_COUNT: no trigger packet, count stays 0x%x", first);
    return false;
}

void config_phydbg_dac_playback_entry(phyInput *in, const uint8_t *r)
{
    const uint32_t mode = w32(r, PHYDBG_PB_SYSSIM);
    if (mode >= 1 && mode <= 3) {
        SysSimPlayback(in, mode, r);
        return;
    }
    const uint32_t b = phyInBase(in);
    switch (w32(r, PHYDBG_PB_EN)) {
    case 0:
        stop_phydbg_dac_playback(in);
        dac_clocks(false);
        break;
    case 1:
        wr(b + 0x1C33C8u, 0);
        wr(b + 0x1C33CCu, 0xF00u);
        dac_clocks(false);
        config_phydbg_dac_playback(in, r);
        dac_clocks(true);
        break;
    default: break;
    }
}

void AccquirePhydbgMutex(const phyInput *in, uint32_t a1, uint32_t a2, uint32_t a3, uint32_t a4, uint32_t a5,
                         uint32_t a6)
{
    PHYDEV_LOG("AccquirePhydbgMuxtex");
    const uint32_t b = phyInBase(in);
    field(b + MODE_L, 13, 1, a1);
    field(b + MODE_L, 11, 2, a2);
    field(b + MODE_L, 8, 3, a3);
    const uint32_t ext = phyInBaseExt(in);
    if ((a3 == 2 || a3 == 3) && ext != 0)
        field(ext + MODE_L, 8, 3, a3);
    field(b + MODE_L, 4, 4, a4);
    field(b + MODE_L, 0, 4, a5);
    field(b + MODE_L, 14, 2, a6);
}

void ConfigurePhydbgTrigger(uint32_t b, const uint32_t w[7])
{
    PHYDEV_LOG("ConfigurePhydbgTrigger");
    field(b + TRIG2_U, 24, 8, w[0]);
    field(b + TRIG2_L, 0, 24, w[1]);
    wr(b + TRIG1_L, w[2]);
    wr(b + TRIG0_L, w[3]);
    field(b + TRIG2_U, 0, 24, w[4]);
    wr(b + TRIG1_U, w[5]);
    wr(b + TRIG0_U, w[6]);
}

void StopCapture(uint32_t b)
{
    PHYDEV_LOG("StopCapture");
    clr(b + CAP_U, 1u << 14);
    clr(b + CAP_U, 0x3FFFu);
}

void DumpAllPHYDBGregisters(uint32_t b)
{
    PHYDEV_LOG("Register dump - Start");
    PHYDEV_LOG("Val,Register");
    PHYDEV_LOG("0x%08x,PHYRF_PHYDBG_MODE_L ", rd(b + MODE_L));
    PHYDEV_LOG("0x%08x,PHYRF_PHYDBG_MODE_U ", rd(b + MODE_U));
    PHYDEV_LOG("0x%08x,PHYRF_PHYDBG_TRIGGER_0_L ", rd(b + TRIG0_L));
    PHYDEV_LOG("0x%08x,PHYRF_PHYDBG_TRIGGER_0_U ", rd(b + TRIG0_U));
    PHYDEV_LOG("0x%08x,PHYRF_PHYDBG_TRIGGER_1_L ", rd(b + TRIG1_L));
    PHYDEV_LOG("0x%08x,PHYRF_PHYDBG_TRIGGER_1_U ", rd(b + TRIG1_U));
    PHYDEV_LOG("0x%08x,PHYRF_PHYDBG_TRIGGER_2_L ", rd(b + TRIG2_L));
    PHYDEV_LOG("0x%08x,PHYRF_PHYDBG_TRIGGER_2_U ", rd(b + TRIG2_U));
    PHYDEV_LOG("0x%08x,PHYRF_PHYDBG_PLAYBACK_L ", rd(b + PLAY_L));
    PHYDEV_LOG("0x%08x,PHYRF_PHYDBG_PLAYBACK_U ", rd(b + PLAY_U));
    PHYDEV_LOG("0x%08x,PHYRF_PHYDBG_CAPTURE_L ", rd(b + CAP_L));
    PHYDEV_LOG("0x%08x,PHYRF_PHYDBG_CAPTURE_U ", rd(b + CAP_U));
    PHYDEV_LOG("0x%08x,TXFD_PHYDBG_MPI_L ", rd(b + MPI_L));
    PHYDEV_LOG("0x%08x,ROBE_PMI_PMI_PHYDBG_CONFIG_L ", rd(b + PMI_CFG0));
    PHYDEV_LOG("0x%08x,RXTD_PHYDBG_CTRL_L ", rd(b + RXTD_CTRL));
    PHYDEV_LOG("Register dump - End");
}

void ConfigureRXTDmoduleEventMask(uint32_t b, uint32_t c)
{
    PHYDEV_LOG("ConfigureRXTDmoduleEventMask");
    const uint32_t v = (((c >> 8) & 0xFFu) != 0 ? (c << 16) & 0x7F000000u : 0x11000000u) | ((c << 8) & 0xFF00u) | 1u;
    PHYDEV_LOG(">> Programming RXTD_PHYDBG_CTRL_L with 0x%x", v);
    wr(b + RXTD_CTRL, v);
    PHYDEV_LOG(">> Reading reg RXTD_PHYDBG_CTRL_L gives 0x%x", rd(b + RXTD_CTRL));
}

void phyDbgModuleEventMask(uint32_t b, uint32_t module, const uint32_t *c)
{
    switch (module) {
    case 1: wsi_events(b, c); break;
    case 2: rfcntl_events(b, c); break;
    case 3: tpc_events(b, 1); break;
    case 6: mpi_events(b, c); break;
    case 7: fft_events(b, c); break;
    case 8: PHYDEV_LOG("ConfigureTxTDmoduleEvents"); break;
    case 9: pmi_events(b, c); break;
    case 10: ConfigureRXTDmoduleEventMask(b, c[0]); break;
    case 11: demfront_events(b, c); break;
    case 12: pcss_events(b, c); break;
    case 13: txfd_events(b, c); break;
    case 14: robe_events(b, c); break;
    default: break;
    }
}

void ClearPhydbgMemoryBank(uint32_t b, uint32_t bank)
{
    PHYDEV_LOG("Clearing phyDbg bank: %d", bank);
    wr(b + MEM_ADDR, bank * BANK_STEP);
    for (uint32_t e = 0; e < PHYDBG_BANK_ENTRIES; e++) {
        wr(b + MEM_LO, 0);
        wr(b + MEM_HI, 0);
    }
}

void config_phydbg_event_capture(phyInput *in, const uint8_t *rec)
{
    PHYDEV_LOG("Configure phyDbg event capture : START");
    const uint32_t b = phyInBase(in);
    module_masks(b, rec);
    StopCapture(b);
    mode_and_trigger(in, b, rec, false);
    const uint32_t banks = w32(rec, PHYDBG_CAP_BANKS);
    for (uint32_t k = 0; k < PHYDBG_BANKS; k++)
        if (banks & (1u << k))
            ClearPhydbgMemoryBank(b, k);
    uint32_t t[7];
    for (uint32_t i = 0; i < 7; i++)
        t[i] = w32(rec, PHYDBG_CAP_TRIGGER + 4u * i);
    ConfigurePhydbgTrigger(b, t);
    PHYDEV_LOG("ConfigureEventCapture");
    field(b + CAP_L, 16, 16, w32(rec, PHYDBG_CAP_VALUE));
    field(b + CAP_L, 15, 1, w32(rec, PHYDBG_CAP_ENABLE));
    clr(b + CAP_L, 3u << 13);
    clr(b + CAP_L, 7u << 7);
    clr(b + CAP_L, 0xFu);
    set(b + CAP_U, 1u << 14);
    field(b + CAP_U, 0, 14, w32(rec, PHYDBG_CAP_LENGTH));
    if (phyDbgPrintHook != 0)
        DumpAllPHYDBGregisters(b);
    PHYDEV_LOG("Configure phyDbg event capture : END");
}

void config_phydbg_adc_capture(phyInput *in, const uint8_t *rec)
{
    PHYDEV_LOG("Configuring phyDbg Adc capture");
    const uint32_t b = phyInBase(in);
    module_masks(b, rec);
    StopCapture(b);
    mode_and_trigger(in, b, rec, true);
    PHYDEV_LOG("ConfigureAdcCapture");
    clr(b + CAP_L, 0xFFFFu << 16);
    field(b + CAP_L, 15, 1, w32(rec, PHYDBG_CAP_ENABLE));
    field(b + CAP_L, 13, 2, w32(rec, PHYDBG_CAP_ADC_MODE));
    clr(b + CAP_L, 7u << 10);
    field(b + CAP_L, 7, 3, w32(rec, PHYDBG_CAP_ADC_FIELD3));
    field(b + CAP_L, 4, 3, w32(rec, PHYDBG_CAP_ADC_CHAIN));
    field(b + CAP_L, 0, 4, w32(rec, PHYDBG_CAP_ADC_FIELD4));
    set(b + CAP_U, 1u << 14);
    field(b + CAP_U, 0, 14, w32(rec, PHYDBG_CAP_LENGTH));
    wr(b + CAP_U, rd(b + CAP_U) & 0x80007FFFu);
    if (phyDbgPrintHook != 0)
        DumpAllPHYDBGregisters(b);
}

uint32_t phyDbgDump_ravelx(phyInput *in, const uint8_t *req)
{
    if (in == nullptr || req == nullptr)
        return 0;
    const uint32_t base = phyInBase(in);
    const uint32_t type = w32(req, PHYDBG_DUMP_TYPE);
    const dest d = {(uint8_t *)(uintptr_t)w32(req, PHYDBG_DUMP_DEST), w32(req, PHYDBG_DUMP_SIZE)};
    const uint32_t sel = in->phyId;
    PHYDEV_LOG("DEBUG>> ~~~~~~~~~~~~~~~~~~~~~~ DUMP PHYDBG MEM ~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~");
    uint32_t n = 0;
    if (d.p != nullptr && base != 0) {
        if (type == 0 && sel == 0)
            n = bank_dump(base, w32(req, PHYDBG_DUMP_BANK), d);
        else if (type == 4)
            n = region_dump(base, w32(req, PHYDBG_DUMP_INDEX), d);
        else if ((type == 2 || type > 4) && sel <= 1)
            n = adc_dump(base, d);
    }
    PHYDEV_LOG("DEBUG>> ~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~");
    return n;
}

uint32_t phyDbgCaptureOp(uint32_t code, phyInput *in, void *a1, void *a2)
{
    const uint8_t *rec = static_cast<const uint8_t *>(a1);
    if (in == nullptr || rec == nullptr)
        return 1;
    switch (code) {
    case 15: {
        const uint32_t n = phyDbgDump_ravelx(in, rec);
        if (a2 != nullptr)
            phyWr32(static_cast<uint8_t *>(a2), n);
        return 1;
    }
    case 16: config_phydbg_adc_capture(in, rec); return 1;
    case 17: config_phydbg_event_capture(in, rec); return 1;
    case 41: config_phydbg_dac_playback_entry(in, rec); return 1;
    default: return 1;
    }
}
