/*
 * The always-on core's program, carried in the image's read-only data:
 * the bytes from aonfw_image_start to aonfw_image_end, 0x30000 of them,
 * the stripped program first and zeroes after it.  The whole area is what
 * the image hands to the chip.  AONFW_BIN names the program the build made
 * (target aonfw); the build has already refused a program larger than the
 * area, and the assembler refuses one here as well (a negative fill).
 */
asm(".pushsection .rodata.aonfw,\"aR\",@progbits\n"
    ".balign 4096\n"
    ".globl aonfw_image_start\n"
    "aonfw_image_start:\n"
    ".incbin \"" AONFW_BIN "\"\n"
    ".skip 0x30000 - (. - aonfw_image_start)\n"
    ".globl aonfw_image_end\n"
    "aonfw_image_end:\n"
    ".popsection\n");
