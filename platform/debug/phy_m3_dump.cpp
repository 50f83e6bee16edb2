/*
 * PHY M3 dump and PHY crash injection.
 *
 * The WAL runs plat_phy_m3_dump as its PHY-dump callback when the PHY's M3
 * processor has to be examined.  The sequence writes the host-visible dump
 * region (a header, the image's version and variant records, three file
 * entries, the M3 memory and the PHY layer's register dump), tells the
 * host through indication 0x4D, and asks the restart driver for its dump.
 * A progress word, cleaned to memory at each step, shows in a later crash
 * dump how far it came.
 *
 * The region's size is checked before anything is written: a region that
 * cannot hold the M3 copy and the largest PHY dump is skipped with a log,
 * and the PHY layer is never given more room than that dump's size.
 *
 * The upload-done state is written on the platform thread; other threads
 * read single words.
 */
#include "platform/debug/phy_m3_dump.h"

#include <cstdint>
#include <cstring>

#include "core/diag/diag_msg.h"
#include "core/prd/wlsx_pd_user.h"
#include "core/tms/image_version.h"
#include "hw/hwio.h"
#include "platform/cmnos/cmnos_cache.h"
#include "platform/debug/plat_dump_ops.h"
#include "platform/log/wlan_log.h"
#include "platform/platform_park.h"
#include "platform/service/wlfw_service_v01.h"
#include "platform/service/zeph_platform.h"

/* The PHY's debug capture, the soc's pdevs and the MAC's wake-up are the
 * sections the PHY/RF layer and the WAL register (plat_dump_ops.h). */
#define PHY_M3_DUMP_LOG_MODULE 45u

plat_phy_dump_region_desc plat_phy_dump_region;
uint32_t plat_phy_m3_dump_progress;

namespace {
uint8_t g_m3_dump_status;
uint32_t g_m3_dump_pending;

const msg_const k_sending_ind = {(uint16_t)__LINE__, MSG_SSID_WLAN, MSG_LEGACY_HIGH,
                                 "zeph_platform.c:ZEPH Platform: sending ZEPH_M3_DUMP_UPLOAD_REQ_IND_V01"};

void progress(uint32_t step)
{
    plat_phy_m3_dump_progress = step;
    cmnos_cache_clean_range(&plat_phy_m3_dump_progress, sizeof(plat_phy_m3_dump_progress));
}

void put32(uint8_t *p, uint32_t v)
{
    for (int i = 0; i < 4; i++)
        p[i] = (uint8_t)(v >> (8 * i));
}

void put64(uint8_t *p, uint64_t v)
{
    put32(p, (uint32_t)v);
    put32(p + 4, (uint32_t)(v >> 32));
}

/* A terminated copy of at most cap - 1 characters. */
void put_str(uint8_t *p, const char *s, uint32_t cap)
{
    size_t n = strnlen(s, cap - 1);
    memcpy(p, s, n);
    p[n] = 0;
}

void put_entry(uint8_t *region, uint32_t i, uint64_t off, uint64_t size, const char *name)
{
    uint8_t *e = region + PHY_M3_DUMP_ENTRY_OFF + PHY_M3_DUMP_ENTRY_BYTES * i;
    put64(e, off);
    put64(e + 8, size);
    memset(e + 16, 0, PHY_M3_DUMP_NAME_BYTES);
    put_str(e + 16, name, PHY_M3_DUMP_NAME_BYTES);
}

uint32_t m3_window(uint32_t mode)
{
    return mode == 0 ? PHY_M3_WINDOW_A : PHY_M3_WINDOW_B;
}

}  // namespace

uint32_t plat_phy_m3_dump_mode(uint8_t park_tag)
{
    switch (park_tag) {
    case '%': return 0;
    case ')': return 1;
    case '-': return 2;
    default: return 4;
    }
}

