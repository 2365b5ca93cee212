// Notes in the tool's words, in the order they were found.
#include "file_notes.h"

namespace qxanim::detail {

void FileNotes::fromWalk(const GifBlocks &facts, const ChainRepair &repair) {
    if (!facts.problem.empty()) {
        const bool recovered = facts.recoveredFrom > 0;
        add(recovered ? Note::Kind::recovered : Note::Kind::damage, recovered ? repair.frame : 0, facts.problem);
    }
    if (!facts.warning.empty()) {
        // The kind says it is a warning; the text is what the warning says.
        const std::string prefix = "warning: ";
        const bool prefixed = facts.warning.compare(0, prefix.size(), prefix) == 0;
        add(Note::Kind::warning, 0, prefixed ? facts.warning.substr(prefix.size()) : facts.warning);
    }
}

void FileNotes::add(Note::Kind kind, int32_t frame, const std::string &text) {
    Note note;
    note.kind = kind;
    note.frame = frame;
    note.text = text;
    notes_.push_back(std::move(note));
}

void FileNotes::frameDamage(int32_t frame, const std::string &damage) {
    if (damage.empty() || !damaged_.insert(frame).second) return;
    add(Note::Kind::damage, frame, damage);
}

} // namespace qxanim::detail
