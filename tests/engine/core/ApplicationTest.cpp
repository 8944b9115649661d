/*
 * Drives Application's state stack, fixed-step loop and event handling with FakeState objects that
 * write each call they get into a shared journal, then compares that journal with the expected
 * sequence. The fixture gives the application a clock it owns and a frame presenter that moves the
 * clock on by passCost. The test therefore sets the time each pass measures, and with it the next
 * pass's update steps and print interval. take empties the journal between phases. The last tests
 * check listener queues and how AppEvent keeps mouse motion.
 */
#include "engine/core/Application.h"
#include "engine/core/ApplicationState.h"

#include "support/TestSupport.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <type_traits>
#include <vector>

using Engine::Core::AppEvent;
using Engine::Core::AppEventListener;
using Engine::Core::Application;

// The application deletes its states and shuts SDL down: a copy would release it twice, so none may be made.
static_assert(!std::is_copy_constructible_v<Application> && !std::is_copy_assignable_v<Application>);

namespace {

using Journal = std::vector<std::string>;

class FakeState : public Engine::Base::ApplicationState {
public:
    // initResult is what init reports, which lets a test make a push fail. passUpdate and onUpdate
    // are set after construction.
    FakeState(Journal& journal, const std::string& name, bool overlay, bool initResult)
        : journal(journal), name(name), overlay(overlay), initResult(initResult) {}
    ~FakeState() override { journal.push_back(name + ".delete"); }
    bool init(Application* app) override {
        application = app;
        journal.push_back(name + ".init");
        return initResult;
    }
    bool update(float dt) override {
        journal.push_back(name + ".update " + std::to_string(dt));
        // The callback is taken and cleared before it runs, so it fires in one update only. A new
        // callback it installs for later is not wiped.
        if (onUpdate) {
            auto f = onUpdate;
            onUpdate = nullptr;
            f(*application);
        }
        // Returning false keeps that update step from reaching the states below, as
        // FalseUpdateStopsTheStatesBelow checks.
        return passUpdate;
    }
    void event(const SDL_Event& e) override { journal.push_back(name + ".event " + std::to_string(e.type)); }
    void print(float dt) override { journal.push_back(name + ".print " + std::to_string(dt)); }
    bool isOverlay() const override { return overlay; }
    void clear() override { journal.push_back(name + ".clear"); }
    void pause() override { journal.push_back(name + ".pause"); }
    void resume() override { journal.push_back(name + ".resume"); }
    std::string getName() const override { return name; }

    Journal& journal;
    std::string name;
    bool overlay;
    bool initResult;
    bool passUpdate = true;
    std::function<void(Application&)> onUpdate;
};

// Each test owns its clock, its journal and its application: nothing carries
// over from one test to the next, whatever order they run in.
class ApplicationTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(SDL_Init(SDL_INIT_EVENTS), 0) << SDL_GetError();
        // Without this flush, events left in SDL's queue by an earlier test would reach this
        // test's states.
        SDL_FlushEvents(0, 0xFFFFFFFF);
        // The application reads time only through this source, so its passes see exactly the clock
        // that the test moves.
        app.setTickSource([this] { return now; });
        presentOnly();
    }
    void TearDown() override {
        app.clear();
        SDL_Quit();
    }

    // A presented frame takes the pass cost: the clock read at the end of the
    // pass is that much later than at its start.
    void present() {
        now += passCost;
        journal.push_back("present");
    }
    void presentOnly() {
        app.setFramePresenter([this] { present(); });
    }
    // The loop ends after its second presented frame.
    void stopAfterTwoFrames() {
        // Presents are counted across the whole journal, so it must be emptied with take before
        // run for the count to start at that run.
        app.setFramePresenter([this] {
            present();
            if (std::count(journal.begin(), journal.end(), "present") == 2)
                app.stop();
        });
    }

    FakeState* make(const std::string& name, bool overlay = false, bool initResult = true) {
        return new FakeState(journal, name, overlay, initResult);
    }
    FakeState* push(const std::string& name, bool overlay = false) {
        FakeState* state = make(name, overlay);
        app.pushState(state);
        return state;
    }
    Journal take() {
        Journal out;
        out.swap(journal);
        return out;
    }

    Journal journal;
    uint32_t now = 1000;
    uint32_t passCost = 0;
    TestSupport::LogCapture log;
    // Last, so that it is cleared and destroyed while the journal still exists.
    Application app;
};

} // namespace

