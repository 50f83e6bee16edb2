/*
 * DevCfg: the list of registered property sets and the property reader.
 *
 * DALSYS_InitMod calls devcfg_list_create and devcfg_register_image_props
 * once, on the thread that starts the device framework, before any reader.
 * Drivers and services then look up handles and values from any thread
 * (the interrupt controller and TLMM at their Init, the framework for
 * "DalVersionInfo" at attach, the crash-injection and TMS code for their
 * named devices).
 *
 * Locking rule: none; after registration the list and the data are only
 * read.  Failure messages go to a log function that discards them.
 *
 * The directory is input: every offset, index and length taken from it is
 * checked against the directory's size (word 0) or the table it indexes
 * before it is used, so no lookup reads outside the data it was given.
 */
#include <cstring>

#include "core/dal/dal_device.h"
#include "core/dal/dalprop.h"
#include "core/dal/dalsys.h"
#include "core/dal/dalsys_mem.h"
#include "types/le_bytes.h"

namespace {

devcfg_node *g_devcfg_list;

/* DevCfg failure messages are discarded: a missing property is a normal
 * answer for most readers. */
void dalprop_log(const char *fmt, ...) { (void)fmt; }

using le::rd32;

uint32_t dir_size(const uint8_t *dir) { return rd32(dir + DALPROP_DIR_SIZE); }

/* True when [off, off + len) lies inside the directory. */
bool in_dir(const uint8_t *dir, uint32_t off, uint64_t len)
{
    return (uint64_t)off + len <= dir_size(dir);
}

/* Reads a directory word at off; false when it is outside. */
bool dir_word(const uint8_t *dir, uint32_t off, uint32_t *out)
{
    if (!in_dir(dir, off, 4))
        return false;
    *out = rd32(dir + off);
    return true;
}

/* Bounds of a section: [start, end) from two header words. */
bool section(const uint8_t *dir, uint32_t start_field, uint32_t end_field, uint32_t *start,
             uint32_t *end)
{
    *start = rd32(dir + start_field);
    *end = end_field != 0 ? rd32(dir + end_field) : dir_size(dir);
    return *start <= *end && *end <= dir_size(dir);
}

/* A directory must at least hold its header. */
bool dir_valid(const uint8_t *dir)
{
    return dir != nullptr && dir_size(dir) >= DALPROP_DIR_DEVICES;
}

/* Compares a name with the name at key in the name section. */
bool name_matches(const uint8_t *dir, uint32_t key, const char *name)
{
    uint32_t start, end;
    if (!section(dir, DALPROP_DIR_NAME_OFF, DALPROP_DIR_STRING_OFF, &start, &end))
        return false;
    if (key >= end - start)
        return false;
    const uint8_t *p = dir + start + key;
    uint32_t room = end - start - key;
    size_t n = strlen(name);
    if (n >= room)
        return false;
    return memcmp(p, name, n) == 0 && p[n] == '\0';
}

/* Number of entries of a struct table before its {0, 0} end. */
uint32_t struct_count(const DALPROP_StructPtrType *t)
{
    uint32_t n = 0;
    while (t[n].dwSize != 0 || t[n].pStructPtr != nullptr)
        n++;
    return n;
}

/* Size of a list entry that does not match; 0 for an unknown type (the end
 * marker included). */
uint32_t entry_size(const uint8_t *dir, uint32_t pos, uint32_t type)
{
    switch (type) {
    case DALPROP_ATTR_TYPE_UINT32:
    case DALPROP_ATTR_TYPE_STRING_PTR:
    case DALPROP_ATTR_TYPE_STRUCT_PTR:
    case DALPROP_ATTR_TYPE_UINT32_SEQ_PTR:
    case DALPROP_ATTR_TYPE_BYTE_SEQ_PTR:
        return 8;
    case DALPROP_ATTR_TYPE_BYTE_SEQ:
        if (!in_dir(dir, pos + 4, 1))
            return 0;
        /* length byte, L bytes, zero byte, padded to words */
        return 4 + (((uint32_t)dir[pos + 4] + 2 + 3) & ~3u);
    default:
        return 0;
    }
}

int32_t fill_string(const uint8_t *dir, uint32_t off, dalprop_var *var)
{
    uint32_t start, end;
    if (!section(dir, DALPROP_DIR_STRING_OFF, DALPROP_DIR_BYTE_OFF, &start, &end) ||
        off >= end - start)
        return -1;
    const char *s = (const char *)dir + start + off;
    const void *nul = memchr(s, 0, end - start - off);
    if (nul == nullptr)
        return -1;
    var->dwType = DALPROP_VAL_TYPE_STRING;
    var->dwLen = (uint32_t)((const char *)nul - s);
    var->Val.pszVal = s;
    return 0;
}

int32_t fill_byte_seq(const uint8_t *dir, uint32_t pos, dalprop_var *var)
{
    if (!in_dir(dir, pos + 4, 1))
        return -1;
    uint32_t len = dir[pos + 4];
    if (!in_dir(dir, pos + 5, (uint64_t)len + 1))
        return -1;
    var->dwType = DALPROP_VAL_TYPE_BYTES;
    var->dwLen = len + 1;
    var->Val.pbVal = dir + pos + 5;
    return 0;
}

int32_t fill_byte_seq_ptr(const uint8_t *dir, uint32_t off, dalprop_var *var)
{
    uint32_t start, end;
    if (!section(dir, DALPROP_DIR_BYTE_OFF, DALPROP_DIR_UINT32_OFF, &start, &end) ||
        off >= end - start)
        return -1;
    uint32_t count = dir[start + off];
    if ((uint64_t)off + 1 + count + 1 > end - start)
        return -1;
    var->dwType = DALPROP_VAL_TYPE_BYTES;
    var->dwLen = count + 1;
    var->Val.pbVal = dir + start + off + 1;
    return 0;
}

int32_t fill_word_seq(const uint8_t *dir, uint32_t off, dalprop_var *var)
{
    uint32_t start = rd32(dir + DALPROP_DIR_UINT32_OFF);
    uint32_t count;
    if ((uint64_t)start + off > dir_size(dir) || !dir_word(dir, start + off, &count))
        return -1;
    uint64_t n = (uint64_t)count + 1;
    if (!in_dir(dir, start + off + 4, (n & 0xFFFFFFFFu) * 4))
        return -1;
    if (((uintptr_t)(dir + start + off + 4) & 3) != 0)
        return -1;
    var->dwType = DALPROP_VAL_TYPE_WORDS;
    var->dwLen = (uint32_t)n;
    var->Val.pdwVal = (const uint32_t *)(const void *)(dir + start + off + 4);
    return 0;
}

int32_t fill_struct(const DALPROP_PropsInfo *props, uint32_t index, dalprop_var *var)
{
    var->dwType = DALPROP_VAL_TYPE_WORDS;
    if (props->struct_ptrs == nullptr)
        return 0;
    if (index >= struct_count(props->struct_ptrs))
        return -1;
    var->dwLen = props->struct_ptrs[index].dwSize;
    var->Val.pStruct = props->struct_ptrs[index].pStructPtr;
    return 0;
}

/* Fills the value of the matching entry at pos. */
int32_t fill_var(const DALPROP_PropsInfo *props, uint32_t pos, uint32_t type, dalprop_var *var)
{
    const uint8_t *dir = props->pDALPropsDir;
    uint32_t body = 0;
    if (type != DALPROP_ATTR_TYPE_BYTE_SEQ && !dir_word(dir, pos + 4, &body))
        return -1;
    switch (type) {
    case DALPROP_ATTR_TYPE_UINT32:
        var->dwType = DALPROP_VAL_TYPE_UINT32;
        var->dwLen = 4;
        var->Val.dwVal = body;
        return 0;
    case DALPROP_ATTR_TYPE_BYTE_SEQ:
        return fill_byte_seq(dir, pos, var);
    case DALPROP_ATTR_TYPE_STRING_PTR:
        return fill_string(dir, body, var);
    case DALPROP_ATTR_TYPE_STRUCT_PTR:
        return fill_struct(props, body, var);
    case DALPROP_ATTR_TYPE_UINT32_SEQ_PTR:
        return fill_word_seq(dir, body, var);
    case DALPROP_ATTR_TYPE_BYTE_SEQ_PTR:
        return fill_byte_seq_ptr(dir, body, var);
    default:
        dalprop_log("Unknown type- pPropVar:0x%x", var);
        return -1;
    }
}

int32_t handle_fail(dalprop_handle *handle)
{
    handle->props = nullptr;
    handle->pbDevicePropsPos = 0;
    return -1;
}

}  // namespace

