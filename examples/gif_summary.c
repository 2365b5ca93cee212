/*
 * A complete host of the reader, in C99: a stream over a file, services
 * over the C heap, every object kind handled, every row pulled, everything
 * released. For each GIF named on the command line it prints the logical
 * screen, then one line per object the reader hands out; an image's line
 * ends with a hash of its rows, so a test can compare the pixels.
 *
 *   gif_summary FILE.gif...      exit status 0, or 1 when a file failed
 *
 * Built by examples/CMakeLists.txt, or on its own with pkg-config:
 *   cc -std=c99 gif_summary.c $(pkg-config --cflags --libs qxgifrdr)
 */
#include <inttypes.h>
#include <stdio.h>
#include <stdlib.h>

#include "qxgifrdr.h"

/* ---- The stream: SrcStream first, so the reader's pointer is ours. ---- */

typedef struct FileStream {
    SrcStream stream;
    FILE *file;
} FileStream;

static FILE *file_of(SrcStream *stream) { return ((FileStream *)stream)->file; }

/* The bytes delivered; the reader compares them with the count it asked. */
static int32_t QXGIF_CALL file_read(SrcStream *stream, void *destination, int32_t count) {
    if (count <= 0) return 0;
    return (int32_t)fread(destination, 1, (size_t)count, file_of(stream));
}

/* Nonzero on success. SRC_SEEK_SET takes a position that tell gave. */
static int32_t QXGIF_CALL file_seek(SrcStream *stream, int32_t offset, int32_t origin) {
    return fseek(file_of(stream), offset, origin == SRC_SEEK_SET ? SEEK_SET : SEEK_CUR) == 0;
}

/* -1 cannot be sought back to, so a frame behind it fails to select. */
static int32_t QXGIF_CALL file_tell(SrcStream *stream) {
    const long position = ftell(file_of(stream));
    return position >= 0 && position <= INT32_MAX ? (int32_t)position : -1;
}

static void open_stream(FileStream *s, FILE *file) {
    static const FileStream empty;
    *s = empty;
    s->file = file;
    s->stream.read = file_read;
    s->stream.seek = file_seek;
    s->stream.tell = file_tell;
    /* prepare and finish may stay null: a file needs neither. */
}

/* ---- The services. Objects carry no kind, so the host keeps it. ---- */

typedef struct HostObject {
    SrcObject object; /* first, so the reader's pointer is ours */
    int32_t kind;
} HostObject;

static void *QXGIF_CALL heap_alloc(SrcServices *services, uint32_t size) {
    (void)services;
    return malloc(size);
}

static void *QXGIF_CALL heap_alloc_zeroed(SrcServices *services, uint32_t count, uint32_t size) {
    (void)services;
    return calloc(count, size);
}

static void *QXGIF_CALL heap_realloc(SrcServices *services, void *block, uint32_t size) {
    (void)services;
    return realloc(block, size);
}

static int32_t QXGIF_CALL heap_free(SrcServices *services, void *block) {
    (void)services;
    free(block);
    return 1;
}

static SrcObject *QXGIF_CALL new_object(SrcServices *services, int32_t kind) {
    HostObject *o = calloc(1, sizeof *o);
    (void)services;
    if (o == NULL) return NULL;
    o->kind = kind;
    return &o->object;
}

/* The reader deletes only an image object it could not finish. */
static int32_t QXGIF_CALL delete_object(SrcServices *services, SrcObject *object) {
    (void)services;
    free(object);
    return 1;
}

static SrcPalette *QXGIF_CALL new_palette(SrcServices *services, int32_t entries) {
    SrcPalette *p = malloc(SRC_PALETTE_BYTES(entries));
    (void)services;
    if (p != NULL) p->count = entries;
    return p;
}

static int32_t QXGIF_CALL delete_palette(SrcServices *services, SrcPalette *palette) {
    (void)services;
    free(palette);
    return 1;
}

static void open_services(SrcServices *s) {
    static const SrcServices empty;
    *s = empty;
    s->alloc = heap_alloc;
    s->allocZeroed = heap_alloc_zeroed;
    s->realloc = heap_realloc;
    s->free = heap_free;
    s->newObject = new_object;
    s->deleteObject = delete_object;
    s->newPalette = new_palette;
    s->deletePalette = delete_palette;
}

static int32_t kind_of(SrcObject *object) { return ((HostObject *)object)->kind; }

