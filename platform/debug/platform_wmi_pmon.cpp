/*
 * Performance monitor.
 *
 * The PMU session: plat_pmu_start selects up to eight events and enables
 * the DSP's performance-monitor unit, plat_pmu_stop_log disables it and
 * logs the counts.  One session at a time; the unit-test commands that
 * drive it run on one thread.
 *
 * The user-triggered logger: plat_pmon_logger_start copies the caller's
 * request and starts the task "plat_pmon_user_triggered_logger_task",
 * which configures the requested monitor modules window by window, takes
 * the requested number of samples one sampling time apart into the 128 KB
 * output area and hands the area to the firmware service's file transfer
 * as "pmon<n>.bin".  The request comes from outside: every module entry is
 * read only as far as the request goes, module ids and window counts are
 * checked, and sampling stops when the next packet would not fit the
 * output area.  The output area and the request copy belong to the task
 * until the file transfer has read them.
 */
#include "platform/debug/platform_wmi_pmon.h"

#include <cstdio>
#include <cstring>

#include "core/memheap/malloc.h"
#include "kora/kora.h"
#include "platform/cmnos/cmnos_allocram.h"
#include "platform/cmnos/cmnos_assert.h"
#include "platform/cmnos/cmnos_timer.h"
#include "platform/log/wlan_log.h"
#include "platform/service/zeph_platform.h"

#define PMON_LOG 45u
#define PMON_LVL 6u
#define PMON_T6A 0u
#define PMON_BLC 2u
#define PMON_GREG 5u
#define PMON_T6A_REC 60u
#define PMON_BLC_REC 24u
#define PMON_GREG_REC 60u

namespace {

plat_pmu_session g_pmu;
uint32_t g_base_tick;

uint8_t *g_out;
uint32_t g_out_pos;
uint32_t g_read_pos;
uint32_t g_file_counter;
plat_pmon_req *g_task_req;
uint8_t g_task_stack[PLAT_PMON_TASK_STACK] __attribute__((aligned(8)));

void put16(uint8_t *p, uint32_t v)
{
    p[0] = (uint8_t)v;
    p[1] = (uint8_t)(v >> 8);
}

void put32(uint8_t *p, uint32_t v)
{
    for (int i = 0; i < 4; i++)
        p[i] = (uint8_t)(v >> (8 * i));
}

/* Event-number high bits (8-9) of event i, for register 4. */
uint32_t high_bits(uint32_t ev, uint32_t i)
{
    return ((ev >> 8) & 3u) << (2 * i);
}

struct pmon_module {
    uint32_t id;
    uint32_t n_windows;
    const uint32_t *cfg;      /* the windows' words, inside the request */
    uint32_t words_per_window;
    uint32_t rec_bytes;
};

uint32_t popcount(uint32_t v)
{
    uint32_t n = 0;
    for (; v; v &= v - 1)
        n++;
    return n;
}

bool module_known(uint32_t id)
{
    return id == PMON_T6A || id == PMON_BLC || id == PMON_GREG;
}

void module_init(uint32_t id)
{
    if (id == PMON_T6A)
        plat_pmon_t6a_init();
    else if (id == PMON_BLC)
        plat_pmon_blc_init();
}

uint32_t module_fill(uint32_t id, uint8_t *dst)
{
    switch (id) {
    case PMON_T6A: return plat_pmon_t6a_fill(dst);
    case PMON_BLC: return plat_pmon_blc_fill(dst);
    default: return plat_pmon_greg_fill(dst);
    }
}

void task_entry(void *arg)
{
    plat_pmon_req *req = (plat_pmon_req *)arg;
    plat_pmon_log_output(req);
    fw_free(req);
}

}  // namespace

/* ---- PMU session -------------------------------------------------------------- */

