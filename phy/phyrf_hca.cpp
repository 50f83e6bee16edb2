/*
 * The baseband and transceiver component objects and their command
 * wrappers.
 *
 * Here the real components drive the radio's baseband and RF chips; the
 * stand-in objects answer each command with the result a test (or the
 * image's defaults) chose, write the out-locations they were given and
 * keep the commands in order.  The baseband's block command hands out
 * blocks of a static arena for the radar detector, which lives as long as
 * the image; it refuses a block once the arena is spent.
 */
#include "phy/phyrf_hca.h"
#include "phy/phyrf_hca_testing.h"

#include <cstring>

namespace {

constexpr uint32_t k_answers = 32;
/* The radar detector's records (interface, object, event pool, two pulse
 * rings, sidx buffer and the 256 filter records) with room to spare. */
constexpr uint32_t k_bb_arena_bytes = 160u * 1024u;
constexpr uint32_t k_bb_align = 8;

struct trx_state {
    phyrf_hca_trx_log log;
    struct {
        uint32_t cmd, result;
    } answer[k_answers];
    uint32_t n_answers;
    uint8_t mac[6];
    uint8_t tables_loaded;
    uint32_t table_words[HCA_TRX_1164A_OUTS - 1];
};

trx_state g_trx;

alignas(k_bb_align) uint8_t g_bb_arena[k_bb_arena_bytes];
uint32_t g_bb_used;
uint32_t g_bb_refuse_size;
uint32_t g_bb_refused;

uint32_t answer_of(uint32_t cmd)
{
    for (uint32_t i = 0; i < g_trx.n_answers; i++)
        if (g_trx.answer[i].cmd == cmd)
            return g_trx.answer[i].result;
    return cmd == HCA_TRX_CMD_11600 ? 1u : 0u;
}

uint32_t first_word(const hca_cmd_frame *f)
{
    if (f->args == nullptr || f->nbytes < sizeof(uint32_t))
        return 0;
    uint32_t w;
    memcpy(&w, f->args, sizeof w);
    return w;
}

class trx_component final : public hcaComponent {
public:
    uint32_t processCmd(hca_cmd_frame *f) override
    {
        phyrf_hca_trx_log &log = g_trx.log;
        if (log.n < PHYRF_HCA_LOG_CMDS) {
            log.c[log.n].cmd = f->cmd;
            log.c[log.n].arg0 = f->cmd == HCA_TRX_CMD_11600 || f->cmd == HCA_TRX_CMD_1164A ||
                                        f->cmd == HCA_TRX_CMD_116E7 || f->cmd == HCA_TRX_CMD_116C4
                                    ? 0u
                                    : first_word(f);
        }
        log.n++;
        fill_outs(f);
        return answer_of(f->cmd);
    }

private:
    static void fill_outs(hca_cmd_frame *f)
    {
        if (f->args == nullptr)
            return;
        if (f->cmd == HCA_TRX_CMD_11600 && f->nbytes >= sizeof g_trx.mac) {
            memcpy(f->args, g_trx.mac, sizeof g_trx.mac);
        } else if (f->cmd == HCA_TRX_CMD_1164A && f->nbytes >= HCA_TRX_1164A_OUTS * sizeof(void *)) {
            void **outs = static_cast<void **>(f->args);
            if (outs[0] != nullptr)
                *static_cast<uint8_t *>(outs[0]) = g_trx.tables_loaded;
            for (uint32_t i = 1; i < HCA_TRX_1164A_OUTS; i++)
                if (outs[i] != nullptr)
                    *static_cast<uint32_t *>(outs[i]) = g_trx.table_words[i - 1];
        } else if (f->cmd == HCA_TRX_CMD_116E7 && f->nbytes >= HCA_TRX_116E7_OUTS * sizeof(void *)) {
            uint32_t **outs = static_cast<uint32_t **>(f->args);
            for (uint32_t i = 0; i < HCA_TRX_116E7_OUTS; i++)
                if (outs[i] != nullptr)
                    *outs[i] = g_trx.table_words[i];
        } else if (f->cmd == HCA_TRX_CMD_116C4 && f->nbytes >= 1) {
            *static_cast<uint8_t *>(f->args) = static_cast<uint8_t>(answer_of(f->cmd));
        }
    }
};

class bb_component final : public hcaComponent {
public:
    uint32_t processCmd(hca_cmd_frame *f) override
    {
        if (f->cmd != HCA_BB_CMD_DFS_ALLOC)
            return 0;
        const uint32_t size = first_word(f);
        if (size == 0 || size == g_bb_refuse_size) {
            g_bb_refused += size != 0 ? 1u : 0u;
            return 0;
        }
        const uint32_t need = (size + k_bb_align - 1) & ~(k_bb_align - 1);
        if (need < size || need > k_bb_arena_bytes - g_bb_used)
            return 0;
        uint8_t *p = g_bb_arena + g_bb_used;
        g_bb_used += need;
        return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p));
    }
};

trx_component g_trx_obj;
bb_component g_bb_obj;

}  // namespace

hcaComponent *hcaComponentTable[HCA_COMP_COUNT] = {&g_bb_obj, &g_trx_obj};

uint32_t hca_component_cmd(uint32_t comp, uint32_t cmd, void *args, uint32_t nbytes)
{
    if (comp >= HCA_COMP_COUNT || hcaComponentTable[comp] == nullptr)
        return 0;
    hca_cmd_frame f = {cmd, nbytes, args};
    return hcaComponentTable[comp]->processCmd(&f);
}

