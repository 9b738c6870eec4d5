// The plugin's window from the host's side. A lilv world sees the UI the bundle offers; a small
// host loads the installed UI module, drives its port protocol and idle calls and watches the
// window it starts on a private X display: values cross both ways, keys arrive as MIDI, a window
// that dies is noticed and reaped, a hidden window ends. jalv shows the same window as a real host.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/atom/forge.h>
#include <lv2/atom/util.h>
#include <lv2/midi/midi.h>
#include <lv2/patch/patch.h>
#include <lv2/ui/ui.h>
#include <lv2/urid/urid.h>
#include <signal.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "e2e/child_process.h"
#include "lv2/lv2_ids.h"
#include "lv2/port_layout.h"
#include "lv2/ui_module/external_ui.h"
#include "lv2/ui_module/window_process.h"
#include "lv2_host.h"
#include "record/scratch_dir.h"
#include "support/jack_server.h"
#include "support/xvfb_server.h"

namespace tessaphon::testing {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST(Lv2Ui, TheBundleOffersTheWindowAsAnExternalUi) {
    test::Lv2World w;
    LilvUIs* uis = lilv_plugin_get_uis(w.plugin);
    ASSERT_EQ(lilv_uis_size(uis), 1u);
    const LilvUI* ui = lilv_uis_get(uis, lilv_uis_begin(uis));
    EXPECT_STREQ(lilv_node_as_uri(lilv_ui_get_uri(ui)), std::string(lv2::kUiUri).c_str());
    LilvNode* widget = lilv_new_uri(w.world, lv2::kExternalUiWidget);
    EXPECT_TRUE(lilv_ui_is_a(ui, widget));
    lilv_node_free(widget);
    char* binary = lilv_file_uri_parse(lilv_node_as_uri(lilv_ui_get_binary_uri(ui)), nullptr);
    EXPECT_EQ(std::string(binary), test::installed_lv2_dir() + "/tessaphon.lv2/tessaphon_ui.so");
    EXPECT_TRUE(fs::exists(binary));
    lilv_free(binary);
    // The idle and show interfaces are declared, so hosts that drive UIs through them find it.
    LilvNode* ui_uri = lilv_new_uri(w.world, std::string(lv2::kUiUri).c_str());
    LilvNode* ext = lilv_new_uri(w.world, LV2_CORE__extensionData);
    for (const char* iface : {LV2_UI__idleInterface, LV2_UI__showInterface}) {
        LilvNode* n = lilv_new_uri(w.world, iface);
        EXPECT_TRUE(lilv_world_ask(w.world, ui_uri, ext, n)) << iface;
        lilv_node_free(n);
    }
    lilv_node_free(ext);
    lilv_node_free(ui_uri);
    lilv_uis_free(uis);
}

// A host for the UI module alone: a URID map, the external-UI feature and a write function that
// records everything the UI writes.
class UiHost {
public:
    struct Write {
        std::uint32_t port, format;
        std::vector<std::uint8_t> bytes;
    };

    UiHost() {
        map_ = {this, [](LV2_URID_Map_Handle h, const char* uri) { return static_cast<UiHost*>(h)->urid(uri); }};
        map_feature_ = {LV2_URID__map, &map_};
        kx_.ui_closed = [](LV2UI_Controller c) { ++static_cast<UiHost*>(const_cast<void*>(c))->closed; };
        kx_.plugin_human_id = "Test Host";
        kx_feature_ = {lv2::kExternalUiHost, &kx_};
        features_ = {&map_feature_, &kx_feature_, nullptr};
    }
    ~UiHost() {
        if (handle_ != nullptr) desc_->cleanup(handle_);
        if (lib_ != nullptr) dlclose(lib_);
    }

    LV2_URID urid(const std::string& uri) {
        const auto [it, added] = ids_.emplace(uri, static_cast<LV2_URID>(ids_.size() + 1));
        return it->second;
    }