int plat_pmu_start(uint32_t mode, uint32_t n_events, const uint32_t *events)
{
    if (g_pmu.running)
        return PLAT_PMU_ERR_BUSY;
    uint32_t max = mode == 1 ? 8u : 4u;
    if ((mode != 0 && mode != 1) || n_events > max || (n_events != 0 && events == nullptr)) {
        cmnos_error_trace_record();
        return 0;
    }
    uint32_t ev[8] = {};
    for (uint32_t i = 0; i < n_events; i++)
        ev[i] = events[i];
    uint32_t reg4 = 0;
    if (mode == 1) {
        kora_pmu_cfg_write(5, (ev[0] & 0xFF) | (ev[1] & 0xFF) << 8 | (ev[2] & 0xFF) << 16 | (ev[3] & 0xFF) << 24);
        kora_pmu_cfg_write(10, (ev[4] & 0xFF) | (ev[5] & 0xFF) << 8 | (ev[6] & 0xFF) << 16 | (ev[7] & 0xFF) << 24);
        for (uint32_t i = 0; i < 8; i++)
            reg4 |= high_bits(ev[i], i);
        kora_pmu_cfg_write(11, 0);
        kora_pmu_cfg_write(12, 0);
        for (uint32_t i = 0; i < 8; i++)
            kora_pmu_config(i, ev[i]);
    } else {
        /* Pairs of counters make 64-bit counters: the odd counter of each
         * pair carries the pairing event. */
        kora_pmu_cfg_write(5, 0x02000000u | (ev[0] & 0xFF) | (ev[1] & 0xFF) << 16);
        kora_pmu_cfg_write(10, 0x06000500u | (ev[2] & 0xFF) | (ev[3] & 0xFF) << 16);
        for (uint32_t i = 0; i < 4; i++) {
            reg4 |= high_bits(ev[i], 2 * i);
            kora_pmu_config(2 * i, ev[i]);
        }
    }
    kora_pmu_cfg_write(4, reg4);
    g_pmu.mode = mode;
    g_pmu.n_events = n_events;
    memcpy(g_pmu.events, ev, sizeof(ev));
    g_pmu.start_us = cmnos_time_us();
    g_pmu.start_cycles = kora_cycles_get();
    g_pmu.running = 1;
    kora_pmu_reset();
    kora_pmu_enable(1);
    return 0;
}

void plat_pmu_restart(void)
{
    g_pmu.running = 0;
    uint32_t ev[8];
    memcpy(ev, g_pmu.events, sizeof(ev));
    (void)plat_pmu_start(g_pmu.mode, g_pmu.n_events, ev);
}

void plat_pmu_stop_log(uint32_t stop)
{
    uint64_t us = cmnos_time_us() - g_pmu.start_us;
    uint64_t cyc = kora_cycles_get() - g_pmu.start_cycles;
    if (stop == 1) {
        kora_pmu_enable(0);
        g_pmu.running = 0;
        g_pmu.start_us = 0;
        g_pmu.start_cycles = 0;
    }
    const uint32_t *e = g_pmu.events;
    if (g_pmu.mode == 1) {
        WLAN_LOG(PMON_LOG, PMON_LVL, "PMU: During (%lu us, %lu cycles), %dx 32 bits counters for", (uint32_t)us,
                 (uint32_t)cyc, g_pmu.n_events);
        WLAN_LOG(PMON_LOG, PMON_LVL, "PMU:   events (%u, %u, %u, %u, %u, %u, %u, %u) =", e[0], e[1], e[2], e[3], e[4],
                 e[5], e[6], e[7]);
        WLAN_LOG(PMON_LOG, PMON_LVL, "PMU:   (%u, %u, %u, %u, %u, %u, %u, %u)", kora_pmu_read(0), kora_pmu_read(1),
                 kora_pmu_read(2), kora_pmu_read(3), kora_pmu_read(4), kora_pmu_read(5), kora_pmu_read(6),
                 kora_pmu_read(7));
    } else if (g_pmu.mode == 0) {
        WLAN_LOG(PMON_LOG, PMON_LVL, "PMU: During (%lu us, %lu cycles), %dx 64 bits counters for", (uint32_t)us,
                 (uint32_t)cyc, g_pmu.n_events);
        WLAN_LOG(PMON_LOG, PMON_LVL, "PMU:   events (%u, %u, %u, %u) =", e[0], e[1], e[2], e[3]);
        WLAN_LOG(PMON_LOG, PMON_LVL, "PMU:   (%lu, %lu, %lu, %lu)", kora_pmu_read(0), kora_pmu_read(2),
                 kora_pmu_read(4), kora_pmu_read(6));
    } else {
        cmnos_error_trace_record();
    }
}

void plat_pmu_reg_clear(uint32_t reg)
{
    kora_pmu_cfg_write(reg, 0);
}

const plat_pmu_session *plat_pmu_session_get(void)
{
    return &g_pmu;
}

/* ---- module operations ---------------------------------------------------------- */

void plat_pmon_t6a_init(void)
{
    WLAN_LOG(PMON_LOG, PMON_LVL, "Initializing T6A");
    plat_pmu_reg_clear(4);
    g_base_tick = PLAT_PMON_BASE_TICK;
}

