/*
 * QXGIFRDR: GIF picture reader plug-in for a conversion host.
 *
 * The host hands the reader a stream and a source-information record; the
 * reader opens the GIF, indexes its frames and delivers each frame as objects
 * that the host allocates, with rows pulled one at a time through a row
 * callback. All memory comes from the host's services.
 *
 * Every record below has, with 4-byte pointers, exactly the byte layout the
 * host expects; the static assertions at the end of this file prove it. With
 * 8-byte pointers the same records take their natural 64-bit layout.
 *
 * Compiles as C99 (or later) and as C++.
 *
 * The contract in short (each record and callback says more):
 *
 * - Sequence: startSrcGIF, then getGIFobject until an OBJ_END object, with
 *   the rows of each OBJ_IMAGE object pulled through its readRow callback
 *   (as many as the host wants), then shutDownGIFsrc. For a file of n frames the objects are: image 1, then
 *   for each frame k from 2 to n a frame change carrying k and image k, then
 *   OBJ_END on every later call.
 * - Refusal: startSrcGIF returns null when it cannot open a source (not a
 *   GIF, a colour table cut short, no frame in the file, a failed prepare or
 *   allocation). A null source is the whole report: there is no error code
 *   and no message, nothing to shut down, and only some SrcInfo results may
 *   have been written.
 * - Ownership: every object and palette handed out belongs to the host,
 *   which releases both (the reader never does). What the source holds
 *   (its record, work blocks, frame table, the global and frame palettes)
 *   goes back through the services at shut-down. The stream, the services
 *   and the SrcInfo record must stay valid until shutDownGIFsrc returns.
 * - Object kinds: an object carries no kind. The host records the kind it
 *   was asked for in newObject (in its own bytes 0-15, or in a record
 *   around the object) and looks it up when getGIFobject returns it.
 * - Threads: the reader keeps no state outside its sources, starts no
 *   threads and takes no locks; every callback runs on the thread that called in, one at a time.
 *   Separate sources share nothing and may be used on separate threads at
 *   once; one source takes one caller at a time.
 */
#ifndef QXGIFRDR_H
#define QXGIFRDR_H

#include <stddef.h>
#include <stdint.h>

/* The release of this interface; the build takes its version from here. */
#define QXGIFRDR_VERSION_MAJOR 1
#define QXGIFRDR_VERSION_MINOR 1
#define QXGIFRDR_VERSION_PATCH 0