/* ---- set list -------------------------------------------------------------- */

devcfg_node *devcfg_node_new(const DALPROP_PropsInfo *props)
{
    void *mem = nullptr;
    DALSYS_Malloc(sizeof(devcfg_node), &mem);
    devcfg_node *node = (devcfg_node *)mem;
    node->props = props;
    node->key = 0xFFFFFFFF;
    node->next = nullptr;
    return node;
}

void devcfg_list_create(void)
{
    g_devcfg_list = devcfg_node_new(nullptr);
}

devcfg_node *devcfg_list_append(const DALPROP_PropsInfo *props, uint32_t key)
{
    devcfg_node *node = devcfg_node_new(props);
    node->key = key;
    if (g_devcfg_list == nullptr || g_devcfg_list->props == nullptr) {
        /* The placeholder gives way to the first real set. */
        if (g_devcfg_list != nullptr)
            DALSYS_Free(g_devcfg_list);
        g_devcfg_list = node;
        return node;
    }
    devcfg_node *last = g_devcfg_list;
    while (last->next != nullptr)
        last = last->next;
    last->next = node;
    return node;
}

devcfg_node *devcfg_list_prepend(const DALPROP_PropsInfo *props, uint32_t key)
{
    devcfg_node *node = devcfg_node_new(props);
    node->key = key;
    node->next = g_devcfg_list;
    g_devcfg_list = node;
    return node;
}

