// The save formats in one table: what each is called, the extension its writer forces, the
// caption of its progress display, its file type in the save dialog, and its writer; the rule by
// which a chosen file name picks the format; and the name the save dialog proposes.
#pragma once

#include "common/outcome.h"

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace rastrel {

class Host;
class SegmentList;

// As stored in the settings any integer may come back; every value but Dxf and Jwc acts as Text.
enum class SaveMode : std::int32_t { Text = 1, Dxf = 2, Jwc = 3 };

// A writer: saves the list under the name it is given after putting its own extension on it.
using SaveWriter = WriterResult (*)(
    const std::filesystem::path& fileName, const SegmentList& list, float scaleFactor, Host& host);

struct SaveFormat {
    SaveMode Mode;
    const char* Name; // "txt": the command line's name of the format
    const char* Extension; // ".txt": forced on every file the writer saves
    const char* Caption; // "Txt形式で保存中": after the file name in the progress caption
    const char* TypeLabel; // "座標ﾌｧｲﾙ": the save dialog's file type, before "(*.txt)"
    SaveWriter Save;
};

// Text, DXF, JWC: also the order of the save dialog's file types (filter index 1, 2, 3).
std::span<const SaveFormat> SaveFormats();

// The format of a mode; any value other than Dxf and Jwc gives the text format.
const SaveFormat& SaveFormatFor(SaveMode mode);

// The format of a command-line name ("txt", "dxf", "jwc", in any case); null for another.
const SaveFormat* SaveFormatNamed(std::string_view name);

// The save command's rule: the extension of the chosen name's file-name part (from its last ".",
// so a name that is only ".dxf" has the extension ".dxf"), upper-cased, ".DXF" gives Dxf, ".JWC"
// gives Jwc, everything else Text. The file type selected in the dialog plays no part.
SaveMode SaveModeForName(const std::filesystem::path& chosen);

// The progress caption of a save: the file-name part of the name passed in, "を", and the
// format's caption ("plan.DXFをDXF形式で保存中").
std::string SaveCaption(const std::filesystem::path& fileName, SaveMode mode);

// The save dialog's file types, in table order: label "座標ﾌｧｲﾙ(*.txt)", pattern "*.txt".
struct SaveFileType {
    std::string Label;
    std::string Pattern;
};
std::vector<SaveFileType> SaveFileTypes();
// The same as one filter text:
// "座標ﾌｧｲﾙ(*.txt)|*.txt|DXFﾌｧｲﾙ(*.dxf)|*.dxf|JW_CADﾌｧｲﾙ(*.jwc)|*.jwc".
std::string SaveFilterText();

// What the save dialog starts with for a mode: the source's file-name part with the format's
// extension (appended when it has none), the default extension without the dot, and the 1-based
// filter index of the format's file type.
struct SaveProposal {
    std::string FileName;
    std::string DefaultExtension;
    int FilterIndex = 1;
};
SaveProposal ProposeSave(const std::filesystem::path& sourceFileName, SaveMode mode);

} // namespace rastrel
