/*
 * The build's identification records and the image-version entry.
 *
 * The records are constant data: err_coredump_init copies them into the
 * crash record at start-up (main thread, before the init groups), and the
 * init-group-0 functions below publish them: image_version_set_own writes
 * this image's entry into the shared image-version table (shared-memory
 * item 469) and image_build_id_copy fills the build-identifier global.
 * Both run once on the main thread; nothing here takes a lock.
 *
 * The table is read by other processors, so an entry is composed whole in
 * a local buffer first and then copied in one go, and it is never written
 * into an item whose size is not the table's: a wrong size means the item
 * is something else, and writing it would corrupt another processor's data.
 */
#include "core/tms/image_version.h"

#include <cstring>

#include "core/smem/smem.h"
#include "core/startup/init_fns.h"

const char image_version_string[] = "IMAGE_VERSION_STRING=wlanfw_int-1.0.0";
const char image_variant_string[] = "IMAGE_VARIANT_STRING=wlanfw_int.sim";
const char oem_image_version_string[] = "OEM_IMAGE_VERSION_STRING=wlanfw-oem-1.0";
const char image_build_uuid_string[] = "IMAGE_BUILD_UUID=6b0e4f2a-93c1-4d7e-8a25-1f7c3e9b0d46";

char image_build_id[IMAGE_BUILD_ID_SIZE];

static void bounded_copy(char *dst, uint32_t size, const char *src)
{
    uint32_t n = 0;
    while (n + 1 < size && src[n] != '\0') {
        dst[n] = src[n];
        n++;
    }
    dst[n] = '\0';
}

void image_version_field_copy(char *dst, uint32_t size, const char *record)
{
    if (dst == nullptr || size == 0)
        return;
    if (record == nullptr) {
        dst[0] = '\0';
        return;
    }
    const char *eq = strchr(record, '=');
    bounded_copy(dst, size, eq != nullptr ? eq + 1 : record);
}

static void image_version_compose(uint32_t index, char entry[IMAGE_VERSION_ENTRY_SIZE])
{
    memset(entry, 0, IMAGE_VERSION_ENTRY_SIZE);
    /* index / 10 without a divide: exact for 0..1023, and index <= 31 here. */
    uint32_t tens = (index * 205) >> 11;
    entry[0] = (char)(tens | 0x30);
    entry[1] = (char)((index - tens * 10) | 0x30);
    entry[2] = ':';
    image_version_field_copy(entry + IMAGE_VERSION_NAME_OFF, IMAGE_VERSION_NAME_SIZE, image_version_string);
    image_version_field_copy(entry + IMAGE_VERSION_VARIANT_OFF, IMAGE_VERSION_VARIANT_SIZE,
                             image_variant_string);
    entry[IMAGE_VERSION_OEM_COLON_OFF] = ':';
    image_version_field_copy(entry + IMAGE_VERSION_OEM_OFF, IMAGE_VERSION_OEM_SIZE, oem_image_version_string);
}

int image_version_table_init(void)
{
    void *table = smem_alloc(IMAGE_VERSION_SMEM_ITEM, IMAGE_VERSION_TABLE_SIZE);
    if (table == nullptr)
        return IMAGE_VERSION_ERR_ALLOC;
    memset(table, 0, IMAGE_VERSION_TABLE_SIZE);
    return IMAGE_VERSION_SUCCESS;
}

int image_version_record_set(uint32_t index)
{
    uint32_t size = 0;
    char *table = (char *)smem_get_addr(IMAGE_VERSION_SMEM_ITEM, &size);
    if (table == nullptr)
        return IMAGE_VERSION_ERR_NO_ITEM;
    if (size != IMAGE_VERSION_TABLE_SIZE)
        return IMAGE_VERSION_ERR_SIZE;
    if (index >= IMAGE_VERSION_MAX_ENTRIES)
        return IMAGE_VERSION_ERR_INDEX;
    char entry[IMAGE_VERSION_ENTRY_SIZE];
    image_version_compose(index, entry);
    memcpy(table + index * IMAGE_VERSION_ENTRY_SIZE, entry, IMAGE_VERSION_ENTRY_SIZE);
    return IMAGE_VERSION_SUCCESS;
}

void image_version_set_own(void)
{
    (void)image_version_record_set(IMAGE_VERSION_OWN_INDEX);
}

void image_build_id_copy(void)
{
    memset(image_build_id, 0, sizeof(image_build_id));
    bounded_copy(image_build_id, sizeof(image_build_id), image_build_uuid_string);
}
