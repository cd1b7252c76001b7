// The about box as a host sees it: QUENDA_AboutBox of libquenda.so, shown on an Xvfb display
// of the test's own and driven with xdotool.
#include <gtest/gtest.h>

#include "about/about_texts.h"
#include "about/x_session.h"
#include "quenda.h"

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>

namespace about_box_api_test {

namespace {
using namespace std::chrono_literals;
namespace fs = std::filesystem;

std::string LibraryDir() {
    return fs::path(QUENDA_LIBRARY_PATH).parent_path().string();
}
std::string ModulePath() {
    return LibraryDir() + "/libquenda-about.so";
}

bool ModuleLoaded() {
    void* module = dlopen(ModulePath().c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (module != nullptr) dlclose(module);
    return module != nullptr;
}

TXvfb& Server() {
    static TXvfb server;
    return server;
}

class TServerEnvironment : public ::testing::Environment {
public:
    void TearDown() override { Server().Stop(); }
};
const auto* const ServerEnvironment = ::testing::AddGlobalTestEnvironment(new TServerEnvironment);

// One call of the about box on a thread of its own; a failing test closes what it left open.
class TBoxCall {
public:
    explicit TBoxCall(void (*show)() = QUENDA_AboutBox)
        : FEnded(std::make_shared<std::atomic<bool>>(false)), FThread([show, ended = FEnded] {
              show();
              *ended = true;
          }) {}
    ~TBoxCall() {
        if (!*FEnded)
            for (const std::string& window : AboutWindows())
                SendDeleteWindow(window);
        if (Ended()) {
            FThread.join();
        } else {
            ADD_FAILURE() << "the about box call did not end";
            FThread.detach();
        }
    }
    bool Ended(std::chrono::milliseconds bound = 10s) const {
        return WaitOnDisplay([this] { return FEnded->load(); }, bound);
    }
    bool Running() const { return !*FEnded; }

private:
    std::shared_ptr<std::atomic<bool>> FEnded;
    std::thread FThread;
};

struct TDumpEntry {
    std::string FKind;
    int FX = 0, FY = 0, FWidth = 0, FHeight = 0;
    std::string FText, FTarget;
};

// The module's dump of an open box: caption first, then each line and button.
struct TBoxDump {
    std::string FCaption;
    std::vector<TDumpEntry> FEntries;

    bool Read(const std::string& path) {
        *this = TBoxDump();
        std::ifstream file(path);
        std::string line;
        if (!std::getline(file, line) || line.rfind("caption\t", 0) != 0) return false;
        FCaption = line.substr(8);
        while (std::getline(file, line)) {
            std::istringstream fields(line);
            TDumpEntry entry;
            fields >> entry.FKind >> entry.FX >> entry.FY >> entry.FWidth >> entry.FHeight;
            fields.get();
            std::getline(fields, entry.FText, '\t');
            std::getline(fields, entry.FTarget);
            FEntries.push_back(entry);
        }
        return !FEntries.empty();
    }
    const TDumpEntry* Find(const std::string& kind, const std::string& text) const {
        for (const TDumpEntry& entry : FEntries)
            if (entry.FKind == kind && entry.FText == text) return &entry;
        return nullptr;
    }
};

// A display of the test's own for the whole process: GTK keeps its first display.
class AboutDisplayTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (Server().Name().empty()) {
            ASSERT_TRUE(Server().Start()) << "Xvfb did not start";
        }
        setenv("DISPLAY", Server().Name().c_str(), 1);
        unsetenv("WAYLAND_DISPLAY");
        std::string scratch = ::testing::TempDir() + "quenda-about-XXXXXX";
        ASSERT_NE(mkdtemp(scratch.data()), nullptr);
        FScratch = scratch;
    }
    void TearDown() override {
        std::error_code ignored;
        if (!FScratch.empty()) fs::remove_all(FScratch, ignored);
    }
    std::string FScratch;
};

class AboutBoxTest : public AboutDisplayTest {
protected:
    void SetUp() override {
        if (!fs::exists(ModulePath())) GTEST_SKIP() << "the GTK about module was not built";
        AboutDisplayTest::SetUp();
        FDumpPath = FScratch + "/dump.txt";
        setenv("QUENDA_ABOUT_DUMP", FDumpPath.c_str(), 1);
        unsetenv("QUENDA_URI_OPENER");
    }
    std::unique_ptr<TBoxCall> Show() {
        fs::remove(FDumpPath);
        return std::make_unique<TBoxCall>();
    }
    // Waits until the box is on the display and drawn; its window id, "" when it is not.
    std::string AwaitBox() {
        std::vector<std::string> windows;
        const bool shown = WaitOnDisplay([&] {
            windows = AboutWindows();
            return fs::exists(FDumpPath) && windows.size() == 1;
        });
        if (!shown) return "";
        EXPECT_TRUE(FDump.Read(FDumpPath));
        return windows.front();
    }
    static void Click(const std::string& window, const TDumpEntry& entry) {
        RunProgram({"xdotool", "mousemove", "--window", window,
                    std::to_string(entry.FX + entry.FWidth / 2),
                    std::to_string(entry.FY + entry.FHeight / 2), "click", "1"});
    }
    static void Key(const std::string& window, const std::string& key) {
        RunProgram({"xdotool", "windowfocus", window});
        RunProgram({"xdotool", "key", key});
    }
    std::string FDumpPath;
    TBoxDump FDump;
};

TEST(AboutLibraryTest, CoreLibraryDoesNotLinkTheToolkit) {
    const std::string core = RunProgram({"readelf", "-d", QUENDA_LIBRARY_PATH}).FOutput;
    ASSERT_NE(core.find("(NEEDED)"), std::string::npos);
    for (const char* toolkit : {"gtk", "gdk", "glib", "gobject", "X11", "wayland"})
        EXPECT_EQ(core.find(toolkit), std::string::npos) << toolkit;
    // The same check sees the toolkit where it belongs.
    if (fs::exists(ModulePath())) {
        EXPECT_NE(RunProgram({"readelf", "-d", ModulePath()}).FOutput.find("libgtk-3"),
                  std::string::npos);
    }
}

TEST(AboutNoDisplayTest, ReturnsAtOnceWithoutLoadingTheModule) {
    const struct {
        const char* FName;
        const char* FDisplay; // nullptr: unset
    } cases[] = {{"unset", nullptr}, {"empty", ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.FName);
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"})
            c.FDisplay ? setenv(name, c.FDisplay, 1) : unsetenv(name);
        TBoxCall call;
        EXPECT_TRUE(call.Ended());
        EXPECT_FALSE(ModuleLoaded());
    }
}

// A copy of the library in a folder of its own has no module beside it.
TEST_F(AboutDisplayTest, WithoutTheModuleReturnsAtOnce) {
    const std::string copy = FScratch + "/" + fs::path(QUENDA_LIBRARY_PATH).filename().string();
    fs::copy_file(QUENDA_LIBRARY_PATH, copy);
    void* library = dlopen(copy.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    auto show = reinterpret_cast<void (*)()>(dlsym(library, "QUENDA_AboutBox"));
    ASSERT_NE(show, nullptr);
    {
        TBoxCall call(show);
        EXPECT_TRUE(call.Ended());
    }
    EXPECT_TRUE(AboutWindows().empty());
    EXPECT_FALSE(ModuleLoaded());
    dlclose(library);
}

TEST_F(AboutBoxTest, ShowsItsSixLinesCentredAboveOtherWindows) {
    auto call = Show();
    const std::string window = AwaitBox();
    ASSERT_FALSE(window.empty());
    EXPECT_TRUE(ModuleLoaded());
    EXPECT_EQ(FDump.FCaption, AboutTexts::Caption);
    const std::vector<std::vector<std::string>> expected = {
        {"line", AboutTexts::Title, ""},
        {"line", AboutTexts::Version, ""},
        {"line", AboutTexts::Author, ""},
        {"line", AboutTexts::Notice, ""},
        {"link", AboutTexts::MailText, AboutTexts::MailTarget},
        {"link", AboutTexts::WebText, AboutTexts::WebTarget},
        {"button", "OK", ""}};
    std::vector<std::vector<std::string>> shown;
    for (const TDumpEntry& entry : FDump.FEntries)
        shown.push_back({entry.FKind, entry.FText, entry.FTarget});
    EXPECT_EQ(shown, expected);
    EXPECT_EQ(std::string(AboutTexts::Version), "Version 1.1.0");

    std::map<std::string, int> geometry;
    std::istringstream lines(
        RunProgram({"xdotool", "getwindowgeometry", "--shell", window}).FOutput);
    for (std::string line; std::getline(lines, line);)
        if (line.find('=') != std::string::npos)
            geometry[line.substr(0, line.find('='))] = std::atoi(line.c_str() + line.find('=') + 1);
    EXPECT_NEAR(geometry["X"] + geometry["WIDTH"] / 2, 1024 / 2, 2);
    EXPECT_NEAR(geometry["Y"] + geometry["HEIGHT"] / 2, 768 / 2, 2);
    const std::string state = RunProgram({"xprop", "-id", window, "_NET_WM_STATE"}).FOutput;
    EXPECT_NE(state.find("_NET_WM_STATE_ABOVE"), std::string::npos) << state;
    EXPECT_NE(state.find("_NET_WM_STATE_MODAL"), std::string::npos) << state;

    TScreenshot picture;
    ASSERT_TRUE(picture.Take(window, FScratch + "/box.ppm"));
    for (const TDumpEntry& entry : FDump.FEntries) {
        if (entry.FKind == "button") continue;
        SCOPED_TRACE(entry.FText);
        // Blue pixels, and the longest blue run of a row (an underline spans the text).
        int blue = 0, longestRun = 0;
        for (int y = entry.FY; y < entry.FY + entry.FHeight; ++y) {
            for (int x = entry.FX, run = 0; x < entry.FX + entry.FWidth; ++x) {
                run = picture.IsBlue(x, y) ? run + 1 : 0;
                blue += run > 0;
                longestRun = std::max(longestRun, run);
            }
        }
        if (entry.FKind == "link") {
            EXPECT_GT(blue, 50);
            EXPECT_GE(longestRun, entry.FWidth * 8 / 10);
        } else {
            EXPECT_EQ(blue, 0);
        }
    }
    Key(window, "Escape");
    EXPECT_TRUE(call->Ended());
}

// A host may call before its display is up: that call returns, and a later one shows the box.
TEST_F(AboutBoxTest, AnUnreachableDisplayReturnsAtOnceAndALaterCallShows) {
    // GTK keeps the display it started on; only a process where it has not started yet
    // shows this.
    if (ModuleLoaded()) GTEST_SKIP() << "GTK has already started in this process";
    setenv("DISPLAY", ":65000", 1);
    {
        TBoxCall early;
        EXPECT_TRUE(early.Ended());
    }
    setenv("DISPLAY", Server().Name().c_str(), 1);
    auto call = Show();
    const std::string window = AwaitBox();
    ASSERT_FALSE(window.empty());
    Key(window, "Escape");
    EXPECT_TRUE(call->Ended());
}

TEST_F(AboutBoxTest, OnlyOneBoxAtATime) {
    // Calls at the same moment: one opens the box, the others return at once.
    std::vector<std::unique_ptr<TBoxCall>> calls;
    for (int i = 0; i < 4; ++i)
        calls.push_back(std::make_unique<TBoxCall>());
    const std::string window = AwaitBox();
    ASSERT_FALSE(window.empty());
    auto running = [&] {
        int count = 0;
        for (const auto& call : calls)
            count += call->Running();
        return count;
    };
    EXPECT_TRUE(WaitOnDisplay([&] { return running() == 1; }));
    // A later call while it is open returns at once too.
    TBoxCall second;
    EXPECT_TRUE(second.Ended());
    EXPECT_EQ(AboutWindows().size(), 1u);
    EXPECT_EQ(running(), 1);
    Key(window, "Escape");
    EXPECT_TRUE(WaitOnDisplay([&] { return running() == 0; }));
}

TEST_F(AboutBoxTest, LinksOpenTheirExactTargets) {
    const std::string record = FScratch + "/opened.txt";
    const std::string opener = FScratch + "/opener.sh";
    std::ofstream(opener) << "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" >> '" << record << "'\n";
    fs::permissions(opener, fs::perms::owner_all);
    setenv("QUENDA_URI_OPENER", opener.c_str(), 1);
    auto call = Show();
    const std::string window = AwaitBox();
    ASSERT_FALSE(window.empty());
    auto recorded = [&] {
        std::ifstream file(record);
        return std::string(std::istreambuf_iterator<char>(file), {});
    };
    std::string expected;
    for (const auto* link :
         {FDump.Find("link", AboutTexts::MailText), FDump.Find("link", AboutTexts::WebText)}) {
        ASSERT_NE(link, nullptr);
        Click(window, *link);
        expected += "1\n" + link->FTarget + "\n";
        EXPECT_TRUE(WaitOnDisplay([&] { return recorded() == expected; })) << recorded();
    }
    EXPECT_EQ(expected,
              std::string("1\n") + AboutTexts::MailTarget + "\n1\n" + AboutTexts::WebTarget + "\n");
    // Opening a link leaves the box open.
    EXPECT_TRUE(call->Running());
    Key(window, "Escape");
    EXPECT_TRUE(call->Ended());
}

TEST_F(AboutBoxTest, AFailingOpenerIsIgnored) {
    setenv("QUENDA_URI_OPENER", (FScratch + "/no-such-opener").c_str(), 1);
    auto call = Show();
    const std::string window = AwaitBox();
    ASSERT_FALSE(window.empty());
    const TDumpEntry* web = FDump.Find("link", AboutTexts::WebText);
    ASSERT_NE(web, nullptr);
    Click(window, *web);
    std::this_thread::sleep_for(200ms);
    EXPECT_TRUE(call->Running());
    EXPECT_EQ(AboutWindows(), std::vector<std::string>{window});
    Key(window, "Escape");
    EXPECT_TRUE(call->Ended());
}

// Every way of closing ends the call and takes the box off the display; each round shows
// the box again.
TEST_F(AboutBoxTest, EachWayOfClosingEndsTheCall) {
    const struct {
        const char* FName;
        std::function<void(const TBoxDump&, const std::string&)> FClose;
    } ways[] = {
        {"Escape", [](const TBoxDump&, const std::string& w) { Key(w, "Escape"); }},
        {"Enter", [](const TBoxDump&, const std::string& w) { Key(w, "Return"); }},
        {"OK button",
         [](const TBoxDump& dump, const std::string& w) {
             const TDumpEntry* ok = dump.Find("button", "OK");
             ASSERT_NE(ok, nullptr);
             Click(w, *ok);
         }},
        {"close button", [](const TBoxDump&, const std::string& w) { SendDeleteWindow(w); }},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.FName);
        auto call = Show();
        const std::string window = AwaitBox();
        ASSERT_FALSE(window.empty());
        way.FClose(FDump, window);
        EXPECT_TRUE(call->Ended());
        EXPECT_TRUE(WaitOnDisplay([] { return AboutWindows().empty(); }));
    }
}
} // namespace

} // namespace about_box_api_test
