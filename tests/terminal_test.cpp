// The terminal front end's parts: the sixel bands read back by a decoder (and libsixel's
// encoding of the same bands as the reference), the keys and answers read from the
// terminal, and the questions asked of scripted terminals through a pseudo-terminal.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <deque>
#include <functional>
#include <poll.h>
#include <pty.h>
#include <random>
#include <sixel.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

#include "assets/palette.h"
#include "control/emulated/pc.h"
#include "control/host/clock.h"
#include "control/terminal/detect.h"
#include "control/terminal/input.h"
#include "control/terminal/layout.h"
#include "control/terminal/sixel.h"
#include "tests/emulated_run.h"
#include "tests/terminal_personas.h"
#include "tests/terminal_screen.h"

namespace {

constexpr int SettledFrame = 180;

// --- The sixel encoding of a band ---------------------------------------------------------

struct Band {
    const char* name;
    int width, height;
    std::function<uint8_t(int x, int y)> colour;
};

std::vector<uint8_t> colours(const Band& band) {
    std::vector<uint8_t> colours;
    for (int y = 0; y < band.height; ++y)
        for (int x = 0; x < band.width; ++x)
            colours.push_back(band.colour(x, y));
    return colours;
}

std::string sixelString(const std::string& body, int width, int height) {
    return "\033[1;1H\033P0;1;0q\"1;1;" + std::to_string(width) + ";" + std::to_string(height) +
           body + "\033\\";
}

// The band drawn at the top left of a screen of one-pixel cells, as tall as whole sixels.
TerminalScreen drawn(const std::string& sixels, int width, int height) {
    TerminalScreen screen(width, (height + 5) / 6 * 6, 1, 1);
    screen.feed(sixels);
    return screen;
}

std::string libsixelString(const std::vector<uint8_t>& colours, int width, int height,
                           const uint8_t* levels) {
    std::string out;
    sixel_dither_t* dither = nullptr;
    sixel_output_t* output = nullptr;
    EXPECT_EQ(sixel_dither_new(&dither, SixelColours, nullptr), SIXEL_OK);
    EXPECT_EQ(sixel_output_new(
                  &output,
                  [](char* data, int size, void* text) {
                      static_cast<std::string*>(text)->append(data, static_cast<size_t>(size));
                      return 0;
                  },
                  &out, nullptr),
              SIXEL_OK);
    sixel_dither_set_palette(dither, const_cast<uint8_t*>(levels));
    sixel_dither_set_pixelformat(dither, SIXEL_PIXELFORMAT_PAL8);
    sixel_dither_set_diffusion_type(dither, SIXEL_DIFFUSE_NONE);
    EXPECT_EQ(sixel_encode(const_cast<uint8_t*>(colours.data()), width, height, 8, dither, output),
              SIXEL_OK);
    sixel_output_unref(output);
    sixel_dither_unref(dither);
    return out;
}

const std::vector<Band>& bands() {
    static const std::vector<Band> bands = {
        {"one pixel", 1, 1, [](int, int) { return uint8_t{5}; }},
        {"one colour, two sixel rows", 40, 12, [](int, int) { return uint8_t{3}; }},
        {"rows of every colour, a part-filled last sixel row", 17, 13,
         [](int, int y) { return static_cast<uint8_t>(y % 9); }},
        {"columns of every colour", 23, 7, [](int x, int) { return static_cast<uint8_t>(x % 9); }},
        {"all nine in one column", 1, 9, [](int, int y) { return static_cast<uint8_t>(y); }},
        {"long runs and a wave", 640, 20,
         [](int x, int y) { return static_cast<uint8_t>(y * 40 > (x % 300) ? 3 : 1); }},
        {"noise", 97, 29,
         [](int x, int y) { return static_cast<uint8_t>((x * 7919 + y * 104729) % 9); }},
        {"sparse colours in a field", 120, 16,
         [](int x, int y) {
             return static_cast<uint8_t>(x == 60 && y == 9 ? 6 : x > 100 ? 2 : 4);
         }},
    };
    return bands;
}

TEST(SixelBand, EveryPixelReadsBackAndRowsBelowTheBandStayUntouched) {
    for (const Band& band : bands()) {
        SCOPED_TRACE(band.name);
        std::vector<uint8_t> pixels = colours(band);
        std::string body;
        encodeSixels(pixels.data(), band.width, band.height, body);
        TerminalScreen screen =
            drawn(sixelString(body, band.width, band.height), band.width, band.height);
        EXPECT_EQ(screen.faults, 0) << screen.faultLog;
        ASSERT_EQ(screen.sixels.size(), 1u);
        EXPECT_FALSE(screen.sixels[0].paintedOutside);
        int wrong = 0;
        for (int y = 0; y < screen.height(); ++y) {
            for (int x = 0; x < band.width; ++x) {
                int expected = y < band.height ? FirstRegister + band.colour(x, y) : -1;
                if (screen.pixel(x, y) != expected && ++wrong <= 3)
                    ADD_FAILURE() << "pixel " << x << "," << y << ": " << screen.pixel(x, y)
                                  << " instead of " << expected;
            }
        }
    }
}

// libsixel, given the nine colours and the same indices, draws the same pixels with the
// same percentages; the layered passes never cost more on the intro's own frames.
TEST(SixelBand, DrawsWhatLibsixelDrawsInFewerBytes) {
    uint8_t levels[SixelColours * 3];
    for (int i = 0; i < SixelColours * 3; ++i)
        levels[i] = eightBitLevel(PaletteTable[i]);
    for (const Band& band : bands()) {
        SCOPED_TRACE(band.name);
        // libsixel 1.10.3 starts a picture of fewer than six rows with a graphics new line,
        // so that it is drawn six rows too low: those are left out here.
        if (band.height < 6) continue;
        std::vector<uint8_t> pixels = colours(band);
        TerminalScreen reference =
            drawn(libsixelString(pixels, band.width, band.height, levels), band.width, band.height);
        std::string body;
        encodeSixels(pixels.data(), band.width, band.height, body);
        TerminalScreen ours =
            drawn(sixelString(body, band.width, band.height), band.width, band.height);
        EXPECT_EQ(reference.faults, 0) << reference.faultLog;
        for (int y = 0; y < band.height; ++y)
            for (int x = 0; x < band.width; ++x)
                ASSERT_EQ(ours.pixel(x, y), FirstRegister + reference.pixel(x, y))
                    << "pixel " << x << "," << y;
    }

    // libsixel's colour definitions: the same percentages as ours.
    std::vector<uint8_t> all(SixelColours * 6);
    for (int c = 0; c < SixelColours * 6; ++c)
        all[static_cast<size_t>(c)] = static_cast<uint8_t>(c % SixelColours);
    TerminalScreen reference = drawn(libsixelString(all, SixelColours, 6, levels), SixelColours, 6);
    EXPECT_EQ(reference.sixels.at(0).definitions, SixelColours);
    for (int c = 0; c < SixelColours; ++c) {
        uint8_t rgb[3];
        reference.colour(c, rgb);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(rgb[i], (sixelPercent(levels[c * 3 + i]) * 255 + 50) / 100);
    }

    // The bands that change in the settled frames at scale 2 with 20-pixel cells.
    const IntroRun& run = introFirstFrames();
    PictureShape shape{2, false};
    FrameChanges changes;
    changes.take(run.frames[SettledFrame - 1].data(), run.lastDac.data());
    size_t ourBytes = 0, libsixelBytes = 0;
    for (size_t k = SettledFrame; k < run.frames.size(); ++k) {
        RowSpan rows =
            shape.pictureRows(changes.take(run.frames[k].data(), run.lastDac.data())).alignedTo(20);
        int height = std::min(rows.last + 1, shape.height()) - rows.first;
        std::vector<uint8_t> band(static_cast<size_t>(shape.width() * height));
        for (int y = 0; y < height; ++y)
            shape.row(run.frames[k].data(), rows.first + y, &band[static_cast<size_t>(y) * 640]);
        std::string body;
        encodeSixels(band.data(), shape.width(), height, body);
        ourBytes += body.size();
        libsixelBytes += libsixelString(band, shape.width(), height, levels).size();
    }
    EXPECT_LT(ourBytes, libsixelBytes);
}

// --- The picture on the terminal, frame after frame ---------------------------------------

struct PictureSetup {
    int scale;
    bool aspect;
    int cellWidth, cellHeight;
    SixelPlace place;
    int columns, rows;
};

void PrintTo(const PictureSetup& setup, std::ostream* out) {
    *out << "scale " << setup.scale << (setup.aspect ? " aspect" : "") << ", cells "
         << setup.cellWidth << " x " << setup.cellHeight << " on " << setup.columns << " x "
         << setup.rows;
}

class SixelPictureTest : public testing::TestWithParam<PictureSetup> {};

// The picture region of the screen against a frame: every pixel the frame's colour
// register, and the rows below the picture in its last cell black.
int wrongPixels(const TerminalScreen& screen, const PictureSetup& setup, const uint8_t* frame) {
    PictureShape shape{setup.scale, setup.aspect};
    const int left = setup.place.column * setup.cellWidth, top = setup.place.row * setup.cellHeight;
    const int rows = (shape.height() + setup.cellHeight - 1) / setup.cellHeight * setup.cellHeight;
    std::vector<uint8_t> row(static_cast<size_t>(shape.width()));
    int wrong = 0;
    for (int y = 0; y < rows; ++y) {
        if (y < shape.height())
            shape.row(frame, y, row.data());
        else
            std::fill(row.begin(), row.end(), 0);
        for (int x = 0; x < shape.width(); ++x)
            if (screen.pixel(left + x, top + y) != FirstRegister + row[static_cast<size_t>(x)])
                ++wrong;
    }
    return wrong;
}

TEST_P(SixelPictureTest, EachFrameSendsTheChangedCellRowsOnlyWithItsColoursAndShowsTheFrame) {
    const PictureSetup setup = GetParam();
    const IntroRun& run = introFirstFrames();
    const PictureShape shape{setup.scale, setup.aspect};
    // As Konsole: its colour registers reset with each sixel string.
    TerminalScreen screen(setup.columns, setup.rows, setup.cellWidth, setup.cellHeight);
    screen.registersPerImage = true;
    SixelPicture picture;
    picture.place(shape, setup.place);

    for (size_t k = 0; k < run.frames.size(); ++k) {
        SCOPED_TRACE("frame " + std::to_string(k + 1));
        const uint8_t* frame = run.frames[k].data();
        std::string out;
        picture.update(frame, run.lastDac.data(), out);
        size_t sixels = screen.sixels.size();
        screen.feed(out);
        ASSERT_EQ(screen.faults, 0) << screen.faultLog;
        EXPECT_TRUE(screen.sequences.empty());
        if (k > 0 && run.frames[k] == run.frames[k - 1]) {
            EXPECT_EQ(out, "") << "an unchanged frame sends nothing";
            continue;
        }
        ASSERT_EQ(screen.sixels.size(), sixels + 1) << "one band a frame";
        const TerminalScreen::Sixel& band = screen.sixels.back();
        EXPECT_EQ(band.parameters, "0;1;0");
        EXPECT_EQ(band.column, setup.place.column);
        EXPECT_GE(band.row, setup.place.row);
        EXPECT_EQ(band.width, shape.width());
        EXPECT_GT(band.height, 0);
        EXPECT_EQ(band.height % setup.cellHeight, 0) << "the band ends at a cell boundary";
        EXPECT_LE(band.row + band.height / setup.cellHeight, setup.place.row + picture.cellRows());
        EXPECT_FALSE(band.paintedOutside);
        EXPECT_EQ(band.definitions, SixelColours) << "the colours in every band";
        if (k == 0) {
            EXPECT_EQ(band.height, picture.cellRows() * setup.cellHeight);
        }
        if (k % 10 == 0 || k + 1 == run.frames.size()) {
            ASSERT_EQ(wrongPixels(screen, setup, frame), 0);
        }
    }
    if (setup.scale == 2 && !setup.aspect) {
        // Settled, a frame's band is the water's surface: a fraction of the picture.
        EXPECT_LT(screen.sixels.back().height, shape.height() / 3);
    }

    // The nine colours as percentages of the DAC's 8-bit levels.
    for (int c = 0; c < SixelColours; ++c) {
        uint8_t rgb[3];
        screen.colour(FirstRegister + c, rgb);
        for (int i = 0; i < 3; ++i) {
            int level = eightBitLevel(run.lastDac[static_cast<size_t>(c * 3 + i)]);
            EXPECT_EQ(rgb[i], (std::lround(level * 100 / 255.0) * 255 + 50) / 100);
        }
    }

    // A palette change sends the whole picture in the new colours; the screen being cleared
    // sends it all again.
    std::vector<uint8_t> dac = run.lastDac;
    dac[1 * 3] = 63;
    std::string out;
    picture.update(run.frames.back().data(), dac.data(), out);
    screen.feed(out);
    EXPECT_EQ(screen.sixels.back().definitions, SixelColours);
    EXPECT_EQ(screen.sixels.back().height, picture.cellRows() * setup.cellHeight);
    out.clear();
    picture.update(run.frames.back().data(), dac.data(), out);
    EXPECT_EQ(out, "");
    picture.forget();
    picture.update(run.frames.back().data(), dac.data(), out);
    screen.feed(out);
    EXPECT_EQ(screen.faults, 0) << screen.faultLog;
    EXPECT_EQ(screen.sixels.back().definitions, SixelColours);
    EXPECT_EQ(screen.sixels.back().height, picture.cellRows() * setup.cellHeight);
    EXPECT_EQ(wrongPixels(screen, setup, run.frames.back().data()), 0);
}

INSTANTIATE_TEST_SUITE_P(TerminalShapes, SixelPictureTest,
                         testing::Values(PictureSetup{1, false, 8, 16, {20, 6, 16}, 80, 25},
                                         PictureSetup{2, false, 10, 20, {18, 5, 20}, 100, 40},
                                         PictureSetup{2, true, 10, 22, {3, 1, 22}, 80, 24},
                                         PictureSetup{3, false, 9, 15, {5, 2, 15}, 120, 45},
                                         PictureSetup{3, true, 7, 13, {0, 0, 13}, 140, 60}),
                         [](const testing::TestParamInfo<PictureSetup>& info) {
                             const PictureSetup& setup = info.param;
                             return "Scale" + std::to_string(setup.scale) +
                                    (setup.aspect ? "Aspect" : "") + "Cells" +
                                    std::to_string(setup.cellWidth) + "x" +
                                    std::to_string(setup.cellHeight);
                         });

TEST(SixelPercent, RoundsToTheNearestPercent) {
    for (int level = 0; level < 256; ++level)
        EXPECT_EQ(sixelPercent(static_cast<uint8_t>(level)), std::lround(level * 100 / 255.0))
            << "level " << level;
}

// --- Keys and answers ---------------------------------------------------------------------

TEST(TerminalInput, EscapeAloneIsTheKeyAndSequencesAreNot) {
    constexpr int64_t Ms = 1'000'000;
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, int>> reads; // bytes, at milliseconds
        int at;                                         // Escapes counted at this time
        int escapes;
        int later = 0;     // and the ones counted after that
        bool owed = false; // an answer is owed, waited for up to 200 ms
    };
    const Case cases[] = {
        {"Escape, 49 ms after", {{"\033", 0}}, 49, 0, 1},
        {"Escape, 50 ms after", {{"\033", 0}}, 50, 1},
        {"a cursor key in one read", {{"\033[A", 0}}, 100, 0},
        {"a cursor key in two reads 30 ms apart", {{"\033", 0}, {"[A", 30}}, 100, 0},
        {"a function key", {{"\033OP", 0}}, 100, 0},
        {"Alt and a key", {{"\033x", 0}}, 100, 0},
        {"Escape, then an answer at once", {{"\033\033[0n", 0}}, 100, 1},
        {"Escape, then an answer 10 ms later", {{"\033", 0}, {"\033[0n", 10}}, 100, 1},
        {"Escape twice at once", {{"\033\033", 0}}, 100, 2},
        {"Escape, then a key 60 ms later", {{"\033", 0}, {"a", 60}}, 100, 1},
        {"Escape twice, 100 ms apart", {{"\033", 0}, {"\033", 100}}, 200, 2},
        {"Escape after an answer", {{"\033[0n\033", 0}}, 60, 1},
        {"a string from the terminal", {{"\033P1$r0m\033\\", 0}}, 100, 0},
        {"other keys", {{"abc\r\x7f", 0}}, 100, 0},
        // While an answer is owed, a lone ESC may be its first byte on a slow line.
        {"owed: an answer's ESC, the rest 70 ms later",
         {{"\033", 0}, {"[0n", 70}},
         300,
         0,
         0,
         true},
        {"owed: an answer's ESC, the rest 190 ms later",
         {{"\033", 0}, {"[?63;4c", 190}},
         300,
         0,
         0,
         true},
        {"owed: Escape, then the answer 120 ms later",
         {{"\033", 0}, {"\033[0n", 120}},
         120,
         1,
         0,
         true},
        {"owed: Escape, nothing after it", {{"\033", 0}}, 199, 0, 1, true},
        {"owed: Escape, then a key 100 ms later", {{"\033", 0}, {"a", 100}}, 100, 1, 0, true},
        {"owed: Alt and a key", {{"\033x", 0}}, 300, 0, 0, true},
        {"owed: a colour's value, its ESC \\ split",
         {{"\033]4;1;rgb:cdcd/0000/0000\033", 0}, {"\\", 100}},
         300,
         0,
         0,
         true},
        {"owed: Alt+] and more than any answer, then Escape",
         {{"\033]" + std::string(200, 'x') + "\033", 0}},
         300,
         1,
         0,
         true},
    };
    for (const Case& c : cases) {
        TerminalInput input;
        input.setAnswerOwed(c.owed, 200 * Ms);
        for (const auto& [bytes, time] : c.reads)
            input.feed(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), time * Ms);
        EXPECT_EQ(input.takeEscapes(c.at * Ms), c.escapes) << c.name;
        EXPECT_EQ(input.takeEscapes(1000 * Ms), c.later) << c.name << ": counted once";
    }
}