TEST_F(ApplicationTest, FirstPassDrawsBeforeAnyUpdate) {
    push("a");
    take();
    passCost = 5;
    // No time has passed yet, so the pass only draws, with dt 0. The 5 ms that the presenter adds
    // become the backlog.
    EXPECT_TRUE(app.runPass());
    EXPECT_EQ(take(), (Journal { "a.print 0.000000", "present" }));
    EXPECT_EQ(app.getBacklog(), 5u);
}

TEST_F(ApplicationTest, SlowPassRunsFiveStepsAndDropsTheRest) {
    push("a");
    passCost = 100;
    app.runPass(); // backlog 100
    take();
    passCost = 0;
    // A 100 ms backlog allows at most five 16 ms steps, which is 80 ms. Of the 20 ms left a whole
    // step is dropped, and the 4 ms remainder is printed as dt 0.004 and kept as backlog.
    app.runPass();
    Journal expected(5, "a.update 0.016000");
    expected.push_back("a.print 0.004000");
    expected.push_back("present");
    EXPECT_EQ(take(), expected);
    EXPECT_EQ(app.getBacklog(), 4u);
}

TEST_F(ApplicationTest, OverlayRuleChoosesTheDrawnStates) {
    struct Case {
        const char* name;
        bool bottom, middle, top;
        Journal expected;
    };
    const Case cases[] = {
        { "top and middle overlays", false, true, true, { "b.print 0.000000", "m.print 0.000000", "t.print 0.000000" } },
        { "all overlays", true, true, true, { "b.print 0.000000", "m.print 0.000000", "t.print 0.000000" } },
        { "only top overlay", false, false, true, { "m.print 0.000000", "t.print 0.000000" } },
        { "no overlay", false, false, false, { "t.print 0.000000" } },
    };
    // Printing goes down from the top while each state is an overlay, then runs bottom-up. The
    // bottom state's own flag never matters, since nothing lies under it.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        push("b", c.bottom);
        push("m", c.middle);
        push("t", c.top);
        take();
        app.runPass();
        Journal expected = c.expected;
        expected.push_back("present");
        EXPECT_EQ(take(), expected);
        // Empties the stack so the next case starts from nothing; take then drops the clear and
        // delete entries.
        app.clear();
        take();
    }
}

TEST_F(ApplicationTest, FalseUpdateStopsTheStatesBelow) {
    push("b");
    FakeState* top = push("t");
    top->passUpdate = false;
    // One 16 ms step of backlog, so the second pass runs exactly one update.
    passCost = 16;
    app.runPass();
    take();
    passCost = 0;
    app.runPass();
    EXPECT_EQ(take(), (Journal { "t.update 0.016000", "t.print 0.000000", "present" }));
}

TEST_F(ApplicationTest, ExtraPopsAreCappedAndEndTheLoopBeforeDrawing) {
    push("b");
    FakeState* top = push("t");
    top->onUpdate = [](Application& a) {
        a.popStateSafe();
        a.popStateSafe();
        a.popStateSafe();
        // Only as many pops stay pending as there are states, so three requests with two states
        // give 2.
        EXPECT_EQ(a.getPendingPops(), 2);
    };
    passCost = 16;
    app.run(); // first pass builds the backlog, the second pops both
    Journal got = take();
    // b is popped in the same pass, so it is never resumed, and with the stack empty the loop ends
    // before any print.
    EXPECT_EQ(std::count(got.begin(), got.end(), "b.resume"), 0);
    EXPECT_EQ(std::count(got.begin(), got.end(), "t.clear"), 1);
    EXPECT_EQ(std::count(got.begin(), got.end(), "b.clear"), 1);
    EXPECT_EQ(got.back(), "b.delete");
    EXPECT_EQ(app.getStateCount(), 0u);
    EXPECT_TRUE(log.contains("WARN: Application.run: Opuszczono petle glowna"));
}

