// The window's end of the plugin link, driven through a socket pair with no window: what the host
// says reaches the patch and the switches without travelling back, the window's own edits and
// keys travel, its start-up patch does not, the plugin's patch starts the history, and a closed
// link ends the window.
#include <gtest/gtest.h>

#include <sys/socket.h>

#include <optional>
#include <string>
#include <vector>

#include "app_fixture.h"
#include "lv2/port_layout.h"
#include "lv2/ui_link/link_channel.h"
#include "lv2/ui_link/window_mirror.h"
#include "ui/plugin_ui/plugin_link_hook.h"

namespace tessaphon::ui {
namespace {

class PluginLink : public ::testing::Test {
protected:
    PluginLink() : hook(make_link(), "") {}

    lv2::LinkChannel make_link() {
        int fds[2];
        EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
        host = lv2::LinkChannel(fds[1]);
        return lv2::LinkChannel(fds[0]);
    }
    // What the window sent to the host since the last call.
    std::vector<lv2::LinkMessage> heard() {
        std::vector<lv2::LinkMessage> out;
        host.receive(out);
        return out;
    }
    void say(const lv2::LinkMessage& m) {
        host.send(m);
        ASSERT_TRUE(host.flush());
    }

    App app{SettingsStore{}, std::nullopt, std::nullopt};  // its start-up preset waits in the queue
    lv2::LinkChannel host;
    PluginLinkHook hook;
    const std::uint32_t det = *lv2::port_of(Key::det);
};

TEST_F(PluginLink, TheHostsValuesShowWithoutTravellingBackAndTheStartUpPatchStaysHome) {
    const std::string steps = R"([{"n":7,"g":1,"a":1,"s":0,"r":1}])";
    say(lv2::LinkMessage::port(det, 37.0f));
    say(lv2::LinkMessage::port(lv2::kPortArp, 1.0f));
    say(lv2::LinkMessage::text(static_cast<std::uint32_t>(key_index(Key::seqPat)), steps));
    say(lv2::LinkMessage::synced());
    EXPECT_TRUE(hook.poll(app)) << "news from the host asks for a frame";
    EXPECT_EQ(app.doc.patch().num(Key::det), 37.0);
    EXPECT_EQ(app.doc.patch().str_(Key::seqPat), steps);
    EXPECT_TRUE(app.arp_on);
    EXPECT_FALSE(app.doc.history().can_undo()) << "the plugin's patch is where the history starts";
    hook.after_update(app);
    EXPECT_TRUE(heard().empty()) << "the start-up patch or the host's own values went to the host";
    EXPECT_FALSE(hook.poll(app));
    EXPECT_FALSE(app.quit);
}

TEST_F(PluginLink, EditsAndKeysTravelAndAClosedLinkEndsTheWindow) {
    hook.poll(app);
    app.set_param_num("det", 21.0, false);
    app.send(Cmd::key_down(60, 1.0f));
    hook.after_update(app);
    EXPECT_EQ(heard(), (std::vector{lv2::LinkMessage::port(det, 21.0f), lv2::LinkMessage::midi(lv2::midi_note_on(60, 1.0f))}));

    host.close();
    hook.poll(app);
    EXPECT_TRUE(app.quit) << "the window stays open after its host has gone";
}

}  // namespace
}  // namespace tessaphon::ui
