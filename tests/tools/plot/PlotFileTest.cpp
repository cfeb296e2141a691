/*
 * Takes PlotFile from opening to writing, with real files in a directory of each test's own.
 * Opening picks the format from the name and gives either a file or an error text; writing hands
 * the data to an encoder function and returns an empty string on success or a message. The tests
 * then read the file back as bytes and check signatures, remains of older contents and, for SVG
 * and PDF, the structure of the document. One test depends on when the opened object goes out of
 * scope, because a new file that was never written vanishes with it.
 */
#include "plot/PlotFile.h"

#include <QSet>
#include <QString>
#include <QXmlStreamReader>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>

using namespace quorvel::drevane::decimate::plot;
using quorvel::drevane::decimate::TimeUnit;

namespace {

constexpr unsigned long long period = 10'000'000;

// Gives each test an empty directory, named after the test so that tests running side by side do
// not share files, and removes it afterwards.
class PlotFileTest : public testing::Test {
protected:
    void SetUp() override
    {
        m_directory = std::filesystem::path(testing::TempDir()) /
                      ("plot-file-" + std::string(testing::UnitTest::GetInstance()->current_test_info()->name()));
        // Clears what an interrupted earlier run may have left, since the tests check which files
        // exist and what they hold.
        std::filesystem::remove_all(m_directory);
        std::filesystem::create_directories(m_directory);
    }
    void TearDown() override { std::filesystem::remove_all(m_directory); }

    std::string pathOf(const std::string& name) const { return (m_directory / name).string(); }