TEST_F(ApplicationTest, PopThenPushResumesThenPausesTheStateBelow) {
    push("b");
    FakeState* top = push("t");
    top->onUpdate = [this](Application& a) {
        a.popStateSafe();
        a.pushStateSafe(make("n"));
    };
    take();
    passCost = 16;
    stopAfterTwoFrames();
    app.run();
    // The safe pop and push wait until the pass's updates are done, then apply the pop before the
    // push. t goes, b is resumed as it reaches the top, and b is paused again as n is initialised
    // over it.
    Journal got = take();
    Journal expected { "t.print 0.000000", "present", "t.update 0.016000", "b.update 0.016000", "t.clear",
                       "t.delete", "b.resume", "b.pause", "n.init" };
    // Only the first entries are compared, because the loop goes on to a second frame with n on
    // top.
    ASSERT_GE(got.size(), expected.size());
    EXPECT_EQ(Journal(got.begin(), got.begin() + expected.size()), expected);
    EXPECT_EQ(app.getTopState()->getName(), "n");
}

TEST_F(ApplicationTest, FailedInitResumesPreviousOrStops) {
    push("b");
    take();
    // A failed init undoes the push: the state is cleared and deleted, and the one below is
    // resumed.
    EXPECT_FALSE(app.pushState(make("bad", false, false)));
    EXPECT_EQ(take(), (Journal { "b.pause", "bad.init", "bad.clear", "bad.delete", "b.resume" }));
    app.clear();
    take();
    app.run(); // empty stack: ends at once
    // With no state left to fall back on, a failed push stops the application.
    EXPECT_FALSE(app.pushState(make("lone", false, false)));
    EXPECT_FALSE(app.isRunning());
    EXPECT_TRUE(log.contains("WARN: Application.pushState: Brak stanow na stosie, zamykanie programu"));
}

TEST_F(ApplicationTest, PopOnEmptyStackLogsNothing) {
    std::string before = log.text();
    // Popping an empty stack only returns false.
    EXPECT_FALSE(app.popState());
    EXPECT_EQ(log.text(), before);
}

TEST_F(ApplicationTest, QueuedStatesAreDeletedWithoutInitAtClear) {
    // A queued state is not initialised until the loop applies it, so clear deletes it without
    // calling init or clear.
    app.pushStateSafe(make("q"));
    app.clear();
    EXPECT_EQ(take(), (Journal { "q.delete" }));
}