    std::string load() {
        const std::string bundle = test::installed_lv2_dir() + "/tessaphon.lv2/";
        lib_ = dlopen((bundle + std::string(lv2::kUiBinary)).c_str(), RTLD_NOW | RTLD_LOCAL);
        if (lib_ == nullptr) return dlerror();
        auto entry = reinterpret_cast<LV2UI_DescriptorFunction>(dlsym(lib_, "lv2ui_descriptor"));
        if (entry == nullptr || (desc_ = entry(0)) == nullptr) return "no descriptor";
        if (std::string(desc_->URI) != lv2::kUiUri) return "another UI's descriptor";
        handle_ = desc_->instantiate(desc_, std::string(lv2::kPluginUri).c_str(), bundle.c_str(), &UiHost::write, this,
                                     &widget_, features_.data());
        if (handle_ == nullptr) return "instantiate failed";
        idle_ = static_cast<const LV2UI_Idle_Interface*>(desc_->extension_data(LV2_UI__idleInterface));
        show_ = static_cast<const LV2UI_Show_Interface*>(desc_->extension_data(LV2_UI__showInterface));
        if (idle_ == nullptr || show_ == nullptr) return "no idle or show interface";
        return {};
    }

    void control(std::uint32_t port, float v) { desc_->port_event(handle_, port, sizeof v, 0, &v); }
    // A patch:Set with a number on the notify port, as the plugin answers patch:Get.
    void notify_value(Key k, float v) {
        alignas(8) std::uint8_t buf[256];
        LV2_Atom_Forge forge;
        lv2_atom_forge_init(&forge, &map_);
        lv2_atom_forge_set_buffer(&forge, buf, sizeof buf);
        LV2_Atom_Forge_Frame frame;
        lv2_atom_forge_object(&forge, &frame, 0, urid(LV2_PATCH__Set));
        lv2_atom_forge_key(&forge, urid(LV2_PATCH__property));
        lv2_atom_forge_urid(&forge, urid(lv2::param_uri(k)));
        lv2_atom_forge_key(&forge, urid(LV2_PATCH__value));
        lv2_atom_forge_float(&forge, v);
        lv2_atom_forge_pop(&forge, &frame);
        const auto* atom = reinterpret_cast<const LV2_Atom*>(buf);
        desc_->port_event(handle_, lv2::kPortNotify, lv2_atom_total_size(atom), urid(LV2_ATOM__eventTransfer), atom);
    }
    int show() { return show_->show(handle_); }
    int hide() { return show_->hide(handle_); }
    int idle() { return idle_->idle(handle_); }
    lv2::ExternalUiWidget* widget() const { return static_cast<lv2::ExternalUiWidget*>(widget_); }

    // Idles the UI as a host does (about 30 times a second) until `ready` holds.
    template <typename F>
    bool idle_until(F ready, std::chrono::milliseconds timeout) {
        return wait_until([&] { last_idle = idle(); return ready(); }, timeout);
    }

    // The last value the UI wrote to a control port.
    std::optional<float> written(std::uint32_t port) const {
        std::optional<float> v;
        for (const Write& w : writes)
            if (w.port == port && w.format == 0 && w.bytes.size() == 4) {
                float f;
                std::memcpy(&f, w.bytes.data(), 4);
                v = f;
            }
        return v;
    }
    // MIDI status bytes written to the event input, in order.
    std::vector<std::vector<std::uint8_t>> midi() {
        std::vector<std::vector<std::uint8_t>> out;
        for (const Write& w : writes) {
            if (w.port != lv2::kPortControl || w.format != urid(LV2_ATOM__eventTransfer)) continue;
            const auto* atom = reinterpret_cast<const LV2_Atom*>(w.bytes.data());
            if (atom->type != urid(LV2_MIDI__MidiEvent)) continue;
            const auto* body = static_cast<const std::uint8_t*>(LV2_ATOM_BODY_CONST(atom));
            out.emplace_back(body, body + atom->size);
        }
        return out;
    }
    // Object types written to the event input (patch:Get, patch:Set).
    std::vector<LV2_URID> objects() {
        std::vector<LV2_URID> out;
        for (const Write& w : writes) {
            if (w.port != lv2::kPortControl || w.format != urid(LV2_ATOM__eventTransfer)) continue;
            const auto* atom = reinterpret_cast<const LV2_Atom*>(w.bytes.data());
            if (atom->type == urid(LV2_ATOM__Object)) out.push_back(reinterpret_cast<const LV2_Atom_Object*>(atom)->body.otype);
        }
        return out;
    }

