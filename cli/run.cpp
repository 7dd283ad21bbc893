#include "run.h"
#include "app/drawing.h"
#include "app/preview.h"
#include "app/reader_messages.h"
#include "app/scale_field.h"
#include "app/straightening_note.h"
#include "common/error.h"
#include "common/utf8_path.h"
#include "common/work_pool.h"
#include "exit_codes.h"
#include "export/file_output.h"
#include "export/number_format.h"
#include "formats/picture_formats.h"
#include "jobs.h"
#include "terminal_host.h"
#include "threshold_option.h"

#include <CLI/CLI.hpp>

#include <cmath>
#include <filesystem>
#include <iostream>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace rastrel::cli {
namespace {

    struct Options {
        std::vector<std::string> Inputs;
        std::string Output;
        std::string Format;
        int Passes = 3;
        std::string Scale;
        std::string DrawingScale;
        std::string Dpi;
        bool Quiet = false;
        int Jobs = 1;
        int Threads = 0;
        std::string Threshold;
        std::string Preview;
        int PreviewSize = DefaultPreviewSize;
        std::string MergeLines; // the tolerance as typed; empty without --merge-lines
        bool Deskew = false;
    };

    std::vector<std::string> FormatNames()
    {
        std::vector<std::string> names;
        for (const SaveFormat& format : SaveFormats())
            names.emplace_back(format.Name);
        return names;
    }

    // Separates a wrong command line from a failed conversion: RunCommandLine catches it and
    // returns ExitUsage. In this code it is thrown only before the first input is converted.
    class UsageError : public std::runtime_error {
        using std::runtime_error::runtime_error;
    };

    bool IsFolder(const std::string& path)
    {
        std::error_code ec;
        return !path.empty() && fs::is_directory(Utf8Path(path), ec);
    }

    // The format asked for, else the one the save command would take from the output name;
    // DXF without an output name.
    const SaveFormat& ChooseFormat(const Options& o)
    {
        if (!o.Format.empty())
            return *SaveFormatNamed(o.Format);
        if (o.Output.empty() || IsFolder(o.Output))
            return SaveFormatFor(SaveMode::Dxf);
        return SaveFormatFor(SaveModeForName(Utf8Path(o.Output)));
    }

    // The name handed to the save: the output file, the input's name inside the output folder,
    // or the input itself; the writer then puts its own extension on it.
    fs::path SaveName(const Options& o, const fs::path& input)
    {
        if (o.Output.empty())
            return input;
        if (IsFolder(o.Output))
            return Utf8Path(o.Output) / input.filename();
        return Utf8Path(o.Output);
    }

    // The preview's file: the name given, or <input stem>.png inside the folder given.
    fs::path PreviewName(const Options& o, const fs::path& input)
    {
        if (IsFolder(o.Preview))
            return Utf8Path(o.Preview) / input.stem().concat(".png");
        return Utf8Path(o.Preview);
    }

    // Every complaint passes here, so a reader's refusal is told in Japanese.
    void Complain(std::ostream& err, const std::string& input, const std::string& text)
    {
        err << "rastrel: " << input << ": " << JapaneseReaderText(text) << "\n";
    }

    float ReadOption(const std::string& name, const std::string& text)
    {
        const auto value = ReadNumber(text);
        if (!value)
            throw UsageError(name + " " + text + ": " + InvalidNumberText);
        return *value;
    }

    // The tolerance of --merge-lines in pixels: a number above 0, DefaultMergeTolerance for the
    // flag given alone.
    float MergeToleranceOf(const std::string& text)
    {
        if (text == "true")
            return DefaultMergeTolerance;
        const float tolerance = ReadOption("--merge-lines", text);
        if (!(tolerance > 0) || !std::isfinite(tolerance))
            throw UsageError("--merge-lines " + text + ": the tolerance must be above 0");
        return tolerance;
    }

