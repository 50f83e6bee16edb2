/*
 * CPU profile.
 *
 * The WAL unit-test commands register a 32-slot array, then bracket the
 * work they measure with cpu_prof_start(slot) and cpu_prof_stop(), and
 * finally log every slot with cpu_prof_report().  A slot selects eight
 * performance-monitor events through two event-selection words (four
 * 8-bit event numbers each), written to configuration registers 5 and 10;
 * the counters 0-3 and 6-9 of the DSP are the RTOS's counters 0-7.  The
 * commands run on one thread; nothing here is locked.
 */
#include "platform/debug/cpu_prof.h"

#include "kora/kora.h"
#include "platform/log/wlan_log.h"

#define CPU_PROF_LOG_MODULE 45u

namespace {

/* The DSP's event numbers per slot: register 5's word, register 10's. */
const uint32_t k_evt_sel[CPU_PROF_SLOTS][2] = {
    {0x02B30103, 0x0658056C}, {0x03020100, 0x07060504}, {0x0B0A0908, 0x0F0E0D0C}, {0x13121110, 0x17161514},
    {0x1B1A1918, 0x1F1E1D1C}, {0x23222120, 0x27262524}, {0x2B2A2928, 0x2F2E2D2C}, {0x33323130, 0x37363534},
    {0x3B3A3938, 0x3F3E3D3C}, {0x43424140, 0x47464544}, {0x4B4A4948, 0x4F4E4D4C}, {0x53525150, 0x57565554},
    {0x5B5A5958, 0x5F5E5D5C}, {0x63626160, 0x67666564}, {0x6B6A6968, 0x6F6E6D6C}, {0x73727170, 0x77767574},
    {0x7B7A7978, 0x7F7E7D7C}, {0x83828180, 0x87868584}, {0x8B8A8988, 0x8F8E8D8C}, {0x93929190, 0x97969594},
    {0x9B9A9998, 0x9F9E9D9C}, {0xA3A2A1A0, 0xA7A6A5A4}, {0xABAAA9A8, 0xAFAEADAC}, {0xB3B2B1B0, 0xB7B6B5B4},
    {0xBBBAB9B8, 0xBFBEBDBC}, {0xC3C2C1C0, 0xC7C6C5C4}, {0xCBCAC9C8, 0xCFCECDCC}, {0xD3D2D1D0, 0xD7D6D5D4},
    {0xDBDAD9D8, 0xDFDEDDDC}, {0xE3E2E1E0, 0xE7E6E5E4}, {0xEBEAE9E8, 0xEFEEEDEC}, {0xF3F2F1F0, 0xF7F6F5F4},
};

cpu_prof_slot *g_slots;
uint32_t g_cur;
uint64_t g_start_ticks;
uint64_t g_start_cycles;

}  // namespace

void cpu_prof_register(cpu_prof_slot *slots)
{
    g_slots = slots;
}

uint32_t cpu_prof_evt_word(uint32_t slot, uint32_t which)
{
    return slot < CPU_PROF_SLOTS && which < 2 ? k_evt_sel[slot][which] : 0;
}

void cpu_prof_start(uint32_t slot)
{
    if (slot >= CPU_PROF_SLOTS)
        return;
    g_cur = slot;
    g_start_cycles = kora_cycles_get();
    g_start_ticks = kora_timer_get_ticks();
    kora_pmu_cfg_write(CPU_PROF_CFG_REG_A, k_evt_sel[slot][0]);
    kora_pmu_cfg_write(CPU_PROF_CFG_REG_B, k_evt_sel[slot][1]);
    kora_pmu_cfg_write(11, 0);
    kora_pmu_cfg_write(12, 0);
    kora_pmu_cfg_write(4, 0);
    for (uint32_t i = 0; i < 8; i++)
        kora_pmu_config(i, (k_evt_sel[slot][i / 4] >> (8 * (i % 4))) & 0xFFu);
    kora_pmu_reset();
    kora_pmu_enable(1);
}

void cpu_prof_stop(void)
{
    if (g_slots == nullptr)
        return;
    kora_pmu_enable(0);
    uint64_t cycles = kora_cycles_get();
    uint64_t ticks = kora_timer_get_ticks();
    cpu_prof_slot *s = &g_slots[g_cur];
    for (uint32_t i = 0; i < 8; i++)
        s->ctr[i] = kora_pmu_read(i);
    s->cycles = cycles - g_start_cycles;
    s->ticks = ticks - g_start_ticks;
}

void cpu_prof_report(void)
{
    if (g_slots == nullptr)
        return;
    for (uint32_t k = 0; k < CPU_PROF_SLOTS; k++) {
        const cpu_prof_slot *s = &g_slots[k];
        WLAN_LOG(CPU_PROF_LOG_MODULE, 6, "CPU_PROF:   (counters = (%lu, %lu, %lu, %lu, %lu, %lu, %lu, %lu),",
                 (uint32_t)s->ctr[0], (uint32_t)s->ctr[1], (uint32_t)s->ctr[2], (uint32_t)s->ctr[3],
                 (uint32_t)s->ctr[4], (uint32_t)s->ctr[5], (uint32_t)s->ctr[6], (uint32_t)s->ctr[7]);
        WLAN_LOG(CPU_PROF_LOG_MODULE, 6, "CPU_PROF:   timer_ticks = %lu, core_pcycles = %lu),", (uint32_t)s->ticks,
                 (uint32_t)s->cycles);
    }
}
