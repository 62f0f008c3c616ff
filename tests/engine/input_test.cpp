/*
 * Tests player input in two layers: the per-frame state of pointer, touches and keys, and the text
 * scripts that replay such input. Raw events are queued on an Input, BeginFrame turns what was
 * queued into the state of one frame, and the getters then read that state until the next
 * BeginFrame. A script is parsed into a list of events, and its Feed call queues those that are
 * due, so it has to run before BeginFrame. The parser tests compare error texts, including the
 * source name and line number.
 */
#include "engine/input.h"
#include "engine/input_script.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace sy {
namespace {

// The raw events a test case can list, one for each branch in Queue.
enum class Raw { Down, Move, Up, KeyDown, KeyUp, TouchBegan, TouchMoved, TouchEnded };

// The touch id is used by the three touch kinds and ignored by the rest, which is why most cases
// leave it out.
struct RawEvent {
  Raw kind;
  int touchId = 0;
};

// Turns a table entry into the matching call on Input. The position is the same for all events
// because these cases look only at press and release; positions have their own tests. The function
// returns void so that ASSERT can be used in it.
void Queue(Input& input, const RawEvent& event) {
  const glm::vec2 at{100.0f, 200.0f};
  switch (event.kind) {
    case Raw::Down:
      input.QueuePointerDown(at);
      break;
    case Raw::Move:
      input.QueuePointerMove(at);
      break;
    case Raw::Up:
      input.QueuePointerUp(at);
      break;
    case Raw::KeyDown:
      ASSERT_TRUE(input.QueueKeyDown("C"));
      break;
    case Raw::KeyUp:
      ASSERT_TRUE(input.QueueKeyUp("C"));
      break;
    case Raw::TouchBegan:
      input.QueueTouch(event.touchId, TouchPhase::Began, at);
      break;
    case Raw::TouchMoved:
      input.QueueTouch(event.touchId, TouchPhase::Moved, at);
      break;
    case Raw::TouchEnded:
      input.QueueTouch(event.touchId, TouchPhase::Ended, at);
      break;
  }
}

struct Expect {
  bool down, held, up;
};

// One step of a case: the events queued before a BeginFrame call and the state expected after it.
// An empty list stands for a frame in which nothing arrives.
struct Frame {
  std::vector<RawEvent> events;
  Expect expect;
};

// Selects whether a case reads the pointer or the C key, so both can share one table and one loop.
enum class Probe { Pointer, KeyC };

struct Case {
  std::string name;
  Probe probe;
  std::vector<Frame> frames;
};

Expect Read(const Input& input, Probe probe) {
  if (probe == Probe::Pointer) {
    return {input.GetPointerDown(), input.GetPointer(), input.GetPointerUp()};
  }
  return {input.GetKeyDown("C"), input.GetKey("C"), input.GetKeyUp("C")};
}

// The four usual states, in the order down, held, up. A press counts as held in its first frame,
// while a release is no longer held in the frame that reports it.
constexpr Expect kIdle{false, false, false};
constexpr Expect kPressed{true, true, false};
constexpr Expect kHeld{false, true, false};
constexpr Expect kReleased{false, false, true};

// Each case is a run of frames on one Input. Down and up are edges that last for one frame, and
// held is the state once the queued events are applied. A tap inside one frame therefore gives
// down and up but not held, and a release followed by a press gives all three.
TEST(InputFrames, DownHeldUpPerFrame) {
  const std::vector<Case> cases = {
      {"press hold release",
       Probe::Pointer,
       {{{{Raw::Down}}, kPressed},
        {{}, kHeld},
        {{{Raw::Move}}, kHeld},
        {{{Raw::Up}}, kReleased},
        {{}, kIdle}}},
      {"tap inside one frame is both down and up",
       Probe::Pointer,
       {{{{Raw::Down}, {Raw::Up}}, {true, false, true}}, {{}, kIdle}}},
      {"release and re-press in one frame",
       Probe::Pointer,
       {{{{Raw::Down}}, kPressed}, {{{Raw::Up}, {Raw::Down}}, {true, true, true}}, {{}, kHeld}}},
      {"repeated down while held is not a new press",
       Probe::Pointer,
       {{{{Raw::Down}}, kPressed}, {{{Raw::Down}}, kHeld}}},
      {"up without down is ignored", Probe::Pointer, {{{{Raw::Up}}, kIdle}}},
      {"first touch drives the pointer",
       Probe::Pointer,
       {{{{Raw::TouchBegan, 7}}, kPressed},
        {{{Raw::TouchMoved, 7}}, kHeld},
        {{{Raw::TouchEnded, 7}}, kReleased}}},
      {"second touch does not move the pointer state",
       Probe::Pointer,
       {{{{Raw::TouchBegan, 1}}, kPressed},
        {{{Raw::TouchBegan, 2}}, kHeld},
        {{{Raw::TouchEnded, 2}}, kHeld},
        {{{Raw::TouchEnded, 1}}, kReleased}}},
      {"touch tap inside one frame",
       Probe::Pointer,
       {{{{Raw::TouchBegan, 3}, {Raw::TouchEnded, 3}}, {true, false, true}}, {{}, kIdle}}},
      {"key held across frames",
       Probe::KeyC,
       {{{{Raw::KeyDown}}, kPressed},
        {{}, kHeld},
        {{{Raw::KeyDown}}, kHeld},
        {{}, kHeld},
        {{{Raw::KeyUp}}, kReleased},
        {{}, kIdle}}},
      {"key tap inside one frame",
       Probe::KeyC,
       {{{{Raw::KeyDown}, {Raw::KeyUp}}, {true, false, true}}, {{}, kIdle}}},
  };

  for (const Case& c : cases) {
    // Each case gets a new Input, so a button left down by one case, as in the repeated press,
    // cannot affect the next.
    Input input;
    for (std::size_t f = 0; f < c.frames.size(); ++f) {
      // All events of the frame are queued before the single BeginFrame call. Reading before that
      // call would show the previous frame.
      for (const RawEvent& event : c.frames[f].events) Queue(input, event);
      input.BeginFrame();
      const Expect got = Read(input, c.probe);
      const Expect& want = c.frames[f].expect;
      EXPECT_EQ(got.down, want.down) << c.name << ", frame " << f << ": down";
      EXPECT_EQ(got.held, want.held) << c.name << ", frame " << f << ": held";
      EXPECT_EQ(got.up, want.up) << c.name << ", frame " << f << ": up";
    }
  }
}

TEST(InputPointer, PositionFollowsEventsInScreenPixels) {
  Input input;
  input.QueuePointerMove({10.0f, 20.0f});
  input.BeginFrame();
  EXPECT_EQ(input.PointerPosition(), glm::vec2(10.0f, 20.0f));
  input.QueuePointerDown({30.0f, 40.0f});
  // With several events in one frame the last position wins, so the point of the press, (30, 40),
  // is not what is read.
  input.QueuePointerMove({50.0f, 60.0f});
  input.BeginFrame();
  EXPECT_EQ(input.PointerPosition(), glm::vec2(50.0f, 60.0f));
  // A frame without events keeps the last position and does not reset it.
  input.BeginFrame();
  EXPECT_EQ(input.PointerPosition(), glm::vec2(50.0f, 60.0f));
}

TEST(InputTouches, PhasesOverFrames) {
  Input input;
  input.QueueTouch(4, TouchPhase::Began, {1.0f, 2.0f});
  // The position follows the latest event, but the phase stays Began for the first frame, so a
  // reader cannot miss the start of a touch that moves at once.
  input.QueueTouch(4, TouchPhase::Moved, {3.0f, 4.0f});
  input.BeginFrame();
  ASSERT_EQ(input.TouchCount(), 1u);
  EXPECT_EQ(input.GetTouch(0).id, 4);
  EXPECT_EQ(input.GetTouch(0).phase, TouchPhase::Began);  // moving in its first frame
  EXPECT_EQ(input.GetTouch(0).position, glm::vec2(3.0f, 4.0f));
  EXPECT_EQ(input.PointerPosition(), glm::vec2(3.0f, 4.0f));

  // A finger that is down but sent no event in this frame reads as Stationary.
  input.BeginFrame();
  EXPECT_EQ(input.GetTouch(0).phase, TouchPhase::Stationary);

  input.QueueTouch(4, TouchPhase::Moved, {5.0f, 6.0f});
  input.BeginFrame();
  EXPECT_EQ(input.GetTouch(0).phase, TouchPhase::Moved);

  // A canceled touch stays in the list for one frame so that its end can be seen, and it releases
  // the pointer just as a normal end does. The next BeginFrame drops it.
  input.QueueTouch(4, TouchPhase::Canceled, {5.0f, 6.0f});
  input.BeginFrame();
  ASSERT_EQ(input.TouchCount(), 1u);
  EXPECT_EQ(input.GetTouch(0).phase, TouchPhase::Canceled);
  EXPECT_TRUE(input.GetPointerUp());

  input.BeginFrame();
  EXPECT_EQ(input.TouchCount(), 0u);
}

TEST(InputTouches, NewFirstTouchAfterPrimaryEndsDrivesPointer) {
  Input input;
  input.QueueTouch(1, TouchPhase::Began, {});
  input.QueueTouch(2, TouchPhase::Began, {});
  input.QueueTouch(1, TouchPhase::Ended, {});
  // The first call reports finger 1 as ended and the second removes it. Finger 2 is still down
  // then, yet the pointer is not held, because the role does not pass to a finger that is already
  // there.
  input.BeginFrame();
  input.BeginFrame();
  EXPECT_FALSE(input.GetPointer());  // finger 2 was never primary
  input.QueueTouch(3, TouchPhase::Began, {7.0f, 8.0f});
  input.BeginFrame();
  EXPECT_TRUE(input.GetPointerDown());
  // Fingers 2 and 3 are down; the pointer follows 3, the first to touch after finger 1 was gone.
  EXPECT_EQ(input.TouchCount(), 2u);
}

TEST(InputTouches, ExtraFingersBeyondLimitAreIgnored) {
  Input input;
  // Three more fingers than the limit are put down in one frame. The cast keeps the comparison
  // between signed numbers.
  for (int id = 0; id < static_cast<int>(Input::kMaxTouches) + 3; ++id) {
    input.QueueTouch(id, TouchPhase::Began, {});
  }
  input.BeginFrame();
  EXPECT_EQ(input.TouchCount(), Input::kMaxTouches);
  EXPECT_EQ(input.GetTouch(Input::kMaxTouches).id, 0);  // out of range reads as default
}

TEST(InputKeys, NamesAreExactAndUnknownNamesAreRejected) {
  Input input;
  // Names are case-sensitive and a rejected name queues nothing. The return value is the only sign
  // of a misspelled key when queueing.
  EXPECT_FALSE(input.QueueKeyDown("c"));
  EXPECT_FALSE(input.QueueKeyDown("Bogus"));
  EXPECT_TRUE(input.QueueKeyDown("Space"));
  EXPECT_TRUE(input.QueueKeyDown("F11"));
  input.BeginFrame();
  EXPECT_TRUE(input.GetKeyDown("Space"));
  EXPECT_TRUE(input.GetKey("F11"));
  // F11 is down, so this would fail if names were matched by their beginning.
  EXPECT_FALSE(input.GetKey("F1"));
  EXPECT_FALSE(input.GetKey("c"));
  EXPECT_FALSE(input.GetKey("Bogus"));
}

TEST(InputScreen, SizeIsStored) {
  Input input;
  input.SetScreenSize(720, 1280);
  EXPECT_EQ(input.ScreenSize(), glm::ivec2(720, 1280));
}

// ---- InputScript ----

InputScript ParseOrFail(std::string_view text) {
  // The result converts to true only when parsing worked. On failure the error is printed and an
  // empty script is returned, so the calling test goes on and fails without reading a missing
  // value.
  InputScript::Result result = InputScript::Parse(text, "test.jsonl");
  EXPECT_TRUE(result) << result.error;
  return result ? std::move(*result.script) : InputScript{};
}

TEST(InputScriptParse, ReadsEventsSkippingBlankAndCommentLines) {
  // The text mixes a comment, an empty line, a Windows line end, an indented comment and a last
  // line without a line break. None of them may upset the parser or the line count.
  const InputScript script = ParseOrFail(
      "# a tap and a key\n"
      "\n"
      "{\"frame\":10,\"type\":\"down\",\"x\":540,\"y\":400}\r\n"
      "   # indented comment\n"
      "{\"time\":0.5,\"type\":\"key\",\"key\":\"C\"}\n"
      "{\"frame\":12,\"type\":\"keyup\",\"key\":\"Space\"}");
  const auto& events = script.Events();
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0].type, ScriptEventType::Down);
  EXPECT_FALSE(events[0].byTime);
  EXPECT_EQ(events[0].frame, 10);
  EXPECT_EQ(events[0].position, glm::vec2(540.0f, 400.0f));
  EXPECT_EQ(events[0].line, 3);
  EXPECT_EQ(events[1].type, ScriptEventType::Key);
  EXPECT_TRUE(events[1].byTime);
  EXPECT_DOUBLE_EQ(events[1].time, 0.5);
  EXPECT_EQ(events[1].key, "C");
  EXPECT_EQ(events[2].type, ScriptEventType::KeyUp);
  EXPECT_EQ(events[2].line, 6);
}

