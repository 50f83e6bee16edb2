/*
 * Test seam of the MHI bring-up.
 */
#pragma once

#include <cstdint>

/* The bytes the step copies into the temporary heap and transfers: the
 * image area (aonfw_image_start to aonfw_image_end) unless a test points
 * them at bytes of its own. */
extern const uint8_t *mhi_aonfw_start;
extern const uint8_t *mhi_aonfw_end;