void plat_pmon_t6a_config(const uint32_t *win)
{
    WLAN_LOG(PMON_LOG, PMON_LVL, "Config T6A");
    kora_pmu_cfg_write(5, win[0]);
    kora_pmu_cfg_write(10, win[1]);
    plat_pmu_reg_clear(11);
    plat_pmu_reg_clear(12);
    for (uint32_t i = 0; i < 8; i++)
        kora_pmu_config(i, (win[i / 4] >> (8 * (i % 4))) & 0xFFu);
    kora_pmu_enable(1);
}

void plat_pmon_t6a_stid_config(const uint32_t *win)
{
    WLAN_LOG(PMON_LOG, PMON_LVL, "Config T6A with STID");
    if (win[0] != 0)
        kora_pmu_cfg_write(11, win[0]);
    kora_pmu_cfg_write(12, win[1]);
    if (win[2] != 0)
        kora_pmu_cfg_write(5, win[2]);
    kora_pmu_cfg_write(10, win[3]);
    kora_pmu_enable(1);
}

uint32_t plat_pmon_t6a_fill(uint8_t *dst)
{
    WLAN_LOG(PMON_LOG, PMON_LVL, "Filling T6 PMU Log Contents");
    static const uint32_t regs[4] = {11, 12, 5, 10};
    put32(dst, g_base_tick);
    put32(dst + 4, 0);
    for (uint32_t i = 0; i < 4; i++)
        put32(dst + 8 + 4 * i, kora_pmu_cfg_read(regs[i]));
    for (uint32_t i = 0; i < 8; i++)
        put32(dst + 24 + 4 * i, kora_pmu_read(i));
    return PMON_T6A_REC - 4;
}

void plat_pmon_blc_init(void)
{
    WLAN_LOG(PMON_LOG, PMON_LVL, "Initializing BLC");
    g_base_tick = PLAT_PMON_BASE_TICK;
}

void plat_pmon_blc_config(const uint32_t *win)
{
    (void)win;
    WLAN_LOG(PMON_LOG, PMON_LVL, "Config BLC");
    kora_blc_cfg cfg = {1, 0xFFFFFFFFu};
    kora_bus_latency_config(&cfg);
}

uint32_t plat_pmon_blc_fill(uint8_t *dst)
{
    WLAN_LOG(PMON_LOG, PMON_LVL, "Filling BLC Log Contents");
    uint32_t avg = 0, max = 0;
    kora_bus_latency_read(0, &avg, &max);
    WLAN_LOG(PMON_LOG, PMON_LVL, "blc_txncnt: %lu", avg);
    WLAN_LOG(PMON_LOG, PMON_LVL, "blc_latcnt: %lu", max);
    memset(dst, 0, PMON_BLC_REC - 4);
    put32(dst, g_base_tick);
    return PMON_BLC_REC - 4;
}

/* The global registers are the PMU's configuration registers 0-11 here. */
uint32_t plat_pmon_greg_fill(uint8_t *dst)
{
    put32(dst, g_base_tick);
    put32(dst + 4, 0);
    for (uint32_t i = 0; i < 12; i++)
        put32(dst + 8 + 4 * i, kora_pmu_cfg_read(i));
    return PMON_GREG_REC - 4;
}

/* ---- logger ------------------------------------------------------------------------ */

int plat_pmon_logger_start(const uint32_t *request, uint32_t n_words)
{
    if (request == nullptr || n_words == 0 || n_words > PLAT_PMON_OUT_BYTES / 4)
        return -1;
    /* A logger still running keeps its output area: a second request is
     * refused before anything of the first is touched. */
    if (plat_pmon_logger_busy() != 0) {
        WLAN_LOG(PMON_LOG, PMON_LVL, "****UNABLE TO KICK OFF PMON LOGGER TASK****");
        return -1;
    }
    plat_pmon_req *copy = (plat_pmon_req *)fw_malloc(4 + 4 * n_words);
    if (copy == nullptr) {
        WLAN_LOG(PMON_LOG, PMON_LVL, "Req Ptr not allocated");
        return -1;
    }
    copy->n_words = n_words;
    memcpy(copy->words, request, 4 * n_words);
    if (g_out == nullptr)
        g_out = (uint8_t *)cmnos_allocram(0, PLAT_PMON_OUT_BYTES, 8);
    memset(g_out, 0, PLAT_PMON_OUT_BYTES);
    g_out_pos = 0;
    g_read_pos = 0;
    if (plat_pmon_logger_task_create(copy) != 0) {
        WLAN_LOG(PMON_LOG, PMON_LVL, "****UNABLE TO KICK OFF PMON LOGGER TASK****");
        fw_free(copy);
        return -1;
    }
    return 0;
}