TEST(InputScriptParse, MalformedLinesNameSourceLineAndProblem) {
  struct Case {
    std::string line;
    std::string error;
  };
  // Each line has one fault and the full message expected for it. For the NUL case the line before
  // it is 34 characters long, hence column 35. For the nesting case 27 characters come before the
  // brackets, so the 1000th bracket is at column 1027 and, with the outer object, is level 1001.
  // The long type name is cut to 80 characters and its full size is given.
  const std::vector<Case> cases = {
      {R"([1,2])", "expected a JSON object, got [1,2]"},
      {R"({"frame":1,"x":1,"y":1})", R"(missing "type")"},
      {R"({"frame":1,"type":3})", R"("type" must be a string, got 3)"},
      {R"({"frame":1,"type":"tap","x":1,"y":1})",
       R"(unknown type "tap" (expected down, move, up, key, keydown or keyup))"},
      {R"({"frame":1,"type":"down","x":1,"y":1,"z":0})", R"(unknown field "z")"},
      {R"({"frame":1,"time":0.5,"type":"up","x":1,"y":1})", R"(has both "frame" and "time")"},
      {R"({"type":"up","x":1,"y":1})", R"(needs "frame" or "time")"},
      {R"({"frame":-1,"type":"up","x":1,"y":1})", R"("frame" must not be negative, got -1)"},
      {R"({"frame":1.5,"type":"up","x":1,"y":1})", R"("frame" must be a whole number, got 1.5)"},
      {R"({"frame":"2","type":"up","x":1,"y":1})", R"("frame" must be a whole number, got "2")"},
      {R"({"frame":3000000000,"type":"up","x":1,"y":1})",
       R"("frame" is too large, got 3000000000)"},
      {R"({"time":-0.25,"type":"up","x":1,"y":1})", R"("time" must not be negative, got -0.25)"},
      {R"({"time":"soon","type":"up","x":1,"y":1})", R"("time" must be a number, got "soon")"},
      {R"({"frame":1,"type":"down","y":1})", R"(missing "x" for a "down" event)"},
      {R"({"frame":1,"type":"move","x":1})", R"(missing "y" for a "move" event)"},
      {R"({"frame":1,"type":"up","x":"a","y":1})", R"("x" must be a number, got "a")"},
      {R"({"frame":1,"type":"down","x":1,"y":1e39})", R"("y" is off any screen: 1e+39)"},
      {R"({"frame":1,"type":"key"})", R"(missing "key" for a "key" event)"},
      {R"({"frame":1,"type":"keydown","key":7})", R"("key" must be a string, got 7)"},
      {R"({"frame":1,"type":"key","key":"c"})",
       R"(unknown key "c" (names are case-sensitive, e.g. "C", "Space"))"},
      // Hostile lines: a number beyond a double, garbage hidden behind a NUL, absurd nesting,
      // a huge value (cut in the message).
      {R"({"frame":1,"type":"move","x":1e999,"y":1})", "bad JSON: number overflow parsing '1e999'"},
      {std::string(R"({"frame":1,"type":"key","key":"C"})") + '\0' + "garbage",
       "a NUL byte at column 35 (input scripts are text)"},
      {R"({"frame":1,"type":"up","x":)" + std::string(5000, '[') + "}",
       "bad JSON at column 1027: nested deeper than 1000 levels"},
      {R"({"frame":1,"type":")" + std::string(100000, 'z') + R"("})",
       "unknown type \"" + std::string(80, 'z') +
           "\u2026\" (100000 bytes) (expected down, move, up, key, keydown or keyup)"},
  };
  // A good line and a comment first, so the bad line is line 3.
  const std::string prefix = "# header\n{\"frame\":0,\"type\":\"move\",\"x\":1,\"y\":2}\n";
  for (const Case& c : cases) {
    const InputScript::Result result = InputScript::Parse(prefix + c.line + "\n", "moves.jsonl");
    EXPECT_FALSE(result) << c.line;
    // The whole text is compared, so the expected words are part of the contract. The prefix adds
    // two lines, which makes the faulty line number 3.
    EXPECT_EQ(result.error, "moves.jsonl:3: " + c.error) << c.line;
  }
}