void devcfg_register_last_in_table(const uint32_t *table, uint32_t key)
{
    if (table == nullptr)
        return;
    /* 16-byte records from the second one; the set of the last record
     * before the one whose second word is 0. */
    const uint32_t *prev = table;
    const uint32_t *rec = table + 4;
    while (rec[1] != 0) {
        prev = rec;
        rec += 4;
    }
    if (prev[1] == 0)
        return; /* no set to register */
    devcfg_list_append((const DALPROP_PropsInfo *)(uintptr_t)prev[1], key);
}

void devcfg_register_image_props(void)
{
    for (uint32_t i = 0; i < devcfg_image_set_count; i++) {
        if (devcfg_image_sets[i].flag == 0)
            devcfg_list_append(devcfg_image_sets[i].props, 0);
    }
    /* The device framework attaches named devices through this set's
     * string-device table, and local devices through this image's list. */
    DALSYSCMN_SetDevCfgTables(&devcfg_image_props, &gDALModDriverInfoList);
}

const DALPROP_PropsInfo *devcfg_find_props(uint32_t key)
{
    for (devcfg_node *n = g_devcfg_list; n != nullptr; n = n->next) {
        if (n->key == key)
            return n->props;
    }
    return nullptr;
}

const DALPROP_StructPtrType *devcfg_struct_ptrs(const DALPROP_PropsInfo *props)
{
    return props != nullptr ? props->struct_ptrs : nullptr;
}

/* ---- handles --------------------------------------------------------------- */

uint32_t dalprop_name_hash(const char *name)
{
    uint32_t h = 5381;
    for (const uint8_t *p = (const uint8_t *)name; *p != 0; p++)
        h = h * 33u + *p;
    return h;
}

int32_t dalprop_get_handle_in_set(uint32_t device_id, const DALPROP_PropsInfo *props,
                                  dalprop_handle *handle)
{
    if (handle == nullptr)
        return -1;
    if (props == nullptr || !dir_valid(props->pDALPropsDir))
        return handle_fail(handle);
    const uint8_t *dir = props->pDALPropsDir;
    uint32_t n = rd32(dir + DALPROP_DIR_NUM_DEVICES);
    for (uint32_t i = 0; i < n; i++) {
        uint32_t rec = DALPROP_DIR_DEVICES + 8 * i;
        uint32_t id, off;
        if (!dir_word(dir, rec, &id) || !dir_word(dir, rec + 4, &off))
            break;
        if (id != device_id)
            continue;
        handle->props = props;
        handle->pbDevicePropsPos = off;
        return 0;
    }
    dalprop_log("Failed- DeviceId:0x%x", device_id);
    return handle_fail(handle);
}

