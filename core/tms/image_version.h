/*
 * The build's identification records and the image's entry in the shared
 * image-version table.  Each record has the form key "=" value.
 */
#pragma once

extern const char image_version_string[];
extern const char image_variant_string[];
extern const char oem_image_version_string[];
extern const char image_build_uuid_string[];

/* Init group 0: this image's entry (index 12) in the image-version table. */
void image_version_set_own(void);
/* Init group 0: copies the build-identifier record to its global. */
void image_build_id_copy(void);