TEST(InputScriptParse, BadJsonReportsColumn) {
  // The column counts from the start of the line, spaces included: 2 spaces, 11 characters up to
  // the first comma and 7 for the type name with its colon make 20, so the unquoted word starts at
  // 21.
  const InputScript::Result result =
      InputScript::Parse("\n  {\"frame\":1,\"type\":down}", "broken.jsonl");
  ASSERT_FALSE(result);
  // Searching backwards from position 0 can only match at the start, so this tests a prefix. The
  // rest of the message is left open.
  EXPECT_EQ(result.error.rfind("broken.jsonl:2: bad JSON at column 21: syntax error", 0), 0u)
      << result.error;
}

TEST(InputScriptLoad, MissingFileNamesThePath) {
  const InputScript::Result result = InputScript::LoadFile("/nonexistent/dir/script.jsonl");
  ASSERT_FALSE(result);
  // The last part is the system's own text for a missing file, so this expects its English
  // wording.
  EXPECT_EQ(result.error,
            "/nonexistent/dir/script.jsonl: cannot open input script: No such file or directory");
}

TEST(InputScriptLoad, ADirectoryIsNotAnEmptyScript) {
  const auto dir = std::filesystem::temp_directory_path();
  // On Linux a directory can be opened for reading and only the read fails, which is easily taken
  // for an empty file. The loader has to tell the two apart.
  const InputScript::Result result = InputScript::LoadFile(dir);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error,
            dir.string() + ": cannot open input script: it is a directory, not a file");
}