int32_t dalprop_get_handle_with_key(uint32_t device_id, dalprop_handle *handle, uint32_t key)
{
    return dalprop_get_handle_in_set(device_id, devcfg_find_props(key), handle);
}

int32_t dalprop_get_handle(uint32_t device_id, dalprop_handle *handle)
{
    const DALPROP_PropsInfo *set0 = devcfg_find_props(0);
    if (set0 == nullptr)
        return handle != nullptr ? handle_fail(handle) : -1;
    if (dalprop_get_handle_in_set(device_id, set0, handle) == 0)
        return 0;
    const DALPROP_PropsInfo *set1 = devcfg_find_props(1);
    if (set1 == nullptr)
        return -1;
    return dalprop_get_handle_in_set(device_id, set1, handle);
}

int32_t dalprop_get_value_by_id(uint32_t device_id, dalprop_handle *handle)
{
    if (handle == nullptr)
        return -1;
    for (devcfg_node *n = g_devcfg_list; n != nullptr; n = n->next) {
        if (n->props != nullptr && dalprop_get_handle_in_set(device_id, n->props, handle) == 0)
            return 0;
    }
    return handle_fail(handle);
}

int32_t dalprop_get_value_by_id(const char *dev_name, dalprop_handle *handle)
{
    if (handle == nullptr)
        return -1;
    for (devcfg_node *n = g_devcfg_list; n != nullptr; n = n->next) {
        if (n->props != nullptr && dalprop_get_handle_str_in_set(dev_name, handle, n->props) == 0)
            return 0;
    }
    return handle_fail(handle);
}

int32_t dalprop_find_string_device(const char *dev_name, const DALProp_StringDevice **entry,
                                   const DALPROP_PropsInfo *props)
{
    if (props == nullptr || props->string_devices == nullptr || dev_name == nullptr ||
        entry == nullptr || props->num_string_devices == 0) {
        dalprop_log("Failed- pszDevName:%s pDALPtr:0x%x", dev_name, props);
        return -1;
    }
    uint32_t hash = dalprop_name_hash(dev_name);
    const DALProp_StringDevice *table = props->string_devices;
    for (uint32_t i = 0; i < props->num_string_devices; i++) {
        if (table[i].dwHash != hash)
            continue;
        if (table[i].dwNumCollision == 0) {
            *entry = &table[i];
            return 0;
        }
        size_t len = strlen(dev_name);
        for (uint32_t k = 0; k < table[i].dwNumCollision; k++) {
            uint32_t idx = table[i].pdwCollisions[k];
            if (idx >= props->num_string_devices || table[idx].pszName == nullptr)
                continue;
            if (strlen(table[idx].pszName) == len && memcmp(table[idx].pszName, dev_name, len) == 0) {
                *entry = &table[idx];
                return 0;
            }
        }
        break;
    }
    dalprop_log("Failed- pszDevName:%s pDALPtr:0x%x", dev_name, props);
    return -1;
}

int32_t dalprop_get_handle_str_in_set(const char *dev_name, dalprop_handle *handle,
                                      const DALPROP_PropsInfo *props)
{
    if (handle == nullptr)
        return -1;
    const DALProp_StringDevice *entry = nullptr;
    if (dalprop_find_string_device(dev_name, &entry, props) != 0) {
        dalprop_log("Failed- pszDevName:%s DALPROP_PropsInfo:0x%x", dev_name, props);
        return handle_fail(handle);
    }
    handle->props = props;
    handle->pbDevicePropsPos = entry->dwOffset;
    return 0;
}

int32_t dalprop_get_handle_str_with_key(const char *dev_name, dalprop_handle *handle, uint32_t key)
{
    return dalprop_get_handle_str_in_set(dev_name, handle, devcfg_find_props(key));
}

int32_t dalprop_get_handle_str(const char *dev_name, dalprop_handle *handle)
{
    const DALPROP_PropsInfo *set0 = devcfg_find_props(0);
    if (set0 == nullptr)
        return handle != nullptr ? handle_fail(handle) : -1;
    if (dalprop_get_handle_str_in_set(dev_name, handle, set0) == 0)
        return 0;
    const DALPROP_PropsInfo *set1 = devcfg_find_props(1);
    if (set1 == nullptr)
        return -1;
    return dalprop_get_handle_str_in_set(dev_name, handle, set1);
}

