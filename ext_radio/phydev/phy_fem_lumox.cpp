/*
 * The attached chip's front-end control words, the external front-end
 * module's detection and initialisation over the front-end command bus,
 * the board configuration flags and the chip version (phydev_lumox.h).
 */
#include <cstring>

#include "ext_radio/phydev/phydev_lumox.h"
#include "hw/hwio.h"
#include "phy/phydev_log.h"
#include "platform/cmnos/cmnos_delay.h"

namespace {

constexpr uint32_t FEM_CTRL_BASE = 0x2D4240u;
constexpr uint32_t FEM_BUS_CTRL = 0x2D430Cu;
constexpr uint32_t FEM_BUS_SEQ = 0x2D4340u;
constexpr uint32_t FEM_BUS_CMD = 0x2D4380u;
constexpr uint32_t FEM_BUS_READ = 0x2D4388u;
constexpr uint32_t FEM_BUS_WORD = 0x8C000000u;
constexpr uint32_t CHIP_VERSION = 0x1800000u;
constexpr uint32_t BOARD_FLAGS = 0x2A6u;
constexpr uint32_t kPhys = 2;

/* Line maps: A for bandCode 1, B otherwise, F after a failed detection. */
constexpr uint8_t kLineMapA[10] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
constexpr uint8_t kLineMapB[10] = {9, 8, 7, 6, 5, 4, 3, 2, 1, 0};
constexpr uint8_t kLineMapF[10] = {0, 0, 1, 1, 2, 2, 3, 3, 4, 4};
/* The supported module's line pair. */
constexpr uint32_t kModuleLines[2] = {0x00000155u, 0x000002AAu};
/* The module's initialisation sequence. */
constexpr uint16_t kInitSeq[21] = {0x0001, 0x0102, 0x0203, 0x0304, 0x0405, 0x0506, 0x0607,
                                   0x0708, 0x0809, 0x090A, 0x0A0B, 0x0B0C, 0x0C0D, 0x0D0E,
                                   0x0E0F, 0x0F10, 0x1011, 0x1112, 0x1213, 0x1314, 0x1415};

uint8_t g_type[kPhys];

inline uint32_t rd(uint32_t a) { return hwio_read(a); }
inline void wr(uint32_t a, uint32_t v) { hwio_write(a, v); }

/* Three control bytes and the 10-byte line map. */
struct fem_cfg {
    uint8_t b[13];
};

fem_cfg make_cfg(uint8_t a, uint8_t b, uint8_t c, const uint8_t (&map)[10])
{
    fem_cfg cfg{};
    cfg.b[0] = a;
    cfg.b[1] = b;
    cfg.b[2] = c;
    memcpy(cfg.b + 3, map, sizeof map);
    return cfg;
}

fem_cfg detect_cfg(const phyDevContext *dev)
{
    const bool b1 = dev->bandCode == 1;
    return make_cfg(b1 ? 3 : 4, b1 ? 4 : 0, 2, b1 ? kLineMapA : kLineMapB);
}

uint32_t bus_read(uint32_t base, uint32_t cmd)
{
    wr(base + FEM_BUS_CMD, cmd);
    phy_delay_5us_lumox();
    const uint32_t r = rd(base + FEM_BUS_READ);
    phy_delay_5us_lumox();
    return r;
}

const uint32_t kZero[2] = {0, 0};

}  // namespace

void phy_delay_5us_lumox(void) { busy_wait_us(5); }

uint32_t phyFemSeqWord_lumox(uint16_t v) { return FEM_BUS_WORD | ((uint32_t)(v & 0xFFu) << 8) | (uint32_t)(v >> 8); }

void phyFemForget(void) { memset(g_type, 0, sizeof g_type); }

uint8_t phyFemModuleType_lumox(uint32_t phyId) { return phyId < kPhys ? g_type[phyId] : 0u; }

uint8_t phyBoardCfgFlags_lumox(const phyDevContext *dev)
{
    if (dev == nullptr)
        return 0;
    const uint32_t blk = lxRd32(dev->boardCfg);
    return blk != 0 ? *(const uint8_t *)(uintptr_t)(blk + BOARD_FLAGS) : 0u;
}

void phyFemCtrlWords_lumox(phyDevContext *dev, const uint8_t *req)
{
    const uint32_t base = lxBase(dev);
    if (base == 0 || req == nullptr || (dev->txChMask & 3u) == 0)
        return;
    const uint32_t *pair = phyChainPair_lumox(dev->phyId);
    if (pair == nullptr)
        return;
    const uint32_t w1 = lxRd32(req), w2 = lxRd32(req + 8);
    const bool high = lxPriFreq(dev) > 4800;
    for (uint32_t ch = 0; ch < 2; ch++) {
        if (!(dev->txChMask & (1u << ch)))
            continue;
        const uint32_t blk = base + FEM_CTRL_BASE + 8u * pair[ch];
        wr(blk + (high ? 0x24u : 0x04u), w1);
        wr(blk + (high ? 0x28u : 0x08u), w2);
        PHYDEV_LOG("front-end control words of chain %d: 0x%x 0x%x", ch, w1, w2);
    }
}

void phyFemBusEnable_lumox(phyDevContext *dev, uint32_t on)
{
    const uint32_t base = lxBase(dev);
    if (base == 0)
        return;
    wr(base + FEM_BUS_CTRL, (rd(base + FEM_BUS_CTRL) & 0x33F43FF3u) | ((on & 1u) << 16));
    PHYDEV_LOG("front-end bus of phyId %d: enable %d", dev->phyId, on & 1u);
}

void phyFemBusDisable_lumox(phyDevContext *dev) { phyFemBusEnable_lumox(dev, 0); }