TEST(InputScriptLoad, ReadsFileAndUsesPathInErrors) {
  const auto path = std::filesystem::temp_directory_path() /
                    ("sy_input_script_" +
                     std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + ".jsonl");
  {
    // The stream is closed at the end of this block, which flushes the text to disk before
    // LoadFile opens the file.
    std::ofstream file(path);
    file << "{\"frame\":1,\"type\":\"down\",\"x\":1,\"y\":2}\n{\"frame\":2,\"type\":\"nope\"}\n";
  }
  const InputScript::Result result = InputScript::LoadFile(path);
  // The file is removed before the first assertion, because a failed ASSERT leaves the test at
  // once and would leave the file behind.
  std::filesystem::remove(path);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error.rfind(path.string() + ":2: unknown type \"nope\"", 0), 0u) << result.error;
}

// The pointer state of one frame. The defaulted comparison lets whole runs be compared as vectors.
struct PointerRead {
  bool down, held, up;
  bool operator==(const PointerRead&) const = default;
};

// Runs the script frame by frame at 60 fps and records the pointer state.
std::vector<PointerRead> RunPointer(InputScript& script, int frames) {
  // The script is taken by reference and moves forward as it is fed, so callers can ask it
  // afterwards whether it has finished. Input starts out empty on each call.
  Input input;
  std::vector<PointerRead> reads;
  double time = 0.0;
  for (int frame = 0; frame < frames; ++frame) {
    // Feeding comes first so that an event for frame 2 is visible in the state read for frame 2.
    // After BeginFrame it would show up one frame late.
    script.Feed(input, frame, time);
    input.BeginFrame();
    reads.push_back({input.GetPointerDown(), input.GetPointer(), input.GetPointerUp()});
    time += 1.0 / 60.0;
  }
  return reads;
}

