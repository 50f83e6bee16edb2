/*
 * TLMM driver (see DALTLMM.h).
 *
 * Clients attach device 0x02000020 through the device framework and call
 * the table's operations on their own threads; callers of other domains
 * come through the root domain's dispatcher with their domain word.  The
 * first Init (under the framework lock) opens the GPIO client and reads
 * the port table.
 *
 * Locking rule: the TLMM sync object guards the GPIO-id table; nothing else
 * is shared after Init (pin operations rely on the root-domain driver).
 * What must never fail: only creating the sync object at Init is fatal.
 * Input from another domain is never trusted: counts and lengths are
 * checked before anything is copied, and copies that fail give -22.
 */
#include "core/tlmm/DALTLMM.h"

#include <cstring>

#include "core/dal/dal_remote.h"
#include "core/dal/dalprop.h"
#include "core/dal/dalsys.h"
#include "core/dal/dalsys_log.h"
#include "core/memheap/malloc.h"
#include "core/tlmm/gpio_kvi_client.h"
#include "hw/hwio.h"

namespace {

/* ---- state -------------------------------------------------------------------------- */

struct TLMMDevCtxt {
    DALDevCtxt head;
};
struct TLMMDrvCtxt {
    DALDrvCtxt head;
    TLMMDevCtxt devs[1];
};
struct TLMMClientCtxt {
    DALClientCtxt head;
    uint32_t key;
    uint32_t index;
    uint32_t in_use;
    TLMMDrvCtxt *drv;
};

struct TLMMPort {
    uint32_t id, addr, mask, on_value, off_value;
};
struct TLMMGpioIdEntry {
    uint32_t id; /* 0: free */
    uint32_t function;
    uint32_t config; /* the driver word last sent */
};

constexpr uint32_t k_port_end = 0xFFFFFFFFu;
constexpr uint32_t k_port_words = 5;
constexpr uint32_t k_port_refused = 1;

TLMMDrvCtxt g_drv = {{nullptr, nullptr, 1, sizeof(TLMMDevCtxt), 0, 0}, {}};
TLMMClientCtxt g_clients[TLMM_CONTEXTS];
TLMMPort g_ports[TLMM_PORTS];
bool g_port_loaded[TLMM_PORTS];
TLMMGpioIdEntry g_ids[TLMM_GPIO_IDS];
DALSYSSyncObj g_sync_obj;
DALSYSSyncHandle g_sync;
bool g_initialised;

TLMMClientCtxt *client_of(DalDeviceHandle *h)
{
    return (TLMMClientCtxt *)DalDevice_Handle(h)->pClientCtxt;
}

/* ---- words ---------------------------------------------------------------------------- */

uint32_t gpio_of(uint32_t word) { return (word >> 4) & 0x3FF; }
uint32_t pin_of_id(uint32_t id) { return (id >> 6) & 0xFF; }

uint32_t driver_word(uint32_t func, uint32_t dir, uint32_t pull, uint32_t code)
{
    return (func & 0xF) | (dir & 1) << 4 | (pull & 3) << 5 | (TLMM_DriveValue(code) & 0xFFF) << 7;
}

/* ---- caller buffers ---------------------------------------------------------------- */

bool is_local(uint32_t dom) { return dom == DAL_CALLER_LOCAL; }

/* Copies a caller's result out: 0, -1 for a null pointer, -22 when the
 * copy into another domain fails. */
DALResult put_out(uint32_t dom, void *dst, const void *src, uint32_t bytes)
{
    if (dst == nullptr)
        return DAL_ERROR;
    if (is_local(dom)) {
        std::memcpy(dst, src, bytes);
        return DAL_SUCCESS;
    }
    return DALSYS_CopyToCaller(dom, dst, src, bytes) == 0 ? DAL_SUCCESS : TLMM_ERR_COPY;
}

/* A caller's input in this image's memory: local callers' buffers are used
 * as they are, other domains' are copied into a heap buffer (*tmp, freed
 * by the caller of this).  0, -1, -60 or -22. */
DALResult take_in(uint32_t dom, const void *src, uint32_t bytes, const void **local, void **tmp)
{
    *tmp = nullptr;
    if (src == nullptr)
        return DAL_ERROR;
    if (is_local(dom)) {
        *local = src;
        return DAL_SUCCESS;
    }
    void *buf = fw_malloc(bytes + 1); /* +1: names get a terminator */
    if (buf == nullptr)
        return TLMM_ERR_NO_MEM;
    if (DALSYS_CopyFromCaller(dom, buf, src, bytes) != 0) {
        fw_free(buf);
        return TLMM_ERR_COPY;
    }
    ((char *)buf)[bytes] = '\0';
    *local = buf;
    *tmp = buf;
    return DAL_SUCCESS;
}

/* ---- pins ------------------------------------------------------------------------------- */

DALResult pin_of_gpio(uint32_t gpio, uint32_t *pin)
{
    return gpio_kvi_pin_handle(gpio, pin) == 0 ? DAL_SUCCESS : DAL_ERROR;
}

DALResult config_one(uint32_t word, uint32_t enable)
{
    uint32_t pin;
    if (pin_of_gpio(gpio_of(word), &pin) != 0)
        return DAL_ERROR;
    if (enable == 1)
        return gpio_kvi_set_config(pin, TLMM_ToDriverWord(word)) == 0 ? DAL_SUCCESS : DAL_ERROR;
    return gpio_kvi_release(pin) == 0 ? DAL_SUCCESS : DAL_ERROR;
}

DALResult out_one(uint32_t word, uint32_t level)
{
    uint32_t pin;
    if (pin_of_gpio(gpio_of(word), &pin) != 0)
        return DAL_ERROR;
    return gpio_kvi_write_output(pin, level) == 0 ? DAL_SUCCESS : DAL_ERROR;
}

/* Runs fn on each word of a group; stops at the first failing pin. */
DALResult group(uint32_t dom, const uint32_t *words, uint32_t count, uint32_t arg,
                DALResult (*fn)(uint32_t word, uint32_t arg))
{
    if (count > TLMM_MAX_GROUP)
        return DAL_ERROR;
    if (count == 0)
        return DAL_SUCCESS;
    const void *local;
    void *tmp;
    DALResult r = take_in(dom, words, count * sizeof(uint32_t), &local, &tmp);
    if (r != DAL_SUCCESS)
        return r;
    const uint32_t *w = (const uint32_t *)local;
    for (uint32_t i = 0; i < count && r == DAL_SUCCESS; i++)
        r = fn(w[i], arg) == DAL_SUCCESS ? DAL_SUCCESS : DAL_ERROR;
    fw_free(tmp);
    return r;
}

/* A pin query by GPIO number whose answer is one word. */
DALResult query(uint32_t dom, uint32_t gpio, uint32_t *out, int (*fn)(uint32_t, uint32_t *))
{
    uint32_t pin, v;
    if (pin_of_gpio(gpio, &pin) != 0 || fn(pin, &v) != 0)
        return DAL_ERROR;
    return put_out(dom, out, &v, sizeof v);
}

/* ---- GPIO ids (under the sync object) ------------------------------------------- */

TLMMGpioIdEntry *find_id(uint32_t id)
{
    for (TLMMGpioIdEntry &e : g_ids)
        if (id != 0 && e.id == id)
            return &e;
    return nullptr;
}

void record_id(uint32_t id, uint32_t function)
{
    DALSYS_SyncEnter(g_sync);
    if (find_id(id) == nullptr) {
        for (TLMMGpioIdEntry &e : g_ids) {
            if (e.id == 0) {
                e = {id, function & 0xF, 0};
                break;
            }
        }
    }
    DALSYS_SyncLeave(g_sync);
}

/* Sends the id's configuration built from its current word and the
 * settings that mask selects. */
DALResult send_id_config(uint32_t id, uint32_t mask, const TLMMGpioIdSettings *s)
{
    DALSYS_SyncEnter(g_sync);
    TLMMGpioIdEntry *e = find_id(id);
    if (e == nullptr) {
        DALSYS_SyncLeave(g_sync);
        return DAL_ERROR;
    }
    uint32_t cfg = e->config, func = e->function;
    DALSYS_SyncLeave(g_sync);
    uint32_t dir = (cfg >> 4) & 1, pull = (cfg >> 5) & 3;
    uint32_t code = TLMM_DriveCode((cfg >> 7) & 0xFFF);
    if (s != nullptr) {
        if (mask & TLMM_RECONFIG_DIRECTION)
            dir = s->direction;
        if (mask & TLMM_RECONFIG_PULL)
            pull = s->pull;
        if (mask & TLMM_RECONFIG_DRIVE)
            code = s->drive;
    }
    uint32_t word = driver_word(func, dir, pull, code), pin;
    if (pin_of_gpio(pin_of_id(id), &pin) != 0 || gpio_kvi_set_config(pin, word) != 0)
        return DAL_ERROR;
    DALSYS_SyncEnter(g_sync);
    if ((e = find_id(id)) != nullptr)
        e->config = word;
    DALSYS_SyncLeave(g_sync);
    return DAL_SUCCESS;
}

DALResult config_id(uint32_t dom, uint32_t id, uint32_t mask, const TLMMGpioIdSettings *s)
{
    if (s == nullptr)
        return send_id_config(id, 0, nullptr);
    const void *local;
    void *tmp;
    DALResult r = take_in(dom, s, sizeof *s, &local, &tmp);
    if (r != DAL_SUCCESS)
        return r;
    r = send_id_config(id, mask, (const TLMMGpioIdSettings *)local);
    fw_free(tmp);
    return r;
}

/* ---- standard operations ---------------------------------------------------------- */

DALResult tlmm_detach(u32, DalDeviceHandle *h)
{
    TLMMClientCtxt *c = client_of(h);
    uint32_t left = DALFW_Release(&c->head, DalDevice_Handle(h));
    if (left == 0)
        c->in_use = 0;
    return (DALResult)left;
}

DALResult tlmm_init(u32, DalDeviceHandle *h)
{
    TLMMClientCtxt *c = client_of(h);
    DALDevCtxt *dev = c->head.pDALDevCtxt;
    if (dev != nullptr) {
        dalprop_handle ph = {};
        dalprop_get_handle(TLMM_DEVICE_ID, &ph);
        static_assert(sizeof(ph) == sizeof(dev->hProp), "property handle in the device context");
        std::memcpy(dev->hProp, &ph, sizeof ph);
    }
    return TLMM_DeviceInit();
}

DALResult tlmm_ok(u32, DalDeviceHandle *) { return DAL_SUCCESS; }
DALResult tlmm_open(u32, DalDeviceHandle *, u32) { return DAL_SUCCESS; }
DALResult tlmm_power_event(u32, DalDeviceHandle *, u32, u32) { return DAL_SUCCESS; }
DALResult tlmm_sys_request(u32, DalDeviceHandle *, u32, const void *, u32, void *, u32, u32 *)
{
    return DAL_SUCCESS;
}

DALResult tlmm_info(u32 dom, DalDeviceHandle *, DalDeviceInfo *info, u32)
{
    const uint32_t v = TLMM_VERSION;
    if (info == nullptr)
        return TLMM_ERR_COPY;
    return DALSYS_CopyToCaller(dom, &info->Version, &v, sizeof v) == 0 ? DAL_SUCCESS : TLMM_ERR_COPY;
}

/* ---- device operations ------------------------------------------------------------ */

DALResult tlmm_config_pin(u32, DalDeviceHandle *, u32 word, u32 enable) { return config_one(word, enable); }

DALResult tlmm_config_pins(u32 dom, DalDeviceHandle *, u32 enable, const u32 *words, u32 count)
{
    return group(dom, words, count, enable, config_one);
}

DALResult tlmm_gpio_number(u32 dom, DalDeviceHandle *, u32 word, u32 *number)
{
    uint32_t n = gpio_of(word);
    return put_out(dom, number, &n, sizeof n);
}

DALResult tlmm_gpio_in(u32 dom, DalDeviceHandle *, u32 word, u32 *level)
{
    return query(dom, gpio_of(word), level, gpio_kvi_read_input);
}

DALResult tlmm_gpio_out(u32, DalDeviceHandle *, u32 word, u32 level) { return out_one(word, level); }

DALResult tlmm_gpio_out_group(u32 dom, DalDeviceHandle *, const u32 *words, u32 count, u32 level)
{
    return group(dom, words, count, level, out_one);
}

DALResult tlmm_port(u32, DalDeviceHandle *, u32 port, u32 enable)
{
    /* Only port 0 exists to callers, and only once the ports were read:
     * a port the property did not name has no register to write. */
    if (port != 0 || !g_port_loaded[0] || g_ports[0].id == k_port_refused)
        return DAL_ERROR;
    const TLMMPort &p = g_ports[0];
    hwio_write(p.addr, (enable ? p.on_value : p.off_value) & p.mask);
    return DAL_SUCCESS;
}

DALResult tlmm_current_config(u32 dom, DalDeviceHandle *, u32 gpio, u32 *word)
{
    uint32_t pin, d;
    if (pin_of_gpio(gpio, &pin) != 0 || gpio_kvi_read_config(pin, &d) != 0)
        return DAL_ERROR;
    uint32_t w = TLMM_FromDriverWord(gpio, d);
    return put_out(dom, word, &w, sizeof w);
}

DALResult tlmm_pin_status(u32 dom, DalDeviceHandle *, u32 gpio, u32 *on)
{
    return query(dom, gpio, on, gpio_kvi_status_a);
}

DALResult tlmm_pin_status2(u32 dom, DalDeviceHandle *, u32 gpio, u32 *on)
{
    return query(dom, gpio, on, gpio_kvi_status_b);
}

DALResult tlmm_set_inactive(u32, DalDeviceHandle *, u32 gpio, u32 word)
{
    uint32_t pin;
    if (pin_of_gpio(gpio, &pin) != 0)
        return DAL_ERROR;
    return gpio_kvi_set_inactive(pin, TLMM_ToDriverWord(word), (word >> 21) & 1) == 0 ? DAL_SUCCESS
                                                                                    : DAL_ERROR;
}

DALResult tlmm_inactive(u32 dom, DalDeviceHandle *, u32 gpio, u32 *word)
{
    uint32_t pin, d, level;
    if (pin_of_gpio(gpio, &pin) != 0 || gpio_kvi_read_inactive(pin, &d, &level) != 0)
        return DAL_ERROR;
    uint32_t w = TLMM_FromDriverWord(gpio, d) | (level & 1) << 21 | 1u << 22;
    return put_out(dom, word, &w, sizeof w);
}

DALResult tlmm_gpio_id(u32 dom, DalDeviceHandle *, const char *name, u32 len, u32 *id)
{
    if (len > TLMM_MAX_NAME || id == nullptr)
        return DAL_ERROR;
    const void *local;
    void *tmp;
    DALResult r = take_in(dom, name, len, &local, &tmp);
    if (r != DAL_SUCCESS)
        return r;
    uint32_t v = 0;
    r = gpio_kvi_id_by_name((const char *)local, len, &v) == 0 ? DAL_SUCCESS : DAL_ERROR;
    fw_free(tmp);
    if (r != DAL_SUCCESS)
        return r;
    /* A full table still hands out the id: only by-id configuration needs
     * the row. */
    record_id(v, 0);
    return put_out(dom, id, &v, sizeof v);
}

DALResult tlmm_config_id(u32 dom, DalDeviceHandle *, u32 id, const TLMMGpioIdSettings *s)
{
    if (s == nullptr)
        return DAL_ERROR;
    return config_id(dom, id,
                     TLMM_RECONFIG_DIRECTION | TLMM_RECONFIG_PULL | TLMM_RECONFIG_DRIVE, s);
}

DALResult tlmm_reconfig_id(u32 dom, DalDeviceHandle *, u32 id, u32 mask, const TLMMGpioIdSettings *s)
{
    return config_id(dom, id, mask, s);
}

DALResult tlmm_release_id(u32, DalDeviceHandle *, u32 id)
{
    uint32_t pin;
    if (pin_of_gpio(pin_of_id(id), &pin) != 0 || gpio_kvi_release(pin) != 0)
        return DAL_ERROR;
    DALSYS_SyncEnter(g_sync);
    if (TLMMGpioIdEntry *e = find_id(id))
        *e = {};
    DALSYS_SyncLeave(g_sync);
    return DAL_SUCCESS;
}

DALResult tlmm_id_out(u32, DalDeviceHandle *, u32 id, u32 level)
{
    uint32_t pin;
    if (pin_of_gpio(pin_of_id(id), &pin) != 0)
        return DAL_ERROR;
    return gpio_kvi_write_output(pin, level) == 0 ? DAL_SUCCESS : DAL_ERROR;
}

DALResult tlmm_id_in(u32 dom, DalDeviceHandle *, u32 id, u32 *level)
{
    return query(dom, pin_of_id(id), level, gpio_kvi_read_input);
}

DALResult tlmm_id_settings(u32 dom, DalDeviceHandle *, u32 id, TLMMGpioIdInfo *out)
{
    DALSYS_SyncEnter(g_sync);
    TLMMGpioIdEntry *e = find_id(id);
    TLMMGpioIdEntry copy = e != nullptr ? *e : TLMMGpioIdEntry{};
    DALSYS_SyncLeave(g_sync);
    if (e == nullptr)
        return DAL_ERROR;
    TLMMGpioIdInfo info = {id, copy.function, (copy.config >> 4) & 1, (copy.config >> 5) & 3,
                           TLMM_DriveCode((copy.config >> 7) & 0xFFF)};
    return put_out(dom, out, &info, sizeof info);
}

DALResult tlmm_nop(u32, DalDeviceHandle *) { return DAL_SUCCESS; }

/* ---- init ------------------------------------------------------------------------ */

void read_ports(void)
{
    dalprop_handle ph = {};
    dalprop_var v = {};
    if (dalprop_get_handle(TLMM_DEVICE_ID, &ph) != 0 ||
        dalprop_get_value(&ph, "tlmm_ports", 0, &v) != 0 || v.Val.pdwVal == nullptr)
        return;
    for (uint32_t i = 0; i + k_port_words <= v.dwLen; i += k_port_words) {
        const uint32_t *e = v.Val.pdwVal + i;
        if (e[0] == k_port_end)
            break;
        if (e[0] >= TLMM_PORTS)
            continue;
        g_ports[e[0]] = {e[0], e[1], e[2], e[3], e[4]};
        g_port_loaded[e[0]] = true;
    }
}

}  // namespace