int plat_pmon_logger_task_create(plat_pmon_req *req)
{
    /* One logger at a time: the stack block is the task's own. */
    if (g_task_req != nullptr) {
        WLAN_LOG(PMON_LOG, PMON_LVL, "task stack allocation failed");
        return -1;
    }
    g_task_req = req;
    kora_thread_attr attr;
    kora_thread_attr_init(&attr);
    kora_thread_attr_set_name(&attr, PLAT_PMON_TASK_NAME);
    kora_thread_attr_set_priority(&attr, PLAT_PMON_TASK_PRIO);
    kora_thread_attr_set_stack(&attr, g_task_stack, sizeof(g_task_stack));
    kora_thread_t tid;
    if (kora_thread_create(&tid, &attr, task_entry, req) != KORA_EOK) {
        __atomic_store_n(&g_task_req, nullptr, __ATOMIC_RELEASE);
        return -1;
    }
    return 0;
}

void plat_pmon_log_output(const plat_pmon_req *req)
{
    if (g_out == nullptr)
        g_out = (uint8_t *)cmnos_allocram(0, PLAT_PMON_OUT_BYTES, 8);
    if (req == nullptr || req->n_words < 4) {
        WLAN_LOG(PMON_LOG, PMON_LVL,
                 "Error: Pmon header configured incorrectly, one of sampling_time, num_samples, num_modules is 0");
        __atomic_store_n(&g_task_req, nullptr, __ATOMIC_RELEASE);
        return;
    }
    const uint32_t *w = req->words;
    uint32_t mask = w[0], stid = w[1] & 0xFFu, samples = w[2], sampling_ms = w[3];
    if (sampling_ms == 0 || samples == 0 || mask == 0) {
        WLAN_LOG(PMON_LOG, PMON_LVL,
                 "Error: Pmon header configured incorrectly, one of sampling_time, num_samples, num_modules is 0");
        __atomic_store_n(&g_task_req, nullptr, __ATOMIC_RELEASE);
        return;
    }
    uint32_t n_mod = popcount(mask);
    WLAN_LOG(PMON_LOG, PMON_LVL, "NUM MODULES: %ud, NUM SAMPLES: %ud, SAMPLING_TIME: %ud", n_mod, samples,
             sampling_ms);
    WLAN_LOG(PMON_LOG, PMON_LVL, "STID_enable: %ud", stid);

    /* A mask bit above the last module id names a module no entry can be:
     * the request ends as one whose entry names it would, before any entry
     * is read (there is room for one entry per module id). */
    if ((mask >> (PLAT_PMON_MAX_MODULE_ID + 1u)) != 0) {
        WLAN_LOG(PMON_LOG,
                 PMON_LVL,
                 "Invalid Module_id, no registered module with ID: %ud",
                 31u - (uint32_t)__builtin_clz(mask));
        __atomic_store_n(&g_task_req, nullptr, __ATOMIC_RELEASE);
        return;
    }
    pmon_module mods[PLAT_PMON_MAX_MODULE_ID + 1];
    uint32_t at = 4, max_windows = 0;
    for (uint32_t m = 0; m < n_mod; m++) {
        if (at + 2 > req->n_words) {
            WLAN_LOG(PMON_LOG, PMON_LVL, "Pmon request ends inside module %ud", m);
            __atomic_store_n(&g_task_req, nullptr, __ATOMIC_RELEASE);
            return;
        }
        pmon_module &md = mods[m];
        md.id = w[at];
        md.n_windows = w[at + 1];
        WLAN_LOG(PMON_LOG, PMON_LVL, "Module ID: %ud, Num Cmd Windows: %ud", md.id, md.n_windows);
        if (md.id > PLAT_PMON_MAX_MODULE_ID || !module_known(md.id)) {
            WLAN_LOG(PMON_LOG, PMON_LVL, "Invalid Module_id, no registered module with ID: %ud", md.id);
            __atomic_store_n(&g_task_req, nullptr, __ATOMIC_RELEASE);
            return;
        }
        if (!(mask & (1u << md.id))) {
            WLAN_LOG(PMON_LOG, PMON_LVL, "Enabling Module %u does not match module mask: %x", md.id, mask);
            __atomic_store_n(&g_task_req, nullptr, __ATOMIC_RELEASE);
            return;
        }
        md.words_per_window = md.id == PMON_T6A ? (stid ? 4u : 2u) : 0u;
        md.rec_bytes = md.id == PMON_T6A ? PMON_T6A_REC : (md.id == PMON_BLC ? PMON_BLC_REC : PMON_GREG_REC);
        uint64_t cfg_words = (uint64_t)md.n_windows * md.words_per_window;
        if (md.n_windows > PLAT_PMON_MAX_WINDOWS || at + 2 + cfg_words > req->n_words) {
            WLAN_LOG(PMON_LOG, PMON_LVL, "Pmon module %ud: %ud windows do not fit the request", md.id, md.n_windows);
            __atomic_store_n(&g_task_req, nullptr, __ATOMIC_RELEASE);
            return;
        }
        md.cfg = w + at + 2;
        at += 2 + (uint32_t)cfg_words;
        if (md.n_windows > max_windows)
            max_windows = md.n_windows;
        module_init(md.id);
    }

    /* Each run's file starts at the front of the area. */
    memset(g_out, 0, PLAT_PMON_OUT_BYTES);
    g_out_pos = 0;
    g_read_pos = 0;
    uint32_t pkt_bytes = PLAT_PMON_PKT_HDR_BYTES;
    for (uint32_t m = 0; m < n_mod; m++)
        pkt_bytes += mods[m].rec_bytes;
    uint32_t pkt_no = 0;
    bool full = false;
    for (uint32_t win = 0; win < max_windows && !full; win++) {
        for (uint32_t m = 0; m < n_mod; m++) {
            const pmon_module &md = mods[m];
            if (win >= md.n_windows)
                continue;
            const uint32_t *cw = md.cfg + win * md.words_per_window;
            if (md.id == PMON_T6A)
                stid ? plat_pmon_t6a_stid_config(cw) : plat_pmon_t6a_config(cw);
            else if (md.id == PMON_BLC)
                plat_pmon_blc_config(cw);
        }
        WLAN_LOG(PMON_LOG, PMON_LVL, "ENTERED plat_pmon_log_output with samplingTime: %ud", sampling_ms);
        for (uint32_t s = 0; s < samples; s++) {
            kora_sleep_ticks((uint64_t)sampling_ms * (PLAT_PMON_TIMER_HZ / 1000u));
            if (PLAT_PMON_OUT_BYTES - g_out_pos < pkt_bytes) {
                WLAN_LOG(PMON_LOG, PMON_LVL, "Pmon output area full after %ud packets", pkt_no);
                full = true;
                break;
            }
            WLAN_LOG(PMON_LOG, PMON_LVL, "Log Packet Number: %ud", pkt_no);
            WLAN_LOG(PMON_LOG, PMON_LVL, "LOG PTR: %ud", g_out_pos);
            WLAN_LOG(PMON_LOG, PMON_LVL, "Filling Log header");
            uint8_t *p = g_out + g_out_pos;
            put16(p, PLAT_PMON_PKT_MAGIC);
            p[2] = 1;
            p[3] = (uint8_t)pkt_no;
            put32(p + 4, PLAT_PMON_TIMER_HZ);
            put32(p + 8, (uint32_t)kora_timer_get_ticks());
            g_out_pos += PLAT_PMON_PKT_HDR_BYTES;
            for (uint32_t m = 0; m < n_mod; m++) {
                uint8_t *r = g_out + g_out_pos;
                uint32_t len = module_fill(mods[m].id, r + 4) + 4;
                put16(r, mods[m].id);
                put16(r + 2, len);
                g_out_pos += len;
                WLAN_LOG(PMON_LOG, PMON_LVL, "LOG PTR AFTER MODULE %ud: %ud", mods[m].id, g_out_pos);
            }
            pkt_no++;
        }
    }

    char name[16];
    snprintf(name, sizeof(name), "pmon%u.bin", (unsigned)(g_file_counter++ % 10u));
    g_read_pos = 0;
    if (g_out_pos != 0)
        (void)wlfw_file_save(name, plat_pmon_file_read, g_out_pos);
    __atomic_store_n(&g_task_req, nullptr, __ATOMIC_RELEASE);
}

uint32_t plat_pmon_file_read(uint8_t *buf, uint32_t *out_len, uint32_t cap)
{
    if (out_len == nullptr)
        return 0;
    *out_len = 0;
    if (buf == nullptr || g_out == nullptr || g_read_pos >= g_out_pos)
        return 0;
    uint32_t n = g_out_pos - g_read_pos;
    if (n > cap)
        n = cap;
    memcpy(buf, g_out + g_read_pos, n);
    g_read_pos += n;
    *out_len = n;
    return g_read_pos < g_out_pos ? 1 : 0;
}

uint32_t plat_pmon_logger_busy(void)
{
    return __atomic_load_n(&g_task_req, __ATOMIC_ACQUIRE) != nullptr ? 1u : 0u;
}

const uint8_t *plat_pmon_out_get(uint32_t *write_pos)
{
    if (write_pos != nullptr)
        *write_pos = g_out_pos;
    return g_out;
}