TEST(InputScriptFeed, ByFrameNumber) {
  InputScript script = ParseOrFail(
      "{\"frame\":2,\"type\":\"down\",\"x\":540,\"y\":400}\n"
      "{\"frame\":3,\"type\":\"move\",\"x\":560,\"y\":420}\n"
      "{\"frame\":4,\"type\":\"up\",\"x\":560,\"y\":420}\n");
  // One entry per frame from 0 to 5: two idle frames, the press at 2, the move at 3 that leaves it
  // held, the release at 4 and one idle frame.
  const std::vector<PointerRead> want = {{false, false, false}, {false, false, false},
                                         {true, true, false},   {false, true, false},
                                         {false, false, true},  {false, false, false}};
  EXPECT_EQ(RunPointer(script, 6), want);
  EXPECT_TRUE(script.Finished());
}

TEST(InputScriptFeed, OutOfOrderLinesFeedByDuePointStably) {
  // Frame 3 lists "up" before "down": in file order the up is ignored (not
  // held yet) and the pointer stays down; swapped, it would be a tap.
  InputScript script = ParseOrFail(
      "{\"frame\":3,\"type\":\"up\",\"x\":0,\"y\":0}\n"
      "{\"frame\":3,\"type\":\"down\",\"x\":0,\"y\":0}\n"
      "{\"frame\":1,\"type\":\"down\",\"x\":0,\"y\":0}\n"
      "{\"frame\":2,\"type\":\"up\",\"x\":0,\"y\":0}\n");
  // Sorted by frame the events are down at 1, up at 2, then up and down at 3 in file order. Frame
  // 3 reads as a new press that is still held.
  const std::vector<PointerRead> want = {
      {false, false, false}, {true, true, false}, {false, false, true}, {true, true, false}};
  EXPECT_EQ(RunPointer(script, 4), want);
}

