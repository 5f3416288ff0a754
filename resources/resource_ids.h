/* The identifiers of the module's pictures. Plain defines, so a resource script can use them. */
#ifndef ZQ_RESOURCE_IDS_H
#define ZQ_RESOURCE_IDS_H

#define ZQ_RESOURCE_LANGUAGE 1031 /* German (Germany), the language every picture is stored under */

#define IDB_PARTICLE_BRIGHT 1001   /* 128x128, 8 bits: the glowing sprite of effects 1 and 3 */
#define IDB_PARTICLE_DIM 1002      /* 128x128, 8 bits: the dim sprite of effect 2 */
#define IDB_CURTAIN_NEBULA 1003    /* 300x300, 8 bits: the backdrop of effect 4 */
#define IDB_CURTAIN_AURORA 1005    /* 300x300, 8 bits, RLE8: the backdrop of effect 5 */
#define IDB_AFTERIMAGE_EMBLEM 1009 /* 48x48, 4 bits: the emblem of effect 6 */
#define IDT_AFTERIMAGE_FLOWER 1007 /* 500x500 run-length Targa with alpha, type "TGA": effect 6 */

#define ZQ_TGA_RESOURCE_TYPE "TGA"

#endif
