// The driver: takes a picture through the reader's entry points as a
// conversion host does: startSrcGIF with a zero-filled SrcInfo, the objects
// one by one, the rows of each image object through its row callback, a
// selection through the source header when asked, shut-down. Every loop is
// bounded, so a faulty reader cannot keep the host asking forever.
#ifndef QXGIF_HOST_DRIVER_H
#define QXGIF_HOST_DRIVER_H

#include <cstddef>
#include <cstdint>

#include "plain_services.h"
#include "qxgifrdr.h"

namespace host {

// Calls of the row callback allowed beyond an image's delivered height.
constexpr int64_t EXTRA_ROW_CALLS = 16;
// Object calls allowed beyond two per frame (image and frame change).
constexpr int64_t EXTRA_OBJECT_CALLS = 8;

// How the host tells the kind of an object it made and gives it back with
// its image palette: the plain services' way, or the checked tier's.
struct ObjectKeeper {
    void *context = nullptr;
    int32_t (*kindOf)(void *context, const SrcObject *object) = nullptr; // -1: not one of the host's
    void (*release)(void *context, SrcObject *object) = nullptr;
};
// The plain way, through services whose objects keep their kind as the
// plain services' do (theirs, or services over them).
ObjectKeeper plainKeeper(SrcServices &services);
inline ObjectKeeper plainKeeper(PlainServices &services) { return plainKeeper(services.services); }

// The reader's exports the driver calls. The linked ones by default, taken
// in the caller's code so that the host library links no reader of its
// own: the tests link the static library, qxgif the shared one, the
// benchmark its own build, a Windows host looks them up in the DLL.
struct ReaderEntryPoints {
    GIFsrcHeader *(QXGIF_CALL *start)(SrcStream *stream, SrcInfo *info) = nullptr;
    SrcObject *(QXGIF_CALL *getObject)(GIFsrcHeader *source) = nullptr;
    void(QXGIF_CALL *shutDown)(GIFsrcHeader *source) = nullptr;
};
inline ReaderEntryPoints linkedReader() {
    ReaderEntryPoints reader;
    reader.start = startSrcGIF;
    reader.getObject = getGIFobject;
    reader.shutDown = shutDownGIFsrc;
    return reader;
}

struct DriverOptions {
    int32_t padFlag = 0;
    bool viaHeaderWords = false; // getObject and shutDown through the source header's words, not the exports
};

class Driver {
public:
    explicit Driver(ObjectKeeper keeper, ReaderEntryPoints reader = linkedReader())
        : keeper_(keeper), reader_(reader) {}
    ~Driver() { shutDown(); }
    Driver(const Driver &) = delete;
    Driver &operator=(const Driver &) = delete;

    // startSrcGIF on the stream with the services; false when it refused.
    bool start(SrcStream *stream, SrcServices *services, const DriverOptions &options = {});
    GIFsrcHeader *source() const { return source_; }
    const SrcInfo &info() const { return info_; }

    // The object calls allowed from now on; start sets 2 x frameCount + 8
    // (a frame count below 0 counts as 0).
    void limitObjectCalls(int64_t calls) { objectCallsLeft_ = calls; }
    int64_t objectCallsLeft() const { return objectCallsLeft_; }
    bool exhausted() const { return objectCallsLeft_ <= 0; }

    // Asks the reader for the next object, then gives back the one held
    // since the last call (the reader is done with it once the host asks
    // for another). The new object is held; null when the reader handed out
    // none, or no call is left (exhausted).
    SrcObject *nextObject();
    // The held object's kind: OBJ_IMAGE, OBJ_FRAME, OBJ_END; 0 for a null
    // result or none; -1 for an object that is not the host's.
    int32_t kind() const { return kind_; }
    SrcObject *held() const { return held_; }
    // The frame the next or held image object shows: 1, then each
    // frame-change object's number, or the frame a selection took.
    int32_t frameNumber() const { return frameNumber_; }

    // Objects up to the next image object, which is held; null at the end
    // object, a null object or when no call is left.
    SrcObject *nextImage();
    // One call of the held image object's row callback; -1 when none is held.
    int32_t readRow(uint8_t *rowBuffer);
    // The source header's selectFrame; on success the frame number and
    // the object calls follow it.
    int32_t select(int32_t frameNumber);
    void releaseHeld();
    // Gives back the held object and shuts the source down; again, nothing.
    void shutDown();

private:
    ObjectKeeper keeper_;
    ReaderEntryPoints reader_;
    SrcInfo info_{};
    GIFsrcHeader *source_ = nullptr;
    bool viaHeaderWords_ = false;
    SrcObject *held_ = nullptr;
    int32_t kind_ = 0;
    int32_t frameNumber_ = 1;
    int64_t objectCallsLeft_ = 0;
};

// What a whole picture's taking hands its host, object by object.
class PictureHooks {
public:
    virtual ~PictureHooks() = default;
    // Every object as it comes, null results included, with its kind.
    virtual void object(SrcObject * /*object*/, int32_t /*kind*/) {}
    // An image object: the buffer for its rows (rowBytes bytes at least),
    // or null to leave its rows unpulled.
    virtual uint8_t *image(SrcObject &object, int32_t frameNumber) = 0;
    // The row callback wrote row `number` into the buffer.
    virtual void row(int32_t /*number*/) {}
    // The image's rows are over; `ended` when the callback returned -1
    // within the image's height + EXTRA_ROW_CALLS calls.
    virtual void rowsEnded(bool /*ended*/) {}
};

// Takes objects until the end object or no call is left, past null results
// (the reader goes on with the sequence), and pulls every row of every image
// that the hooks give a buffer. True when the end object came.
bool takePicture(Driver &driver, PictureHooks &hooks);

} // namespace host

#endif
