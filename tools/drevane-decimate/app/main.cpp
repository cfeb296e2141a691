// drevane-decimate: decimates a recorded measurement with DrevaneLibrary's decimating processor.
#include "app/Program.h"

#include <QHash>

#include <cstdio>
#include <exception>
#include <iostream>

int main(int argc, char** argv)
{
    std::ios::sync_with_stdio(false);
    // Before any hash is made: a fixed seed gives the quantity lines of the log one order in
    // every run, so that two runs of one input can be compared.
    qSetGlobalQHashSeed(0);
    try {
        return quorvel::drevane::decimate::runProgram(argc, argv);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "drevane-decimate: error: %s\n", error.what());
        return 1;
    }
}
