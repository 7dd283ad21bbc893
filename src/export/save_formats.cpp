/*
 * Answers each question about a save format from one constant table. Lookups by mode, name or
 * extension scan it and hand out references or pointers to its rows, which stay valid for the
 * whole run. The dialog's type list is built by walking the rows in order, and the filter text is
 * joined from that list. Nothing here changes state, so the calls may come in any order.
 */
#include "export/save_formats.h"

#include "common/utf8_path.h"
#include "export/dxf_writer.h"
#include "export/file_output.h"
#include "export/jwc_writer.h"
#include "export/text_writer.h"

#include <array>

namespace rastrel {
namespace {

    // The first row is also the fallback for an unknown mode, and a row's position gives its
    // filter index, so moving a row changes both.
    constexpr std::array<SaveFormat, 3> Table { {
        { SaveMode::Text, "txt", ".txt", "Txt形式で保存中", "座標ﾌｧｲﾙ", &SaveData1 },
        { SaveMode::Dxf, "dxf", ".dxf", "DXF形式で保存中", "DXFﾌｧｲﾙ", &SaveData2 },
        { SaveMode::Jwc, "jwc", ".jwc", "JWC形式で保存中", "JW_CADﾌｧｲﾙ", &SaveData3 },
    } };

    // Only a to z change, whatever the locale; the bytes of multi-byte UTF-8 characters pass
    // through untouched.
    char AsciiUpper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

    bool SameIgnoringCase(std::string_view a, std::string_view b)
    {
        if (a.size() != b.size())
            return false;
        for (std::size_t i = 0; i < a.size(); ++i)
            if (AsciiUpper(a[i]) != AsciiUpper(b[i]))
                return false;
        return true;
    }

} // namespace

std::span<const SaveFormat> SaveFormats() { return Table; }

const SaveFormat& SaveFormatFor(SaveMode mode)
{
    for (const SaveFormat& format : Table)
        if (format.Mode == mode)
            return format;
    return Table[0];
}

const SaveFormat* SaveFormatNamed(std::string_view name)
{
    for (const SaveFormat& format : Table)
        if (SameIgnoringCase(name, format.Name))
            return &format;
    return nullptr;
}

SaveMode SaveModeForName(const std::filesystem::path& chosen)
{
    const std::string name = FileNamePart(chosen);
    const auto dot = name.rfind('.');
    if (dot == std::string::npos)
        return SaveMode::Text;
    // Only the last dot counts: "plan.dxf.bak" gives ".bak" and so Text. The view borrows from
    // name, which must outlive it.
    const std::string_view extension = std::string_view(name).substr(dot);
    for (const SaveFormat& format : Table)
        if (format.Mode != SaveMode::Text && SameIgnoringCase(extension, format.Extension))
            return format.Mode;
    return SaveMode::Text;
}

std::string SaveCaption(const std::filesystem::path& fileName, SaveMode mode)
{
    return FileNamePart(fileName) + "を" + SaveFormatFor(mode).Caption;
}

std::vector<SaveFileType> SaveFileTypes()
{
    std::vector<SaveFileType> types;
    for (const SaveFormat& format : Table) {
        const std::string pattern = std::string("*") + format.Extension;
        types.push_back({ format.TypeLabel + ("(" + pattern + ")"), pattern });
    }
    return types;
}

std::string SaveFilterText()
{
    std::string text;
    for (const SaveFileType& type : SaveFileTypes())
        text += (text.empty() ? "" : "|") + type.Label + "|" + type.Pattern;
    return text;
}

SaveProposal ProposeSave(const std::filesystem::path& sourceFileName, SaveMode mode)
{
    const SaveFormat& format = SaveFormatFor(mode);
    SaveProposal proposal;
    proposal.FileName
        = Utf8Text(WithExtension(Utf8Path(FileNamePart(sourceFileName)), format.Extension));
    proposal.DefaultExtension = format.Extension + 1;
    // Works only because SaveFormatFor returns a reference into Table, not a copy: Dxf is row 1,
    // so its index is 2.
    proposal.FilterIndex = static_cast<int>(&format - Table.data()) + 1;
    return proposal;
}

} // namespace rastrel
