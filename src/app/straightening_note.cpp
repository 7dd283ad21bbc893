/*
 * Builds the note from a StraightenReport: the switch gives at most one skew phrase, and a merge
 * that ran out of memory adds its own, so the result holds none, one or both.
 */
#include "app/straightening_note.h"

#include "export/number_format.h"

namespace rastrel {

std::string StraighteningNote(const StraightenReport& report)
{
    const std::string angle = FormatDecimals(static_cast<float>(report.Degrees), 2) + "°";
    std::string note;
    switch (report.Skew) {
    case SkewOutcome::NotAsked:
        break;
    case SkewOutcome::Corrected:
        note = "(skew " + angle + " corrected)";
        break;
    case SkewOutcome::TooSmall:
        note = "(skew " + angle + " left as it is)";
        break;
    case SkewOutcome::TooLittleInk:
        note = "(too little ink to tell the skew)";
        break;
    case SkewOutcome::NoMemory:
        note = "(skew not measured: not enough memory)";
        break;
    }
    // The space goes in only after a skew phrase, so a lone merge phrase starts at its bracket.
    if (report.NoMemoryToMerge)
        note += std::string(note.empty() ? "" : " ") + "(lines not merged: not enough memory)";
    return note;
}

} // namespace rastrel
