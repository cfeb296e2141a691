// drevane-decimate: decimates a recorded measurement with DrevaneLibrary's decimating processor.
#include "app/Program.h"

#include <cstdio>
#include <exception>
#include <iostream>

int main(int argc, char** argv)
{
    std::ios::sync_with_stdio(false);
    try {
        return quorvel::drevane::decimate::runProgram(argc, argv);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "drevane-decimate: error: %s\n", error.what());
        return 1;
    }
}
