// Lessons through the App: what a tour sends to the engine and stores in the patch.
#include <gtest/gtest.h>

#include <algorithm>

#include "clock/voice_tag.h"
#include "ui/lessons/lesson_runner.h"
#include "ui/lessons/lessons.h"
#include "ui/app_fixture.h"

namespace tessaphon::ui {
namespace {

TEST(LessonsInTheApp, ATourLoadsItsPresetSetsValuesAndPlaysDemoNotes) {
    testing::AppFixture f;
    App& app = f.app;
    app.tab = 2;
    tick_lesson(app, 100.0);
    open_lesson_picker(app.lesson);
    choose_lesson(app.lesson, lesson_host(app), 0);
    EXPECT_EQ(app.doc.name(), "Pure Tone (now raise OP2 LEVEL)");
    EXPECT_EQ(app.tab, 0);
    auto sent = f.drain();
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent.front().kind, CmdKind::LoadPatch);

    tick_lesson(app, 100.45);  // the first note is due 400 ms after the step
    sent = f.drain();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].kind, CmdKind::NoteOn);
    EXPECT_EQ(sent[0].tag, make_tag(TagKind::Demo, 60));

    // Step 3 stores lvl2 = 45 as given and tells the engine; NEXT stops the sounding note first.
    lesson_next(app.lesson, lesson_host(app));
    sent = f.drain();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].kind, CmdKind::NoteOff);
    app.doc.load_preset(3);
    app.doc.set_raw(Key::lvl2, PVal(80.0));
    lesson_next(app.lesson, lesson_host(app));
    EXPECT_EQ(app.doc.patch().num(Key::lvl2), 45.0);
    EXPECT_EQ(app.doc.preset(), std::optional<std::size_t>(3)) << "a lesson value is not a user edit";
    sent = f.drain();
    EXPECT_TRUE(std::any_of(sent.begin(), sent.end(), [](const Cmd& c) {
        return c.kind == CmdKind::SetNum && c.key == Key::lvl2 && c.value == 45.0;
    }));

    exit_lesson(app.lesson, lesson_host(app));
    EXPECT_FALSE(app.lesson.lesson_open);
    EXPECT_EQ(app.doc.patch().num(Key::lvl2), 45.0) << "the patch keeps what the lesson set";
}

}  // namespace
}  // namespace tessaphon::ui