    std::vector<Write> writes;
    int closed = 0;
    int last_idle = 0;

private:
    static void write(LV2UI_Controller c, std::uint32_t port, std::uint32_t size, std::uint32_t format, const void* buffer) {
        auto* self = static_cast<UiHost*>(const_cast<void*>(c));
        const auto* b = static_cast<const std::uint8_t*>(buffer);
        self->writes.push_back({port, format, std::vector<std::uint8_t>(b, b + size)});
    }

    std::map<std::string, LV2_URID> ids_;
    LV2_URID_Map map_{};
    lv2::ExternalUiHost kx_{};
    LV2_Feature map_feature_{}, kx_feature_{};
    std::vector<const LV2_Feature*> features_;
    void* lib_ = nullptr;
    const LV2UI_Descriptor* desc_ = nullptr;
    LV2UI_Handle handle_ = nullptr;
    LV2UI_Widget widget_ = nullptr;
    const LV2UI_Idle_Interface* idle_ = nullptr;
    const LV2UI_Show_Interface* show_ = nullptr;
};

// Processes whose parent is `parent` and whose command line holds `needle`.
std::vector<pid_t> processes(std::optional<pid_t> parent, const std::string& needle) {
    std::vector<pid_t> out;
    for (const auto& e : fs::directory_iterator("/proc")) {
        const std::string name = e.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::string cmd = read_file(e.path().string() + "/cmdline");
        std::replace(cmd.begin(), cmd.end(), '\0', ' ');
        if (cmd.find(needle) == std::string::npos) continue;
        std::istringstream stat(read_file(e.path().string() + "/stat"));
        std::string pid, comm, state;
        pid_t ppid = 0;
        stat >> pid >> comm >> state >> ppid;
        if (!parent || ppid == *parent) out.push_back(std::stoi(name));
    }
    return out;
}

bool process_exists(pid_t pid) { return fs::exists("/proc/" + std::to_string(pid)); }

// A private display and the environment the window reads (it inherits the host's).
class UiDisplay {
public:
    std::string start() {
        if (auto err = x_.start(dir.sub("xvfb.log")); !err.empty()) return err;
        fs::create_directories(dir.sub("home"));
        setenv("DISPLAY", x_.display().c_str(), 1);
        setenv("HOME", dir.sub("home").c_str(), 1);
        setenv("XDG_CONFIG_HOME", dir.sub("config").c_str(), 1);
        setenv("XDG_DATA_HOME", dir.sub("data").c_str(), 1);
        setenv("VOREL_LAYOUT", dir.sub("spots.txt").c_str(), 1);
        setenv("VOREL_PATCH", dir.sub("patch.txt").c_str(), 1);
        return {};
    }
    std::string display() const { return x_.display(); }
    // The window's patch file (VOREL_PATCH): the value of `key` as text.
    std::string param(const std::string& key) const {
        std::istringstream lines(read_file(dir.sub("patch.txt")));
        std::string line;
        while (std::getline(lines, line))
            if (line.rfind(key + " ", 0) == 0) return line.substr(key.size() + 1);
        return {};
    }
    std::optional<std::array<float, 4>> spot(const std::string& key) const {
        std::istringstream lines(read_file(dir.sub("spots.txt")));
        std::string name;
        std::array<float, 4> r{};
        while (lines >> name >> r[0] >> r[1] >> r[2] >> r[3])
            if (name == key) return r;
        return std::nullopt;
    }
    int xdotool(const std::vector<std::string>& args, const std::string& out = "") const {
        std::vector<std::string> argv = {"xdotool"};
        argv.insert(argv.end(), args.begin(), args.end());
        return run_to_end(argv, environment_with({}), 20s, out);
    }
    // The whole screen as a PNG in the build's shots folder; the path, empty when it failed.
    std::string shot(const std::string& name) const {
        fs::create_directories(TESSAPHON_SHOT_DIR);
        const std::string png = std::string(TESSAPHON_SHOT_DIR) + "/" + name + ".png";
        return run_to_end({"import", "-window", "root", png}, environment_with({}), 20s) == 0 ? png : "";
    }

