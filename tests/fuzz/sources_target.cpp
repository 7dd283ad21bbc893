// A fuzz target for every reader of the program's registry at once, through byte sources that
// misbehave. The input's first four bytes say how the source behaves (as it should, with reads
// cut short in the middle of the file, failing part-way, or over a file that has grown or shrunk
// since its length was taken), where, and in what windows; the rest is the file, read by the
// reader whose signature it carries (a built-in entry for the others). The rows go at once into
// the trace's ink mask and the cleanup's planes through a checker of the sink's contract: one
// Begin with a size inside the limits, no row before it, each row once and inside the picture,
// and every row by the time a read returns. From a source that behaves, the read must give what
// reading the whole file from memory gives: the same refusal, or the same ink and planes.
#include "fuzz_conversion.h"

#include "cleanup/cleanup_planes.h"
#include "common/error.h"
#include "formats/byte_source.h"
#include "formats/picture_formats.h"
#include "raster/ink_mask.h"
#include "raster/picture_limits.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>
#include <vector>

namespace {

using namespace rastrel;

constexpr std::size_t ControlBytes = 4;

[[noreturn]] void Broken(const std::string& what)
{
    std::fprintf(stderr, "fuzz_sources: %s\n", what.c_str());
    std::abort();
}

enum class Behaviour { Behaves, ShortReads, FailsPartWay, Grown, Shrunk, Kinds };

// A file on a source that keeps its contract, or breaks it as a disk or a file being written
// may: reads that stop short inside the file, a read that fails from `at` on, a length taken
// before the file grew past `at` (the bytes past it are still there) or before it shrank by
// `at` + 1 bytes (the length promises more than the reads give).
class MisbehavingSource final : public ByteSource {
public:
    MisbehavingSource(std::span<const std::uint8_t> file, Behaviour behaviour, std::uint64_t at,
        std::size_t window)
        : file_(file)
        , behaviour_(behaviour)
        , at_(at)
        , window_(window)
    {
    }

    std::uint64_t Size() const override
    {
        switch (behaviour_) {
        case Behaviour::Grown:
            return std::min<std::uint64_t>(at_, file_.size());
        case Behaviour::Shrunk:
            return file_.size() + at_ + 1;
        default:
            return file_.size();
        }
    }

    std::size_t ReadAt(std::uint64_t offset, std::span<std::uint8_t> out) override
    {
        if (behaviour_ == Behaviour::FailsPartWay && offset + out.size() > at_)
            throw Error("the disk went away");
        if (offset >= file_.size() || out.empty())
            return 0;
        std::size_t n
            = static_cast<std::size_t>(std::min<std::uint64_t>(out.size(), file_.size() - offset));
        if (behaviour_ == Behaviour::ShortReads)
            n = std::min(n, window_);
        std::memcpy(out.data(), file_.data() + offset, n);
        return n;
    }

    std::size_t Window() const override { return window_; }

private:
    std::span<const std::uint8_t> file_;
    Behaviour behaviour_;
    std::uint64_t at_;
    std::size_t window_;
};

// Checks the contract of a reader with its sink and hands every call on to two sinks.
class ContractSink final : public RowSink {
public:
    ContractSink(RowSink& first, RowSink& second)
        : first_(first)
        , second_(second)
    {
    }

    void Begin(const RowFormat& format) override
    {
        if (begun_)
            Broken("the reader began twice");
        if (format.Width < 0 || format.Height < 0
            || PictureSizeRefusal(static_cast<std::uint64_t>(format.Width),
                static_cast<std::uint64_t>(format.Height)))
            Broken("the reader began a picture outside the limits");
        const int bits = format.BitCount;
        if ((bits != 1 && bits != 4 && bits != 8 && bits != 24) || format.Palette.size() > 256)
            Broken("the reader began rows of depth " + std::to_string(bits) + " with "
                + std::to_string(format.Palette.size()) + " palette entries");
        begun_ = true;
        delivered_.assign(static_cast<std::size_t>(format.Height), false);
        first_.Begin(format);
        second_.Begin(format);
    }

    void Row(std::int32_t y, const std::uint8_t* pixels) override
    {
        if (!begun_)
            Broken("a row came before the picture began");
        if (y < 0 || static_cast<std::size_t>(y) >= delivered_.size())
            Broken("row " + std::to_string(y) + " is outside the picture");
        if (delivered_[static_cast<std::size_t>(y)])
            Broken("row " + std::to_string(y) + " came twice");
        delivered_[static_cast<std::size_t>(y)] = true;
        first_.Row(y, pixels);
        second_.Row(y, pixels);
    }

