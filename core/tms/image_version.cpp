/*
 * The build's identification records and the image-version entry.
 *
 * The records are constant data: err_coredump_init copies them into the
 * crash record at start-up (main thread, before the init groups), and the
 * init-group-0 functions below publish them.  The shared image-version
 * table lives in a shared-memory item that this image does not reach yet,
 * so both init functions are empty for now; nothing depends on their
 * effect before the shared-memory client lands.
 */
#include "core/tms/image_version.h"

const char image_version_string[] = "IMAGE_VERSION_STRING=wlanfw_int-1.0.0";
const char image_variant_string[] = "IMAGE_VARIANT_STRING=wlanfw_int.sim";
const char oem_image_version_string[] = "OEM_IMAGE_VERSION_STRING=wlanfw-oem-1.0";
const char image_build_uuid_string[] = "IMAGE_BUILD_UUID=6b0e4f2a-93c1-4d7e-8a25-1f7c3e9b0d46";

void image_version_set_own(void) {}

void image_build_id_copy(void) {}