    // Millimetres per pixel: given as they are, or from a drawing scale 1/N and a resolution,
    // given or recorded in each file, exactly as the calculator and the scale field give them.
    class ScaleChoice {
    public:
        // Leaves exactly one of fixed_ and drawingScale_ set, which is what For() relies on when
        // it dereferences drawingScale_. dpi_ is set only along with drawingScale_. A resolution
        // given by hand is tried out here, so a 0 is refused once for the batch and not once per
        // input.
        explicit ScaleChoice(const Options& o)
        {
            if (!o.Scale.empty() && !o.DrawingScale.empty())
                throw UsageError("--scale and --drawing-scale exclude each other");
            if (!o.Dpi.empty() && o.DrawingScale.empty())
                throw UsageError("--dpi goes with --drawing-scale");
            if (!o.DrawingScale.empty()) {
                drawingScale_ = ReadOption("--drawing-scale", o.DrawingScale);
                if (!o.Dpi.empty()) {
                    dpi_ = ReadOption("--dpi", o.Dpi);
                    if (!DrawingScaleFactor(*drawingScale_, *dpi_))
                        throw UsageError("--dpi " + o.Dpi + ": the resolution cannot be 0");
                }
            } else {
                fixed_ = ReadOption("--scale", o.Scale.empty() ? "1.0" : o.Scale);
            }
        }

        // The scale for one input, and what it was made of when it was computed. Throws Error
        // for a file that records no resolution when none was given.
        std::pair<float, std::string> For(const std::string& input) const
        {
            if (fixed_)
                return { *fixed_, {} };
            std::optional<float> dpi = dpi_;
            std::string source = "given";
            if (!dpi) {
                const auto recorded = ReadPictureInfo(Utf8Path(input)).Dpi;
                if (!recorded)
                    throw Error("the file records no resolution; give it with --dpi");
                dpi = static_cast<float>(recorded->X);
                source = "recorded in the file";
            }
            const auto factor = DrawingScaleFactor(*drawingScale_, *dpi);
            if (!factor)
                throw Error("no scale can be computed from this resolution");
            return { *factor,
                "scale " + ShowNumber(*factor) + " mm per pixel from 1/"
                    + FormatGeneral(*drawingScale_) + " at " + FormatGeneral(*dpi) + " dpi "
                    + source };
        }

    private:
        std::optional<float> fixed_;
        std::optional<float> drawingScale_;
        std::optional<float> dpi_;
    };

    // Converts and saves one input, its result lines to `out` and its complaints to `err`.
    // Returns the exit status it earns.
    int ConvertOne(const Options& o, const SaveFormat& format, const ScaleChoice& scales,
        const std::string& input, TerminalHost& host, std::ostream& out, std::ostream& err)
    {
        Drawing drawing;
        drawing.PassCount = o.Passes;
        // The command cleans every picture format; the desktop program, bitmaps only.
        drawing.CleanupReadsEveryFormat = true;
        drawing.Threshold = ThresholdOf(o.Threshold);
        if (!o.MergeLines.empty()) {
            drawing.MergeLines = true;
            drawing.MergeTolerance = MergeToleranceOf(o.MergeLines);
        }
        drawing.Deskew = o.Deskew;
        const fs::path inputPath = Utf8Path(input);
        host.Label = Utf8Text(inputPath.filename());
        try {
            const auto [scale, scaleNote] = scales.For(input);
            if (drawing.ScanData(inputPath, host) != ConversionResult::Completed
                || !drawing.DataReady) {
                if (InterruptRequested())
                    return ExitInterrupted;
                auto messages = host.TakeMessages();
                Complain(err, input,
                    messages.empty() ? "the conversion did not complete" : messages.front());
                return ExitFailed;
            }
            const fs::path name = SaveName(o, inputPath);
            drawing.ScaleFactor = scale;
            const WriterResult saved = drawing.SaveData(name, format.Mode, host);
            auto messages = host.TakeMessages();
            if (saved != WriterResult::Written) {
                // The writer has said why; a writer that failed without a word still fails.
                Complain(
                    err, input, messages.empty() ? "the file was not saved" : messages.front());
                return ExitFailed;
            }
            out << Utf8Text(WithExtension(name, format.Extension)) << ": "
                << drawing.List.SegmentCount() << " segments";
            if (!scaleNote.empty())
                out << " (" << scaleNote << ")";
            if (drawing.ChosenThreshold)
                out << " (threshold " << *drawing.ChosenThreshold << " chosen)";
            if (const std::string note = StraighteningNote(drawing.Straightening); !note.empty())
                out << " " << note;
            out << "\n";
            if (!o.Preview.empty()) {
                const fs::path preview = PreviewName(o, inputPath);
                WritePreview(drawing, inputPath, preview, o.PreviewSize);
                out << Utf8Text(preview) << ": preview\n";
            }
            return ExitOk;
        } catch (const Interrupted&) {
            return ExitInterrupted;
        } catch (const UnrecognisedPictureError& e) {
            // The fixed text alone does not tell a damaged file from a foreign one: add what
            // each decoder that tried it found.
            std::string text = e.what();
            for (const auto& reason : e.Reasons())
                text += "\n  " + JapaneseReaderText(reason);
            err << "rastrel: " << input << ": " << text << "\n";
            return ExitFailed;
        } catch (const std::exception& e) {
            host.EndWork();
            Complain(err, input, e.what());
            return ExitFailed;
        }
    }

