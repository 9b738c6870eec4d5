// Build-time tool: writes the bundle's Turtle files into the directory given on the command line.
#include <cstdio>
#include <fstream>
#include <string>

#include "lv2/ttl_writer.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s BUNDLE_DIR\n", argv[0]);
        return 2;
    }
    const std::string dir = argv[1];
    const std::pair<const char*, std::string> files[] = {
        {"manifest.ttl", tessaphon::lv2::manifest_ttl()},
        {"tessaphon.ttl", tessaphon::lv2::plugin_ttl()},
        {"presets.ttl", tessaphon::lv2::presets_ttl()},
    };
    for (const auto& [name, text] : files) {
        std::ofstream out(dir + "/" + name, std::ios::binary);
        out << text;
        if (!out.flush()) {
            std::fprintf(stderr, "cannot write %s/%s\n", dir.c_str(), name);
            return 1;
        }
    }
    return 0;
}
