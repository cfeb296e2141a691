#include "plot/PictureModule.h"

#include <gmock/gmock.h>

#include <filesystem>
#include <fstream>
#include <string>

using namespace quorvel::drevane::decimate::plot;
using testing::HasSubstr;

namespace {

// The test program lies in the same bin/ folder as drevane-decimate, so it finds the same module.
TEST(PictureModuleTest, TheProgramsModuleDrawsAPicture)
{
    const LoadedPictureModule module = loadProgramsPictureModule();
    ASSERT_TRUE(module.encode) << module.error;
    PlotData data({"volts"}, {"average"}, 10'000'000, plotColumnsFor(64));
    data.addBandValue(0, 10'000'000, 1);
    data.addPolicyValue(0, 0, 10'000'000, 1);
    std::string png;
    std::string error;
    EXPECT_TRUE(module.encode(PlotFormat::Png, data, {"in.csv", "1s", TimeLabels{}}, 64, 48, png, error)) << error;
    EXPECT_EQ(png.substr(0, 8), "\x89PNG\r\n\x1a\n");
}

// A file that is no module, or a library without the entry point, is named in the error with the
// loader's reason.
TEST(PictureModuleTest, AnythingButTheModuleIsRefusedWithTheLoadersReason)
{
    const std::string notAModule = testing::TempDir() + "not-a-module.so";
    std::ofstream(notAModule) << std::string(4096, 'x');
    for (const auto& [path, reason] : {std::pair<std::string, const char*>{notAModule, "invalid ELF header"},
                                       {DREVANE_LIBRARY_WITHOUT_ENTRY, encodePictureSymbol},
                                       {testing::TempDir() + "missing.so", "No such file"}}) {
        const LoadedPictureModule module = loadPictureModule(path);
        EXPECT_FALSE(module.encode) << path;
        EXPECT_THAT(module.error, HasSubstr("the drawing module " + path + " cannot be loaded: "));
        EXPECT_THAT(module.error, HasSubstr(reason));
    }
    std::filesystem::remove(notAModule);
}

} // namespace