    // One work pool for each conversion that may run at once, made when the command starts; a
    // conversion borrows one for its length.
    class PoolShelf {
    public:
        PoolShelf(std::size_t pools, unsigned threads)
        {
            for (std::size_t i = 0; i < pools; ++i)
                free_.push_back(std::make_unique<WorkPool>(threads));
        }

        // Runs `work` with a pool of its own: no more conversions run at once than there are
        // pools.
        template <class Work> int With(Work&& work)
        {
            std::unique_ptr<WorkPool> pool;
            {
                const std::lock_guard lock(mutex_);
                pool = std::move(free_.back());
                free_.pop_back();
            }
            const int status = work(*pool);
            const std::lock_guard lock(mutex_);
            free_.push_back(std::move(pool));
            return status;
        }

    private:
        std::mutex mutex_;
        std::vector<std::unique_ptr<WorkPool>> free_;
    };

    int Run(const Options& o)
    {
        if (!o.MergeLines.empty())
            static_cast<void>(MergeToleranceOf(o.MergeLines));
        const SaveFormat& format = ChooseFormat(o);
        const ScaleChoice scales(o);
        if (o.Inputs.size() > 1 && !o.Output.empty() && !IsFolder(o.Output))
            throw UsageError("with several inputs, --output must be an existing folder");
        if (o.Inputs.size() > 1 && !o.Preview.empty() && !IsFolder(o.Preview))
            throw UsageError("with several inputs, --preview must be an existing folder");

        CatchInterrupt();
        const bool terminal = !o.Quiet && ErrorOutputIsTerminal();
        const unsigned cores = WorkPool::EveryCore();
        if (const auto jobs
            = static_cast<unsigned>(std::min<std::size_t>(JobCount(o.Jobs), o.Inputs.size()));
            jobs > 1) {
            PoolShelf pools(jobs, ThreadsPerConversion(o.Threads, jobs, cores));
            // Each job has its own host, without a bar: one summary line stands for them all.
            const int status = RunJobs(
                o.Inputs.size(), jobs,
                [&](std::size_t i, std::ostream& out, std::ostream& err) {
                    return pools.With([&](WorkPool& pool) {
                        TerminalHost jobHost(false);
                        jobHost.Pool = &pool;
                        return ConvertOne(o, format, scales, o.Inputs[i], jobHost, out, err);
                    });
                },
                InterruptFlag(), std::cout, std::cerr, terminal);
            if (status == ExitInterrupted)
                std::cerr << "rastrel: interrupted; nothing more was written\n";
            return status;
        }
        WorkPool pool(ThreadsPerConversion(o.Threads, 1, cores));
        TerminalHost host(terminal);
        host.Pool = &pool;
        int status = ExitOk;
        for (const auto& input : o.Inputs) {
            const int one = ConvertOne(o, format, scales, input, host, std::cout, std::cerr);
            if (one == ExitInterrupted) {
                std::cerr << "rastrel: interrupted; nothing more was written\n";
                return ExitInterrupted;
            }
            if (one != ExitOk)
                status = ExitFailed;
        }
        return status;
    }

} // namespace
} // namespace rastrel::cli