TEST(InputScriptFeed, SkippedFramesFeedEverythingDue) {
  InputScript script = ParseOrFail(
      "{\"frame\":2,\"type\":\"down\",\"x\":0,\"y\":0}\n"
      "{\"frame\":5,\"type\":\"up\",\"x\":0,\"y\":0}\n"
      "{\"frame\":9,\"type\":\"down\",\"x\":0,\"y\":0}\n");
  Input input;
  // The first call is already at frame 6, so the events for 2 and 5 are both queued and fall into
  // one frame as a tap. The one for frame 9 has to wait, so the script is not finished.
  script.Feed(input, 6, 0.0);
  input.BeginFrame();
  EXPECT_TRUE(input.GetPointerDown());
  EXPECT_TRUE(input.GetPointerUp());
  EXPECT_FALSE(script.Finished());
  script.Feed(input, 6, 0.0);  // nothing is fed twice
  input.BeginFrame();
  EXPECT_FALSE(input.GetPointerDown());

  // Rewinding starts the script from the beginning but leaves Input as it is. The pointer was
  // released by the earlier feed, so the press for frame 2 counts as a new one.
  script.Rewind();
  script.Feed(input, 2, 0.0);
  input.BeginFrame();
  EXPECT_TRUE(input.GetPointerDown());
}

TEST(InputScriptFeed, KeyByTimeIsDownThenUpNextFrame) {
  InputScript script = ParseOrFail(
      "{\"time\":0.5,\"type\":\"key\",\"key\":\"C\"}\n"
      "{\"time\":0.1,\"type\":\"keydown\",\"key\":\"P\"}\n"
      "{\"time\":0.2,\"type\":\"keyup\",\"key\":\"P\"}\n");
  Input input;
  double time = 0.0;
  // -1 means the edge was never seen. Each variable keeps the last frame in which its edge
  // appeared, so a repeated press or release would also change the result.
  int cDownFrame = -1, cUpFrame = -1, pDownFrame = -1, pUpFrame = -1;
  bool pHeldBetween = true;
  for (int frame = 0; frame < 60; ++frame) {
    script.Feed(input, frame, time);
    input.BeginFrame();
    if (input.GetKeyDown("C")) cDownFrame = frame;
    if (input.GetKeyUp("C")) cUpFrame = frame;
    if (input.GetKeyDown("P")) pDownFrame = frame;
    if (input.GetKeyUp("P")) pUpFrame = frame;
    // P goes down at 0.1 s, frame 6, and up at 0.2 s, frame 12. Frames 7 to 11 lie between those
    // edges, and one missed frame makes the flag false for good.
    if (frame > 6 && frame < 12) pHeldBetween = pHeldBetween && input.GetKey("P");
    time += 1.0 / 60.0;
  }
  // 0.5 s is reached at frame 30 even though summed 1/60 steps fall a hair short.
  EXPECT_EQ(cDownFrame, 30);
  // A key event stands for a whole tap: the release follows by itself one frame after the press.
  // The keydown and keyup events for P are the separate halves.
  EXPECT_EQ(cUpFrame, 31);
  EXPECT_EQ(pDownFrame, 6);
  EXPECT_EQ(pUpFrame, 12);
  EXPECT_TRUE(pHeldBetween);
  EXPECT_TRUE(script.Finished());
}

TEST(InputScriptFeed, FrameAndTimeEventsDueTogetherKeepFileOrder) {
  InputScript script = ParseOrFail(
      "{\"frame\":0,\"type\":\"up\",\"x\":0,\"y\":0}\n"
      "{\"time\":0.0,\"type\":\"down\",\"x\":0,\"y\":0}\n");
  Input input;
  // One event is due by frame and the other by time, both at the very start. Fed the other way
  // round, the up would end the press, so the pointer would not be held and the release would be
  // reported.
  script.Feed(input, 0, 0.0);
  input.BeginFrame();
  EXPECT_TRUE(input.GetPointer());  // up (ignored) came before down
  EXPECT_FALSE(input.GetPointerUp());
}

}  // namespace
}  // namespace sy