    ScratchDir dir;

private:
    XvfbServer x_;
};

bool display_tools() { return XvfbServer::available() && program_exists("xdotool") && program_exists("import"); }

TEST(Lv2UiWindow, OpensTheWindowAndCarriesEditsAndKeysBothWays) {
    if (!display_tools()) GTEST_SKIP() << "Xvfb, xdotool or ImageMagick missing";
    UiDisplay d;
    ASSERT_EQ(d.start(), "");
    UiHost host;
    ASSERT_EQ(host.load(), "");
    EXPECT_EQ(host.objects(), std::vector<LV2_URID>{host.urid(LV2_PATCH__Get)}) << "the UI asks for the texts at once";

    // The host says a port's value before the window is shown, as hosts do; the rest of the
    // patch comes as the plugin's answer to the UI's patch:Get, after the window has started.
    const std::uint32_t det = *lv2::port_of(Key::det);
    host.control(lv2::kPortArp, 1.0f);
    ASSERT_EQ(host.show(), 0);
    host.notify_value(Key::det, 37.0f);  // the next cycle of a plugin: the window may still be starting
    const Key last = lv2::port_keys().back();
    const P init = P::init();
    host.notify_value(last, *(init.holds_num(last) ? lv2::port_value(last, init.num(last)) : lv2::port_value(last, init.str_(last))));
    ASSERT_TRUE(host.idle_until([&] { return d.param("det") == "37"; }, 30s))
        << "the window never showed the plugin's DETUNE: " << d.param("det");
    EXPECT_EQ(host.written(det), std::nullopt) << "the window sent the host's own value back";

    ASSERT_EQ(d.xdotool({"search", "--sync", "--name", "TESSAPHON - Test Host"}, d.dir.sub("win.txt")), 0)
        << "no window titled after the host's name for the plugin";
    std::string win;
    std::istringstream(read_file(d.dir.sub("win.txt"))) >> win;
    d.xdotool({"windowsize", win, "1340", "1300"});
    d.xdotool({"windowfocus", "--sync", win});

    // Undo right after opening has nothing to take back: the window's history starts at the
    // plugin's patch, not at the patch the window starts with.
    d.xdotool({"key", "--delay", "50", "ctrl+z"});
    host.idle_until([] { return false; }, 1000ms);
    EXPECT_EQ(host.written(det), std::nullopt) << "undo took the plugin back to the window's start-up patch";
    EXPECT_EQ(d.param("det"), "37");

    // A value that changes in the host while the window is open.
    host.control(det, 41.0f);
    ASSERT_TRUE(host.idle_until([&] { return d.param("det") == "41"; }, 10s)) << d.param("det");

    // The wheel on DETUNE in the window: the host gets the knob's new value.
    std::optional<std::array<float, 4>> r;
    ASSERT_TRUE(host.idle_until([&] { return (r = d.spot("det")).has_value(); }, 20s));
    const int cx = static_cast<int>((r->at(0) + r->at(2)) / 2), cy = static_cast<int>((r->at(1) + r->at(3)) / 2);
    d.xdotool({"mousemove", "--window", win, std::to_string(cx), std::to_string(cy), "sleep", "0.8", "click", "--repeat",
               "3", "--delay", "60", "4", "sleep", "0.3"});
    ASSERT_TRUE(host.idle_until([&] { return host.written(det).has_value(); }, 10s)) << "the knob's turn never reached the host";
    EXPECT_GT(*host.written(det), 41.0f);
    EXPECT_LE(*host.written(det), 60.0f);
    EXPECT_NEAR(std::stod(d.param("det")), *host.written(det), 1e-4) << "the host has another value than the window shows";

    // A key of the computer keyboard plays through the plugin's event input.
    d.xdotool({"keydown", "--delay", "50", "a", "sleep", "0.3", "keyup", "--delay", "50", "a"});
    ASSERT_TRUE(host.idle_until([&] { return host.midi().size() >= 2; }, 10s)) << "no note came from the window";
    const auto notes = host.midi();
    EXPECT_EQ(notes[0][0], 0x90);
    EXPECT_EQ(notes[1][0], 0x80);
    EXPECT_EQ(notes[0][1], notes[1][1]) << "the note that ends is not the one that began";

    const std::string png = d.shot("lv2_ui_window");
    EXPECT_FALSE(png.empty());

    // The window dies: the next idle says the UI has closed, the host hears it once, no zombie.
    const std::vector<pid_t> kids = processes(getpid(), lv2::kPluginUiOption);
    ASSERT_EQ(kids.size(), 1u);
    kill(kids[0], SIGKILL);
    ASSERT_TRUE(host.idle_until([&] { return host.last_idle == 1; }, 5s)) << "the window's death went unnoticed";
    EXPECT_EQ(host.closed, 1);
    EXPECT_FALSE(process_exists(kids[0])) << "the dead window was not reaped";
    host.idle();
    EXPECT_EQ(host.closed, 1) << "the close was reported twice";

    // Shown again through the external-UI widget, then hidden: the window comes and goes.
    host.widget()->show(host.widget());
    ASSERT_TRUE(host.idle_until([&] { return processes(getpid(), lv2::kPluginUiOption).size() == 1; }, 5s));
    const pid_t again = processes(getpid(), lv2::kPluginUiOption)[0];
    EXPECT_NE(again, kids[0]);
    ASSERT_EQ(d.xdotool({"search", "--sync", "--name", "TESSAPHON - Test Host"}), 0);
    host.widget()->hide(host.widget());
    EXPECT_FALSE(process_exists(again)) << "a hidden window lives on or was left a zombie";
    EXPECT_EQ(host.idle(), 0) << "hiding is not closing";
    EXPECT_EQ(host.closed, 1);
}

TEST(Lv2UiWindow, JalvShowsThePluginsWindowWithASavedSession) {
    if (!display_tools() || !JackServer::available() || !program_exists("jalv")) GTEST_SKIP() << "Xvfb, jackd or jalv missing";
    UiDisplay d;
    ASSERT_EQ(d.start(), "");
    // A session saved with DETUNE at 33 and a step pattern of its own.
    const std::string steps = R"([{"n":7,"g":1,"a":1,"s":0,"r":1}])";
    {
        test::Lv2World w;
        test::Lv2Instance inst(w, 48000.0);
        inst.control("det") = 33.0f;
        inst.set_text(0, Key::seqPat, steps);
        inst.run(64);
        inst.run(64);
        lilv_state_free(inst.save_state(d.dir.sub("session")));
    }
    JackServer jack(d.dir.path());
    ASSERT_EQ(jack.start(), "");
    std::vector<std::string> env = jack.client_env();
    for (const char* name : {"DISPLAY", "HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "VOREL_PATCH", "LV2_PATH"})
        env.push_back(std::string(name) + "=" + std::getenv(name));

    ChildProcess jalv;
    ChildProcess::Options o;
    o.env = env;
    o.pipe_stdin = true;
    o.stdout_file = d.dir.sub("jalv.out");
    o.stderr_file = d.dir.sub("jalv.err");
    ASSERT_EQ(jalv.start({"jalv", "-s", "-n", "tessaphon-ui", "-l", d.dir.sub("session")}, o), "");
    ASSERT_EQ(d.xdotool({"search", "--sync", "--name", "TESSAPHON"}, d.dir.sub("win.txt")), 0)
        << read_file(d.dir.sub("jalv.err"));
    // This jalv does not say the ports' values to a UI of this kind: the plugin's answer to the
    // UI's patch:Get brings the session's patch into the window.
    EXPECT_TRUE(wait_until([&] { return d.param("det") == "33"; }, 20s)) << d.param("det");
    EXPECT_NE(d.param("seqPat").find(R"({"n":7,"g":1,"a":1)"), std::string::npos) << d.param("seqPat");
    std::this_thread::sleep_for(1s);  // the first frames settle
    EXPECT_FALSE(d.shot("lv2_jalv_window").empty());
    const std::string program = (fs::path(test::installed_lv2_dir()) / ".." / ".." / "bin" / "tessaphon").lexically_normal().string();
    ASSERT_EQ(processes(jalv.pid(), program).size(), 1u) << "the window is not jalv's child";

    jalv.stop();
    jack.stop();
    // With jalv gone the window sees its link close and ends.
    EXPECT_TRUE(wait_until([&] { return processes(std::nullopt, program).empty(); }, 10s)) << "the window outlived its host";
}

}  // namespace
}  // namespace tessaphon::testing