int plat_phy_m3_dump_fill(uint32_t mode)
{
    const plat_phy_dump_region_desc r = plat_phy_dump_region;
    if (r.addr == 0)
        return -1;
    /* A region that cannot hold the PHY's largest dump after the M3 copy is left alone. */
    const uint32_t cap = plat_dump_phy_ops_get()->capture_size;
    if (r.size < PHY_M3_DUMP_PHY_OFF + cap) {
        WLAN_LOG(PHY_M3_DUMP_LOG_MODULE,
                 6,
                 "plat_phy_m3_dump_fill: region size 0x%x below 0x%x, skipped",
                 r.size,
                 PHY_M3_DUMP_PHY_OFF + cap);
        return -1;
    }
    uint8_t *region = (uint8_t *)(uintptr_t)r.addr;
    memset(region, 0, PHY_M3_DUMP_FIRST_FILE);
    put32(region, PHY_M3_DUMP_MAGIC);
    put32(region + 8, PHY_M3_DUMP_FIRST_FILE);
    put_str(region + PHY_M3_DUMP_VERSION_OFF, image_version_string, 128);
    put_str(region + PHY_M3_DUMP_VARIANT_OFF, image_variant_string, 128);

    /* The M3 memory lies in the radio window: read it as the bus does. */
    uint32_t src = m3_window(mode);
    for (uint32_t off = 0; off < PHY_M3_DUMP_M3_BYTES; off += 4)
        put32(region + PHY_M3_DUMP_FIRST_FILE + off, hwio_read(src + off));
    put_entry(region, 0, PHY_M3_DUMP_FIRST_FILE, PHY_M3_DUMP_M3_BYTES, mode == 0 ? "PHYA-M3.3.bin" : "PHYB-M3.3.bin");

    uint32_t n = cap;
    if (plat_dump_phy_ops_get()->capture_dump(region + PHY_M3_DUMP_PHY_OFF, &n) != 0 || n > cap)
        n = 0;
    put_entry(region, 1, PHY_M3_DUMP_PHY_OFF, n, mode == 0 ? "phya0.bin" : "phya1.bin");
    put_entry(region, 2, (uint64_t)PHY_M3_DUMP_PHY_OFF + n, 0, "phy_regdump.bin");
    put32(region + 4, PHY_M3_DUMP_PHY_OFF + n);
    put32(region + 12, PHY_M3_DUMP_ENTRIES);
    cmnos_cache_clean_range(region, PHY_M3_DUMP_PHY_OFF + n);

    diag_msg_send0(&k_sending_ind);
    wlfw_m3_dump_upload_req_ind_msg ind = {};
    ind.pdev_id = mode;
    ind.addr = r.addr;
    ind.size = r.size;
    g_m3_dump_pending = 1;
    (void)wlfw_send_ind(ZEPH_WLFW_M3_DUMP_UPLOAD_REQ_IND_V01, &ind, sizeof(ind));
    return 0;
}

void plat_phy_m3_dump(void)
{
    uint32_t mode = plat_phy_m3_dump_mode(plat_park_state_get()->tag);
    progress(1);
    /* The platform's pre-dump step has nothing to quiesce. */
    progress(2);
    (void)plat_phy_m3_dump_fill(mode);
    progress(3);
    (void)wlsx_pd_user_dump_req(plat_phy_dump_region.addr, plat_phy_dump_region.size, m3_window(mode), mode);
    progress(4);
}

uint32_t plat_phy_pcss_inject_crash(uint32_t flag)
{
    const plat_dump_wal_ops *wal = plat_dump_wal_ops_get();
    if (flag != 0 || wal->pdev_get(0) == nullptr)
        return flag;
    wal->mac_wake();
    hwio_write(PHY_PCSS_CRASH_REG, PHY_PCSS_CRASH_VALUE);
    wal->mac_wake();
    return flag;
}

void phy_m3_dump_upload_done(uint32_t status)
{
    g_m3_dump_status = (uint8_t)status;
    g_m3_dump_pending = 0;
}

uint8_t phy_m3_dump_status_get(void)
{
    return g_m3_dump_status;
}

uint32_t phy_m3_dump_pending_get(void)
{
    return g_m3_dump_pending;
}