// Alt with ], P, X, ^ or _ sends what begins a string, Alt+[ and Alt+O what begins a
// key's sequence: none of them holds up the answers and Escapes after it.
TEST(TerminalInput, NothingTypedHoldsUpTheAnswersOrEscapeAfterIt) {
    constexpr int64_t Ms = 1'000'000;
    for (const char* alt : {"\033]", "\033P", "\033X", "\033^", "\033_", "\033[", "\033O",
                            "\033]0;title", "\033P1;2", "\033[12;"}) {
        for (bool oneRead : {false, true}) {
            SCOPED_TRACE(testing::PrintToString(std::string(alt)) +
                         (oneRead ? ", the answer in the same read" : ""));
            TerminalInput input;
            input.setAnswerOwed(true, 200 * Ms);
            std::string typed = alt;
            if (oneRead) {
                typed += "\033[0n";
                input.feed(reinterpret_cast<const uint8_t*>(typed.data()), typed.size(), 0);
            } else {
                input.feed(reinterpret_cast<const uint8_t*>(typed.data()), typed.size(), 0);
                input.feed(reinterpret_cast<const uint8_t*>("\033[0n"), 4, 10 * Ms);
            }
            std::vector<TerminalReply> replies = input.takeReplies();
            ASSERT_FALSE(replies.empty());
            EXPECT_EQ(replies.back().final, 'n');
            EXPECT_EQ(replies.back().parameter(0), 0);
            EXPECT_EQ(input.takeEscapes(400 * Ms), 0);

            input.setAnswerOwed(false, 0);
            input.feed(reinterpret_cast<const uint8_t*>("\033"), 1, 500 * Ms);
            EXPECT_EQ(input.takeEscapes(600 * Ms), 1);
        }
    }
}

