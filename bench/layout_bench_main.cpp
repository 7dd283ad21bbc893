// layout_bench [--sheets A0,A1...] [OPTIONS]: the picture layouts benchmark of rastrel_bench
// (--parts layouts) on its own. It links nothing of the core library, so it builds and runs
// against any build of the rastrel command given with --cli, even while the core does not build.
#include "layout_bench.h"

#include <iostream>
#include <sstream>

int main(int argc, char** argv)
{
    rastrel::bench::LayoutBenchOptions options;
    const std::vector<std::string> args(argv + 1, argv + argc);
    try {
        for (std::size_t i = 0; i < args.size(); ++i) {
            if (args[i] == "--sheets" && i + 1 < args.size()) {
                options.Sheets.clear();
                std::stringstream list(args[++i]);
                for (std::string s; std::getline(list, s, ',');)
                    options.Sheets.push_back(s);
            } else if (!rastrel::bench::ParseLayoutOption(args, i, options)) {
                std::cerr << "usage: layout_bench [--sheets A0] [OPTIONS]\n"
                          << rastrel::bench::LayoutOptionsHelp;
                return 2;
            }
        }
    } catch (const std::invalid_argument& e) {
        std::cerr << "layout_bench: " << e.what() << "\n";
        return 2;
    }
    try {
        return rastrel::bench::RunLayoutBench(options, RASTREL_CLI);
    } catch (const std::exception& e) {
        std::cerr << "layout_bench: " << e.what() << "\n";
        return 1;
    }
}