uint32_t hcaTrxCmd(uint32_t cmd) { return hca_component_cmd(HCA_COMP_TRX, cmd, nullptr, 0); }

uint32_t hcaTrxCmdSel_11667(uint32_t sel)
{
    return hca_component_cmd(HCA_COMP_TRX, HCA_TRX_CMD_11667, &sel, sizeof sel);
}

uint32_t hcaTrxCmdSel_1167A(uint32_t sel, uint8_t *out_byte)
{
    if (sel == 1) {
        uint8_t b = 0;
        const uint32_t r = hca_component_cmd(HCA_COMP_TRX, HCA_TRX_CMD_116C4, &b, sizeof b);
        if (out_byte != nullptr)
            *out_byte = b;
        return r;
    }
    return hca_component_cmd(HCA_COMP_TRX, HCA_TRX_CMD_1167A, &sel, sizeof sel);
}

uint32_t hcaTrxCmdSel_11690(uint32_t sel)
{
    return hca_component_cmd(HCA_COMP_TRX, HCA_TRX_CMD_11690, &sel, sizeof sel);
}

uint32_t hcaTrxCmdSel_Multi(uint32_t sel)
{
    return hca_component_cmd(HCA_COMP_TRX, HCA_TRX_CMD_MULTI, &sel, sizeof sel);
}

namespace {
struct bdf_field {
    uint32_t kind, arg, value, used;
};
bdf_field g_bdf_fields[PHYRF_TRX_BDF_FIELDS];
}  // namespace

uint32_t hcaTrxCmdSel_116xx(uint32_t kind, uint32_t arg)
{
    for (const bdf_field &f : g_bdf_fields)
        if (f.used && f.kind == kind && f.arg == arg)
            return f.value;
    return 0;
}

uint32_t phyrf_trx_bdf_field_set(uint32_t kind, uint32_t arg, uint32_t value)
{
    bdf_field *free_slot = nullptr;
    for (bdf_field &f : g_bdf_fields) {
        if (f.used && f.kind == kind && f.arg == arg) {
            f.value = value;
            return 1;
        }
        if (!f.used && free_slot == nullptr)
            free_slot = &f;
    }
    if (free_slot == nullptr)
        return 0;
    *free_slot = {kind, arg, value, 1};
    return 1;
}

void phyrf_trx_bdf_fields_clear(void)
{
    for (bdf_field &f : g_bdf_fields)
        f = {};
}

uint32_t hcaTrxCmdSel_195xx(uint32_t sel, uint8_t mac[6])
{
    if (sel != 0 || mac == nullptr)
        return 0;
    return hca_component_cmd(HCA_COMP_TRX, HCA_TRX_CMD_11600, mac, 6);
}

uint32_t hcaTrxCmd_1164A(void *outs[HCA_TRX_1164A_OUTS])
{
    return hca_component_cmd(HCA_COMP_TRX, HCA_TRX_CMD_1164A, outs, HCA_TRX_1164A_OUTS * sizeof(void *));
}

uint32_t hcaTrxCmdSel_116E7(uint32_t sel, uint32_t *outs[HCA_TRX_116E7_OUTS])
{
    if (sel != 5)
        return 0;
    return hca_component_cmd(HCA_COMP_TRX, HCA_TRX_CMD_116E7, outs, HCA_TRX_116E7_OUTS * sizeof(uint32_t *));
}

uint32_t phyrf_dfs_BbCmd_k16(hcaComponent *trx, uint32_t value)
{
    if (trx == nullptr)
        return 0;
    hca_cmd_frame f = {HCA_TRX_CMD_K16, sizeof value, &value};
    return trx->processCmd(&f);
}

void *hcaBbCmd_dfs_1507(uint32_t size)
{
    const uint32_t a = hca_component_cmd(HCA_COMP_BB, HCA_BB_CMD_DFS_ALLOC, &size, sizeof size);
    return reinterpret_cast<void *>(static_cast<uintptr_t>(a));
}

/* ---- test seams ------------------------------------------------------------------------- */

const phyrf_hca_trx_log *phyrf_hca_trx_log_get(void) { return &g_trx.log; }

void phyrf_hca_trx_answer_set(uint32_t cmd, uint32_t result)
{
    for (uint32_t i = 0; i < g_trx.n_answers; i++)
        if (g_trx.answer[i].cmd == cmd) {
            g_trx.answer[i].result = result;
            return;
        }
    if (g_trx.n_answers < k_answers)
        g_trx.answer[g_trx.n_answers++] = {cmd, result};
}

void phyrf_hca_trx_mac_set(const uint8_t mac[6]) { memcpy(g_trx.mac, mac, sizeof g_trx.mac); }

void phyrf_hca_trx_tables_set(uint8_t loaded, const uint32_t words[HCA_TRX_1164A_OUTS - 1])
{
    g_trx.tables_loaded = loaded;
    memcpy(g_trx.table_words, words, sizeof g_trx.table_words);
}

void phyrf_hca_bb_refuse_size(uint32_t size) { g_bb_refuse_size = size; }
uint32_t phyrf_hca_bb_refused(void) { return g_bb_refused; }
uint32_t phyrf_hca_bb_used(void) { return g_bb_used; }

void phyrf_hca_reset(void)
{
    g_trx = trx_state{};
    g_bb_used = 0;
    g_bb_refuse_size = 0;
    g_bb_refused = 0;
    memset(g_bb_arena, 0, sizeof g_bb_arena);
    hcaComponentTable[HCA_COMP_BB] = &g_bb_obj;
    hcaComponentTable[HCA_COMP_TRX] = &g_trx_obj;
}
