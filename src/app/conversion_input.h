// The one place that decides how a conversion, and the preview of its result, read a picture
// file: which reader (the cleanup's own bitmap reader or the picture formats), whether the rows
// pass through a luminance threshold first, and which sink they end in (the trace's ink, the
// cleanup's planes, the preview's canvas). The picture is never held whole at its own depth.
#pragma once

#include "common/outcome.h"
#include "formats/picture_formats.h"

#include <filesystem>
#include <optional>

namespace rastrel {

class Host;
class InkMask;
class RowSink;

// What counts as ink: the picture's exact black, every pixel at most a luminance level, or at
// most the level Otsu's method picks from the picture's own luminance histogram.
enum class ThresholdMode { ExactBlack, Level, Auto };

struct InkThreshold {
    ThresholdMode Mode = ThresholdMode::ExactBlack;
    int Level = 0; // 0 to 255, for ThresholdMode::Level
};

struct ReadingChoice {
    int PassCount = 3; // cleanup iterations; 0 reads every picture format straight into the trace
    // With cleanup iterations, a file that does not begin with the bitmap signature is read by
    // the picture formats (and cleaned as the same picture saved as a 24-bit bitmap would be);
    // without it every file goes to the cleanup's own bitmap reader.
    bool CleanupReadsEveryFormat = false;
    InkThreshold Threshold;
};

// What a picture is read for: the trace, which may take a raster image's run-length encoded rows
// as they are stored (they cannot be traced), or the preview, which always wants the pixels.
enum class ReadingFor { Trace, Preview };

struct InputRead {
    LoadedRows Loaded;
    std::optional<int> ChosenThreshold; // the level Otsu's method picked, for ThresholdMode::Auto
};

// Reads `fileName` as `choice` says into `sink`. With a threshold the sink receives 1-bit rows
// (index 1 black); with ThresholdMode::Auto the file is read twice, first into a histogram.
// Throws the reader's Error; `sink` may then hold part of a picture.
InputRead ReadInput(const ReadingChoice& choice, const std::filesystem::path& fileName,
    RowSink& sink, ReadingFor purpose = ReadingFor::Trace);

// Reads `fileName` with the cleanup's own bitmap reader (Windows bitmaps only, whatever the
// extension) and cleans it as CleanPicture does; the rows go straight into the cleanup's planes
// as the file is read. A file the reader refuses throws its Error before any pass runs or any
// host call is made. `cleaned` receives the ink of the cleaned picture.
ConversionResult ConvertImageFile(
    const std::filesystem::path& fileName, int passCount, Host& host, InkMask& cleaned);

} // namespace rastrel