    // After a read that returned: a picture that began has had every row.
    void CheckFinished() const
    {
        if (begun_ && std::find(delivered_.begin(), delivered_.end(), false) != delivered_.end())
            Broken("a read returned without delivering every row");
    }

private:
    RowSink& first_;
    RowSink& second_;
    bool begun_ = false;
    std::vector<bool> delivered_;
};

// The reader the file's first bytes name: the plug-in slot's decoder whose signature it carries,
// or else one of the built-in entries, as `choice` says.
const PictureFormat& ReaderFor(
    const PictureFormats& formats, std::span<const std::uint8_t> file, std::uint8_t choice)
{
    std::vector<const PictureFormat*> builtIn;
    for (const PictureFormat& format : formats.Formats()) {
        if (format.Filter && format.Filter->IsSupported && format.Filter->IsSupported(file))
            return format;
        if (!format.Filter)
            builtIn.push_back(&format);
    }
    return *builtIn[choice % builtIn.size()];
}

struct Outcome {
    std::string Refusal; // empty when the read returned
    InkMask Ink;
    CleanupPlanes Planes;
};

void Read(const PictureFormat& format, ByteSource& source, RowSink& sink)
{
    if (format.Filter)
        static_cast<void>(format.Filter->ReadRows(source, sink));
    else
        static_cast<void>(format.ReadRows(source, sink, EncodedRows::Deliver));
}

bool SamePlanes(const CleanupPlanes& a, const CleanupPlanes& b)
{
    if (a.Width() != b.Width() || a.Height() != b.Height())
        return false;
    for (std::int32_t y = 0; y < a.Height(); ++y)
        for (std::int32_t x = 0; x < a.Width(); ++x)
            if (a.ClassAt(x, y) != b.ClassAt(x, y))
                return false;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const PictureFormats formats = PictureFormats::Standard();
    if (size < ControlBytes || size > fuzz::MaxInputBytes)
        return 0;
    const std::span<const std::uint8_t> file(data + ControlBytes, size - ControlBytes);
    const auto behaviour = static_cast<Behaviour>(data[0] % static_cast<int>(Behaviour::Kinds));
    const std::uint64_t at = file.size() * data[1] / 256;
    const std::size_t window = 1 + data[2];
    const PictureFormat& format = ReaderFor(formats, file, data[3]);
    if (fuzz::ClaimsTooMuch(formats, format.Extension, file))
        return 0;

    MisbehavingSource source(file, behaviour, at, window);
    InkMaskSink ink;
    CleanupPlanesSink planes;
    ContractSink contract(ink, planes);
    Outcome read;
    try {
        Read(format, source, contract);
        contract.CheckFinished();
        read.Ink = ink.Take();
        read.Planes = planes.Finish();
    } catch (const Error& error) {
        read.Refusal = fuzz::RefusalOf(error);
    }
    if (behaviour != Behaviour::Behaves)
        return 0;

    // Read whole from memory, the same reader must come to the same end.
    Outcome whole;
    try {
        MemorySource memory(file);
        InkMaskSink wholeInk;
        CleanupPlanesSink wholePlanes;
        ContractSink both(wholeInk, wholePlanes);
        Read(format, memory, both);
        whole.Ink = wholeInk.Take();
        whole.Planes = wholePlanes.Finish();
    } catch (const Error& error) {
        whole.Refusal = fuzz::RefusalOf(error);
    }
    if (fuzz::NoticedByPieces(read.Refusal) || fuzz::NoticedByPieces(whole.Refusal))
        return 0;
    if (read.Refusal != whole.Refusal)
        Broken("read in windows, the file ends in \"" + read.Refusal + "\", read whole in \""
            + whole.Refusal + "\"");
    if (!read.Refusal.empty() || fuzz::PixelsDependOnPieces(format.Extension, file))
        return 0;
    if (!fuzz::SameInk(read.Ink, whole.Ink))
        Broken("read in windows, the file gives other ink");
    if (!SamePlanes(read.Planes, whole.Planes))
        Broken("read in windows, the file gives other planes");
    return 0;
}