/* ---- conversions ------------------------------------------------------------------ */

uint32_t TLMM_DriveValue(uint32_t code) { return code <= 7 ? 200 * (code + 1) : 1600; }

uint32_t TLMM_DriveCode(uint32_t value)
{
    if (value <= 1400)
        return value <= 200 ? 0 : (value - 1) / 200;
    return 7;
}

uint32_t TLMM_ToDriverWord(uint32_t w)
{
    return driver_word(w & 0xF, (w >> 14) & 1, (w >> 15) & 3, (w >> 17) & 0xF);
}

uint32_t TLMM_FromDriverWord(uint32_t gpio, uint32_t d)
{
    return (d & 0xF) | (gpio & 0x3FF) << 4 | ((d >> 4) & 1) << 14 | ((d >> 5) & 3) << 15 |
           TLMM_DriveCode((d >> 7) & 0xFFF) << 17;
}

/* ---- the table and attach -------------------------------------------------------- */

const TLMMVtbl TLMM_Vtbl = {
    {TLMM_DalTlmm_Attach, tlmm_detach, tlmm_init, tlmm_ok, tlmm_open, tlmm_ok, tlmm_info,
     tlmm_power_event, tlmm_sys_request},
    tlmm_config_pin, tlmm_config_pins, tlmm_gpio_number, tlmm_gpio_in, tlmm_gpio_out,
    tlmm_gpio_out_group, tlmm_port, tlmm_current_config, tlmm_pin_status, tlmm_set_inactive,
    tlmm_inactive, tlmm_pin_status2, tlmm_gpio_id, tlmm_config_id, tlmm_release_id,
    tlmm_id_out, tlmm_id_in, tlmm_nop, tlmm_reconfig_id, tlmm_id_settings, tlmm_nop,
};