/* ---- values ---------------------------------------------------------------- */

uint16_t devcfg_platform_version;
uint16_t devcfg_platform_version_hi;

int32_t dalprop_version_redirect(uint32_t list_pos, const uint8_t *dir, uint32_t *pos_out)
{
    if (!dir_valid(dir) || pos_out == nullptr)
        return -1;
    uint32_t word;
    if (!dir_word(dir, list_pos, &word) || word >> 24 != DALPROP_ATTR_TYPE_UINT32_SEQ_PTR ||
        (word & DALPROP_NAMED_BIT) == 0 ||
        !name_matches(dir, word & DALPROP_KEY_MASK, "DevCfgVersionInfo"))
        return -1;
    dalprop_var seq = {};
    uint32_t off;
    if (!dir_word(dir, list_pos + 4, &off) || fill_word_seq(dir, off, &seq) != 0)
        return -1;
    if (seq.dwLen == 0) /* count 0xFFFFFFFF: no versions */
        return -1;
    for (uint32_t i = 0; i < seq.dwLen; i++) {
        uint32_t v = seq.Val.pdwVal[i];
        if ((v >> 16) != devcfg_platform_version)
            continue;
        *pos_out = list_pos + (v & 0xFFFF);
        return 0;
    }
    return -1;
}

int32_t dalprop_get_value(const dalprop_handle *handle, const char *name, uint32_t number,
                          dalprop_var *var)
{
    if (handle == nullptr || var == nullptr)
        return -1;
    const DALPROP_PropsInfo *props = handle->props;
    if (props == nullptr) {
        dalprop_log("DALPROP_PropsInfo is NULL- pszName:%s", name);
        return -1;
    }
    const uint8_t *dir = props->pDALPropsDir;
    if (!dir_valid(dir) || handle->pbDevicePropsPos == 0) {
        dalprop_log("pDALPropsDir or pbDevicePropsPos is NULL- pszName:%s pDALPropsDir:0x%x "
                    "pbDevicePropsPos:0x%x", name, dir, handle->pbDevicePropsPos);
        return -1;
    }
    uint32_t pos = handle->pbDevicePropsPos;
    uint32_t redirected;
    if (dalprop_version_redirect(pos, dir, &redirected) == 0)
        pos = redirected;
    for (;;) {
        uint32_t word;
        if (!dir_word(dir, pos, &word))
            break;
        uint32_t type = word >> 24;
        uint32_t key = word & DALPROP_KEY_MASK;
        var->dwType = type;
        bool match = name != nullptr
                         ? (word & DALPROP_NAMED_BIT) != 0 && name_matches(dir, key, name)
                         : key == number;
        if (match)
            return fill_var(props, pos, type, var);
        uint32_t step = entry_size(dir, pos, type);
        if (step == 0) {
            dalprop_log("Unknown prop value- pPropVar:0x%x", var);
            break;
        }
        if (!in_dir(dir, pos, (uint64_t)step + 4))
            break; /* a list must end with its marker inside the directory */
        pos += step;
    }
    dalprop_log("SkipProp error- pszName:%s pDALPropsDir:0x%x pbDevicePropsPos:0x%x", name, dir,
                handle->pbDevicePropsPos);
    return -1;
}

/* ---- platform version ------------------------------------------------------ */

int32_t devcfg_read_platform_version(void)
{
    DALSYSMemHandle mem = nullptr;
    DALResult r = DALSYS_MemRegionAlloc(0x80C80, DALSYS_MEM_ADDR_NOT_SPECIFIED, 0x01FC8000, 4096,
                                        &mem, nullptr);
    if (r != DAL_SUCCESS)
        return r;
    DALSYSMemInfo info = {};
    r = DALSYS_MemInfo(mem, &info);
    if (r == DAL_SUCCESS) {
        uint32_t word;
        memcpy(&word, (const void *)(uintptr_t)info.VirtualAddr, sizeof(word));
        devcfg_platform_version = (uint16_t)word;
        devcfg_platform_version_hi = (uint16_t)(word >> 16);
    }
    DALSYS_DestroyObject(mem);
    return r;
}