/* Objects handed out are the host's, and so is an image object's palette. */
static void release_object(SrcObject *object) {
    if (kind_of(object) == OBJ_IMAGE) free(object->body.image.palette);
    free(object);
}

/* ---- Pulling the rows of an image object. ---- */

/* FNV-1a, over each row's number and bytes in the order they come. */
static uint32_t hash_bytes(uint32_t hash, const unsigned char *bytes, size_t count) {
    size_t i;
    for (i = 0; i < count; ++i) hash = (hash ^ bytes[i]) * 16777619u;
    return hash;
}

static const char *palette_kind_name(int32_t kind) {
    switch (kind) {
    case PALETTE_COLOR: return "color";
    case PALETTE_GRAY: return "gray";
    case PALETTE_BILEVEL: return "bilevel";
    default: return "?";
    }
}

static int pull_rows(SrcImageBody *image) {
    unsigned char *row = malloc(image->rowBytes > 0 ? (size_t)image->rowBytes : 1u);
    uint32_t hash = 2166136261u;
    int32_t rows = 0;
    int32_t number;
    if (row == NULL) return 0;
    /* Rows come top to bottom, or in the four interlace passes, then pad rows. */
    while ((number = image->readRow(image, row)) >= 0) {
        const unsigned char numberBytes[4] = {(unsigned char)number, (unsigned char)(number >> 8),
                                              (unsigned char)(number >> 16), (unsigned char)(number >> 24)};
        hash = hash_bytes(hash_bytes(hash, numberBytes, 4), row, (size_t)image->rowBytes);
        ++rows;
    }
    free(row);
    printf("  image %" PRId32 " x %" PRId32 " at %" PRId32 ",%" PRId32 ", bits per pixel %" PRId32 ", row bytes %" PRId32
           ", %s, palette of %" PRId32 " (%s), rows %" PRId32 ", hash %08" PRIx32 "\n",
           image->width, image->height, image->left, image->top, image->bitsPerPixel, image->rowBytes,
           image->layout == 2 ? "interlaced" : "plain", image->palette->count,
           palette_kind_name(image->paletteKind), rows, hash);
    return 1;
}

/* ---- One file, start to shut-down. ---- */

static int summarize(const char *path) {
    FileStream stream;
    SrcServices services;
    SrcInfo info;
    static const SrcInfo empty_info;
    GIFsrcHeader *gif;
    int ok = 1;
    FILE *file = fopen(path, "rb");
    if (file == NULL) {
        fprintf(stderr, "gif_summary: %s: cannot open\n", path);
        return 0;
    }
    open_stream(&stream, file);
    open_services(&services);
    info = empty_info;
    info.services = &services;
    info.padFlag = 0; /* SRC_PAD_TO_BYTES pads two-colour frames to multiples of 8 */

    /* A refusal is a null source and nothing more: the reader says no why. */
    gif = startSrcGIF(&stream.stream, &info);
    if (gif == NULL) {
        fprintf(stderr, "gif_summary: %s: refused\n", path);
        fclose(file);
        return 0;
    }
    printf("%s: screen %" PRId32 " x %" PRId32 " pixels (%.4f x %.4f inches), frame count %" PRId32 "\n", path,
           info.screenWidth, info.screenHeight, info.widthInches, info.heightInches, info.frameCount);

    for (;;) {
        SrcObject *object = getGIFobject(gif);
        int32_t kind;
        if (object == NULL) { /* only when newObject or newPalette returned null */
            fprintf(stderr, "gif_summary: %s: out of memory\n", path);
            ok = 0;
            break;
        }
        kind = kind_of(object);
        if (kind == OBJ_IMAGE) {
            ok = pull_rows(&object->body.image) && ok;
        } else if (kind == OBJ_FRAME) {
            printf("  frame %" PRId32 "\n", object->body.frame.frameNumber);
        } else {
            printf("  end\n");
        }
        release_object(object);
        if (kind == OBJ_END) break;
    }

    /* The stream and services stay valid until here. */
    shutDownGIFsrc(gif);
    fclose(file);
    return ok;
}

int main(int argc, char **argv) {
    int status = 0;
    int i;
    if (argc < 2) {
        fprintf(stderr, "usage: gif_summary FILE.gif...\n");
        return 2;
    }
    for (i = 1; i < argc; ++i) {
        if (!summarize(argv[i])) status = 1;
    }
    return status;
}