DALResult TLMM_DeviceInit(void)
{
    if (g_initialised)
        return DAL_SUCCESS;
    if (gpio_kvi_open_register() != 0)
        return DAL_ERROR;
    if (DALSYS_SyncCreate(DALSYS_SYNC_ATTR_RESOURCE, &g_sync, &g_sync_obj) != DAL_SUCCESS) {
        DALSYS_LogEvent(TLMM_DEVICE_ID, DALSYS_LOGEVENT_FATAL_ERROR,
                        "TLMM_DeviceInit: Failed to initialize sychronization.");
        return DAL_ERROR;
    }
    read_ports();
    g_initialised = true;
    return DAL_SUCCESS;
}

DALResult TLMM_DalTlmm_Attach(const char *, DALDEVICEID, DalDeviceHandle **handle,
                              uint32_t client_version)
{
    if (handle == nullptr)
        return DAL_ERROR;
    TLMMClientCtxt *c = nullptr;
    for (TLMMClientCtxt &x : g_clients)
        if (x.in_use && x.key == client_version) {
            c = &x;
            break;
        }
    for (uint32_t i = 0; c == nullptr && i < TLMM_CONTEXTS; i++)
        if (!g_clients[i].in_use) {
            c = &g_clients[i];
            c->index = i;
            c->key = client_version;
            c->in_use = 1;
        }
    if (c == nullptr)
        return DAL_ERROR;
    if (DALFW_AttachToDevice(TLMM_DEVICE_ID, &g_drv.head, &c->head) != DAL_SUCCESS) {
        if (c->head.dwRefs == 0)
            c->in_use = 0;
        return DAL_ERROR;
    }
    c->head.DalDevHandle = {DALDEVICE_LOCAL_HANDLE_ID, &TLMM_Vtbl.std, c, DAL_LOCAL_VTBL_LEN};
    DALFW_AddRef(&c->head);
    c->drv = &g_drv;
    *handle = &c->head.DalDevHandle;
    return DAL_SUCCESS;
}

namespace {
const DALDEVICEID k_tlmm_ids[] = {TLMM_DEVICE_ID};
}  // namespace

const DALREG_DriverInfo TLMM_DriverInfo = {TLMM_DalTlmm_Attach, 1, k_tlmm_ids};