uint32_t phyFemChainBits_lumox(const phyDevContext *dev, const uint32_t pair[2])
{
    if (lxBase(dev) == 0 || pair == nullptr)
        return 0;
    uint32_t bits = 0;
    for (uint32_t ch = 0; ch < 2; ch++)
        if (dev->rxChMask & (1u << ch))
            bits |= 1u << (pair[ch] & 31u);
    PHYDEV_LOG("front-end chain bits 0x%x", bits);
    return bits;
}

int32_t phyFemSetMode_lumox(phyDevContext *, uint32_t mode, uint32_t chainBits, const uint8_t *)
{
    PHYDEV_LOG("front-end mode %d of chains 0x%x: not programmed", mode, chainBits);
    return 0;
}

int32_t phyFemSetLines_lumox(phyDevContext *, const uint32_t values[2], uint32_t chainBits, const uint8_t *)
{
    PHYDEV_LOG("front-end lines 0x%x 0x%x of chains 0x%x: not programmed", values[0], values[1], chainBits);
    return 0;
}

uint32_t phyFemDetect_lumox(phyDevContext *dev)
{
    const uint32_t base = lxBase(dev);
    if (dev == nullptr || dev->phyId >= kPhys)
        return 0;
    if (g_type[dev->phyId] != 0)
        return g_type[dev->phyId] == 2 ? 1u : 0u;
    if (base == 0)
        return 0;
    fem_cfg cfg = detect_cfg(dev);
    const uint32_t bits = phyFemChainBits_lumox(dev, phyChainPair_lumox(dev->phyId));
    (void)phyFemSetMode_lumox(dev, 4, bits, cfg.b);
    (void)phyFemSetLines_lumox(dev, kModuleLines, bits, cfg.b);
    phyFemBusEnable_lumox(dev, 1);
    const uint32_t r1 = bus_read(base, FEM_BUS_WORD | 0x20u);
    const uint32_t r2 = bus_read(base, FEM_BUS_WORD | 0x21u);
    const uint32_t id1 = r1 & 0xFu, id2 = (r2 >> 4) & 0xFu;
    PHYDEV_LOG("front-end module of phyId %d: %d %d / %d %d", dev->phyId, r1 & 0xFu, (r1 >> 4) & 0xFu, r2 & 0xFu, id2);
    if (id1 == 8 && id2 == 2) {
        g_type[dev->phyId] = 2;
        (void)phyFemSetMode_lumox(dev, dev->bandCode == 1 ? 4u : 0u, bits, cfg.b);
        (void)phyFemSetLines_lumox(dev, kZero, bits, cfg.b);
        phyFemBusDisable_lumox(dev);
        return 1;
    }
    g_type[dev->phyId] = 1;
    (void)phyFemSetMode_lumox(dev, 0, bits, cfg.b);
    (void)phyFemSetLines_lumox(dev, kZero, bits, cfg.b);
    phyFemBusDisable_lumox(dev);
    cfg = make_cfg(2, 0, 2, kLineMapF);
    (void)phyFemSetMode_lumox(dev, 0, bits, cfg.b);
    (void)phyFemSetLines_lumox(dev, kZero, bits, cfg.b);
    return 0;
}

void phyFemInitSeq_lumox(phyDevContext *dev)
{
    if (phyFemDetect_lumox(dev) != 1)
        return;
    const uint32_t base = lxBase(dev);
    const fem_cfg cfg = detect_cfg(dev);
    const uint32_t bits = phyFemChainBits_lumox(dev, phyChainPair_lumox(dev->phyId));
    (void)phyFemSetMode_lumox(dev, 4, bits, cfg.b);
    if (dev->bandCode == 1)
        return;
    (void)phyFemSetLines_lumox(dev, kModuleLines, bits, cfg.b);
    phyFemBusEnable_lumox(dev, 1);
    PHYDEV_LOG("front-end module initialisation of phyId %d", dev->phyId);
    for (uint16_t v : kInitSeq) {
        wr(base + FEM_BUS_SEQ, phyFemSeqWord_lumox(v));
        phy_delay_5us_lumox();
    }
    (void)phyFemSetMode_lumox(dev, 0, bits, cfg.b);
    (void)phyFemSetLines_lumox(dev, kZero, bits, cfg.b);
    phyFemBusDisable_lumox(dev);
}

uint32_t phyGetChipVersion_lumox(const phyDevContext *dev, uint32_t *major, uint32_t *part, uint32_t *minor,
                                 uint32_t *sub)
{
    *major = *part = *minor = *sub = 0;
    uint32_t v = 0;
    switch (phyGetEnvironment_lumox()) {
    case 3: {
        const uint32_t base = lxBase(dev);
        if (base == 0)
            return 0;
        v = rd(base + CHIP_VERSION);
        break;
    }
    case 2: v = 0x40232100u; break;
    default: return 0;
    }
    *major = v >> 28;
    *part = (v >> 16) & 0xFFFu;
    *minor = (v >> 8) & 0xFu;
    *sub = (v >> 4) & 0xFu;
    PHYDEV_LOG_IF(
        PHY_LX_CHAN_LOG, "chip version %d.%d.%d.%d (%d %d)", *major, *part, *minor, *sub, (v >> 12) & 0xFu, v & 0xFu);
    return 1;
}

uint32_t phyGetChipVersionApi_lumox(void *dev, void *out)
{
    if (dev == nullptr || out == nullptr)
        return 0;
    uint32_t f[4];
    const uint32_t rc = phyGetChipVersion_lumox((const phyDevContext *)dev, &f[0], &f[1], &f[2], &f[3]);
    for (uint32_t i = 0; i < 4; i++)
        lxWr32((uint8_t *)out + 4 * i, f[i]);
    return rc;
}
