// Loading the plug-in and the thunks that stand for its entry points.
#include "loaded_plugin.h"

namespace plugin {
namespace {

EntryPoints bound; // the thunks' targets

// FARPROC to an entry point's type, through the one function type that
// converts to every other without a warning.
template <typename Function>
Function entryPoint(FARPROC address) {
    using AnyFunction = void (*)();
    return reinterpret_cast<Function>(reinterpret_cast<AnyFunction>(address));
}

LoadedPlugin load() {
    LoadedPlugin p;
    p.module = LoadLibraryA(MODULE_FILE);
    if (p.module == nullptr) {
        p.loadError = GetLastError();
        return p;
    }
    for (size_t i = 0; i < EXPORTS.size(); ++i) {
        p.byName[i] = GetProcAddress(p.module, EXPORTS[i].name);
        p.byOrdinal[i] = GetProcAddress(p.module, MAKEINTRESOURCEA(EXPORTS[i].ordinal));
    }
    p.entryPoints.start = entryPoint<decltype(&startSrcGIF)>(p.byOrdinal[0]);
    p.entryPoints.getObject = entryPoint<decltype(&getGIFobject)>(p.byOrdinal[1]);
    p.entryPoints.shutDown = entryPoint<decltype(&shutDownGIFsrc)>(p.byOrdinal[2]);
    return p;
}

} // namespace

const LoadedPlugin &loadedPlugin() {
    static const LoadedPlugin loaded = load();
    return loaded;
}

void bindEntryPoints(const EntryPoints &entryPoints) { bound = entryPoints; }

} // namespace plugin

extern "C" GIFsrcHeader *QXGIF_CALL startSrcGIF(SrcStream *stream, SrcInfo *info) {
    return plugin::bound.start(stream, info);
}

extern "C" SrcObject *QXGIF_CALL getGIFobject(GIFsrcHeader *source) { return plugin::bound.getObject(source); }

extern "C" void QXGIF_CALL shutDownGIFsrc(GIFsrcHeader *source) { plugin::bound.shutDown(source); }