int rastrel::cli::RunCommandLine(const std::vector<std::string>& arguments)
{
    CLI::App app { "Converts scanned line drawings into straight-line CAD data "
                   "(coordinate text, DXF R12 or JWC)." };
    app.name("rastrel");
    // On Windows CLI11 would take "/name" for an option; our options are the dashed ones on every
    // system, and a path that starts with "/" stays a path.
    app.allow_windows_style_options(false);
    Options o;
    app.add_option("INPUT", o.Inputs, "picture files to convert")->required();
    app.add_option("-o,--output", o.Output,
        "one INPUT: the output file; several: an existing folder. "
        "Default: beside each input, under its own name.");
    app.add_option("-f,--format", o.Format,
           "txt | dxf | jwc. Default: from the --output file's extension "
           "(.dxf -> dxf, .jwc -> jwc, any other -> txt); dxf when no output file name is given.")
        ->check(CLI::IsMember(FormatNames(), CLI::ignore_case));
    app.add_option("-p,--passes", o.Passes,
           "cleanup iterations 0..16 (default 3); 0 reads the picture as it is")
        ->check(CLI::Range(0, 16));
    app.add_option("-s,--scale", o.Scale, "millimetres per pixel (default 1.0)");
    app.add_option("--drawing-scale", o.DrawingScale,
        "the drawing's scale 1/N: the scale becomes N / dpi x 25.4 mm per pixel");
    app.add_option("--dpi", o.Dpi,
        "with --drawing-scale: the scan's resolution (default: the one recorded in the file)");
    app.add_flag("-q,--quiet", o.Quiet, "no progress display");
    app.add_option("-j,--jobs", o.Jobs,
           "convert N inputs at once (default 1; 0: one per core); the result lines keep the "
           "inputs' order")
        ->check(CLI::NonNegativeNumber);
    app.add_option("-t,--threads", o.Threads,
           "threads for one conversion and its save (default 0: one per core; 1: one thread); "
           "with -j, the jobs and their threads together use at most one per core")
        ->check(CLI::NonNegativeNumber);
    app.add_option("--threshold", o.Threshold,
           "first make the picture black and white: luminance at most T (0..255) is black; auto "
           "picks T by Otsu's method and prints it. Default: only exact black is ink")
        ->type_name("T|auto")
        ->check(ThresholdValidator());
    auto* preview
        = app.add_option("--preview", o.Preview,
                 "after the save, a PNG picture of the result: the ink in light grey, the "
                 "segments in red. With several inputs an existing folder, where each is "
                 "named after its input (plan.bmp -> plan.png)")
              ->type_name("FILE");
    app.add_option("--preview-size", o.PreviewSize,
           "the preview's longer side at most N pixels (default 2000)")
        ->type_name("N")
        ->check(CLI::Range(1, std::numeric_limits<int>::max()))
        ->needs(preview);
    // A flag, so that it never takes the input after it as its value; alone CLI11 gives it the
    // text "true".
    app.add_flag("--merge-lines", o.MergeLines,
           "after the trace, join the pieces of each straight line (staircases of a slanted or "
           "skewed line included) into one segment, within TOL pixels of it (default 1.0); "
           "lines within 0.05° of horizontal, vertical or 45° become exactly so")
        ->type_name("[=TOL]");
    app.add_flag("--deskew", o.Deskew,
        "measure the scan's skew (up to ±5°) from its long lines and turn the traced segments "
        "back about the sheet's centre; the result line tells the angle");
    app.set_version_flag("--version", std::string("rastrel ") + RASTREL_VERSION);
    try {
        std::vector<char*> argv;
        for (const std::string& argument : arguments)
            argv.push_back(const_cast<char*>(argument.c_str()));
        app.parse(static_cast<int>(argv.size()), argv.data());
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForVersion& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        app.exit(e);
        return ExitUsage;
    }
    try {
        return Run(o);
    } catch (const UsageError& e) {
        std::cerr << "rastrel: " << e.what() << "\n";
        return ExitUsage;
    }
}
