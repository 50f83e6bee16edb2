/* FW_SRC_NAME is the source file's name without folder or extension, set by
 * the build for every file: the name that fatal and assertion records keep. */
#pragma once
#ifndef FW_SRC_NAME
#define FW_SRC_NAME "unknown"
#endif