#ifdef __cplusplus
extern "C" {
#endif

/* The platform's default C calling convention (cdecl on 32-bit x86). */
#if defined(_WIN32) && !defined(_WIN64)
#define QXGIF_CALL __cdecl
#else
#define QXGIF_CALL
#endif

#if defined(QXGIFRDR_BUILDING)
#if defined(_WIN32)
#define QXGIF_EXPORT __declspec(dllexport)
#else
#define QXGIF_EXPORT __attribute__((visibility("default")))
#endif
#else
#define QXGIF_EXPORT
#endif

/* Value of the source header's first word while a source is valid. */
#define GIFSRC_SIGNATURE 4156

/* Object kinds, the value passed to the host's newObject. */
#define OBJ_END 1
#define OBJ_IMAGE 22
#define OBJ_FRAME 34

/* Palette kinds. */
#define PALETTE_COLOR 1   /* colour table from the file, more than two entries */
#define PALETTE_GRAY 2    /* synthesized grey ramp, more than two entries */
#define PALETTE_BILEVEL 3 /* any two-entry palette */

/* Largest number of entries a palette ever has. */
#define SRC_PALETTE_MAX_ENTRIES 256

/* ------------------------------------------------------------------------ */
/* Host palette: a count word, then red, green, blue bytes per entry. The
   reader writes every entry of the palettes it keeps; an object palette's
   entries beyond the frame's colours stay as newPalette made them.         */

typedef struct SrcPalette {
    int32_t count; /* written by the host when it creates the palette */
    /* Room for `count` entries only: a host allocates
       SRC_PALETTE_BYTES(count) bytes, not sizeof(SrcPalette). */
    unsigned char entries[SRC_PALETTE_MAX_ENTRIES][3];
} SrcPalette;

#define SRC_PALETTE_BYTES(n) (offsetof(SrcPalette, entries) + 3u * (size_t)(n))

/* ------------------------------------------------------------------------ */
/* Host input stream. Each operation gets its own record first, so a host
   that puts SrcStream first in a record of its own finds that record. The
   reader never touches the hostReserved words.

   prepare  nonzero when the stream is ready. Called once by startSrcGIF,
            before the first read; 0 refuses the stream. Null: not called.
   read     the number of bytes delivered into destination, 0 to count. The
            first read is of the file's first byte, with no seek before it.
            Fewer bytes than asked fail the step that asked (a refusal at
            the start, a failed frame selection later); image data cut short
            keeps what came and ends the frame's data there. A result above
            count is taken as count.
   seek     nonzero on success, 0 on failure. SRC_SEEK_SET goes to a
            position that tell returned; SRC_SEEK_FORWARD skips forward over
            sub-blocks and colour tables while the frames are indexed. A
            failure there ends the index with the frames seen so far, or
            refuses the stream; at a frame change it fails the selection.
   tell     the current position. Called only while the frames are indexed;
            no value is taken as an error, but seek must accept it later.
   finish   result ignored. Called once by shutDownGIFsrc before anything is
            released; not called after a refused start. Null: not called. */

typedef struct SrcStream SrcStream;
struct SrcStream {
    void *hostReserved[8];                                                /*  0 */
    int32_t(QXGIF_CALL *prepare)(SrcStream *stream);                      /* 32, may be null */
    int32_t(QXGIF_CALL *read)(SrcStream *stream, void *destination, int32_t count); /* 36 */
    void *hostReserved40;                                                 /* 40 */
    int32_t(QXGIF_CALL *seek)(SrcStream *stream, int32_t offset, int32_t origin); /* 44 */
    int32_t(QXGIF_CALL *tell)(SrcStream *stream);                         /* 48 */
    int32_t(QXGIF_CALL *finish)(SrcStream *stream);                       /* 52, may be null */
};

/* Seek origins. */
#define SRC_SEEK_SET 0 /* from the start of the stream, to a value tell gave */
#define SRC_SEEK_FORWARD 1 /* forward from the current position */

/* ------------------------------------------------------------------------ */
/* Objects handed to the host.                                               */

typedef struct SrcImageBody SrcImageBody;
typedef struct GIFsrcHeader GIFsrcHeader;

/* The row callback: delivers the next row into rowBuffer (at least the
   object's rowBytes) and returns its number, from 0 at the top. Rows come
   top to bottom, or for an interlaced frame in its four passes, then any
   pad rows. -1 when no row is left, and -1 without writing anything when
   the body is not that of the image object handed out last, or the host
   has since asked for another object or selected a frame. */
typedef int32_t(QXGIF_CALL *SrcRowCallback)(SrcImageBody *body, unsigned char *rowBuffer);

/* Body of an OBJ_IMAGE object, from object byte 16 on. */
struct SrcImageBody {
    int32_t left;          /*  0: frame left */
    int32_t top;           /*  4: frame top */
    int32_t right;         /*  8: left + frame width */
    int32_t bottom;        /* 12: top + frame height */
    int32_t cornerLeft;    /* 16: left again */
    int32_t cornerBottom;  /* 20: bottom again */
    int32_t width;         /* 24: pixels per delivered row (padded) */
    int32_t height;        /* 28: delivered rows (padded) */
    int32_t bitsPerPixel;  /* 32: 1, 4 or 8 */
    int32_t rowBytes;      /* 36: bytes per delivered row */
    int32_t layout;        /* 40: 2 interlaced, 1 otherwise */
    int32_t paletteKind;   /* 44: PALETTE_COLOR, PALETTE_GRAY or PALETTE_BILEVEL */
    SrcPalette *palette;   /* 48: the object's own palette, the host's */
    void *reserved52;      /* 52: not written */
    SrcRowCallback readRow; /* 56 */
    GIFsrcHeader *source;  /* 60 */
};

/* Body of an OBJ_FRAME object. */
typedef struct SrcFrameBody {
    int32_t frameNumber; /* 0: the frame just selected, from 1 */
} SrcFrameBody;

typedef union SrcObjectBody {
    SrcImageBody image;
    SrcFrameBody frame;
} SrcObjectBody;

/* An object as newObject made it. The reader fills the body of the kind it
   asked for (nothing for OBJ_END) within the getGIFobject call that hands
   it out, and never releases it afterwards: the object, and an image
   object's palette, are the host's to release. */
typedef struct SrcObject {
    void *hostReserved[4]; /* 0: the host's own; never read or written */
    SrcObjectBody body;    /* 16 */
} SrcObject;

/* ------------------------------------------------------------------------ */
/* Host services. Each operation gets its own record first; the reader never
   touches the hostReserved words. It has no memory of its own: every block,
   object and palette comes from here, one call at a time, on the caller's
   thread.

   alloc          a block of size bytes, contents left as they are, or null.
   allocZeroed    a zero-filled block of count x size bytes, or null.
   realloc        the block at its new size, contents kept, or null; used on
                  the frame table while the frames are indexed. After null
                  the reader no longer refers to the old block (whether it
                  is still allocated is the host's matter).
                  A null from any of the three at the start refuses the
                  stream; the frame table's loss refuses it too.
   free           result ignored. Releases blocks of the three above, the
                  source record last. Never given null.
   newObject      an object with room for the body of kind (sizeof(SrcObject)
                  for OBJ_IMAGE), or null; null becomes getGIFobject's null,
                  and the next call goes on with the sequence.
   deleteObject   result ignored. Only for a fresh OBJ_IMAGE object whose
                  palette newPalette did not give; it is not handed out.
   newPalette     a palette with room for entries entries and its count word
                  set to entries, or null. Null refuses the stream at the
                  start, fails a frame selection, or makes getGIFobject return
                  null for an image object.
   deletePalette  result ignored. Only for the palettes the source keeps (the
                  global and frame palettes), never an object's; never null. */

typedef struct SrcServices SrcServices;
struct SrcServices {
    void *hostReserved[4];                                                          /*  0 */
    void *(QXGIF_CALL *alloc)(SrcServices *services, uint32_t size);                /* 16 */
    void *(QXGIF_CALL *allocZeroed)(SrcServices *services, uint32_t count, uint32_t size); /* 20 */
    void *(QXGIF_CALL *realloc)(SrcServices *services, void *block, uint32_t size); /* 24 */
    int32_t(QXGIF_CALL *free)(SrcServices *services, void *block);                  /* 28 */
    void *hostReserved32;                                                           /* 32 */
    SrcObject *(QXGIF_CALL *newObject)(SrcServices *services, int32_t kind);        /* 36 */
    int32_t(QXGIF_CALL *deleteObject)(SrcServices *services, SrcObject *object);    /* 40 */
    void *hostReserved44[7];                                                        /* 44 */
    SrcPalette *(QXGIF_CALL *newPalette)(SrcServices *services, int32_t entries);   /* 72 */
    void *hostReserved76;                                                           /* 76 */
    int32_t(QXGIF_CALL *deletePalette)(SrcServices *services, SrcPalette *palette); /* 80 */
};

/* ------------------------------------------------------------------------ */
/* Source-information record given to startSrcGIF.                         */

/* Pad flag value that asks for two-colour frames padded to multiples of 8. */
#define SRC_PAD_TO_BYTES 1

typedef struct SrcInfo {
    int32_t hostReserved0[2]; /*   0 */
    int32_t infoKind;         /*   8: written 8 */
    int32_t padFlag;          /*  12: read; SRC_PAD_TO_BYTES pads two-colour frames */
    int32_t infoMode;         /*  16: written 2 */
    int32_t hostReserved20;   /*  20 */
    double widthInches;       /*  24: screen width at 96 pixels per inch */
    double heightInches;      /*  32: screen height at 96 pixels per inch */
    int32_t hostReserved40[4]; /* 40 */
    int32_t zeroWordA;        /*  56: written 0 */
    int32_t zeroWordB;        /*  60: written 0 */
    int32_t screenWidth;      /*  64: logical screen width in pixels */
    int32_t screenHeight;     /*  68: logical screen height in pixels */
    int32_t hostReserved72[4]; /* 72 */
    int32_t paletteKind;      /*  88: palette kind of frame 1 */
    int32_t hostReserved92;   /*  92 */
    int32_t frameCount;       /*  96: frames in the file */
    int32_t hostReserved100[4]; /* 100 */
    SrcServices *services;    /* 116: read */
    uint32_t hostContext;     /* 120: read, kept, never used */
} SrcInfo;

/* ------------------------------------------------------------------------ */
/* The source header: the first eight words of the handle startSrcGIF
   returns. The host reads it; the rest of the record is the reader's.

   getObject    the same as getGIFobject.
   shutDown     the same as shutDownGIFsrc.
   selectFrame  1 when frame frameNumber (1 to frameCount) is selected: the
                next object is its image object. 0 otherwise; a number out
                of range changes nothing, while a selection that fails on the
                way leaves no frame ready, so end objects follow (and rows
                return -1) until a selection succeeds.                      */

struct GIFsrcHeader {
    int32_t signature;   /*  0: GIFSRC_SIGNATURE while valid */
    SrcStream *stream;   /*  4 */
    SrcInfo *info;       /*  8 */
    SrcObject *(QXGIF_CALL *getObject)(GIFsrcHeader *source);                 /* 12 */
    void(QXGIF_CALL *shutDown)(GIFsrcHeader *source);                         /* 16 */
    int32_t(QXGIF_CALL *selectFrame)(GIFsrcHeader *source, int32_t frameNumber); /* 20 */
    int32_t reserved24;  /* 24: never written; zero */
    int32_t reserved28;  /* 28: never written; zero */
};

/* ------------------------------------------------------------------------ */
/* Entry points.                                                             */

/* Opens a GIF on the stream: checks it, writes the screen size, frame count
   and frame 1's palette kind into info, indexes the frames and selects
   frame 1. Null when no source could be opened, after everything taken has
   been released; there is nothing to shut down. */
QXGIF_EXPORT GIFsrcHeader *QXGIF_CALL startSrcGIF(SrcStream *stream, SrcInfo *info);

/* Hands out the next object: image, frame change or end; null when the host
   gave no object (or no palette for an image object). */
QXGIF_EXPORT SrcObject *QXGIF_CALL getGIFobject(GIFsrcHeader *source);

/* Ends the source: calls the stream's finish, then releases everything the
   source holds. Objects already handed out stay the host's. */
QXGIF_EXPORT void QXGIF_CALL shutDownGIFsrc(GIFsrcHeader *source);

/* ------------------------------------------------------------------------ */
/* The 32-bit layout, proven.                                                */

#if defined(__cplusplus)
#define QXGIF_ASSERT(cond, msg) static_assert(cond, msg)
#elif defined(__STDC_VERSION__) && __STDC_VERSION__ >= 201112L
#define QXGIF_ASSERT(cond, msg) _Static_assert(cond, msg)
#else /* C99: a negative array size fails the build */
#define QXGIF_ASSERT_NAME2(line) qxgif_layout_check_##line
#define QXGIF_ASSERT_NAME(line) QXGIF_ASSERT_NAME2(line)
#define QXGIF_ASSERT(cond, msg) typedef char QXGIF_ASSERT_NAME(__LINE__)[(cond) ? 1 : -1]
#endif

#if (defined(__SIZEOF_POINTER__) && __SIZEOF_POINTER__ == 4) || \
    (!defined(__SIZEOF_POINTER__) && defined(_WIN32) && !defined(_WIN64))
QXGIF_ASSERT(offsetof(SrcStream, prepare) == 32, "SrcStream.prepare");
QXGIF_ASSERT(offsetof(SrcStream, read) == 36, "SrcStream.read");
QXGIF_ASSERT(offsetof(SrcStream, seek) == 44, "SrcStream.seek");
QXGIF_ASSERT(offsetof(SrcStream, tell) == 48, "SrcStream.tell");
QXGIF_ASSERT(offsetof(SrcStream, finish) == 52, "SrcStream.finish");

QXGIF_ASSERT(offsetof(SrcServices, alloc) == 16, "SrcServices.alloc");
QXGIF_ASSERT(offsetof(SrcServices, allocZeroed) == 20, "SrcServices.allocZeroed");
QXGIF_ASSERT(offsetof(SrcServices, realloc) == 24, "SrcServices.realloc");
QXGIF_ASSERT(offsetof(SrcServices, free) == 28, "SrcServices.free");
QXGIF_ASSERT(offsetof(SrcServices, newObject) == 36, "SrcServices.newObject");
QXGIF_ASSERT(offsetof(SrcServices, deleteObject) == 40, "SrcServices.deleteObject");
QXGIF_ASSERT(offsetof(SrcServices, newPalette) == 72, "SrcServices.newPalette");
QXGIF_ASSERT(offsetof(SrcServices, deletePalette) == 80, "SrcServices.deletePalette");

QXGIF_ASSERT(offsetof(SrcPalette, count) == 0, "SrcPalette.count");
QXGIF_ASSERT(offsetof(SrcPalette, entries) == 4, "SrcPalette.entries");

QXGIF_ASSERT(offsetof(SrcInfo, infoKind) == 8, "SrcInfo 8");
QXGIF_ASSERT(offsetof(SrcInfo, padFlag) == 12, "SrcInfo 12");
QXGIF_ASSERT(offsetof(SrcInfo, infoMode) == 16, "SrcInfo 16");
QXGIF_ASSERT(offsetof(SrcInfo, widthInches) == 24, "SrcInfo 24");
QXGIF_ASSERT(offsetof(SrcInfo, heightInches) == 32, "SrcInfo 32");
QXGIF_ASSERT(offsetof(SrcInfo, zeroWordA) == 56, "SrcInfo 56");
QXGIF_ASSERT(offsetof(SrcInfo, zeroWordB) == 60, "SrcInfo 60");
QXGIF_ASSERT(offsetof(SrcInfo, screenWidth) == 64, "SrcInfo 64");
QXGIF_ASSERT(offsetof(SrcInfo, screenHeight) == 68, "SrcInfo 68");
QXGIF_ASSERT(offsetof(SrcInfo, paletteKind) == 88, "SrcInfo 88");
QXGIF_ASSERT(offsetof(SrcInfo, frameCount) == 96, "SrcInfo 96");
QXGIF_ASSERT(offsetof(SrcInfo, services) == 116, "SrcInfo 116");
QXGIF_ASSERT(offsetof(SrcInfo, hostContext) == 120, "SrcInfo 120");

QXGIF_ASSERT(offsetof(GIFsrcHeader, signature) == 0, "header 0");
QXGIF_ASSERT(offsetof(GIFsrcHeader, stream) == 4, "header 4");
QXGIF_ASSERT(offsetof(GIFsrcHeader, info) == 8, "header 8");
QXGIF_ASSERT(offsetof(GIFsrcHeader, getObject) == 12, "header 12");
QXGIF_ASSERT(offsetof(GIFsrcHeader, shutDown) == 16, "header 16");
QXGIF_ASSERT(offsetof(GIFsrcHeader, selectFrame) == 20, "header 20");
QXGIF_ASSERT(offsetof(GIFsrcHeader, reserved24) == 24, "header 24");
QXGIF_ASSERT(offsetof(GIFsrcHeader, reserved28) == 28, "header 28");
QXGIF_ASSERT(sizeof(GIFsrcHeader) == 32, "header size");

QXGIF_ASSERT(offsetof(SrcObject, body) == 16, "SrcObject body");
QXGIF_ASSERT(offsetof(SrcObject, body.image.left) == 16, "SrcObject 16");
QXGIF_ASSERT(offsetof(SrcObject, body.frame.frameNumber) == 16, "SrcObject frame 16");
QXGIF_ASSERT(offsetof(SrcObject, body.image.top) == 20, "SrcObject 20");
QXGIF_ASSERT(offsetof(SrcObject, body.image.right) == 24, "SrcObject 24");
QXGIF_ASSERT(offsetof(SrcObject, body.image.bottom) == 28, "SrcObject 28");
QXGIF_ASSERT(offsetof(SrcObject, body.image.cornerLeft) == 32, "SrcObject 32");
QXGIF_ASSERT(offsetof(SrcObject, body.image.cornerBottom) == 36, "SrcObject 36");
QXGIF_ASSERT(offsetof(SrcObject, body.image.width) == 40, "SrcObject 40");
QXGIF_ASSERT(offsetof(SrcObject, body.image.height) == 44, "SrcObject 44");
QXGIF_ASSERT(offsetof(SrcObject, body.image.bitsPerPixel) == 48, "SrcObject 48");
QXGIF_ASSERT(offsetof(SrcObject, body.image.rowBytes) == 52, "SrcObject 52");
QXGIF_ASSERT(offsetof(SrcObject, body.image.layout) == 56, "SrcObject 56");
QXGIF_ASSERT(offsetof(SrcObject, body.image.paletteKind) == 60, "SrcObject 60");
QXGIF_ASSERT(offsetof(SrcObject, body.image.palette) == 64, "SrcObject 64");
QXGIF_ASSERT(offsetof(SrcObject, body.image.readRow) == 72, "SrcObject 72");
QXGIF_ASSERT(offsetof(SrcObject, body.image.source) == 76, "SrcObject 76");
QXGIF_ASSERT(offsetof(SrcImageBody, rowBytes) == 36, "body 36");
QXGIF_ASSERT(offsetof(SrcImageBody, source) == 60, "body 60");
QXGIF_ASSERT(sizeof(SrcObject) == 80, "SrcObject size");
#endif

#ifdef __cplusplus
}
#endif

#endif /* QXGIFRDR_H */
