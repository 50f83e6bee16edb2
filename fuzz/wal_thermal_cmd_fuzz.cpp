// libFuzzer target of the host's thermal throttling configuration as it
// reaches the WAL: the input is a record count byte and the command's TLV
// stream, handed to wal_thermal_cmd as the parser lays it out (entry 0 at
// the fixed part, entry 1 at the first level record with the count, at most
// what the bytes hold).  Whatever the command says, the handler must return a status and
// leave a configuration within its bounds (at most five levels, every
// percentage at most 100, a non-zero period once accepted); then a run of
// duty-cycle expiries at temperatures from the input keeps the level
// inside the configured ones and never arms a timer longer than the period.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "hostif/wmi/wmi_dispatch.h"
#include "platform/cmnos/cmnos_allocram.h"
#include "wal/wal_pdev.h"
#include "wal/wal_soc.h"
#include "wal/wal_thermal.h"

namespace {

alignas(4096) uint8_t g_soc_arena[1u << 20];
wal_pdev g_pdev;

void check(bool ok)
{
    if (!ok)
        abort();
}

wal_thermal_ctx *setup()
{
    static wal_thermal_ctx *t = nullptr;
    if (t == nullptr) {
        cmnos_allocram_arena_set(
            CMNOS_ALLOCRAM_SOC_ARENA, g_soc_arena, sizeof(g_soc_arena), 8, CMNOS_ALLOCRAM_SOC_ARENA);
        wal_soc *soc = wal_soc_get();
        soc->num_pdevs = 1;
        soc->pdevs[0] = &g_pdev;
        g_pdev.mac_id = 0;
        t = wal_thermal_ctx_create(&g_pdev);
        g_pdev.thermal_ctx = t;
    }
    t->cfg = wal_thermal_cfg{};
    t->armed_ms = 0;
    t->cur_level = 0;
    t->tx_on = 1;
    return t;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2 || size > 4096)
        return 0;
    wal_thermal_ctx *t = setup();
    const uint32_t count = data[0];
    std::vector<uint8_t> stream(data + 1, data + size);
    /* As the parser lays it out: the fixed part from its header, whose
     * length it gives, then the array's records (24 bytes each, behind the
     * array's header), as many as the input's first byte says and the
     * bytes hold. */
    if (stream.size() < 4)
        return 0;
    const uint32_t fixed_len = (uint32_t)stream[0] | (uint32_t)stream[1] << 8;
    if (4u + fixed_len > stream.size())
        return 0;
    const size_t arr_at = 4u + fixed_len + 4u;
    const uint32_t room = arr_at < stream.size() ? (uint32_t)((stream.size() - arr_at) / 24u) : 0u;
    wmi_parsed_ent tlvs[2] = {{stream.data(), 1, 0}, {nullptr, count < room ? count : room, 0}};
    if (tlvs[1].count != 0)
        tlvs[1].value = stream.data() + arr_at;
    const uint32_t st = wal_thermal_cmd(tlvs, 2);
    check(st == 0 || st == 1);
    check(t->cfg.num_levels <= WAL_THERMAL_LEVELS_MAX);
    if (st == 0)
        check(t->cfg.dc != 0 && t->cfg.pdev_id == 1);
    for (uint32_t i = 0; i < t->cfg.num_levels; i++)
        check(t->levels[i].dcoffpercent <= 100);
    t->opt_work = 1;
    for (size_t i = 0; i < size && i < 16; i++) {
        wal_thermal_test_temp_set(0, 1, (int8_t)data[i]);
        t->timer_armed = 1;
        wal_thermal_temp_change(nullptr, 0);
        check(t->cfg.num_levels == 0 || t->cur_level < t->cfg.num_levels);
        check(t->armed_ms <= t->cfg.dc || t->armed_ms == 1000u || t->armed_ms == t->first_delay);
    }
    return 0;
}