    // Binary mode keeps line endings as they are, which the checks of the PNG signature and the
    // PDF ending rely on. A file that cannot be opened reads as an empty string.
    static std::string contentsOf(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    // Three panels, the last one without values.
    static PlotData threeQuantities()
    {
        // The ampersand has to be escaped in an SVG, so this name also tests that the document
        // stays well-formed.
        PlotData data({"volts", "amps & more", "dead"}, {"average", "max"}, period, plotColumnsFor(640));
        for (unsigned long long k = 0; k < 500; ++k) {
            // Values run from 0 to 16 in a sawtooth, with the band one below and one above; the
            // max policy lies on the band's upper edge.
            const double value = static_cast<double>(k % 17);
            for (std::size_t quantity = 0; quantity < 2; ++quantity) {
                data.addBandValue(quantity, (k + 1) * period, value - 1);
                data.addBandValue(quantity, (k + 1) * period, value + 1);
                data.addPolicyValue(quantity, 0, (k + 1) * period, value);
                data.addPolicyValue(quantity, 1, (k + 1) * period, value + 1);
            }
            data.addBandValue(2, (k + 1) * period, std::numeric_limits<double>::quiet_NaN());
        }
        return data;
    }

    std::filesystem::path m_directory;
};

TEST_F(PlotFileTest, TheFormatComesFromTheNamesEndingInAnyCase)
{
    // The first element fixes the type of the list, so the braces after it can leave the type out.
    for (const auto& [name, format] : {std::pair{"a.png", PlotFormat::Png},
                                       {"B.PNG", PlotFormat::Png},
                                       {"c.svg", PlotFormat::Svg},
                                       {"d.SvG", PlotFormat::Svg},
                                       {"e.pdf", PlotFormat::Pdf},
                                       {"F.PDF", PlotFormat::Pdf}}) {
        const PlotFile::Opened opened = PlotFile::open(pathOf(name));
        ASSERT_TRUE(opened.file) << name << ": " << opened.error;
        EXPECT_EQ(opened.file->format(), format) << name;
    }
}

TEST_F(PlotFileTest, AnyOtherNameOrAnUnwritablePlaceIsRefusedAtOnce)
{
    std::filesystem::create_directory(pathOf("directory.png"));
    // The ending must come last in the name and include its dot, so png and a.png.txt fail. The
    // final two have a proper ending but cannot be written: one lacks its parent directory, the
    // other is a directory itself.
    for (const std::string& path :
         {pathOf("picture.jpg"), pathOf("picture"), pathOf("png"), pathOf("a.png.txt"), pathOf("pdf"), pathOf("a.pdf~"),
          pathOf("missing/picture.png"), pathOf("directory.png")}) {
        const PlotFile::Opened opened = PlotFile::open(path);
        EXPECT_FALSE(opened.file) << path;
        EXPECT_NE(opened.error.find(path), std::string::npos) << opened.error;
    }
    // A refused name must not create the file on the way.
    EXPECT_FALSE(std::filesystem::exists(pathOf("picture.jpg")));
}

// A run that fails before drawing leaves no empty picture behind, and an existing file as it was.
TEST_F(PlotFileTest, AFileNeverWrittenIsLeftAsItWas)
{
    {
        // The temporary stream closes at the end of this statement, so the text is in the file
        // before it is opened again.
        std::ofstream(pathOf("old.png")) << "an older picture";
        // Both objects live only in this block; their destruction at its end is what removes the
        // new file, in time for the checks that follow.
        const PlotFile::Opened created = PlotFile::open(pathOf("new.png"));
        const PlotFile::Opened existing = PlotFile::open(pathOf("old.png"));
        ASSERT_TRUE(created.file && existing.file);
        // Opening alone already creates the file, so the check after the block shows a removal and
        // not a file that never was.
        EXPECT_TRUE(std::filesystem::exists(pathOf("new.png")));
    }
    EXPECT_FALSE(std::filesystem::exists(pathOf("new.png")));
    EXPECT_EQ(contentsOf(pathOf("old.png")), "an older picture");
}

TEST_F(PlotFileTest, APngReplacesAWholeLongerFile)
{
    // Much longer than the picture, so old bytes would remain behind it if the file were
    // overwritten without being shortened.
    std::ofstream(pathOf("plot.png")) << std::string(4'000'000, 'x');
    const PlotFile::Opened opened = PlotFile::open(pathOf("plot.png"));
    ASSERT_TRUE(opened.file);
    EXPECT_EQ(opened.file->write(drevane_decimate_encode_picture, threeQuantities(),
                                 {"in.csv", "1s", TimeLabels{TimeUnit::Seconds}}, 640, 480),
              "");
    const std::string png = contentsOf(pathOf("plot.png"));
    // The eight bytes that begin every PNG file.
    EXPECT_EQ(png.substr(0, 8), "\x89PNG\r\n\x1a\n");
    EXPECT_EQ(png.find("xxxx"), std::string::npos);
    EXPECT_LT(png.size(), 1'000'000U);
}

TEST_F(PlotFileTest, APictureSizeCairoCannotDrawIsAnError)
{
    const PlotFile::Opened opened = PlotFile::open(pathOf("plot.png"));
    ASSERT_TRUE(opened.file);
    // A zero width, a negative height, and a width above the 32767 pixels that cairo accepts for
    // an image. One opened file takes all three attempts, and each must report its error.
    for (const auto& [width, height] : {std::pair{0, 100}, {100, -1}, {40000, 100}}) {
        EXPECT_NE(opened.file
                      ->write(drevane_decimate_encode_picture, threeQuantities(),
                              {"in.csv", "1s", TimeLabels{TimeUnit::Seconds}}, width, height)
                      .find("cannot be drawn"),
                  std::string::npos);
    }
    EXPECT_EQ(contentsOf(pathOf("plot.png")), "");
}

// Whatever a failing encoder left behind, the file keeps what it had.
TEST_F(PlotFileTest, APictureThatCannotBeDrawnLeavesTheFileAsItWas)
{
    std::ofstream(pathOf("plot.png")) << "an older picture";
    const PlotFile::Opened opened = PlotFile::open(pathOf("plot.png"));
    ASSERT_TRUE(opened.file);
    // Takes the encoder's place with the same parameters. It fills the output partly and returns
    // false, so write has to go by the result and not by whether there is something in encoded.
    const EncodePicture failing = [](PlotFormat, const PlotData&, const PlotDescription&, int, int,
                                     std::string& encoded, std::string& error) noexcept {
        encoded = "half a picture";
        error = "out of memory";
        return false;
    };
    EXPECT_EQ(opened.file->write(failing, threeQuantities(), {"in.csv", "1s", TimeLabels{}}, 640, 480),
              pathOf("plot.png") + ": the picture could not be drawn: out of memory");
    EXPECT_EQ(contentsOf(pathOf("plot.png")), "an older picture");
}

// One group per panel, named so, with every id in the document unique.
TEST_F(PlotFileTest, AnSvgIsWellFormedXmlWithOneGroupPerPanel)
{
    const PlotFile::Opened opened = PlotFile::open(pathOf("plot.svg"));
    ASSERT_TRUE(opened.file);
    // The angle brackets in the input's name need escaping too, or the document would not parse.
    EXPECT_EQ(opened.file->write(drevane_decimate_encode_picture, threeQuantities(), {"in <1>.csv", "1s", TimeLabels{}},
                                 640, 480),
              "");
    const std::string svg = contentsOf(pathOf("plot.svg"));

    // Every panel is drawn in the page (not a definition) and has something in it.
    QXmlStreamReader reader(QByteArray::fromStdString(svg));
    QStringList panels;
    QList<int> panelContents;
    QSet<QString> ids;
    int idCount = 0;
    // The stack of open elements. A panel's group is pushed as panel instead of g, so its end tag
    // can be told from those of groups inside it.
    QStringList openElements;
    int openPanel = -1;
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        if (token == QXmlStreamReader::EndElement) {
            // The reader reports an end for each start, self-closing elements included, so every
            // pop matches one push.
            if (openElements.takeLast() == QLatin1String("panel")) {
                openPanel = -1;
            }
            continue;
        }
        if (token != QXmlStreamReader::StartElement) {
            continue;
        }
        const QXmlStreamAttributes attributes = reader.attributes();
        if (attributes.hasAttribute("id")) {
            ids.insert(attributes.value("id").toString());
            ++idCount;
        }
        const bool panel = reader.name() == QLatin1String("g") && attributes.value("class") == QLatin1String("panel");
        if (panel) {
            EXPECT_EQ(openPanel, -1) << "a panel inside a panel";
            // Elements under defs are definitions that show only where something refers to them.
            EXPECT_FALSE(openElements.contains("defs"));
            panels.append(attributes.value("id").toString());
            panelContents.append(0);
            openPanel = static_cast<int>(panels.size()) - 1;
        } else if (openPanel >= 0) {
            // Counts descendants at any depth, not only direct children.
            ++panelContents[openPanel];
        }
        openElements.append(panel ? QStringLiteral("panel") : reader.name().toString());
    }
    // The loop also ends at a parse error, so only this check shows that the whole document was
    // read.
    ASSERT_FALSE(reader.hasError()) << reader.errorString().toStdString() << " at line " << reader.lineNumber();
    EXPECT_EQ(panels, (QStringList{"panel-1", "panel-2", "panel-3"}));
    for (const int contents : panelContents) {
        // Holds for the panel without values as well, which must not be an empty group.
        EXPECT_GT(contents, 3);
    }
    // The set drops repeats, so equal counts mean that no id occurs twice.
    EXPECT_EQ(ids.size(), idCount);
}

// The search resumes one character after each match, so overlapping ones count too: aa occurs
// twice in aaa.
std::size_t occurrences(const std::string& text, const std::string& part)
{
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

// Read without a PDF renderer: one page of the picture's size in points, its fonts embedded, the
// input named as its title, and the file complete.
TEST_F(PlotFileTest, APdfIsOnePageOfThePicturesSizeWithItsFontsEmbedded)
{
    std::ofstream(pathOf("plot.pdf")) << std::string(100'000, 'x');
    const PlotFile::Opened opened = PlotFile::open(pathOf("plot.pdf"));
    ASSERT_TRUE(opened.file);
    EXPECT_EQ(opened.file->write(drevane_decimate_encode_picture, threeQuantities(),
                                 {"in.csv", "1s", TimeLabels{TimeUnit::Seconds}}, 640, 480),
              "");
    const std::string pdf = contentsOf(pathOf("plot.pdf"));
    EXPECT_EQ(pdf.substr(0, 5), "%PDF-");
    // The last character that is not a newline should be the F of %%EOF, and four before it the
    // marker starts. Comparing the whole rest of the file allows exactly one newline after it.
    EXPECT_EQ(pdf.substr(pdf.find_last_not_of('\n') - 4), "%%EOF\n");
    EXPECT_EQ(pdf.find("xxxx"), std::string::npos);
    // The text /Type /Page also begins /Type /Pages, the node of the page tree, so a file with one
    // of each counts 2 - 1 = 1.
    EXPECT_EQ(occurrences(pdf, "/Type /Page") - occurrences(pdf, "/Type /Pages"), 1U);
    EXPECT_NE(pdf.find("/MediaBox [ 0 0 640 480 ]"), std::string::npos);
    // This also matches /FontFile2 and /FontFile3, the keys for other kinds of embedded font.
    EXPECT_NE(pdf.find("/FontFile"), std::string::npos);
    EXPECT_NE(pdf.find("/Title (in.csv)"), std::string::npos);
}

} // namespace