TEST(TerminalInput, ReadsAnswers) {
    struct Case {
        std::string bytes;
        char marker, intermediate, final;
        std::vector<int> parameters;
    };
    const Case cases[] = {
        {"\033[?63;1;2;4;6c", '?', 0, 'c', {63, 1, 2, 4, 6}},
        {"\033[=67;84;101;114;109;1;316c", '=', 0, 'c', {67, 84, 101, 114, 109, 1, 316}},
        {"\033[<0;4c", '<', 0, 'c', {0, 4}},
        {"\033[6;20;10t", 0, 0, 't', {6, 20, 10}},
        {"\033[=3;16;8n", '=', 0, 'n', {3, 16, 8}},
        {"\033[?1070;1$y", '?', '$', 'y', {1070, 1}},
        {"\033[0n", 0, 0, 'n', {0}},
        {"\033[;5H", 0, 0, 'H', {0, 5}},
        {"\033[c", 0, 0, 'c', {}},
        {"\033]4;1;rgb:cdcd/0000/0000\033\\", 0, 0, ']', {4, 1, 0}},
        {"\033]4;1;rgb:0000/0000/eeee\a", 0, 0, ']', {4, 1, 0}},
    };
    TerminalInput input;
    input.setAnswerOwed(true, 1'000'000'000); // a colour's value is read only when asked for
    std::string all;
    for (const Case& c : cases)
        all += c.bytes;
    // One byte at a time: answers split across reads come out whole.
    for (char byte : all)
        input.feed(reinterpret_cast<const uint8_t*>(&byte), 1, 0);
    std::vector<TerminalReply> replies = input.takeReplies();
    ASSERT_EQ(replies.size(), std::size(cases));
    for (size_t i = 0; i < replies.size(); ++i) {
        const Case& c = cases[i];
        EXPECT_EQ(replies[i].marker, c.marker) << i;
        EXPECT_EQ(replies[i].intermediate, c.intermediate) << i;
        EXPECT_EQ(replies[i].final, c.final) << i;
        ASSERT_EQ(replies[i].count, static_cast<int>(c.parameters.size())) << i;
        for (int p = 0; p < replies[i].count; ++p)
            EXPECT_EQ(replies[i].parameters[p], c.parameters[static_cast<size_t>(p)]) << i;
    }
    EXPECT_TRUE(input.takeReplies().empty());
    EXPECT_EQ(input.takeEscapes(1'000'000'000), 0);
}

// --- Asking scripted terminals through a pseudo-terminal ----------------------------------

// Each set of questions waits at least this long here, as the answering thread may be held up
// on a loaded machine; only a terminal that answers nothing waits it out.
constexpr AnswerWaits Waits{1'000'000'000, 1'000'000'000};

// A persona at the far end of a pseudo-terminal, answering every question it knows, `delay`
// ns later; reading at most `rate` bytes a second (0: as fast as it can). Without `kernelSize`
// the system does not know the screen's size.
struct ScriptedLink {
    int64_t delay = 0;
    int64_t rate = 0;
    bool kernelSize = true;
};

class ScriptedTerminal {
  public:
    explicit ScriptedTerminal(const TerminalPersona& persona, ScriptedLink link = {})
        : persona_(persona), link_(link),
          screen_(persona.columns, persona.rows, persona.cellWidth, persona.cellHeight) {
        screen_.takesColours = persona.takesPalette;
        winsize size = personaWindowSize(persona, persona.columns, persona.rows);
        if (!link.kernelSize) size = {};
        EXPECT_EQ(openpty(&master_, &slave_, nullptr, nullptr, &size), 0);
        termios raw;
        tcgetattr(slave_, &raw);
        cfmakeraw(&raw);
        tcsetattr(slave_, TCSANOW, &raw);
        thread_ = std::thread([this] { answer(); });
    }
    ~ScriptedTerminal() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        close(master_);
        close(slave_);
    }
    int slave() const { return slave_; }
    // What the program wrote, once the terminal has stopped.
    const TerminalScreen& finish() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        return screen_;
    }

  private:
    static int64_t now() {
        return std::chrono::duration_cast<std::chrono::nanoseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }

    void answer() {
        size_t answered = 0;
        std::deque<std::pair<int64_t, std::string>> later; // answers, when they are due
        const int64_t start = now();
        int64_t taken = 0; // bytes read
        while (!stop_) {
            while (!later.empty() && later.front().first <= now()) {
                if (write(master_, later.front().second.data(), later.front().second.size()) < 0)
                    ADD_FAILURE() << "cannot answer";
                later.pop_front();
            }
            // At `rate`, only as many bytes as the time since the start allows.
            size_t most = 512;
            if (link_.rate > 0)
                most = static_cast<size_t>(std::clamp<int64_t>(
                    (now() - start) * link_.rate / 1'000'000'000 - taken, 0, 512));
            pollfd in{master_, POLLIN, 0};
            if (most == 0 || poll(&in, 1, 1) <= 0) {
                if (most == 0) usleep(1000);
                continue;
            }
            char bytes[512];
            ssize_t count = read(master_, bytes, most);
            if (count <= 0) continue;
            taken += count;
            screen_.feed(std::string(bytes, static_cast<size_t>(count)));
            for (; answered < screen_.sequences.size(); ++answered) {
                std::string reply = answerTo(persona_, screen_, answered);
                if (!reply.empty()) later.emplace_back(now() + link_.delay, reply);
            }
        }
    }

    const TerminalPersona& persona_;
    ScriptedLink link_;
    TerminalScreen screen_;
    int master_ = -1, slave_ = -1;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

TEST(AskTerminal, LearnsWhatEachTerminalCanShowAndChoosesItsCells) {
    constexpr auto Status = StatusQuestion::Status, Cursor = StatusQuestion::Cursor,
                   None = StatusQuestion::None;
    constexpr CellMode Unicode24{CellGlyphs::Unicode, CellColours::TrueColour},
        Unicode16{CellGlyphs::Unicode, CellColours::Standard16},
        UnicodePalette{CellGlyphs::Unicode, CellColours::Palette16},
        Cp437Palette{CellGlyphs::Cp437, CellColours::Palette16},
        Cp437Standard{CellGlyphs::Cp437, CellColours::Standard16};
    struct Expected {
        const char* persona;
        bool answered, sixel;
        StatusQuestion pace;
        int cellWidth, cellHeight, registers, privateRegisters;
        int scale, column, row; // the sixel picture laid out without --scale
        const char* problem;    // a part of the line saying why it cannot be shown
        CellMode cells;         // the cells' mode, with the persona's TERM and COLORTERM
    };
    const Expected cases[] = {
        {"xterm", true, true, Status, 10, 20, 256, 1, 3, 2, 5, "", UnicodePalette},
        {"mlterm", true, true, Status, 10, 22, 1024, 0, 2, 8, 2, "", Unicode24},
        {"syncterm", true, true, Status, 8, 16, 0, 0, 1, 20, 6, "", Cp437Palette},
        {"area", true, true, Status, 8, 16, 0, 0, 3, 0, 3, "", Unicode24},
        {"konsole", true, true, Status, 10, 20, 256, 0, 3, 2, 5, "", Unicode24},
        {"graphics-area", true, true, Status, 10, 20, 0, 0, 3, 2, 5, "", Unicode24},
        {"plain", true, false, Status, 10, 20, 0, 0, 0, 0, 0, "cannot show sixel", Unicode24},
        {"xterm-stock", true, false, Status, 6, 13, 0, 0, 0, 0, 0, "cannot show sixel",
         UnicodePalette},
        {"vt100", true, false, Status, 10, 20, 0, 0, 0, 0, 0, "cannot show sixel", Unicode16},
        {"eight-registers", true, true, Status, 10, 20, 8, 0, 0, 0, 0, "8 colour registers",
         Unicode24},
        {"no-cell-size", true, true, Status, 0, 0, 0, 0, 0, 0, 0, "size of its character cells",
         Unicode24},
        {"garbage-pixels", true, true, Status, 0, 0, 0, 0, 0, 0, 0, "size of its character cells",
         Unicode24},
        {"ansi-bbs", false, false, Cursor, 0, 0, 0, 0, 0, 0, 0, "did not answer", Cp437Standard},
        {"silent", false, false, None, 10, 20, 0, 0, 0, 0, 0, "did not answer", Cp437Standard},
    };
    for (const Expected& expected : cases) {
        SCOPED_TRACE(expected.persona);
        const TerminalPersona* persona = findPersona(expected.persona);
        ASSERT_NE(persona, nullptr);
        ScriptedTerminal terminal(*persona);
        TerminalInput input;
        const TerminalHints hints{persona->term, persona->colorTerm};
        const bool askPalette = mayDrawUnicode(hints);
        TerminalFacts facts =
            askTerminal(terminal.slave(), input, SixelQuestions::IfListed, Waits, askPalette);
        const TerminalScreen& screen = terminal.finish();
        EXPECT_EQ(facts.answered, expected.answered);
        EXPECT_EQ(facts.sixel, expected.sixel);
        EXPECT_EQ(facts.pace, expected.pace);
        EXPECT_EQ(facts.roundTrip > 0, expected.pace != None);
        EXPECT_EQ(facts.columns, persona->columns);
        EXPECT_EQ(facts.rows, persona->rows);
        EXPECT_EQ(facts.cellWidth, expected.cellWidth);
        EXPECT_EQ(facts.cellHeight, expected.cellHeight);
        EXPECT_EQ(facts.colourRegisters, expected.registers);
        EXPECT_EQ(facts.privateRegisters, expected.privateRegisters);
        // The sixel questions went with padding in front: the link's rate is measured.
        EXPECT_EQ(facts.linkRate > 0, facts.sixel || facts.syncterm);
        TerminalLayout layout = layOutSixels(facts, false, LargestTerminalScale, 1);
        EXPECT_NE(layout.problem.find(expected.problem), std::string::npos) << layout.problem;
        if (*expected.problem == '\0') {
            EXPECT_EQ(layout.scale, expected.scale);
            EXPECT_EQ(layout.place.column, expected.column);
            EXPECT_EQ(layout.place.row, expected.row);
            EXPECT_EQ(layout.place.cellHeight, expected.cellHeight);
        }
        EXPECT_EQ(chooseCellMode(facts, hints), expected.cells);
        // Questions only: nothing drawn or printed, no mode changed, never DECSDM; and no
        // more questions once the answer is no.
        EXPECT_EQ(screen.faults, 0) << screen.faultLog;
        EXPECT_EQ(screen.text, "");
        EXPECT_TRUE(screen.sixels.empty());
        for (const std::string& sequence : screen.sequences)
            EXPECT_TRUE(sequence.back() != 'h' && sequence.back() != 'l') << sequence.substr(1);
        if (!expected.sixel && !facts.syncterm) {
            EXPECT_EQ(screen.sequences.size(), askPalette ? 5u : 3u)
                << "attributes, colour 1 twice where UTF-8 may be drawn, status and cursor";
        }
        // The palette as it was, the probe of colour 1 put back; terminals made for boards
        // are never asked about it.
        EXPECT_TRUE(screen.paletteAsItWas());
        EXPECT_EQ(askPalette, persona->term != std::string("ansi") &&
                                  persona->term != std::string("syncterm") && *persona->term);
    }
}

// A terminal far away: every answer 300 ms late, more than a set of questions once waited.
// The first questions wait for them, the later ones as long as the first took, twice over.
TEST(AskTerminal, WaitsForATerminalFarAway) {
    constexpr int64_t Ms = 1'000'000;
    for (const char* name : {"xterm", "ansi-bbs"}) {
        SCOPED_TRACE(name);
        const TerminalPersona& persona = *findPersona(name);
        ScriptedTerminal terminal(persona, {.delay = 300 * Ms});
        TerminalInput input;
        const int64_t start = realNow();
        TerminalFacts facts = askTerminal(terminal.slave(), input);
        const int64_t took = realNow() - start;
        terminal.finish();
        EXPECT_GE(facts.roundTrip, 300 * Ms);
        EXPECT_LT(took, FirstAnswerWait) << "each set ends with its last answer";
        if (persona.statusReports) {
            // The sixel questions, asked after the first answers came in, answered too.
            EXPECT_TRUE(facts.sixel);
            EXPECT_EQ(facts.colourRegisters, 256);
            EXPECT_EQ(facts.cellWidth, 10);
            EXPECT_EQ(facts.pace, StatusQuestion::Status);
        } else {
            EXPECT_EQ(facts.pace, StatusQuestion::Cursor);
        }
    }
}

// The palette's colours are taken only from a terminal whose colour 1, asked after it was
// set, differs from what it told before, and is put back exactly as told; what it tells is
// written back only if it is a colour.
TEST(AskTerminal, TakesThePaletteOnlyWhereTheTerminalTakesItsColours) {
    struct Case {
        const char* name;
        std::string answers; // to the first questions, colour 1 twice
        bool palette;
        std::string back; // written after the answers
    };
    const std::string ready = "\033[0n\033[24;80R";
    const Case cases[] = {
        {"takes them", "\033]4;1;rgb:aaaa/0000/0000\033\\\033]4;1;rgb:cdcd/0000/0101\033\\", true,
         "\033]4;1;rgb:aaaa/0000/0000\033\\"},
        {"takes them, ends its answers with BEL", "\033]4;1;rgb:aa/00/00\a\033]4;1;rgb:cd/00/01\a",
         true, "\033]4;1;rgb:aa/00/00\033\\"},
        {"keeps them", "\033]4;1;rgb:b2b2/1818/1818\a\033]4;1;rgb:b2b2/1818/1818\a", false, ""},
        {"tells once", "\033]4;1;rgb:aaaa/0000/0000\033\\", false, ""},
        {"tells something else", "\033]4;1;\x18 2J rgb:\033\\\033]4;1;rgb:cd/00/01\033\\", false,
         ""},
        {"tells nothing", "", false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int master = -1, slave = -1;
        winsize size{};
        size.ws_col = 80;
        size.ws_row = 24;
        ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, &size), 0);
        termios raw;
        tcgetattr(slave, &raw);
        cfmakeraw(&raw);
        tcsetattr(slave, TCSANOW, &raw);
        // The terminal answers once the first questions are in, and keeps what follows.
        std::string after;
        std::thread terminal([&] {
            std::string asked;
            char bytes[256];
            while (asked.find("\033[6n") == std::string::npos) {
                ssize_t count = read(master, bytes, sizeof bytes);
                if (count <= 0) return;
                asked.append(bytes, static_cast<size_t>(count));
            }
            const std::string answers = "\033[?64;22c" + c.answers + ready;
            (void)!write(master, answers.data(), answers.size());
            pollfd in{master, POLLIN, 0};
            while (poll(&in, 1, 300) > 0) {
                ssize_t count = read(master, bytes, sizeof bytes);
                if (count <= 0) return;
                after.append(bytes, static_cast<size_t>(count));
            }
        });
        TerminalInput input;
        const TerminalFacts facts =
            askTerminal(slave, input, SixelQuestions::IfListed, Waits, true);
        terminal.join();
        EXPECT_EQ(facts.palette, c.palette);
        EXPECT_EQ(after, c.back);
        EXPECT_EQ(facts.pace, StatusQuestion::Status);
        EXPECT_EQ(input.takeEscapes(INT64_MAX), 0);
        close(master);
        close(slave);
    }
}

// Where the system does not know the screen's size (a door's socket), the cursor sent to the
// far corner tells it.
TEST(AskTerminal, LearnsTheScreenSizeFromTheCursorWhereTheSystemDoesNotKnowIt) {
    for (const char* name : {"xterm", "ansi-bbs", "syncterm"}) {
        SCOPED_TRACE(name);
        const TerminalPersona& persona = *findPersona(name);
        ScriptedTerminal terminal(persona, {.kernelSize = false});
        TerminalInput input;
        TerminalFacts facts = askTerminal(terminal.slave(), input, SixelQuestions::IfListed, Waits);
        const TerminalScreen& screen = terminal.finish();
        EXPECT_EQ(facts.columns, persona.columns);
        EXPECT_EQ(facts.rows, persona.rows);
        EXPECT_EQ(screen.faults, 0) << screen.faultLog;
    }
}

// The padding in front of the sixel questions takes the link's time at the link's rate: a
// terminal that reads 20 KB a second shows it; one close by reads it at once.
TEST(AskTerminal, MeasuresTheLinksRateWithTheSixelQuestions) {
    const TerminalPersona& xterm = *findPersona("xterm");
    ScriptedTerminal slow(xterm, {.rate = 20'000});
    TerminalInput input;
    TerminalFacts facts = askTerminal(slow.slave(), input);
    slow.finish();
    EXPECT_GT(facts.linkRate, 10'000);
    EXPECT_LT(facts.linkRate, 30'000);
    EXPECT_EQ(facts.colourRegisters, 256) << "the answers waited for";

    ScriptedTerminal near(xterm);
    facts = askTerminal(near.slave(), input);
    near.finish();
    EXPECT_GT(facts.linkRate, 112'000) << "half what sixel graphics at scale 1 need";
}

// Every number a terminal tells is believed only within a real terminal's range; outside
// it, it is not told, and no memory is ever sized from it.
TEST(AskTerminal, NumbersOutOfRangeCountAsNotTold) {
    const std::string attributes = "\033[?63;4c";
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> answers; // besides Device Attributes
        bool pixelSize; // the kernel knows the text area, 10 x 20 cells
        int cellWidth, cellHeight, registers, graphicsWidth, graphicsHeight, privateRegisters;
        bool syncterm = false;
    };
    const Case cases[] = {
        {"a cell 999,999,999 tall",
         {{"\033[16t", "\033[6;999999999;10t"}},
         false,
         0,
         0,
         0,
         0,
         0,
         0},
        {"a cell 10,000,000 by 10,000,000",
         {{"\033[16t", "\033[6;10000000;10000000t"}},
         false,
         0,
         0,
         0,
         0,
         0,
         0},
        {"a cell 0 by 0", {{"\033[16t", "\033[6;0;0t"}}, false, 0, 0, 0, 0, 0, 0},
        {"a cell 513 wide", {{"\033[16t", "\033[6;20;513t"}}, false, 0, 0, 0, 0, 0, 0},
        {"a cell 512 by 512, the largest believed",
         {{"\033[16t", "\033[6;512;512t"}},
         false,
         512,
         512,
         0,
         0,
         0,
         0},
        {"a wrong cell, then the kernel's text area",
         {{"\033[16t", "\033[6;99999999;99999999t"}},
         true,
         10,
         20,
         0,
         0,
         0,
         0},
        {"a text area of 999,999,999 pixels",
         {{"\033[14t", "\033[4;999999999;999999999t"}},
         false,
         0,
         0,
         0,
         0,
         0,
         0},
        {"100,000,000 colour registers, a picture 99,999,999 pixels wide, mode 1070 as 7",
         {{"\033[16t", "\033[6;20;10t"},
          {"\033[?1;1;0S", "\033[?1;0;100000000S"},
          {"\033[?2;1;0S", "\033[?2;0;99999999;800S"},
          {"\033[?1070$p", "\033[?1070;7$y"}},
         false,
         10,
         20,
         0,
         0,
         800,
         0},
        {"no colour registers", {{"\033[?1;1;0S", "\033[?1;0;0S"}}, true, 10, 20, 0, 0, 0, 0},
        {"SyncTERM with a cell 70,000 by 70,000",
         {{"\033[c", "\033[=67;84;101;114;109;1;316c"},
          {"\033[<c", "\033[<0;4c"},
          {"\033[=3n", "\033[=3;70000;70000n"}},
         false,
         0,
         0,
         0,
         0,
         0,
         0,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TerminalPersona persona{"hostile", 80, 24, 10, 20, c.pixelSize, c.answers};
        persona.answers.push_back({"\033[c", attributes});
        ScriptedTerminal terminal(persona);
        TerminalInput input;
        TerminalFacts facts = askTerminal(terminal.slave(), input, SixelQuestions::IfListed, Waits);
        terminal.finish();
        EXPECT_EQ(facts.syncterm, c.syncterm);
        ASSERT_TRUE(facts.sixel);
        EXPECT_EQ(facts.cellWidth, c.cellWidth);
        EXPECT_EQ(facts.cellHeight, c.cellHeight);
        EXPECT_EQ(facts.colourRegisters, c.registers);
        EXPECT_EQ(facts.graphicsWidth, c.graphicsWidth);
        EXPECT_EQ(facts.graphicsHeight, c.graphicsHeight);
        EXPECT_EQ(facts.privateRegisters, c.privateRegisters);
        TerminalLayout layout = layOutSixels(facts, false, LargestTerminalScale, 1);
        if (c.cellWidth == 0) {
            EXPECT_NE(layout.problem.find("character cells"), std::string::npos);
        }
    }

    // The screen's size as the kernel has it: 65,535 columns and rows is no real screen.
    for (unsigned short side : {80, 10000, 10001, 65535}) {
        winsize size{};
        size.ws_col = size.ws_row = side;
        int master = -1, slave = -1;
        ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, &size), 0);
        TerminalFacts facts;
        EXPECT_TRUE(readScreenSize(slave, facts));
        EXPECT_EQ(facts.columns, side <= 10000 ? side : 0) << side;
        EXPECT_EQ(facts.rows, side <= 10000 ? side : 0) << side;
        close(master);
        close(slave);
    }
}

TEST(LayOutSixels, PicksTheLargestScaleThatFitsWithALineToSpare) {
    TerminalFacts facts;
    facts.answered = facts.sixel = true;
    facts.cellWidth = 10;
    facts.cellHeight = 20;
    struct Case {
        int columns, rows;
        int graphicsWidth, graphicsHeight;
        bool aspect;
        int largest, smallest;  // the scales tried
        int scale, column, row; // 0: cannot
    };
    const Case cases[] = {
        {100, 40, 0, 0, false, 3, 1, 3, 2, 5},      // 960 x 600 in 1000 x 800
        {100, 40, 0, 0, true, 3, 1, 3, 2, 2},       // 960 x 720: 36 rows of 39
        {100, 36, 0, 0, true, 3, 1, 2, 18, 6},      // 36 rows, none to spare
        {100, 40, 1000, 700, true, 3, 1, 2, 18, 8}, // the terminal's largest picture
        {200, 80, 0, 0, false, 3, 1, 3, 52, 25},    // at most 3 unless asked
        {200, 80, 0, 0, false, 5, 5, 5, 20, 15},    // asked
        {80, 24, 0, 0, false, 3, 3, 0, 0, 0},       // asked, does not fit
        {80, 24, 0, 0, false, 5, 1, 2, 8, 2},       // at most 5: 2 fits
        {32, 11, 0, 0, false, 3, 1, 1, 0, 0},       // 320 x 200 in 320 x 220
        {32, 10, 0, 0, false, 3, 1, 0, 0, 0},       // 200 rows, none to spare
        {31, 40, 0, 0, false, 3, 1, 0, 0, 0},       // too narrow
    };
    for (const Case& c : cases) {
        facts.columns = c.columns;
        facts.rows = c.rows;
        facts.graphicsWidth = c.graphicsWidth;
        facts.graphicsHeight = c.graphicsHeight;
        TerminalLayout layout = layOutSixels(facts, c.aspect, c.largest, c.smallest);
        std::string name = std::to_string(c.columns) + "x" + std::to_string(c.rows) +
                           (c.aspect ? " aspect" : "") + " scales " + std::to_string(c.largest) +
                           " to " + std::to_string(c.smallest);
        if (c.scale == 0) {
            EXPECT_NE(layout.problem.find("cannot hold"), std::string::npos) << name;
            EXPECT_NE(layout.problem.find("--scale " + std::to_string(c.smallest)),
                      std::string::npos)
                << name;
            continue;
        }
        EXPECT_EQ(layout.problem, "") << name;
        EXPECT_EQ(layout.scale, c.scale) << name;
        EXPECT_EQ(layout.place.column, c.column) << name;
        EXPECT_EQ(layout.place.row, c.row) << name;
    }
}

} // namespace