TEST_F(ApplicationTest, EventsAreTranslatedAndReachTheTopState) {
    struct Case {
        const char* name;
        SDL_Event event;
        AppEvent::Type expected; // NONE: nothing queued
        bool stops;
    };
    auto key = [](uint32_t type, SDL_Keycode sym, uint16_t mod) {
        SDL_Event e {};
        e.type = type;
        e.key.keysym.sym = sym;
        e.key.keysym.mod = mod;
        return e;
    };
    auto window = [](uint8_t which) {
        SDL_Event e {};
        e.type = SDL_WINDOWEVENT;
        e.window.event = which;
        return e;
    };
    SDL_Event quit {};
    quit.type = SDL_QUIT;
    SDL_Event wheel {};
    wheel.type = SDL_MOUSEWHEEL;
    wheel.wheel.x = 3;
    wheel.wheel.y = -2;
    // Alt+F4 stops the loop only with exactly left Alt held, so adding Num Lock keeps it running.
    // Quit stops the loop without queueing anything, and an unlisted window event is dropped.
    const Case cases[] = {
        { "left alt F4 stops", key(SDL_KEYDOWN, SDLK_F4, KMOD_LALT), AppEvent::KEY_DOWN, true },
        { "alt F4 with num lock does not", key(SDL_KEYDOWN, SDLK_F4, KMOD_LALT | KMOD_NUM), AppEvent::KEY_DOWN, false },
        { "key up", key(SDL_KEYUP, SDLK_a, 0), AppEvent::KEY_UP, false },
        { "minimised", window(SDL_WINDOWEVENT_MINIMIZED), AppEvent::WINDOW_HIDE, false },
        { "restored", window(SDL_WINDOWEVENT_RESTORED), AppEvent::WINDOW_SHOW, false },
        { "other window event", window(SDL_WINDOWEVENT_MOVED), AppEvent::NONE, false },
        { "quit", quit, AppEvent::NONE, true },
        { "wheel", wheel, AppEvent::MOUSE_WHEEL, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        push("t");
        AppEventListener listener;
        // The listener is registered for every type from KEY_DOWN to WINDOW_SHOW, so each
        // translated event in the table reaches it.
        for (int type = AppEvent::KEY_DOWN; type <= AppEvent::WINDOW_SHOW; ++type)
            app.addListener(static_cast<AppEvent::Type>(type), listener);
        take();
        SDL_Event copy = c.event;
        ASSERT_EQ(SDL_PushEvent(&copy), 1);
        // A stopping event ends the loop after its own pass; otherwise the presenter stops it after two.
        stopAfterTwoFrames();
        app.run();
        EXPECT_EQ(std::count(journal.begin(), journal.end(), "present"), c.stops ? 1 : 2);
        AppEvent got;
        bool queued = listener.popEvent(got);
        EXPECT_EQ(queued, c.expected != AppEvent::NONE);
        if (queued) {
            EXPECT_EQ(got.getType(), c.expected);
        }
        if (c.expected == AppEvent::MOUSE_WHEEL) {
            // The wheel's x of 3 is not carried over; only y comes through.
            EXPECT_EQ(got.x, 0);
            EXPECT_EQ(got.y, -2);
        }
        Journal j = take();
        ASSERT_FALSE(j.empty());
        // The raw SDL event reaches the top state first, whatever it translates to.
        EXPECT_EQ(j.front(), "t.event " + std::to_string(c.event.type));
        app.removeListener(listener);
        app.clear();
        take();
        presentOnly();
    }
}

TEST_F(ApplicationTest, ListenerRegisteredTwiceGetsTwoCopies) {
    AppEventListener listener;
    app.addListener(AppEvent::MOUSE_KEY_DOWN, listener);
    app.addListener(AppEvent::MOUSE_KEY_DOWN, listener);
    // One pushed event lands once per registration, so the listener holds two copies and then
    // none.
    app.pushEvent(AppEvent().initMouseKeyDown(10, 20, 1));
    AppEvent got;
    EXPECT_TRUE(listener.popEvent(got));
    EXPECT_EQ(got.x, 10);
    EXPECT_EQ(got.button, 1u);
    EXPECT_TRUE(listener.popEvent(got));
    EXPECT_FALSE(listener.popEvent(got));
    app.removeListener(listener);
    std::string text = log.text();
    // Removal logs once per registration, so the message is searched for a second time after its
    // first place.
    size_t first = text.find("Application.removeListener: Kasowanie listenera typu 4");
    ASSERT_NE(first, std::string::npos);
    EXPECT_NE(text.find("Application.removeListener: Kasowanie listenera typu 4", first + 1), std::string::npos);
}

TEST(AppEventTest, MouseMoveKeepsRelativeMotionAsBits) {
    AppEvent e;
    // The relative motion of -3 and 4 is stored in the key and mod fields, and casting back to
    // int32_t restores the signs.
    e.initMouseMove(-3, 4, 100, 200, 1);
    EXPECT_EQ(static_cast<int32_t>(e.key), -3);
    EXPECT_EQ(static_cast<int32_t>(e.mod), 4);
    EXPECT_EQ(e.x, 100);
    EXPECT_EQ(e.getType(), AppEvent::MOUSE_MOVE);
    // A default-built event has no type.
    EXPECT_EQ(AppEvent().getType(), AppEvent::NONE);
}
