// What the file as a whole lost or how it was read: the walk's findings at
// the start, and each damaged frame's line once, as frames are read.
#ifndef QXANIM_FILE_NOTES_H
#define QXANIM_FILE_NOTES_H

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "block_walk.h"
#include "qxanim/qxanim.h"

namespace qxanim::detail {

class FileNotes {
public:
    // The walk's problem (the damage it stopped at, or the frames it
    // recovered after a chain repair) and its warning.
    void fromWalk(const GifBlocks &facts, const ChainRepair &repair);
    void add(Note::Kind kind, int32_t frame, const std::string &text);
    // A frame's damage line, noted the first time it is read.
    void frameDamage(int32_t frame, const std::string &damage);
    const std::vector<Note> &all() const { return notes_; }

private:
    std::vector<Note> notes_;
    std::set<int32_t> damaged_; // frames whose damage is noted
};

} // namespace qxanim::detail

#endif
